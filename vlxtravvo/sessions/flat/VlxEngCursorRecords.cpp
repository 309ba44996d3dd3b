// The cursor family of the flat interface, as far as it works on records:
// moves and positions, new, edited, posted, cancelled and deleted records,
// record buffers and ids, memo and blob values. Each function classifies its
// cursor handle: a local cursor's operation of the same role answers, the
// `kRemote` branch forwards to the remote session, an invalid handle gives
// -101.
#include "VlxEng.h"

#include "VlxEngDispatch.h"
#include "VlxEngText.h"

#include <string>

namespace {

using namespace VlxEng;

} // namespace

namespace VlxEng {

// Works on local cursors only. There is no forwarding here, so a remote handle gets the same -101
// as an invalid one.
int16_t SetCursorCallback(int32_t cursor, TVlxRecordChangeCallback callback)
{
    if (CheckCursorHandle(cursor) != kLocal)
        return VlxEngResult::InvalidCursor;
    // The by-value callback is moved into the cursor, so the parameter must not be used after this
    // line.
    VlxCursorTable::GetCursor(cursor)->SetRecordChangeCallback(std::move(callback));
    return VlxEngResult::Ok;
}

// Zero and above is a count, below zero an error code. The remote session receives the whole
// handle, not just the server's part: for 515 `OnCursor` picks session 515 / 256 = 2, and that
// session is still given 515.
int32_t GetRecordCount(int32_t cursor)
{
    return OnCursor<int32_t>(
        cursor, [](TVlxCursor& c) { return c.GetRecordCount(); },
        [&](TVlxRemoteSession& r) { return r.GetRecordCount(cursor); });
}

int16_t First(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.First(); },
        [&](TVlxRemoteSession& r) { return r.First(cursor); });
}

int16_t Last(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.Last(); }, [&](TVlxRemoteSession& r) { return r.Last(cursor); });
}

// The lambdas capture `distance` and `cursor` by reference. That holds because `OnCursor` runs the
// chosen lambda before it returns; one that was stored for later would refer to dead parameters.
int16_t MoveBy(int32_t cursor, int32_t distance)
{
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.MoveBy(distance); },
        [&](TVlxRemoteSession& r) { return r.MoveBy(cursor, distance); });
}

int32_t GetRecordNo(int32_t cursor)
{
    return OnCursor<int32_t>(
        cursor, [](TVlxCursor& c) { return c.GetRecordNo(); },
        [&](TVlxRemoteSession& r) { return r.GetRecordNo(cursor); });
}

// The number is passed on as given. No range is checked here, so a number outside the records is
// for the cursor or the server to answer.
int32_t GotoRecordNo(int32_t cursor, int32_t recordNo)
{
    return OnCursor<int32_t>(
        cursor, [&](TVlxCursor& c) { return c.GotoRecordNo(recordNo); },
        [&](TVlxRemoteSession& r) { return r.GotoRecordNo(cursor, recordNo); });
}

int32_t GetRecordPosition(int32_t cursor)
{
    return OnCursor<int32_t>(
        cursor, [](TVlxCursor& c) { return c.GetRecordPosition(); },
        [&](TVlxRemoteSession& r) { return r.GetRecordPosition(cursor); });
}

int32_t GotoPosition(int32_t cursor, int32_t position)
{
    return OnCursor<int32_t>(
        cursor, [&](TVlxCursor& c) { return c.GotoPosition(position); },
        [&](TVlxRemoteSession& r) { return r.GotoPosition(cursor, position); });
}

// The local answer comes from a static function and is the same for each local cursor. The handle
// is classified all the same, so an invalid one gives -101; test the sign before reading the
// result as yes or no.
int16_t IsSequenced(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor&) { return TVlxCursor::IsSequenced(); },
        [&](TVlxRemoteSession& r) { return r.IsSequenced(cursor); });
}

int16_t RefreshCursor(int32_t cursor, int32_t flag)
{
    return OnCursor<int16_t>(
        cursor,
        [&](TVlxCursor& c) {
            // The check for changed relations has to come before the refresh. With `flag` 0 it is
            // skipped and the cursor only refreshes.
            if (flag != 0)
                c.CheckRelationsForChanges();
            c.Refresh();
            // The local branch takes no result from the refresh and answers 0, whereas the remote
            // branch returns the code of its session.
            return VlxEngResult::Ok;
        },
        [&](TVlxRemoteSession& r) { return r.RefreshCursor(cursor, flag); });
}

int16_t CompareRecords(int32_t cursor, const char* indexName, int32_t recordNo1, int32_t recordNo2)
{
    // Converted once before the dispatch, so the local and the remote form get the same name.
    const std::string name = Text8(indexName);
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.CompareRecords(name, recordNo1, recordNo2); },
        [&](TVlxRemoteSession& r) { return r.CompareRecords(cursor, name, recordNo1, recordNo2); });
}

// ---------------------------------------------------------------- editing

int16_t NewRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.NewRecord(); },
        [&](TVlxRemoteSession& r) { return r.NewRecord(cursor); });
}

int16_t DuplicateRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.DuplicateRecord(); },
        [&](TVlxRemoteSession& r) { return r.DuplicateRecord(cursor); });
}

