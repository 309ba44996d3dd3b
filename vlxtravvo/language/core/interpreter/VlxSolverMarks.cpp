// The mark built-ins of group 203 (a table accessor's list of marked
// records: "IsMark", "SetMark", "DelMark", "DelMarks", "NMarks",
// "SortMark", and the exchange with array variables "PutMarks",
// "GetMarks", "AndMarks", "NotMarks"), the record buffer copied to and
// from a real array ("GetRec", "PutRec"), and "MarkRel" of group 207, which
// marks the records related to the current one through a relation table.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "WinPaths.h"
#include "VlxCodeFormat.h"
#include "VlxColumnDefs.h"
#include "VlxIndexFile.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"
#include "kxByteOrder.h"

using namespace VlxCode;

namespace {

using namespace VlxSolverValues;

// Reads and changes the list of marked records that a table's accessor keeps, and exchanges that
// list or the record buffer with array variables. CallMarkFunction reads the arguments, then
// splits: functions with an array argument answer many failures as a code in the value, the others
// raise a solver error. CallMarkRelated walks an index of a relation table and changes the marks
// of the table on the other side. Record numbers reach the lists as 32-bit values, so 64-bit
// script numbers and array elements pass InRecordRange before they are narrowed.
enum : uint8_t {
    mfIsMark = 11,
    mfSetMark = 12,
    mfDelMark = 13,
    mfDelMarks = 14,
    mfNMarks = 15,
    mfSortMark = 35,
    mfPutMarks = 49,
    mfGetMarks = 50,
    mfGetRec = 51,
    mfPutRec = 52,
    mfAndMarks = 53,
    mfNotMarks = 54,
};

// The element of an integer or real array as a record number (reals
// rounded to the nearest integer).
int64_t ElementNumber(const TVlxArrayValue& array, int64_t index)
{
    TVlxVariant element;
    array.GetLinear(index, element);
    // A real that is not finite, or too large for a 64-bit integer, counts as 0, which
    // InRecordRange then rejects. Halves round away from zero: 2.5 gives 3.
    if (element.Tag == vtFloat)
        return std::isfinite(element.Float) && std::fabs(element.Float) < 9e18
            ? static_cast<int64_t>(std::llround(element.Float))
            : 0;
    return element.Tag == vtInteger ? element.Int : 0;
}

// Must come before a cast to int32_t; otherwise 4294967297 would be taken for record 1.
bool InRecordRange(int64_t n)
{
    return n > 0 && n <= INT32_MAX;
}

} // namespace

