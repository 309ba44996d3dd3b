// The record commands of group 203 ("ReadRec", "WriteRec", "DelRec",
// "ModifyRec", "NewRec", "PostRec"), the record loop over the context's
// current table, and the check of a number array that the mark functions
// make.  They act on records through the accessor bound to a table, and
// only while the solver is executing.
#include "VlxCoreSolver.h"

#include "SysUnicode.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxVariables.h"

namespace {

// PostRec is the default branch of the switch in CallRecordCommand, so a new command needs its own
// case there or it would be carried out as a post.
enum : uint8_t {
    rcReadRec = 7,
    rcWriteRec = 8,
    rcDelRec = 9,
    rcModifyRec = 77,
    rcNewRec = 78,
    rcPostRec = 79,
};

constexpr int16_t kOpenModeDelete = 4;

} // namespace

// The arguments are read in every mode, so the position ends up behind the call even if nothing is
// executed. The record work starts after the IsExecuting test.
void TVlxCoreSolver::CallRecordCommand(uint8_t number, TVlxVariant& value)
{
    const int32_t table = ReadTableArgument(40);
    int64_t recordNo = 0;
    int64_t flush = 0;
    if (number == rcReadRec || number == rcWriteRec)
        recordNo = ReadIntegerArgument(44, 0, false);
    else if (number == rcDelRec)
        recordNo = ReadIntegerArgument(44, 0, true);
    if (number == rcWriteRec)
        flush = ReadIntegerArgument(44, 0, true);
    ExpectCloseParen();
    if (!Ok())
        return;
    // The result is set before the test for execution so that a pass that only checks the code
    // already sees its type: integer for these three commands, empty for the others.
    const bool commandOfValue = number == rcReadRec || number == rcWriteRec || number == rcDelRec;
    if (commandOfValue)
        VlxVariant::SetInteger(value, false, 0);
    else
        value = TVlxVariant();
    if (!IsExecuting())
        return;
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxRelation* relation = GetRelation(table);
    if (accessor == nullptr || relation == nullptr) {
        SetError(58, "#" + std::to_string(table));
        return;
    }
    const int64_t count = relation->GetRecordCount();
    // Turns a negative result into the solver's error, with the text taken from the services
    // object, and tells the caller whether to stop.
    auto failed = [this](int32_t result) {
        if (result < 0) {
            SetError(-result, services_.ErrorText());
            return true;
        }
        return false;
    };
    switch (number) {
    case rcReadRec:
        // With 10 records, 0 to 10 is accepted and 11 gives error 49. Number 0 reads nothing and
        // clears the record buffer.
        if (recordNo < 0 || recordNo > count) {
            SetError(49, u"RecNo");
            return;
        }
        if (recordNo > 0) {
            if (failed(accessor->SetRecordNo(static_cast<int32_t>(recordNo))))
                return;
        } else {
            accessor->ClearRecord(false);
        }
        VlxVariant::SetInteger(value, false, accessor->GetRecordNo());
        return;
    case rcWriteRec: {
        int32_t result = 0;
        // A number above the record count appends: with 10 records, 11 and 500 both write a new
        // record at the end. The auto-increment values must be in the buffer before it is written.
        if (recordNo > count) {
            result = relation->AssignAutoInc(accessor->GetRecordBuffer());
            if (result >= 0)
                result = accessor->WriteNewRecord();
            if (result >= 0 && flush != 0)
                result = relation->Flush();
        } else {
            result = accessor->WriteRecord(static_cast<int32_t>(recordNo));
            // The flush argument counts differently here: overwriting flushes unless it is
            // negative, appending only if it is not 0. With the default 0, an overwrite is flushed
            // and an append is not.
            if (result >= 0 && flush >= 0)
                result = relation->Flush();
        }
        // The services object's number is used if it is negative, otherwise the result of the
        // failed step.
        if (result < 0) {
            // Every failure is the services object's last error.
            SetError(-services_.ErrorNumber() > 0 ? -services_.ErrorNumber() : -result,
                     services_.ErrorText());
            return;
        }
        VlxVariant::SetInteger(value, false, accessor->GetRecordNo());
        return;
    }
    case rcDelRec: {
        // A table not opened for deleting is left alone without an error; the result stays 0.
        if ((relation->GetOpenMode() & kOpenModeDelete) == 0)
            return;
        if (recordNo < 0 || recordNo > count) {
            SetError(49, u"RecNo");
            return;
        }
        // A pending edit is dropped before the accessor moves or deletes, so its changes are not
        // carried into the deletion.
        if (accessor->GetEditState() != esNone)
            accessor->Cancel();
        // A record that cannot be made current is not deleted: the current
        // one would be another.
        if (recordNo > 0 && failed(accessor->SetRecordNo(static_cast<int32_t>(recordNo))))
            return;
        if (failed(accessor->Delete()))
            return;
        VlxVariant::SetInteger(value, false, accessor->GetRecordNo());
        return;
    }
    case rcModifyRec:
        if (accessor->GetEditState() != esNone)
            accessor->Cancel();
        // Editing needs a current record; without one the command ends with error 182.
        if (accessor->GetRecordNo() <= 0) {
            SetError(182);
            return;
        }
        failed(accessor->Edit());
        return;
    case rcNewRec:
        failed(accessor->NewRecord());
        return;
    default: // PostRec
        // Posting is allowed only while a record is being edited or inserted; any other state
        // gives error 181.
        if (accessor->GetEditState() != esEditing && accessor->GetEditState() != esInserting) {
            SetError(181);
            return;
        }
        {
            const int32_t result = accessor->Post();
            // After a failure the negative result is also left in the value, beside the error.
            if (failed(result))
                VlxVariant::SetInteger(value, false, result);
            else
                VlxVariant::SetInteger(value, false, accessor->GetRecordNo());
        }
        return;
    }
}

