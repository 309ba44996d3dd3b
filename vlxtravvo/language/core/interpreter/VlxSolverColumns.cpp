// Columns and link paths in the interpreter: reading and assigning a column
// through the accessor bound to its relation, following a path of link
// columns from record to record by record id, and the lists of column
// assignments that tables run for their defaults and calculated columns.
#include "VlxCoreSolver.h"

#include <vector>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxColumnDefs.h"
#include "VlxCoreCoder.h"
#include "VlxDbContext.h"
#include "VlxFields.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "kxByteOrder.h"

using namespace VlxCode;

// Gives the default of the language type that corresponds to the column type. Blob columns and
// column types without a counterpart, reported as a negative type, get the default of a string.
void TVlxCoreSolver::ColumnZeroValue(int32_t columnType, TVlxVariant& value)
{
    const int32_t type = Vlx02::ColumnTypeToEasyType(columnType);
    VlxVariant::SetDefault(value, static_cast<uint16_t>(type == ltBlob || type < 0 ? ltString : type));
}

namespace {

// Whether a value of this type may be stored in a column of that type.
bool Assignable(TVlxSolver& solver, int32_t columnType, const TVlxVariant& value)
{
    // Null fits any column type, so it is accepted before the types are compared.
    if (value.Tag == vtNull)
        return true;
    const int32_t type = Vlx02::ColumnTypeToEasyType(columnType);
    // A blob column takes strings only; CanConvert is not consulted for it.
    if (type == ltBlob)
        return value.Tag == vtString;
    return type > 0 && solver.CanConvert(type, value.Tag, solver.StrictTypes != 0);
}

// The text names the value's type first and the column's type second, for use with error 44.
std::u16string ColumnMismatch(int32_t columnType, const TVlxVariant& value)
{
    return AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + " -> " + VlxColumnDefs::TypeName(columnType));
}

} // namespace

// Reads the table as a byte and the column as a signed word, then either assigns or reads,
// depending on whether an assignment operator follows. Type mismatches are found even when nothing
// is executed, because Assignable is tested before IsExecuting.
void TVlxCoreSolver::ReadColumn(TVlxVariant& value)
{
    const int32_t table = ReadByte();
    const int32_t column = static_cast<int16_t>(ReadWord());
    if (!Ok())
        return;
    // This branch must come before the relation is looked up. An assigned expression is still
    // evaluated so that its code is consumed; a read yields null.
    if (shapeOnly_) {
        // Only the code is walked: no table is read or written.
        RaiseLevel(table);
        if (Accept(opAssign))
            EvaluateExpressionOnly(value);
        else
            VlxVariant::SetNull(value);
        SetNotNow();
        return;
    }
    if (!IsValidRelation(table)) {
        SetError(58, "#" + std::to_string(table));
        return;
    }
    RaiseLevel(table);
    TVlxRelation* relation = GetRelation(table);
    IVlxAccessor* accessor = GetAccessor(table);
    const int32_t columnType = relation->GetColumnType(column);
    if (Accept(opAssign)) {
        if (!EvaluateExpressionOnly(value))
            return;
        if (!Assignable(*this, columnType, value)) {
            SetError(44, ColumnMismatch(columnType, value));
            return;
        }
        if (!IsExecuting()) {
            SetNotNow();
            return;
        }
        // Any refusal of the accessor is the error: a value that does not fit
        // its column is never stored cut.
        const int32_t stored = accessor->SetVariant(column, value);
        // Error 50 also carries the refused value as text; other refusals pass no text.
        if (stored < 0)
            SetError(-stored, stored == -50 ? AnsiToWide(VlxVariant::ToStr(value)) : std::u16string());
        return;
    }
    const int32_t read = accessor->GetFieldValue(mode_, column, value);
    // A result of -1 is not treated as an error: an empty value becomes the column's zero value
    // and the solver is told that the real one is not available now. Other negative results are
    // negated error numbers.
    if (read == -1) {
        if (value.Tag == vtEmpty)
            ColumnZeroValue(columnType, value);
        SetNotNow();
    } else if (read < 0) {
        SetError(-read);
        return;
    }
    // Outside strict typing a null is replaced by the column's zero value, unless keepNulls_ asks
    // for nulls to be kept.
    if (!StrictTypes && !keepNulls_ && VlxVariant::IsNull(value))
        ColumnZeroValue(columnType, value);
}