// Arguments are read first in full, so the solver stands behind the call whatever happens later.
// The array functions return from their own block; what follows it serves the functions that take
// a record number, a sort order or nothing more.
void TVlxCoreSolver::CallMarkFunction(uint8_t number, TVlxVariant& value)
{
    const int32_t table = ReadTableArgument(40);
    int64_t recordNo = 0;
    std::u16string order;
    int32_t variable = 0;
    bool plainVariable = false;
    // Relies on the numbers from mfPutMarks to mfNotMarks being consecutive, with GetRec and
    // PutRec among them.
    const bool arrayFunction = number >= mfPutMarks && number <= mfNotMarks;
    if (number >= mfIsMark && number <= mfDelMark)
        recordNo = ReadIntegerArgument(44, 0, false);
    else if (number == mfSortMark)
        order = ReadStringArgument(44, u"", false);
    if (arrayFunction && Ok()) {
        Expect(44);
        // The array is taken by its variable number and not evaluated as a value. The byte after
        // the number is read just to move past it.
        if (Ok() && Accept(bcArrayElement)) {
            variable = ReadWord();
            ReadByte();
        } else if (Ok() && (number == mfPutMarks || number == mfGetMarks) && Accept(bcVariable)) {
            variable = ReadWord();
            plainVariable = true;
        } else if (Ok()) {
            SetError(51);
        }
    }
    ExpectCloseParen();
    if (!Ok())
        return;
    const bool executing = IsExecuting();
    SetInt(value, 0);

    if (arrayFunction) {
        TVlxVariables& variables = services_.Variables();
        TVlxArrayVariable* array = plainVariable ? nullptr : variables.GetArray(variable);
        if (number == mfGetRec || number == mfPutRec) {
            // The record buffer is exchanged with a real array alone. A missing array answers 51
            // and another type 44, during checking as well.
            if (array == nullptr || array->Type != ltReal) {
                SetInt(value, array == nullptr ? 51 : 44);
                return;
            }
            if (!executing)
                return;
            IVlxAccessor* accessor = GetAccessor(table);
            TVlxRelation* relation = GetRelation(table);
            if (accessor == nullptr || relation == nullptr) {
                SetInt(value, 25);
                return;
            }
            const int32_t recordSize = relation->GetRecordSize();
            const int64_t arraySize = variables.TotalSize(variable);
            // The smaller size limits the copy, so neither the array nor the record is overrun.
            const int32_t size = static_cast<int32_t>(std::min<int64_t>(recordSize, arraySize));
            if (number == mfGetRec) {
                variables.CopyArrayIn(variable, accessor->GetRecordBuffer(), size);
                // A negative answer tells how many bytes did not fit: a record of 100 bytes and an
                // array of 80 give -20.
                SetInt(value, arraySize < recordSize ? arraySize - recordSize : 0);
            } else {
                // Starts from the current record so that bytes the array does not cover keep their
                // content. With 100 bytes of record and 80 of array, the last 20 stay as they
                // were.
                std::vector<uint8_t> record(static_cast<size_t>(recordSize), 0);
                accessor->CopyRecordTo(record.data());
                variables.CopyArrayOut(variable, record.data(), size);
                accessor->SetRecordBuffer(record.data());
            }
            return;
        }
        // The mark functions check the variable first.
        int32_t check
            = plainVariable ? (variables.GetArray(variable) != nullptr ? 0 : 51) : CheckNumberArray(variable);
        // For a plain variable, existence is tested first (51) and the element type after it.
        if (check == 0 && plainVariable)
            check = CheckNumberArray(variable);
        if (check != 0) {
            SetInt(value, check);
            // The code 44 is an answer to the script here, so the text that goes with an error is
            // removed.
            if (check == 44)
                ErrorText.clear();
            return;
        }
        // Fetched again because the pointer was left null for a plain variable; the checks above
        // have established that the array exists.
        array = variables.GetArray(variable);
        if (!executing) {
            SetInt(value, 0);
            return;
        }
        IVlxAccessor* accessor = GetAccessor(table);
        TVlxBookmarkList* marks = accessor != nullptr ? accessor->MarkList() : nullptr;
        if (marks == nullptr) {
            SetInt(value, 88);
            return;
        }
        const TVlxArrayValue& elements = array->Array();
        const int64_t count = elements.ElementCount();
        switch (number) {
        case mfPutMarks:
            if (array->Type == ltBits) {
                array->ToBookmarks(*marks);
            } else {
                // Adds to the marks already present; elements that are no record number, such as 0
                // or -1, are passed over.
                for (int64_t i = 0; i < count; ++i) {
                    const int64_t n = ElementNumber(elements, i);
                    if (InRecordRange(n))
                        marks->Add(static_cast<int32_t>(n));
                }
            }
            return;
        case mfGetMarks: {
            const int32_t filled = array->FromBookmarks(*marks);
            // A negative count is an error code and is answered as a positive number.
            if (filled < 0)
                SetInt(value, -filled);
            return;
        }
        case mfAndMarks:
            // Every mark that is no element of the array goes.
            for (int32_t slot = marks->FirstIndex(); slot >= 0; slot = marks->NextIndex(slot)) {
                // The loop deletes while it walks, so NextIndex has to find the following mark
                // from a slot just emptied.
                const int32_t n = marks->Get(slot);
                bool kept = false;
                if (array->Type == ltBits) {
                    TVlxVariant bit;
                    // Record n belongs to bit n - 1. A mark beyond the end of the array is
                    // dropped: with 8 bits, record 9 goes.
                    kept = n >= 1 && n <= count && elements.GetLinear(n - 1, bit) >= 0 && bit.Int != 0;
                } else {
                    for (int64_t i = 0; i < count && !kept; ++i)
                        kept = ElementNumber(elements, i) == n;
                }
                if (!kept)
                    marks->Delete(slot);
            }
            return;
        default: { // NotMarks
            // In a number array, elements that are marked already are overwritten with -1, so the
            // script's own variable changes. This has to precede Clear(), which discards the marks
            // being compared. With marks 2 and 5 and the array 2, 3, 5, the array becomes -1, 3,
            // -1 and record 3 is the one mark left.
            if (array->Type != ltBits) {
                for (int64_t i = 0; i < count; ++i) {
                    const int64_t n = ElementNumber(elements, i);
                    if (n == 0)
                        break;
                    if (InRecordRange(n) && marks->IndexOf(static_cast<int32_t>(n)) >= 0) {
                        TVlxVariant gone;
                        VlxVariant::SetInteger(gone, false, -1);
                        // The replacement has to match the element type, so a real array gets
                        // -1.0.
                        if (array->Type == ltReal)
                            VlxVariant::SetFloat(gone, false, vtFloat, -1.0);
                        array->Array().SetLinear(i, gone);
                    }
                }
            }
            marks->Clear();
            if (array->Type == ltBits) {
                array->ToBookmarks(*marks);
            } else {
                for (int64_t i = 0; i < count; ++i) {
                    const int64_t n = ElementNumber(elements, i);
                    // The -1 written above falls out here.
                    if (InRecordRange(n))
                        marks->Add(static_cast<int32_t>(n));
                }
            }
            return;
        }
        }
    }

    if (!executing) {
        // During checking IsMark answers the record number it was given; the other functions of
        // this part answer 0.
        if (number == mfIsMark)
            SetInt(value, recordNo);
        return;
    }
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxBookmarkList* marks = accessor != nullptr ? accessor->MarkList() : nullptr;
    if (marks == nullptr) {
        SetError(58, "#" + std::to_string(table));
        return;
    }
    switch (number) {
    case mfIsMark:
        SetInt(value, InRecordRange(recordNo) && marks->IndexOf(static_cast<int32_t>(recordNo)) >= 0 ? 1 : 0);
        return;
    case mfSetMark:
        // Looks first so that a record is not entered twice. The record number is the answer even
        // when it is out of range and nothing was marked.
        if (InRecordRange(recordNo) && marks->IndexOf(static_cast<int32_t>(recordNo)) < 0)
            marks->Add(static_cast<int32_t>(recordNo));
        SetInt(value, recordNo);
        return;
    case mfDelMark:
        if (InRecordRange(recordNo))
            marks->Remove(static_cast<int32_t>(recordNo));
        SetInt(value, recordNo);
        return;
    case mfDelMarks:
        marks->Clear();
        SetInt(value, 1);
        return;
    case mfNMarks:
        SetInt(value, marks->GetCount());
        return;
    default: { // SortMark
        // The sort order goes to the accessor as ANSI. A negative result becomes the solver's
        // error, and the answer is then 0 instead of 1.
        const int32_t sorted = accessor->SortMarks(WideToAnsi(order));
        if (sorted < 0)
            SetServicesError(sorted);
        SetInt(value, Ok() ? 1 : 0);
        return;
    }
    }
}