// Walks the current table and works on the records by kind: 222 adds up an expression, 218 stops
// at the first record that passes, 219 counts those that pass and 217 updates the aggregates with
// them. Returns 0 or a negated error number and does not itself set the error.
int16_t TVlxCoreSolver::LoopCurrentRelation(uint8_t kind, std::string& code, TVlxVariant& value)
{
    TVlxDbContext* context = Context();
    IVlxAccessor* accessor = context != nullptr ? context->GetCurrentAccessor() : nullptr;
    if (accessor == nullptr)
        return -58;
    TVlxRelation* relation = accessor->GetRelation();
    const TVlxTableSet own = VlxServices::RelSetOf(accessor->GetRelationNo());
    // The accessor's state is saved here and restored at the end. The paths below must run on to
    // PopState, so failures are stored in answer instead of being returned at once.
    accessor->PushState();
    // The code is checked once before a record is read; if that fails, the table is not read.
    int16_t answer = TestCondition(0, code, emPass);
    if (answer >= 0) {
        if (kind == 217)
            ResetAggregates(0, own, false);
        // A refused read skips the whole block, EndRead included, because there is nothing to
        // release.
        const int16_t granted = relation->BeginRead();
        if (granted < 0) {
            answer = granted;
        } else {
            // Choosing an index for the condition may change the access path, so the caller's path
            // and slot are remembered and set again after the walk.
            const uint8_t path = accessor->GetAccessPath();
            const int16_t slot = accessor->GetIndexSlot();
            accessor->ChooseIndexForCondition(code);
            // The value starts as integer 0, which is also the answer for an empty table or when
            // no record passes.
            VlxVariant::SetInteger(value, false, 0);
            int32_t error = 0;
            int32_t moved = accessor->First();
            while (error == 0 && moved == 0) {
                if (kind == 222) {
                    TVlxVariant term;
                    const int16_t state = EvaluateExpression(0, code, term);
                    if (state > 0)
                        error = state;
                    else
                        Add(value, term);
                } else {
                    uint16_t level = 0;
                    int16_t conditionError = 0;
                    const bool holds = EvaluateCondition(0, code, level, conditionError, emRun);
                    if (conditionError > 0) {
                        error = conditionError;
                    } else if (holds) {
                        if (kind == 218) {
                            VlxVariant::SetInteger(value, false, 1);
                            // Leaves only the loop, so the access path is still restored and the
                            // read ended.
                            break;
                        }
                        if (kind == 217) {
                            VlxVariant::SetInteger(value, false, 1);
                            const int16_t updated = UpdateAggregates(own);
                            if (updated < 0)
                                error = -updated;
                        } else if (kind == 219) {
                            ++value.Int;
                        }
                    }
                }
                // After an error the accessor does not move on, and the loop condition then ends
                // the walk.
                if (error == 0)
                    moved = accessor->Next();
            }
            // Result -19 from First or Next is taken as the normal end of the records. Other
            // negative results become the error, unless evaluation has already failed.
            if (moved < 0 && moved != -19 && error == 0)
                error = -moved;
            // A negative slot means that no index was set and is passed on as 255.
            accessor->SetAccessPath(path, slot < 0 ? 255 : slot);
            relation->EndRead();
            answer = error == 0 || error == 19 ? 0 : static_cast<int16_t>(-error);
        }
    }
    accessor->PopState();
    return answer;
}

// Returns a positive error number, or 0 for an array of integers, reals or bits. It does not raise
// the error; for a wrong type it only prepares ErrorText, so the caller has to act on the result.
int32_t TVlxCoreSolver::CheckNumberArray(int32_t variable)
{
    TVlxArrayVariable* array = services_.Variables().GetArray(variable);
    if (array == nullptr)
        return 51;
    if (array->Type == ltInteger || array->Type == ltReal || array->Type == ltBits)
        return 0;
    ErrorText = AnsiToWide(Vlx02::EasyTypeToName(array->Type) + " -> " + Vlx02::EasyTypeToName(ltInteger)
                           + "/" + Vlx02::EasyTypeToName(ltReal) + "/" + Vlx02::EasyTypeToName(ltBits));
    return 44;
}