// Reads the path, lets FollowLinkPath position the last table on the linked record, then reads or
// assigns the final column there. FollowLinkPath leaves that accessor's state pushed, so the way
// out at the end has to pop it.
void TVlxCoreSolver::LinkPath(TVlxVariant& value)
{
    const int32_t links = ReadByte();
    TVlxLinkPath path;
    // The code stores the number of links, and a path has one step more than that: 2 links mean
    // three table and column pairs.
    for (int32_t i = 0; i <= links && Ok(); ++i) {
        TVlxPathStep step;
        step.Relation = ReadByte();
        step.Column = static_cast<int16_t>(ReadWord());
        path.push_back(step);
    }
    if (!Ok())
        return;
    RaiseLevel(path[0].Relation);
    TVlxRelation* last = GetRelation(path.back().Relation);
    const int32_t columnType = last != nullptr ? last->GetColumnType(path.back().Column) : ftString;
    const bool assigning = Accept(opAssign);
    // Outside emRun the assigned expression is still evaluated and a read gives a zero value of
    // the last column's type, so the types stay checkable.
    if (mode_ != emRun) {
        // Following a path reads records.
        if (assigning) {
            EvaluateExpressionOnly(value);
        } else {
            ColumnZeroValue(columnType, value);
        }
        SetNotNow();
        return;
    }
    int16_t column = 0;
    int16_t relationNo = 0;
    uint8_t key[8] = {};
    const int32_t followed = FollowLinkPath(path, links, key, column, relationNo);
    IVlxAccessor* finalAccessor = GetAccessor(relationNo);
    // The result -19, no linked record, is an expected outcome and goes on. The other failures
    // return without a pop, because FollowLinkPath has already undone its own push for them.
    if (followed != 0 && followed != -19) {
        SetError(followed == -1 ? 58 : -followed);
        return;
    }
    if (assigning) {
        // The expression is evaluated even when no record was found, since its code has to be
        // consumed; the value is then not stored.
        if (EvaluateExpressionOnly(value) && followed == 0) {
            if (!Assignable(*this, columnType, value))
                SetError(44, ColumnMismatch(columnType, value));
            else if (IsExecuting()) {
                const int32_t stored = AssignThroughLinkPath(relationNo, column, value);
                if (stored < 0)
                    SetError(-stored);
            } else {
                SetNotNow();
            }
        }
    } else if (followed == -19) {
        // A link that leads to no record reads as null under strict typing and as the column's
        // zero value otherwise.
        if (StrictTypes)
            VlxVariant::SetNull(value);
        else
            ColumnZeroValue(columnType, value);
    } else {
        const int32_t read
            = finalAccessor != nullptr ? finalAccessor->GetFieldValue(emRun, column, value) : -58;
        if (read < 0 && read != -1)
            SetError(-read);
        else if (!StrictTypes && !keepNulls_ && VlxVariant::IsNull(value))
            ColumnZeroValue(columnType, value);
    }
    if (finalAccessor != nullptr)
        finalAccessor->PopState();
}