// The mode decides what happens to the marks of the related table. With marks 4, 7, 9 and related
// records 7, 9, 12: mode 0 adds the related ones (4, 7, 9, 12), mode 1 keeps the marks that are
// related (7, 9), and mode 2 removes them (4). The answer counts the marks entered, here 1, 2 and
// 0.
void TVlxCoreSolver::CallMarkRelated(TVlxVariant& value)
{
    const int32_t table = ReadTableArgument(40);
    const int32_t detailTable = ReadTableArgument(44);
    const int64_t mode = ReadIntegerArgument(44, 0, true);
    const int64_t mask = ReadIntegerArgument(44, 0, true);
    ExpectCloseParen();
    if (!Ok())
        return;
    SetInt(value, 0);
    if (!IsExecuting())
        return;
    TVlxRelation* relation = GetRelation(table);
    TVlxRelation* detail = GetRelation(detailTable);
    IVlxAccessor* accessor = GetAccessor(table);
    IVlxAccessor* detailAccessor = GetAccessor(detailTable);
    // The second table must be a relation table: file extension ".rel" and links in its first two
    // columns.
    if (relation == nullptr || detail == nullptr || accessor == nullptr || detailAccessor == nullptr
        || !SameText(ExtractFileExt(detail->GetFileName()), ".rel") || detail->GetColumnCount() < 2
        || detail->GetColumnType(1) != ftLink || detail->GetColumnType(2) != ftLink) {
        SetError(58, "#" + std::to_string(detailTable));
        return;
    }
    // 1. The current record's id, the related table and the index to walk.
    int32_t id = 0;
    relation->GetRecordId(accessor->GetRecordBuffer(), id);
    const auto* firstLink = dynamic_cast<const TVlxAdlColumnDef*>(detail->GetColumnDef(1));
    const auto* secondLink = dynamic_cast<const TVlxAdlColumnDef*>(detail->GetColumnDef(2));
    const int32_t first = firstLink != nullptr ? firstLink->FirstRelationNo : 0;
    const int32_t second = secondLink != nullptr ? secondLink->FirstRelationNo : 0;
    // Finds the side the current table is on. The index is then taken from that side's link column
    // and the marks from the table on the other side. If a relation links a table to itself, it is
    // followed from the first column.
    const bool fromFirst = first == table;
    const int32_t related = fromFirst ? second : first;
    IVlxAccessor* relatedAccessor = GetAccessor(related);
    TVlxBookmarkList* marks = relatedAccessor != nullptr ? relatedAccessor->MarkList() : nullptr;
    const int32_t slot = detail->GetIndexSlot(fromFirst ? 1 : 2);
    // Without marks or a usable index nothing is changed and the answer is 0.
    if (marks == nullptr || slot < 0 || detail->GetIndex(slot) == nullptr || !detail->EnsureIndexOpen(slot))
        return;
    TVlxIndexFile* index = detail->GetIndex(slot);
    const uint8_t* description = index->KeyDescription().data();
    // 2. Only an index whose first key field is a link field marks anything.
    if (VlxIndexFile::KeyFieldType(description, 1) != 25)
        return;
    TVlxBookmarkList copied;
    if (mode == 1 || mode == 2) {
        // The old marks are copied before mode 1 clears the list, because the walk below compares
        // with them.
        copied.Assign(*marks);
        if (mode == 1)
            marks->Clear();
    }
    const bool hasThird = VlxIndexFile::KeyFieldColumn(description, 3) != 0;
    std::vector<TVlxVariant> lower(hasThird ? 3 : 2);
    std::vector<TVlxVariant> upper(hasThird ? 3 : 2);
    // Both ends of the range hold the current record's id, so the walk stays with its relations.
    // The second field runs from 1 to INT32_MAX to take in the positive related ids.
    VlxVariant::SetInteger(lower[0], false, id);
    VlxVariant::SetInteger(upper[0], false, id);
    VlxVariant::SetInteger(lower[1], false, 1);
    VlxVariant::SetInteger(upper[1], false, INT32_MAX);
    if (hasThird) {
        VlxVariant::SetInteger(lower[2], false, 0);
        VlxVariant::SetInteger(upper[2], false, -1);
    }
    const size_t keySize = static_cast<size_t>(std::max(index->KeyBufferSize(), 8));
    std::vector<uint8_t> low(keySize, 0);
    std::vector<uint8_t> high(keySize, 0);
    // The index of the last value, 1 or 2, as MakeKeyFromValues is given it.
    const int32_t last = static_cast<int32_t>(lower.size()) - 1;
    // The walk changes access path, range and position of an accessor the script may be using. No
    // return may be put between here and PopState(), or the script's accessor would keep this
    // range.
    detailAccessor->PushState();
    int64_t counted = 0;
    if (detail->MakeKeyFromValues(slot, lower, low.data(), 1, last) >= 0
        && detail->MakeKeyFromValues(slot, upper, high.data(), INT32_MAX, last) >= 0) {
        detailAccessor->SetAccessPath(apIndex, slot);
        detailAccessor->SetRange(slot, low.data(), high.data());
        // 3. Walk the range.
        for (int32_t moved = detailAccessor->First(); moved == 0 && Ok(); moved = detailAccessor->Next()) {
            const uint8_t* record = detailAccessor->GetRecordBuffer();
            if (mask != 0 && hasThird) {
                TVlxVariant bits;
                detail->GetFieldValue(record, VlxIndexFile::KeyFieldColumn(description, 3), bits);
                // One common bit is enough: mask 4 accepts 6 but skips 3. With mask 0, or an index
                // without a third field, this test is left out.
                if ((bits.Int & mask) == 0)
                    continue;
            }
            int32_t relatedId = 0;
            // Reads the link opposite to the one the index was chosen for; an empty link is
            // skipped.
            if (!detail->GetLink(record, fromFirst ? 2 : 1, relatedId) || relatedId <= 0)
                continue;
            switch (mode) {
            case 0:
                // Several relation records may lead to the same record; it is marked and counted
                // once.
                if (marks->IndexOf(relatedId) < 0) {
                    marks->Add(relatedId);
                    ++counted;
                }
                break;
            case 1:
                if (copied.IndexOf(relatedId) >= 0) {
                    marks->Add(relatedId);
                    ++counted;
                }
                break;
            // Marks removed are not counted, so the answer stays 0. For a mode other than 0, 1 and
            // 2 no copy was taken, and nothing changes.
            default:
                if (copied.IndexOf(relatedId) >= 0)
                    marks->Remove(relatedId);
                break;
            }
        }
    }
    // 4. The detail accessor as it was.
    detailAccessor->PopState();
    SetInt(value, counted);
}
