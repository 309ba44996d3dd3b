// The cursor's records: moves and positions in its view, the insert and
// edit states, record buffers and record ids, memo and blob values, and the
// places of two records in its order. Every operation works through the
// cursor's accessor; accessor failures are negated engine messages, turned
// here into the interface's codes.
#include "VlxCursor.h"

#include "VlxAccessor.h"
#include "VlxBookmarkList.h"
#include "VlxIndexFile.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The accessor's answer for every move without a record to go to.
constexpr int32_t kNoRecord = -19;

// The column types whose field in the record image is handled below as a 4-byte reference, not as
// the value itself.
bool IsBlobType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

} // namespace

// ---------------------------------------------------------------- moves

// A failed read has left its message in the session's error state.
int16_t TVlxCursor::MoveResult(int32_t result, int16_t success)
{
    // Zero or more is success, reported with the code the caller chose. Of the failures, -19
    // becomes -11 (no record there), and a different one such as -5 becomes -201.
    if (result >= 0)
        return success;
    return result == kNoRecord ? -11 : -201;
}

int16_t TVlxCursor::First()
{
    RefreshIfNeeded(true);
    return MoveResult(accessor_->First(), 1);
}

int16_t TVlxCursor::Last()
{
    RefreshIfNeeded(true);
    return MoveResult(accessor_->Last(), 1);
}

int16_t TVlxCursor::MoveBy(int32_t distance)
{
    return MoveResult(accessor_->MoveBy(distance), 0);
}

// The answer is the record number itself, so zero or more means success.
int32_t TVlxCursor::GotoRecordNo(int32_t recordNo)
{
    if (recordNo < 0)
        return -11;
    const int32_t previous = accessor_->GetRecordNo();
    // Setting the number is not enough: the record must also be valid in the current view. If
    // either test fails, the accessor goes back to the record it stood on.
    if (accessor_->SetRecordNo(recordNo) == 0 && accessor_->IsCurrentValid())
        return recordNo;
    accessor_->SetRecordNo(previous);
    return -11;
}

int32_t TVlxCursor::GotoPosition(int32_t position)
{
    return accessor_->MoveToPosition(position) < 0 ? -11 : position;
}

int32_t TVlxCursor::GetRecordNo() const
{
    return accessor_->GetRecordNo();
}

int32_t TVlxCursor::GetRecordCount() const
{
    return accessor_->GetRecordCount();
}

int32_t TVlxCursor::GetRecordPosition() const
{
    return accessor_->GetPosition();
}

// Answers 0 when the first record comes earlier, 2 when the second does and 1 for a tie. indexName
// matters only on the index path; the other two paths compare record numbers or places in the
// marks.
int16_t TVlxCursor::CompareRecords(const std::string& indexName, int32_t recordNo1, int32_t recordNo2)
{
    const auto order = [](bool firstBefore, bool secondBefore) -> int16_t {
        // In physical order, records 7 and 12 give 0, 12 and 7 give 2, and 7 with itself gives 1
        // because neither flag is set.
        return firstBefore ? 0 : secondBefore ? 2 : 1;
    };
    switch (accessor_->GetAccessPath()) {
    case apPhysical:
        return order(recordNo1 < recordNo2, recordNo2 < recordNo1);
    case apMarked: {
        const TVlxBookmarkList& marks = accessor_->GetMarks();
        // The place in the list decides, not the number: if record 12 is listed before record 7,
        // comparing 12 with 7 gives 0.
        const int32_t place1 = marks.RankOf(recordNo1);
        const int32_t place2 = marks.RankOf(recordNo2);
        return order(place1 < place2, place2 < place1);
    }
    case apIndex:
        break;
    default:
        return -16;
    }
    TVlxRelation* relation = GetRelation();
    const int32_t slot = relation->FindIndex(indexName);
    TVlxIndexFile* index = slot >= 0 ? relation->GetIndex(slot) : nullptr;
    // The index must be open before its key description and key size are used below.
    if (index == nullptr || !relation->EnsureIndexOpen(slot))
        return -16;
    const uint8_t* description = index->KeyDescription().data();
    std::vector<uint8_t> key1(static_cast<size_t>(index->KeyBufferSize()), 0);
    std::vector<uint8_t> key2(key1.size(), 0);
    int16_t result = 1;
    // Building the keys moves the accessor to both records in turn. No branch returns before
    // PopState, so the cursor's own place comes back in every case.
    accessor_->PushState();
    // A record that cannot be reached counts as the earlier one: 0 if it is the first, 2 if it is
    // the second. When both are missing the first is tested alone, giving 0.
    if (accessor_->SetRecordNo(recordNo1) != 0 || recordNo1 < 1) {
        result = 0;
    } else {
        accessor_->MakeCurrentKey(description, key1.data());
        if (accessor_->SetRecordNo(recordNo2) != 0 || recordNo2 < 1) {
            result = 2;
        } else {
            accessor_->MakeCurrentKey(description, key2.data());
            // Only the key fields count, not the record numbers behind them.
            bool differ = true;
            // The return value only has a meaning when differ is set; equal key fields are a tie,
            // even for two different records.
            const bool firstBefore = relation->CompareKeys(key1.data(), key2.data(), differ, description);
            result = differ ? order(firstBefore, !firstBefore) : 1;
        }
    }
    accessor_->PopState();
    return result;
}