// Returns a record number above 0, or -19 when there is no such record. With a record-number index
// this is a lookup; without one, the records are read in turn until the first match.
int32_t TVlxCoreSolver::FindRecordById(TVlxRelation& relation, int64_t id)
{
    // The record-number index maps record ids to record numbers.
    const int32_t slot = relation.GetRecordNoIndexSlot();
    if (slot >= 0 && relation.GetIndex(slot) != nullptr) {
        // The range is tested before the cast to 32 bits. Otherwise an id such as 4294967297 would
        // be cut to 1 and find the wrong record.
        if (id < 1 || id > INT32_MAX)
            return -19;
        const int32_t recordNo = relation.RecordNoOfId(static_cast<int32_t>(id));
        return recordNo > 0 ? recordNo : -19;
    }
    // Without a record-id index: the records one by one.
    const int32_t idColumn = relation.GetRecordIdColumn();
    const TVlxColumnDef* definition = idColumn > 0 ? relation.GetColumnDef(idColumn) : nullptr;
    if (definition == nullptr)
        return -19;
    std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)));
    for (int32_t recordNo = relation.FirstRecordNo(); recordNo > 0;
         recordNo = relation.NextRecordNo(recordNo)) {
        // A record that cannot be read is skipped and does not end the search.
        if (relation.ReadRecord(recordNo, record.data()) != 0)
            continue;
        int32_t value = 0;
        if (GetFieldInteger(record.data(), definition->GetOffset(), definition->GetSize(), value,
                            relation.GetLevel(), definition->HasNullIndicator())
            && value == id)
            return recordNo;
    }
    return -19;
}

// Walks from table to table, using the link value in one record as the record id in the next. On
// arriving at a linked record it returns 0 with the last accessor's state pushed, and -19 also
// leaves a pushed state; the caller must pop it in both cases. Column and relation then name the
// end of the path. Other negative results leave no state pushed by this method.
int32_t TVlxCoreSolver::FollowLinkPath(const TVlxLinkPath& path, int32_t steps, uint8_t* key, int16_t& column,
                                       int16_t& relation)
{
    if (path.empty())
        return -1;
    // The count is limited to the path's last index: a path of three steps allows at most 2, even
    // if 5 is asked for.
    steps = std::min(steps, static_cast<int32_t>(path.size()) - 1);
    column = path[0].Column;
    relation = path[0].Relation;
    IVlxAccessor* first = GetAccessor(path[0].Relation);
    if (first == nullptr)
        return -1;
    TVlxVariant link;
    int32_t result = first->GetFieldValue(emRun, path[0].Column, link);
    if (result < 0 && result != -1)
        return result;
    // A link that holds no integer, such as a null, counts as id 0.
    int64_t id = link.Tag == vtInteger ? link.Int : 0;
    // The caller's buffer must have room for 4 bytes; it receives the id of the first link only.
    if (key != nullptr)
        kxLE::PutI32(key, static_cast<int32_t>(id));
    for (int32_t i = 1; i <= steps; ++i) {
        TVlxRelation* target = GetRelation(path[i].Relation);
        IVlxAccessor* accessor = GetAccessor(path[i].Relation);
        if (target == nullptr || accessor == nullptr)
            return -1;
        // The lookup and the move to the record lie between BeginRead and EndRead. Failures in
        // between are kept in step instead of returning at once, so that EndRead is reached.
        const int16_t granted = target->BeginRead();
        if (granted < 0)
            return granted;
        const int32_t recordNo = FindRecordById(*target, id);
        int32_t step = recordNo < 0 ? recordNo : 0;
        if (step == 0) {
            // The state is saved before the accessor is moved, so that a table already in use gets
            // its own position back after the pop.
            accessor->PushState();
            accessor->SetAccessPath(0, 255);
            step = accessor->SetRecordNo(recordNo);
            if (step != 0)
                accessor->PopState();
        }
        target->EndRead();
        if (step == -19) {
            column = path[steps].Column;
            relation = path[steps].Relation;
            // No record was reached, but the last accessor is pushed all the same, so callers can
            // pop after -19 just as they do after success.
            if (IVlxAccessor* last = GetAccessor(relation))
                last->PushState();
            return -19;
        }
        if (step != 0)
            return step;
        column = path[i].Column;
        relation = path[i].Relation;
        if (i == steps)
            return 0;
        link = TVlxVariant();
        // The link must be read before the pop, which takes the accessor back to its earlier
        // position. Intermediate tables are thus restored at once, and only the last one stays on
        // its linked record.
        result = accessor->GetFieldValue(emRun, path[i].Column, link);
        accessor->PopState();
        if (result < 0 && result != -1)
            return result;
        id = link.Tag == vtInteger ? link.Int : 0;
    }
    return 0;
}