// Calls the cursor's `PostNewRecord`, while `PostRecord` calls its `Post`. These are two separate
// operations, as are `CancelNewRecord` and `CancelRecord`, so one cannot stand in for the other
// here.
int16_t PostNewRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.PostNewRecord(); },
        [&](TVlxRemoteSession& r) { return r.PostNewRecord(cursor); });
}

int16_t CancelNewRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.CancelNewRecord(); },
        [&](TVlxRemoteSession& r) { return r.CancelNewRecord(cursor); });
}

int16_t EditRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.Edit(); },
        [&](TVlxRemoteSession& r) { return r.EditRecord(cursor); });
}

int16_t PostRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.Post(); },
        [&](TVlxRemoteSession& r) { return r.PostRecord(cursor); });
}

int16_t CancelRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.Cancel(); },
        [&](TVlxRemoteSession& r) { return r.CancelRecord(cursor); });
}

int16_t DeleteRecord(int32_t cursor)
{
    return OnCursor<int16_t>(
        cursor, [](TVlxCursor& c) { return c.Delete(); },
        [&](TVlxRemoteSession& r) { return r.DeleteRecord(cursor); });
}

// ---------------------------------------------------------------- buffers and ids

int16_t GetRecordBuffer(int32_t cursor, void* buffer, int32_t size)
{
    // A null buffer forces the size to 0, so neither branch sees a null pointer with a length:
    // (nullptr, 120) goes on as (nullptr, 0). The call is still made, so an invalid handle still
    // gives -101.
    if (buffer == nullptr)
        size = 0;
    return OnCursor<int16_t>(
        cursor,
        [&](TVlxCursor& c) {
            // The cursor gets the caller's size along with the pointer. Nothing here compares it
            // with the record size, and the answer is 0 in either case.
            c.GetRecordBuffer(static_cast<uint8_t*>(buffer), size);
            return VlxEngResult::Ok;
        },
        [&](TVlxRemoteSession& r) { return r.GetRecordBuffer(cursor, buffer, size); });
}

int16_t PutRecordBuffer(int32_t cursor, const void* buffer, int32_t size)
{
    // As in `GetRecordBuffer`, a null buffer counts as one of no bytes and is not an error of its
    // own.
    if (buffer == nullptr)
        size = 0;
    return OnCursor<int16_t>(
        cursor,
        [&](TVlxCursor& c) {
            c.PutRecordBuffer(static_cast<const uint8_t*>(buffer), size);
            return VlxEngResult::Ok;
        },
        [&](TVlxRemoteSession& r) { return r.PutRecordBuffer(cursor, buffer, size); });
}

// Ids and error codes share the 32-bit result, so -101 for an invalid handle can only be told from
// an id by its sign.
int32_t GetRecordId(int32_t cursor)
{
    return OnCursor<int32_t>(
        cursor, [](TVlxCursor& c) { return c.GetRecordId(); },
        [&](TVlxRemoteSession& r) { return r.GetRecordId(cursor); });
}

int16_t SetRecordId(int32_t cursor, int32_t recordId)
{
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.SetRecordId(recordId); },
        [&](TVlxRemoteSession& r) { return r.SetRecordId(cursor, recordId); });
}

// ---------------------------------------------------------------- memo and blob values

int32_t GetBlobSize(int32_t cursor, int32_t column, int32_t recordFlag, int16_t* typeWord)
{
    // A local word gives both branches a place to write the type even when the caller passes no
    // `typeWord`.
    int16_t word = 0;
    // `recordFlag` reaches only the remote session; the local cursor is asked without it.
    const int32_t size = OnCursor<int32_t>(
        cursor, [&](TVlxCursor& c) { return c.GetBlobSize(column, word); },
        [&](TVlxRemoteSession& r) { return r.GetBlobSize(cursor, column, recordFlag, word); });
    // The type is handed out only with a valid size. A size of 0 still sets it, while a negative
    // result leaves the caller's word as it was.
    if (typeWord != nullptr && size >= 0)
        *typeWord = word;
    return size;
}

// No column is passed: the cursor itself has to know which value is being read.
int16_t GetBlobData(int32_t cursor, void* buffer, int32_t length)
{
    // A null buffer becomes a read of length 0, and the operation still runs and gives its own
    // result.
    if (buffer == nullptr)
        length = 0;
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.ReadBlob(buffer, length); },
        [&](TVlxRemoteSession& r) { return r.GetBlobData(cursor, buffer, length); });
}

int16_t PutBlob(int32_t cursor, int32_t column, const void* buffer, int32_t length)
{
    // Unlike the buffer functions above, a missing buffer with a positive length is refused with
    // -100, so it cannot pass as an empty value. The test comes before the handle is classified,
    // so it also wins over -101. A null buffer with length 0 goes through.
    if (buffer == nullptr && length > 0)
        return VlxEngResult::EngineError;
    return OnCursor<int16_t>(
        cursor, [&](TVlxCursor& c) { return c.PutBlob(column, buffer, length); },
        [&](TVlxRemoteSession& r) { return r.PutBlob(cursor, column, buffer, length); });
}

} // namespace VlxEng