// ---------------------------------------------------------------- editing

int16_t TVlxCursor::NewRecord()
{
    // With a master set, the linked variant makes the record and its result is passed on
    // unchanged.
    if (relationTableMaster_ != 0)
        return NewLinkedRecord(relationTableMaster_);
    return accessor_->NewRecord() < 0 ? -25 : 0;
}

int16_t TVlxCursor::DuplicateRecord()
{
    return accessor_->DuplicateRecord() < 0 ? -25 : 0;
}

int16_t TVlxCursor::PostNewRecord()
{
    // Only an insert is accepted here and only an edit in Post, so neither can finish the other's
    // work; the wrong state gives -57 before the accessor is touched.
    if (accessor_->GetState() != VlxAccessor::asInsert)
        return -57;
    if (accessor_->Post() < 0)
        return -25;
    // Both follow-up steps need a stored record, so a failed post returns before them. The
    // argument is false for a new record and true in Post for a changed one.
    CheckPostedRecord(false);
    MakePositionValid();
    return 0;
}

int16_t TVlxCursor::CancelNewRecord()
{
    if (accessor_->GetState() != VlxAccessor::asInsert)
        return -57;
    accessor_->Cancel();
    return 0;
}

int16_t TVlxCursor::Edit()
{
    return accessor_->Edit() < 0 ? -31 : 0;
}

int16_t TVlxCursor::Post()
{
    if (accessor_->GetState() != VlxAccessor::asEdit)
        return -57;
    if (accessor_->Post() < 0)
        return -25;
    CheckPostedRecord(true);
    MakePositionValid();
    return 0;
}

int16_t TVlxCursor::Cancel()
{
    // Unlike CancelNewRecord, this asks for no particular state and reports success in any.
    accessor_->Cancel();
    return 0;
}

int16_t TVlxCursor::Delete()
{
    return accessor_->Delete() < 0 ? -20 : 0;
}

// ---------------------------------------------------------------- buffers and ids

void TVlxCursor::GetRecordBuffer(uint8_t* buffer, int32_t size) const
{
    TVlxRelation* relation = GetRelation();
    const int32_t recordSize = relation->GetRecordSize();
    std::vector<uint8_t> image(static_cast<size_t>(recordSize), 0);
    // A full-size copy is changed and then cut to the caller's size, so the accessor's own record
    // keeps its references.
    accessor_->CopyRecordTo(image.data());
    if (accessor_->GetState() != VlxAccessor::asBrowse) {
        // A value waiting to be written shows as a reference of -1.
        for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
            if (!IsBlobType(relation->GetColumnType(column)) || !accessor_->IsBlobCached(column))
                continue;
            const int32_t offset = relation->GetColumnOffset(column);
            // The whole reference must lie inside the record: with 20 bytes, offset 16 is accepted
            // and 17 is skipped.
            if (offset < 0 || offset + 4 > recordSize)
                continue;
            int32_t reference = 0;
            std::memcpy(&reference, image.data() + offset, 4);
            // Only an empty reference is replaced: 0 becomes -1, while 8 stays 8 even when a new
            // value waits.
            if (reference < 1) {
                reference = -1;
                std::memcpy(image.data() + offset, &reference, 4);
            }
        }
    }
    // A negative size copies nothing. A size of 100 for a 40-byte record copies 40 bytes and
    // leaves the rest of the buffer untouched.
    const int32_t count = std::clamp(size, 0, recordSize);
    if (count > 0)
        std::memcpy(buffer, image.data(), static_cast<size_t>(count));
}

