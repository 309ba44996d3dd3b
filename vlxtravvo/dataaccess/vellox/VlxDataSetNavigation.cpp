// TVlxDataSet: fetching records from the cursor, the crack between them,
// positioning the cursor on a buffer's record, record counts, record
// numbers and positions, bookmarks, and records the engine renumbered.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "VlxEng.h"

#include <cstring>

namespace VlxDataSet {

namespace {

// FetchRecord reads this result as running out of records, so it becomes grBOF or grEOF, while
// other negative results become grError.
constexpr int32_t kNoRecord = -11;
// The three values of crack_. On a crack the cursor counts as standing before the first or after
// the last record, whatever record the engine has current.
constexpr uint8_t kOnRecord = 0;
constexpr uint8_t kBeforeFirst = 1;
constexpr uint8_t kAfterLast = 2;

// Copied rather than cast, because bookmark bytes need not be aligned for an int32_t. The bookmark
// must hold at least four bytes.
int32_t BookmarkRecordNo(const void* bookmark)
{
    int32_t recordNo;
    std::memcpy(&recordNo, bookmark, sizeof recordNo);
    return recordNo;
}

} // namespace

// Repeats FetchRecord until the filter event accepts a record or the fetch itself ends. With
// gmNext and gmPrior each rejected record is simply stepped over, in the direction of the mode.
TGetResult TVlxDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    for (;;) {
        TGetResult result = FetchRecord(buffer, mode, doCheck);
        if (!Filtered() || !OnFilterRecord() || result != grOK || AcceptedByFilterEvent(buffer))
            return result;
        // A rejected current record would be fetched again without end, since gmCurrent does not
        // move.
        if (mode == gmCurrent)
            return grError;
    }
}

// Moves the cursor as the mode asks and fills the buffer only on grOK. The crack decides how a
// step starts: from a crack the engine is sent to First or Last, elsewhere it moves by one.
TGetResult TVlxDataSet::FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    int32_t r = 0;
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        // A move by zero tests whether the cursor stands on a record. If it does not, the crack
        // tells which end to report.
        r = VlxEng::MoveBy(cursor_, 0);
        if (r >= 0) {
            crack_ = kOnRecord;
        } else if (r == kNoRecord) {
            result = crack_ == kBeforeFirst ? grBOF : grEOF;
        } else {
            result = grError;
        }
        break;
    case gmNext:
        // From the front crack the next record is the first one, so a relative move would skip it.
        // An empty table gives grEOF here and turns the crack to the other end.
        if (crack_ == kBeforeFirst) {
            r = VlxEng::First(cursor_);
            if (r > 0) {
                crack_ = kOnRecord;
            } else if (r == kNoRecord) {
                result = grEOF;
                crack_ = kAfterLast;
            } else {
                result = grError;
            }
        } else {
            r = VlxEng::MoveBy(cursor_, 1);
            result = r == kNoRecord ? grEOF : r < 0 ? grError : grOK;
        }
        break;
    case gmPrior:
        if (crack_ == kAfterLast) {
            r = VlxEng::Last(cursor_);
            if (r > 0) {
                crack_ = kOnRecord;
            } else if (r == kNoRecord) {
                result = grBOF;
                crack_ = kBeforeFirst;
            } else {
                result = grError;
            }
        } else {
            // Running off the front in a plain step gives grBOF but leaves crack_ as it was.
            r = VlxEng::MoveBy(cursor_, -1);
            result = r == kNoRecord ? grBOF : r < 0 ? grError : grOK;
        }
        break;
    }
    if (result == grOK) {
        ReadCurrentRecord(buffer);
        return result;
    }
    InitRecordBuffer(buffer);
    if (doCheck && result == grError)
        RaiseCursorError(r, "Fetching record");
    return result;
}

// Fills the buffer from the record under the cursor. The blob and relation entries are released
// first, while the buffer still holds the old record they belong to.
void TVlxDataSet::ReadCurrentRecord(TRecordBuffer buffer)
{
    FreeBlobEntry(buffer);
    FreeRelationEntry(buffer);
    VlxEng::GetRecordBuffer(cursor_, buffer, recordSize_);
    const int32_t recordNo = VlxEng::GetRecordNo(cursor_);
    // Zero means the position is not known yet; UpdateBufferPositions looks for it and fills it in
    // on demand.
    SetBufferPosition(buffer, 0);
    // Record number 0 marks a record that has no number yet. A crack overrides either flag.
    TBookmarkFlag flag = recordNo != 0 ? bfCurrent : bfInserted;
    if (crack_ == kBeforeFirst)
        flag = bfBOF;
    else if (crack_ == kAfterLast)
        flag = bfEOF;
    SetBookmarkFlag(buffer, flag);
    SetBufferRecordNo(buffer, recordNo);
    SetBufferDeleted(buffer, false);
    // Runs last, when the record bytes and the record number are in place.
    GetCalcFields(buffer);
}

