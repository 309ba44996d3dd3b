// TVlxCursor: the object behind a local cursor handle, a view of one open
// relation of a local session through a record accessor of its own. It owns
// who it is (slot, name), what it looks at (session, relation number, the
// relations its view involves), its accessor and the two record lists of
// its view (the filter list and the reserve list), and offers the column
// information of its relation, moves and positions, the editing states,
// record buffers and memo and blob values.
//
// Results are 0 (or a count, number or position where stated) or a
// negative interface code; the engine's own message stays in the session's
// error state.
//
// Files: VlxCursor.cpp (life, columns, view), VlxCursorRecords.cpp (moves,
// editing, buffers, blobs, comparing records).
//
// Owned by the cursor table (VlxCursorTable.h); uses the local session, its
// relations and the record accessor.
#pragma once

#include "SysObject.h"
#include "VlxFieldSpec.h"
#include "VlxRelationSets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TVlxAccessor;
class TVlxBookmarkList;
class TVlxLocalSession;
class TVlxRelation;

class TVlxCursor : public TObject {
public:
    TVlxCursor(int16_t handle, std::string name, int16_t relationNo, TVlxLocalSession* session);
    ~TVlxCursor() override;
    TVlxCursor(const TVlxCursor&) = delete;
    TVlxCursor& operator=(const TVlxCursor&) = delete;

    // Called with (session number, cursor handle, deleted record number,
    // moved record number) when a record was deleted and another took its
    // number.
    using TRecordChangeCallback = std::function<void(int32_t, int32_t, int32_t, int32_t)>;

    // Slot 0: fills the relation sets and builds the view; 0, or -17 when
    // the relation is gone. May raise.
    virtual int16_t Open();
    // Slot 1: cancels a pending insertion or edit and clears the lists; the
    // cursor is freed afterwards.
    virtual int16_t Close();
    // Slots 2 to 11 (VlxCursorRecords.cpp). New records: -25 on failure.
    virtual int16_t NewRecord();
    virtual int16_t DuplicateRecord();
    // Only while inserting (else -57): writes the new record (-25), puts it
    // into the view and makes the position valid.
    virtual int16_t PostNewRecord();
    // Only while inserting (else -57).
    virtual int16_t CancelNewRecord();
    // -31 when the record cannot be edited (locked, deleted, no rights).
    virtual int16_t Edit();
    // Only while editing (else -57): writes the record (-25), keeps the view
    // and makes the position valid.
    virtual int16_t Post();
    virtual int16_t Cancel();
    // -20 when the delete fails.
    virtual int16_t Delete();

    // ---- column information of the relation; -10 for a column outside
    // 1..count, -17 once the relation is gone.
    int16_t GetColumnCount() const;
    int16_t GetColumnType(int32_t column) const;
    // Leaves the record untouched for a column outside 1..count.
    int16_t GetColumnSpec(int32_t column, TVlxFieldSpec& spec) const;
    // The 1-based ordinal of a value text of an Enum column, 0 when none.
    int16_t GetEnumOrdinal(int32_t column, const std::string& text) const;
    int32_t GetRecordSize() const;
    int16_t GetTableLevel() const;
    // 1 when the relation was opened with any of the write rights (bits 0 to
    // 2 of its open mode), else 0.
    int16_t CanModify() const;

    // ---- moves and positions (VlxCursorRecords.cpp)

    // 1 on the first or last record of the view, -11 when it is empty, -201
    // on another failure (its message in the session).
    int16_t First();
    int16_t Last();
    // 0, -11 at an end of the view, -201 on another failure.
    int16_t MoveBy(int32_t distance);
    // The record number when it lies in the view; otherwise the previous
    // record stays current and the answer is -11.
    int32_t GotoRecordNo(int32_t recordNo);
    // The position, or -11.
    int32_t GotoPosition(int32_t position);
    int32_t GetRecordNo() const;
    int32_t GetRecordCount() const;
    int32_t GetRecordPosition() const;
    static int16_t IsSequenced() { return 1; }
    // 0 when r1 comes first in the current order, 1 at the same place, 2
    // when r2 comes first; -16 for an index name the relation does not have
    // in index order.
    int16_t CompareRecords(const std::string& indexName, int32_t recordNo1, int32_t recordNo2);

