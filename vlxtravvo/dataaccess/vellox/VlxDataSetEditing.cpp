// TVlxDataSet: inserting, editing, posting, cancelling, deleting and adding
// records through the cursor's edit and insert states.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "VlxEng.h"

namespace VlxDataSet {

namespace {

constexpr const char* kRecordDeleted = "This record has been deleted";

} // namespace

void TVlxDataSet::InternalInsert()
{
    const int32_t r = VlxEng::NewRecord(cursor_);
    if (r < 0)
        RaiseCursorError(r, Format("Inserting record into dataset %s", {Name()}));
    TRecordBuffer buffer = ActiveBuffer();
    VlxEng::GetRecordBuffer(cursor_, buffer, recordSize_);
    SetBufferPosition(buffer, 0);
    SetBufferRecordNo(buffer, 0);
    SetBufferDeleted(buffer, false);
    GetCalcFields(buffer);
}

// The cursor must stand on the buffer's own record before it is changed:
// when the record left the cursor's view meanwhile, the move fails and the
// cursor stays on another record, which must never be the one written.
void TVlxDataSet::InternalEdit()
{
    TRecordBuffer buffer = ActiveBuffer();
    if (BufferDeleted(buffer))
        DatabaseError(kRecordDeleted);
    const int32_t recordNo = BufferRecordNo(buffer);
    const int32_t moved = VlxEng::GotoRecordNo(cursor_, recordNo);
    if (moved < 0)
        RaiseCursorError(moved, "Entering record");
    const int32_t r = VlxEng::EditRecord(cursor_);
    if (r < 0)
        RaiseCursorError(r, "Entering record");
    GetRecord(buffer, gmCurrent, true);
    FreeBlobEntry(buffer);
}

void TVlxDataSet::FlushRecord()
{
    const int32_t r = VlxEng::PutRecordBuffer(cursor_, ActiveBuffer(), recordSize_);
    if (r < 0)
        RaiseCursorError(r, Format("Writing record to dataset %s", {Name()}));
    WriteModifiedBlobs();
    WriteRelations();
}

void TVlxDataSet::InternalPost()
{
    if (State() == dsEdit) {
        const std::string context = Format("Writing record to dataset %s", {Name()});
        const int32_t moved = VlxEng::GotoRecordNo(cursor_, BufferRecordNo(ActiveBuffer()));
        if (moved < 0)
            RaiseCursorError(moved, context);
        FlushRecord();
        const int32_t r = VlxEng::PostRecord(cursor_);
        if (r < 0)
            RaiseCursorError(r, context);
    } else if (State() == dsInsert) {
        FlushRecord();
        const int32_t r = VlxEng::PostNewRecord(cursor_);
        if (r < 0)
            RaiseCursorError(r, Format("Appending record to dataset %s", {Name()}));
        SetCrack(0);
    }
}

void TVlxDataSet::InternalCancel()
{
    if (State() == dsEdit) {
        const int32_t r = VlxEng::CancelRecord(cursor_);
        if (r < 0)
            RaiseCursorError(r, "Cancelling record");
    } else if (State() == dsInsert) {
        TRecordBuffer buffer = ActiveBuffer();
        VlxEng::PutRecordBuffer(cursor_, buffer, recordSize_);
        const int32_t r = VlxEng::CancelNewRecord(cursor_);
        if (r < 0)
            RaiseCursorError(r, "Cancelling Record");
        SetCrack(0);
        const TBookmarkFlag flag = GetBookmarkFlag(buffer);
        const int32_t recordNo = BufferRecordNo(buffer);
        if (flag != bfEOF && flag != bfBOF && recordNo != 0)
            InternalGotoBookmark(&recordNo);
        else if (VlxEng::Last(cursor_) < 0)
            SetCrack(2);
    }
}

void TVlxDataSet::InternalDelete()
{
    if (!GetCanModify())
        DatabaseError(DBMessages::DataSetReadOnly);
    TRecordBuffer buffer = ActiveBuffer();
    if (BufferDeleted(buffer))
        DatabaseError(kRecordDeleted);
    if (State() == dsEdit)
        VlxEng::CancelRecord(cursor_);
    // The record to delete is the buffer's: never another one that the
    // cursor fell back on.
    if (VlxEng::GetRecordNo(cursor_) != BufferRecordNo(buffer)) {
        const int32_t moved = VlxEng::GotoRecordNo(cursor_, BufferRecordNo(buffer));
        if (moved < 0)
            RaiseCursorError(moved, "Deleting record");
    }
    const int32_t r = VlxEng::DeleteRecord(cursor_);
    if (r < 0)
        RaiseCursorError(r, "Deleting record");
    if (VlxEng::GetRecordCount(cursor_) == 0)
        SetCrack(2);
}

void TVlxDataSet::InternalAddRecord(const void* buffer, bool)
{
    int32_t r = VlxEng::NewRecord(cursor_);
    if (r < 0)
        RaiseCursorError(r, "Adding record");
    const int32_t id = VlxEng::GetRecordId(cursor_);
    VlxEng::PutRecordBuffer(cursor_, buffer, recordSize_);
    VlxEng::SetRecordId(cursor_, id);
    r = VlxEng::PostNewRecord(cursor_);
    if (r < 0)
        RaiseCursorError(r, "Adding record");
    SetCrack(0);
}

void TVlxDataSet::InternalRefresh()
{
    VlxEng::RefreshCursor(cursor_, 1);
}

bool TVlxDataSet::GetCurrentRecord(TRecordBuffer buffer)
{
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
        return false;
    CursorPosChanged();
    UpdateCursorPos();
    return VlxEng::GetRecordBuffer(cursor_, buffer, recordSize_) == 0;
}

} // namespace VlxDataSet