void TVlxDataSet::InternalFirst()
{
    VlxEng::First(cursor_);
    // With the crack set, the next gmNext fetch returns the first record instead of the second.
    crack_ = kBeforeFirst;
}

void TVlxDataSet::InternalLast()
{
    // An insert goes to record number 0. In states other than these three the cursor stays put and
    // only the crack changes.
    if (State() == dsInsert)
        VlxEng::GotoRecordNo(cursor_, 0);
    else if (State() == dsBrowse || State() == dsBlockRead)
        VlxEng::Last(cursor_);
    crack_ = kAfterLast;
}

void TVlxDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    PositionCursor(BufferRecordNo(buffer));
}

void TVlxDataSet::PositionCursor(int32_t recordNo)
{
    // Already there: the crack is left untouched too.
    if (VlxEng::GetRecordNo(cursor_) == recordNo)
        return;
    if (recordNo == 0) {
        VlxEng::GotoRecordNo(cursor_, 0);
    } else {
        // A relative move first: the cursor most often stands a few records
        // away, on the buffer it last read. The window's own record count is
        // the one meant here, never the cursor's (which may step through
        // every record to count them).
        const int32_t current = CurrentRecord();
        // With active record 5, current 3 and 10 buffered, the distance is 2. With current 10,
        // just past the window, and active 7 it is 7 - 10 = -3.
        int32_t distance;
        if (current < 0)
            distance = ActiveRecord();
        else if (current < BufferedRecords())
            distance = ActiveRecord() - current;
        else
            distance = ActiveRecord() - BufferedRecords();
        // The distance is only a guess, so the number reached is checked and a direct jump makes
        // up for a miss.
        if (VlxEng::MoveBy(cursor_, distance) < 0 || VlxEng::GetRecordNo(cursor_) != recordNo)
            VlxEng::GotoRecordNo(cursor_, recordNo);
    }
    // If the record could not be reached, the cursor counts as standing after the last one.
    crack_ = VlxEng::GetRecordNo(cursor_) == recordNo ? kOnRecord : kAfterLast;
}

// ---- counts and positions ----------------------------------------------------------

int32_t TVlxDataSet::GetRecordCount()
{
    CheckActive();
    if (!Filtered() || !OnFilterRecord()) {
        const int32_t count = VlxEng::GetRecordCount(cursor_);
        CheckCursorResult(count, "Counting records of %s", {Name()});
        return count;
    }
    // OnFilterRecord decides: count what it accepts.
    TRecordBuffer buffer = AllocRecordBuffer();
    // The count below moves the cursor and the crack, so both are put back on the normal and on
    // the failing path, and the buffer is freed on both.
    const int32_t recordNo = VlxEng::GetRecordNo(cursor_);
    const uint8_t crack = crack_;
    int32_t calls = 0;
    try {
        crack_ = kBeforeFirst;
        // The final call that finds no record is counted as well: three accepted records take four
        // calls, hence calls - 1.
        do
            ++calls;
        while (GetRecord(buffer, gmNext, true) == grOK);
    } catch (...) {
        VlxEng::GotoRecordNo(cursor_, recordNo);
        crack_ = crack;
        FreeRecordBuffer(buffer);
        throw;
    }
    VlxEng::GotoRecordNo(cursor_, recordNo);
    crack_ = crack;
    FreeRecordBuffer(buffer);
    return calls - 1;
}

bool TVlxDataSet::IsSequenced()
{
    // An error result also reads as not sequenced.
    return VlxEng::IsSequenced(cursor_) == 1;
}

