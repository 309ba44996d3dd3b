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
// editing, buffers, blobs, comparing records), VlxCursorViews.cpp (orders,
// filters, searches, marks and the full-text restriction), VlxCursorLinks.cpp
// (master links, linked records, Link and Relation columns).
//
// Owned by the cursor table (VlxCursorTable.h); uses the local session, its
// relations and the record accessor.
#pragma once

#include "SysObject.h"
#include "VlxAccessor.h"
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

namespace VlxCursorLinks {

// Reads the relation table's entries of one owner (its first column) in the
// order of an index over that column, made when the table has none: the
// index slot, -16 when there is no such index.
int32_t RangeOverOwner(TVlxAccessor& accessor, TVlxRelation& pairs, int32_t ownerId);

} // namespace VlxCursorLinks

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
    // Progress of a search: (records done, record count); true asks to stop.
    using TSearchProgress = std::function<bool(int32_t done, int32_t total)>;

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

    // ---- orders, filters, searches, marks, full text (VlxCursorViews.cpp)

    // The order of an index by name (its definition text), physical order
    // for an empty name; -16 for an index that is missing or unusable.
    int16_t SetIndex(const std::string& indexName);
    // "" or "Nummer" physical order, "Markierung" the marked records (only
    // with keepMarks), else an open index by name; -15 for another name.
    int16_t SetAccessPath(const std::string& name, bool keepMarks);
    // Searches the key an index makes of the caller's record (size bytes):
    // the record number found or 0; -16 for an unknown index. exact in:
    // only an equal key counts; out: whether the key found was equal.
    int32_t FindKey(const std::string& indexName, const uint8_t* record, int32_t size, bool& exact);
    // An SQL search condition (empty: none) as the filter; the negated
    // engine or syntax error (recorded) when it is not valid, the old filter
    // then stays.
    int16_t SetFilter(const std::u16string& condition, int32_t flags);
    // An engine-language condition as the filter: 0, -44 when it does not
    // compile, or the failure of the walk.
    int16_t SetFilterText(const std::u16string& condition, int32_t flags);
    // Switches the view to the filtered records or back: 0; off while not
    // active: -15.
    int16_t ActivateFilter(bool on);
    // Marks, unmarks or toggles the records of the view that meet an
    // engine-language condition in the filter list, or moves to the first
    // (flags & 15: 1, 2, 3; 4 or 5): the number of matches, -44 for a
    // condition that does not compile, -47, -203.
    int32_t SearchRecords(const std::u16string& condition, const TSearchProgress& progress, int32_t flags);
    // The next (direction > 0) or previous record in the filter list, from
    // the first or last record with fromEnd: 1; -11 none; -31 no read lock.
    int32_t SeekMarkedRecord(int32_t direction, bool fromEnd);
    // Sorts the filter list (and the marks shown) by an index: 0, -16.
    int16_t SortMarkedRecords(const std::string& indexName);
    // Restricts the view to the records a full-text search finds, combined
    // into the view by the mode (1 replace, 2 toggle, 3 remove, 6 keep only
    // hits): the search's result.
    int32_t SetFulltextFilter(const std::string& indexName, const std::u16string& text, int32_t mode);
    // The walk behind filters and searches: every record (or those of
    // marksView) that meets the compiled condition is added to, toggled in
    // or removed from the list (flags & 15: 1, 2, 3), or the cursor moves to
    // the first that lies in its view (4, 5). The number of matches; -47 without a read lock, -203 when
    // the walk ended with an error.
    int32_t MarkRecords(std::string& code, const TSearchProgress& progress, TVlxBookmarkList& list,
                        const TVlxBookmarkList* marksView, int32_t flags);
    // An engine-language condition compiled for the relation and checked:
    // 0, or -44.
    int16_t CompileCondition(const std::u16string& condition, std::string& code);

    bool HasFilter() const { return !filter_.empty(); }
    bool IsFilterActive() const { return filterActive_; }
    int32_t GetFilterFlags() const { return filterFlags_; }
    const std::string& GetOrder() const { return order_; }
    const std::u16string& GetFulltextText() const { return fulltextText_; }
    // The list the restricted view is read from: the accessor's marks while
    // the filter is active, else the filter list.
    TVlxBookmarkList& GetViewList() const;

    // ---- links (VlxCursorLinks.cpp)

    // Slot 4: an insertion whose link columns hold the values of the master
    // cursor's current record (through the link the model has from this
    // relation to the master's): 0, -25.
    virtual int16_t NewLinkedRecord(int16_t masterHandle);
    // The view becomes the records that match the master's record through
    // the link text ("Detail[fields]=Master[fields]", empty for
    // the model's own links; "[]" on one side names a Relation column of
    // the other), sorted by the key fields when given; kept for refreshes.
    // 0, -16 for a master of another session, -154 for "[]" on a column
    // that is no Relation column, -50 when the join cannot be built.
    int16_t SetMasterLink(int16_t masterHandle, int32_t masterRecordNo, const std::string& linkSpec,
                          const std::string& keyFields);
    // The record id of the record of a Link or Relation column's table whose
    // indication is the text or the next one (match 2 or 1; 0 and 0 when
    // none follows); -11 without a usable indication index, -10 for another
    // column, -1 when that table is not open.
    int32_t ResolveLink(int32_t column, const std::u16string& text, int16_t& match);
    // The indication of that table's record with the id: 0, -10.
    int16_t GetLinkedRecordText(int32_t column, int32_t recordId, std::u16string& text);
    // Makes this cursor on a relation table the relation cursor of the
    // master's Relation column: its order is the index over the owner ids
    // and its range the owner's id.
    int16_t BindToRelationOwner(int16_t masterHandle, int32_t ownerId);
    bool IsRelationCursor() const { return relationTable_; }
    int16_t GetRelationTableMaster() const { return relationTableMaster_; }
    int16_t GetMasterCursor() const { return masterCursor_; }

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
    // After a post: the record enters or leaves the filtered view and the
    // marks of a marked view.
    void CheckPostedRecord(bool afterEdit);
    void AddToView(TVlxBookmarkList& list, int32_t recordNo, bool afterEdit);
    // After an edit only: the record's entry goes; with reposition the
    // accessor moves to the record of the next entry, else the previous one,
    // else none.
    void RemoveFromView(TVlxBookmarkList& list, int32_t recordNo, bool afterEdit, bool reposition);
    // Whether the posted record meets the filter (with the filter's
    // comparison flags).
    bool PassesFilter();
    // Recomputes the filter and full-text restriction into the view list
    // (without either only when asked: then every record passes).
    int32_t RebuildRestriction(bool always = false);
    // The slot of the index of the order: the one chosen by name while it
    // still has the order's definition, else the first that matches it; -1.
    int32_t OrderSlot();
    // Combines the hits of a full-text search into a list by the mode.
    int32_t ApplyFulltext(const std::string& indexName, const std::u16string& text, int32_t mode,
                          TVlxBookmarkList& list);
    // The current record when it lies in the view, else the next, the
    // previous, the first, or none.
    void MakePositionValid();
    int16_t MoveResult(int32_t result, int16_t success);
    // 0 for a memo, blob or wide-memo column, else -10.
    int16_t CheckBlobColumn(int32_t column, int32_t& type) const;
    // Recomputes the master-detail view (VlxCursorLinks.cpp).
    int16_t ApplyMasterLink(int16_t masterHandle, int32_t masterRecordNo, const std::string& linkSpec,
                            const std::string& keyFields);
    // The master-detail view without regard to a filter.
    int16_t BuildMasterView(TVlxCursor& master, int32_t masterRecordNo, const std::string& linkSpec,
                            const std::string& keyFields);
    // The two links through the relation table of the Relation column a
    // link text names with "[]": 0, -154.
    int16_t ApplyRelationLink(const std::string& linkSpec);

    int16_t handle_;
    std::string name_;
    int16_t relationNo_;
    TVlxLocalSession* session_;
    std::unique_ptr<TVlxAccessor> accessor_;
    TRecordChangeCallback recordChange_;
    // The index definition the view is sorted by; empty: physical order.
    std::string order_;
    int32_t orderSlot_ = -1;
    TVlxRelationSet relationSet_ {};
    TVlxRelationSet linkedSet_ {};
    bool needsRefresh_ = false;
    std::unique_ptr<TVlxBookmarkList> filterList_;
    std::unique_ptr<TVlxBookmarkList> reserveList_;
    // The compiled filter condition (empty: none) and its flags.
    std::string filter_;
    int32_t filterFlags_ = 0;
    bool filterActive_ = false;
    // The full-text restriction kept for refreshes.
    std::u16string fulltextText_;
    std::string fulltextIndex_;
    // The accessor's order before the filter was switched on.
    uint8_t savedAccessPath_ = 0;
    uint8_t savedIndexSlot_ = VlxAccessor::kNoIndex;

    // The master link: the master cursor (0 without one), its record
    // number, the link text and the key fields.
    int16_t masterCursor_ = 0;
    int32_t masterRecordNo_ = 0;
    std::string masterLink_;
    std::string masterKeyFields_;
    // A cursor on the relation table of a Relation column of the cursor
    // relationTableMaster_ (also the direct master of a master link): new
    // records take the master's link values.
    bool relationTable_ = false;
    int16_t relationTableMaster_ = 0;
};