    // ---- record buffers and ids

    // Copies min(size, record size) bytes of the current record; while
    // inserting or editing a memo or blob reference below 1 whose value is
    // pending reads -1 in the copy.
    void GetRecordBuffer(uint8_t* buffer, int32_t size) const;
    // Copies min(size, record size) bytes into the current record; memo and
    // blob references below 0 become 0.
    void PutRecordBuffer(const uint8_t* buffer, int32_t size);
    // The RecordId column's value, 0 without such a column.
    int32_t GetRecordId() const;
    // 0; writes nothing without a RecordId column; -101 for a relation that
    // is no engine table.
    int16_t SetRecordId(int32_t recordId);

    // ---- memo and blob values

    // Loads the value of a memo, blob or wide-memo column of the current
    // record: its byte size and its type word; -10 for another column, -100
    // on failure.
    int32_t GetBlobSize(int32_t column, int16_t& typeWord);
    // Copies at most length bytes of the loaded value (never more than it
    // holds) and ends the read; -100 on failure.
    int16_t ReadBlob(void* buffer, int32_t length);
    // Only while inserting or editing (-57); memo, blob and wide-memo columns
    // only, and an even length for a wide memo (-10); -100 on failure.
    int16_t BeginBlobWrite(int32_t column, int32_t length);
    int16_t PutBlob(int32_t column, const void* data, int32_t length);

    // ---- the view

    // With the flag the relations first take over other users' changes; the
    // view is rebuilt when the accessor reported changes: 1, else 0.
    int16_t RefreshIfNeeded(bool checkChanges);
    // Rebuilds the view and makes the position valid.
    void Refresh();
    void CheckRelationsForChanges();
    // The accessor's events.
    void RecordDeleted(int32_t deleted, int32_t moved);
    void RecordsChanged() { needsRefresh_ = true; }
    void TableEmptied();
    void SetRecordChangeCallback(TRecordChangeCallback callback) { recordChange_ = std::move(callback); }

    TVlxAccessor* GetAccessor() const { return accessor_.get(); }
    TVlxBookmarkList& GetFilterList() const { return *filterList_; }
    TVlxBookmarkList& GetReserveList() const { return *reserveList_; }
    const TVlxRelationSet& GetRelationSet() const { return relationSet_; }
    const TVlxRelationSet& GetLinkedRelationSet() const { return linkedSet_; }
    bool NeedsRefresh() const { return needsRefresh_; }

    int16_t GetHandle() const { return handle_; }
    const std::string& GetName() const { return name_; }
    int16_t GetRelationNo() const { return relationNo_; }
    // The global relation handle of the cursor's relation.
    int32_t GetRelationHandle() const;
    TVlxLocalSession* GetSession() const { return session_; }
    int32_t GetSessionNo() const;
    // nullptr once the relation is no longer registered.
    TVlxRelation* GetRelation() const;

private:
    // After a post: the record enters the marks of a marked view.
    void CheckPostedRecord(bool afterEdit);
    void AddToView(TVlxBookmarkList& list, int32_t recordNo, bool afterEdit);
    // The current record when it lies in the view, else the next, the
    // previous, the first, or none.
    void MakePositionValid();
    int16_t MoveResult(int32_t result, int16_t success);
    // 0 for a memo, blob or wide-memo column, else -10.
    int16_t CheckBlobColumn(int32_t column, int32_t& type) const;

    int16_t handle_;
    std::string name_;
    int16_t relationNo_;
    TVlxLocalSession* session_;
    std::unique_ptr<TVlxAccessor> accessor_;
    TRecordChangeCallback recordChange_;
    // The index definition the view is sorted by; empty: physical order.
    std::string order_;
    TVlxRelationSet relationSet_ {};
    TVlxRelationSet linkedSet_ {};
    bool needsRefresh_ = false;
    std::unique_ptr<TVlxBookmarkList> filterList_;
    std::unique_ptr<TVlxBookmarkList> reserveList_;
};