// Expects the accessor to be on the record already, as FollowLinkPath leaves it. Edit, SetVariant
// and Post run in turn until one returns something other than 0; that result cancels the edit and
// is returned.
int32_t TVlxCoreSolver::AssignThroughLinkPath(int32_t relationNo, int32_t column, const TVlxVariant& value)
{
    IVlxAccessor* accessor = GetAccessor(relationNo);
    if (accessor == nullptr)
        return -58;
    accessor->PushState();
    int32_t result = accessor->Edit();
    if (result == 0)
        result = accessor->SetVariant(column, value);
    if (result == 0)
        result = accessor->Post();
    if (result != 0)
        accessor->Cancel();
    accessor->PopState();
    return result;
}

// Runs a list of column assignments, or only checks it if checkOnly is set. The solver's own
// fields are lent to the list and put back at the end, so this can be called while other code is
// being evaluated. The error parameter receives 0 or the first positive error number found.
void TVlxCoreSolver::AssignColumns(std::string& code, bool keyChanges, int16_t& error, bool checkOnly)
{
    error = 0;
    TVlxDbContext* context = Context();
    int32_t position = 1;
    const int32_t table = TVlxCoreCoder::TargetTableOfCode(context, code, position);
    // When the assignments start at position 4, the last byte of the code is not part of them: of
    // 20 bytes, 19 are kept.
    const int32_t end
        = position == 4 ? static_cast<int32_t>(code.size()) - 1 : static_cast<int32_t>(code.size());

    const uint8_t savedMode = mode_;
    const int32_t savedPosition = position_;
    const int32_t savedStart = startPosition_;
    std::string savedCode = std::move(code_);
    const int16_t savedError = error_;
    const uint16_t savedLevel = level_;
    code_ = code.substr(0, static_cast<size_t>(std::max(end, 0)));
    position_ = position;
    startPosition_ = position;
    mode_ = checkOnly ? emCheck : emRun;
    error_ = 0;
    level_ = 0;
    ErrorText.clear();

    TVlxRelation* relation = GetRelation(table);
    if (relation == nullptr)
        SetError(58, "#" + std::to_string(table));
    while (Ok() && !AtEnd()) {
        const uint8_t tag = ReadByte();
        int32_t entryTable = 0;
        int32_t column = 0;
        IVlxAccessor* pathAccessor = nullptr;
        bool viaPath = false;
        if (tag == bcColumn) {
            entryTable = ReadByte();
            column = static_cast<int16_t>(ReadWord());
            // A column named directly must belong to the target table; other tables are reached
            // only through a link path.
            if (Ok() && entryTable != table)
                SetError(25);
        } else if (tag == bcLinkPath) {
            const int32_t links = ReadByte();
            TVlxLinkPath path;
            // The braces guarantee that the byte is read before the word. As ordinary function
            // arguments the two reads could happen in either order.
            for (int32_t i = 0; i <= links && Ok(); ++i)
                path.push_back({ReadByte(), static_cast<int16_t>(ReadWord())});
            if (!Ok())
                break;
            int16_t pathColumn = 0;
            int16_t pathRelation = 0;
            const int32_t followed = FollowLinkPath(path, links, nullptr, pathColumn, pathRelation);
            pathAccessor = GetAccessor(pathRelation);
            // A check accepts a link without a record, since the column's type is all it needs. In
            // a run this is error 52, and the state pushed for -19 has to be popped before leaving
            // the loop.
            if (followed != 0 && !(followed == -19 && checkOnly)) {
                if (pathAccessor != nullptr && followed == -19)
                    pathAccessor->PopState();
                SetError(followed == -19 || followed == -1 ? 52 : -followed);
                break;
            }
            entryTable = pathRelation;
            column = pathColumn;
            viaPath = true;
        } else {
            SetError(25);
        }
        if (Ok() && !Accept(opEqual) && !Accept(opAssign))
            SetError(54);
        TVlxVariant value;
        if (Ok())
            EvaluateExpressionOnly(value);
        TVlxRelation* target = GetRelation(entryTable);
        if (Ok() && target != nullptr) {
            const int32_t columnType = target->GetColumnType(column);
            // Write access matters only in a run, so a check also works on a table opened without
            // it.
            if (!checkOnly && (target->GetOpenMode() & 2) == 0)
                SetError(160, target->GetFileName());
            else if (!Assignable(*this, columnType, value) || target->IsComputedColumn(column))
                SetError(44, ColumnMismatch(columnType, value));
        }
        if (Ok() && !checkOnly && !viaPath) {
            IVlxAccessor* accessor = GetAccessor(entryTable);
            const int32_t recordNo = accessor ? accessor->GetRecordNo() : 0;
            const int16_t slot = accessor ? accessor->GetIndexSlot() : -1;
            TVlxIndexFile* index = slot >= 0 && target ? target->GetIndex(slot) : nullptr;
            // Setting a key column of the index in use could move an existing record within the
            // order being followed. It is therefore refused with error 87 unless the caller passes
            // keyChanges.
            if (!keyChanges && accessor && accessor->GetAccessPath() == apIndex && index != nullptr
                && recordNo > 0 && recordNo <= target->GetRecordCount()) {
                for (int32_t n = 1; n <= index->KeyFieldCount(); ++n)
                    if (index->FieldColumn(n) == column)
                        SetError(87, index->IndexName);
            }
            if (Ok() && accessor != nullptr) {
                // A direct column is set in the accessor's record only and is not written to the
                // table here, unlike a column reached through a path.
                const int32_t stored = accessor->SetVariant(column, value);
                if (stored < 0)
                    SetError(-stored,
                             stored == -50 ? AnsiToWide(VlxVariant::ToStr(value)) : std::u16string());
            }
        } else if (Ok() && !checkOnly && viaPath && pathAccessor != nullptr && target != nullptr) {
            // Changed in place: the old image, the column set, rewritten.
            const int32_t recordNo = pathAccessor->GetRecordNo();
            // The old image has to be copied before SetVariant changes the buffer, because
            // ModifyRecord is given both versions.
            std::vector<uint8_t> old(static_cast<size_t>(std::max(target->GetRecordSize(), 1)));
            pathAccessor->CopyRecordTo(old.data());
            int32_t stored = pathAccessor->SetVariant(column, value);
            if (stored == 0) {
                TVlxBlobDataList pending;
                stored = target->ModifyRecord(pathAccessor->GetRecordBuffer(), old.data(), recordNo, pending);
            }
            if (stored < 0)
                SetError(-stored);
        }
        // Reached after a failed evaluation or store as well, so the state pushed by
        // FollowLinkPath does not remain behind.
        if (viaPath && pathAccessor != nullptr)
            pathAccessor->PopState();
        if (Ok() && !AtEnd() && !Accept(opAnd))
            SetError(56, u",");
    }
    // The report has to come before the fields are restored, as it needs the position and code of
    // this list and not those of the interrupted evaluation.
    if (error_ > 0) {
        error = error_;
        if (TVlxCoder* coder = services_.Coder())
            coder->ReportRuntimeError(error_, ErrorText, false, position_, startPosition_, code_, 0);
    }

    mode_ = savedMode;
    position_ = savedPosition;
    startPosition_ = savedStart;
    code_ = std::move(savedCode);
    error_ = savedError;
    level_ = savedLevel;
}