// Works only when some buffer still has position 0. Without sequence numbers the record number
// serves as the position.
void TVlxDataSet::UpdateBufferPositions()
{
    bool missing = false;
    for (int32_t i = 0; i < BufferedRecords() && !missing; ++i)
        missing = BufferPosition(Buffers(i)) == 0;
    if (!missing)
        return;
    if (!IsSequenced()) {
        for (int32_t i = 0; i < BufferedRecords(); ++i)
            SetBufferPosition(Buffers(i), BufferRecordNo(Buffers(i)));
        return;
    }
    // The engine reports the position of the cursor's record, so the cursor must first stand on
    // the active one. With position 50 and active record 2, buffers 0 to 3 get 48, 49, 50 and 51.
    UpdateCursorPos();
    const int32_t position = VlxEng::GetRecordPosition(cursor_);
    for (int32_t i = 0; i < BufferedRecords(); ++i)
        SetBufferPosition(Buffers(i), position + (i - ActiveRecord()));
}

int32_t TVlxDataSet::GetRecNo()
{
    CheckActive();
    UpdateBufferPositions();
    TRecordBuffer buffer = ActiveRecordBuffer();
    return buffer != nullptr ? BufferPosition(buffer) : -1;
}

void TVlxDataSet::SetRecNo(int32_t value)
{
    if (!IsSequenced()) {
        GotoRecordNo(value);
        return;
    }
    GotoRecordNoOrPosition(value, true);
}

void TVlxDataSet::GotoRecordNo(int32_t recordNo)
{
    GotoRecordNoOrPosition(recordNo, false);
}

void TVlxDataSet::GotoRecordNoOrPosition(int32_t value, bool position)
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    const int32_t r = position ? VlxEng::GotoPosition(cursor_, value) : VlxEng::GotoRecordNo(cursor_, value);
    // Success is the value itself coming back; a different result that is not negative means the
    // record was not found.
    if (r != value) {
        if (r < 0)
            RaiseCursorError(r, Format("Setting to record number %d", {value}));
        DatabaseErrorFmt("Record %d not found", {value});
    }
    // Set before Resync, whose fetches would otherwise start from a table end.
    crack_ = kOnRecord;
    Resync({rmCenter});
    if (AfterScroll)
        AfterScroll(this);
}

// ---- bookmarks ----------------------------------------------------------------------

void TVlxDataSet::InternalGotoBookmark(const void* bookmark)
{
    const int32_t r = VlxEng::GotoRecordNo(cursor_, BookmarkRecordNo(bookmark));
    if (r < 0)
        RaiseCursorError(r, "Going to bookmark");
    crack_ = kOnRecord;
}

bool TVlxDataSet::BookmarkValid(const TBookmark& bookmark)
{
    if (bookmark.size() < 4)
        return false;
    const int32_t recordNo = BookmarkRecordNo(bookmark.data());
    // A range check on the number only; the record itself is not looked at.
    return recordNo > 0 && recordNo <= VlxEng::GetHighestRecordNo(VlxEng::GetCursorRelation(cursor_));
}

void TVlxDataSet::GetOrderName(std::string& name)
{
    name = Filtered() ? "Markierung" : "Nummer";
}

// Bookmarks shorter than four bytes sort after full ones and equal to each other.
int32_t TVlxDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    if (a.size() < 4 || b.size() < 4) {
        if (a.size() < 4 && b.size() < 4)
            return 0;
        return a.size() < 4 ? 1 : -1;
    }
    std::string order;
    GetOrderName(order);
    const int32_t c = VlxEng::CompareRecords(cursor_, order.c_str(), BookmarkRecordNo(a.data()),
                                             BookmarkRecordNo(b.data()));
    if (c < 0)
        RaiseCursorError(c, "Comparing bookmarks");
    // Shifts the engine's 0, 1, 2 to -1, 0, 1; negative results were errors and are dealt with
    // above.
    return c - 1;
}

// ---- records the engine moved ---------------------------------------------------

void TVlxDataSet::RecordNumberChanged(int32_t newNo, int32_t oldNo)
{
    // Without an old number, an open cursor or buffers there is nothing to renumber.
    if (oldNo < 0 || !IsCursorOpen() || BufferCount() == 0)
        return;
    for (int32_t i = 0; i <= BufferCount(); ++i) {
        TRecordBuffer buffer = Buffers(i);
        const int32_t recordNo = BufferRecordNo(buffer);
        // The number now belongs to the moved record. When record 12 becomes 5, a buffer holding 5
        // is marked deleted and the one holding 12 takes number 5.
        if (recordNo == newNo) {
            SetBufferDeleted(buffer, true);
        } else if (recordNo == oldNo) {
            SetBufferRecordNo(buffer, newNo);
            // Positions equal record numbers here, as in UpdateBufferPositions, so they change
            // together.
            if (!IsSequenced())
                SetBufferPosition(buffer, newNo);
        }
    }
}

} // namespace VlxDataSet