void TVlxCursor::PutRecordBuffer(const uint8_t* buffer, int32_t size)
{
    TVlxRelation* relation = GetRelation();
    const int32_t recordSize = relation->GetRecordSize();
    std::vector<uint8_t> image(static_cast<size_t>(recordSize), 0);
    // Starting from the current record means a short buffer replaces only the leading bytes and
    // the remaining fields keep their values.
    accessor_->CopyRecordTo(image.data());
    const int32_t count = std::clamp(size, 0, recordSize);
    if (count > 0)
        std::memcpy(image.data(), buffer, static_cast<size_t>(count));
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        if (!IsBlobType(relation->GetColumnType(column)))
            continue;
        const int32_t offset = relation->GetColumnOffset(column);
        if (offset < 0 || offset + 4 > recordSize)
            continue;
        int32_t reference = 0;
        std::memcpy(&reference, image.data() + offset, 4);
        // The counterpart of GetRecordBuffer: its -1 must not enter the record as a real
        // reference, so a negative value is put back to 0.
        if (reference < 0) {
            reference = 0;
            std::memcpy(image.data() + offset, &reference, 4);
        }
    }
    accessor_->SetRecordBuffer(image.data());
}

int32_t TVlxCursor::GetRecordId() const
{
    if (!GetRelation()->HasRecordIdColumn())
        return 0;
    int32_t id = 0;
    // A failed read gives 0 as well, the same answer as for a relation without the column.
    return accessor_->GetRecordId(id) < 0 ? 0 : id;
}

int16_t TVlxCursor::SetRecordId(int32_t recordId)
{
    TVlxRelation* relation = GetRelation();
    if (dynamic_cast<TVlxTable*>(relation) == nullptr)
        return -101;
    // A table without a record id column ignores the number and still reports success; relations
    // that are not tables were refused above.
    if (relation->HasRecordIdColumn())
        accessor_->SetRecordId(recordId);
    return 0;
}

// ---------------------------------------------------------------- memo and blob values

int16_t TVlxCursor::CheckBlobColumn(int32_t column, int32_t& type) const
{
    TVlxRelation* relation = GetRelation();
    // Columns count from 1. The type is written only for a column in range, so callers use it only
    // after a result of 0.
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    type = relation->GetColumnType(column);
    return IsBlobType(type) ? 0 : -10;
}

int32_t TVlxCursor::GetBlobSize(int32_t column, int16_t& typeWord)
{
    int32_t type = 0;
    if (const int16_t bad = CheckBlobColumn(column, type))
        return bad;
    int32_t word = 0;
    const int64_t size = accessor_->LoadBlob(column, word);
    // Size and error share one 32-bit result, so 2147483647 bytes still pass and one more gives
    // -100. typeWord is set only on success.
    if (size < 0 || size > INT32_MAX)
        return -100;
    typeWord = static_cast<int16_t>(word);
    return static_cast<int32_t>(size);
}

// No column is passed: this reads the value that GetBlobSize loaded, so that call must come first.
int16_t TVlxCursor::ReadBlob(void* buffer, int32_t length)
{
    int32_t copied = 0;
    if (length > 0)
        copied = accessor_->ReadBlobChunk(0, length, buffer);
    // Access ends after a failed read and for a length of zero too.
    accessor_->EndBlobAccess();
    return copied < 0 ? -100 : 0;
}

int16_t TVlxCursor::BeginBlobWrite(int32_t column, int32_t length)
{
    if (accessor_->GetState() == VlxAccessor::asBrowse)
        return -57;
    int32_t type = 0;
    if (const int16_t bad = CheckBlobColumn(column, type))
        return bad;
    // Wide text takes two bytes a unit, so 6 is accepted and 7 refused. Zero passes and sets an
    // empty value.
    if (length < 0 || (type == ftWideMemo && length % 2 != 0))
        return -10;
    return accessor_->SetBlobLength(column, length) < 0 ? -100 : 0;
}

int16_t TVlxCursor::PutBlob(int32_t column, const void* data, int32_t length)
{
    const int16_t begun = BeginBlobWrite(column, length);
    // For a length of zero, BeginBlobWrite has already done all the work.
    if (begun < 0 || length <= 0)
        return begun;
    const int32_t written = accessor_->WriteBlobChunk(0, length, data);
    // The accessor's blob column is reset whether or not the write succeeded.
    accessor_->ResetBlobColumn();
    return written < 0 ? -100 : 0;
}
