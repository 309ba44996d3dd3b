// The cursor's identity, the beginning and end of its life, the column
// information of its relation and its view.
#include "VlxCursor.h"

#include "VlxAccessor.h"
#include "VlxBookmarkList.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"

#include <vector>

// Ties a record accessor to one relation of a session and keeps the view's record lists in step
// with it. Open fills the relation sets and picks a first access path, then Refresh rebuilds
// lists, order and range and settles the position. Between rebuilds the accessor's callbacks
// either patch the lists at once (RecordDeleted, TableEmptied) or set needsRefresh_, which
// RefreshIfNeeded acts on later. CheckPostedRecord adjusts the lists for one posted record without
// a rebuild. When the relation is missing at construction, no accessor is made and Open answers
// -17.
TVlxCursor::TVlxCursor(int16_t handle, std::string name, int16_t relationNo, TVlxLocalSession* session)
    : handle_(handle), name_(std::move(name)), relationNo_(relationNo), session_(session),
      filterList_(std::make_unique<TVlxBookmarkList>(VlxAccessor::kMarkCapacity)),
      reserveList_(std::make_unique<TVlxBookmarkList>(VlxAccessor::kMarkCapacity))
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return;
    accessor_ = std::make_unique<TVlxAccessor>(relation, name_);
    accessor_->OnRecordDeleted
        = [this](TVlxAccessor*, int32_t deleted, int32_t moved) { RecordDeleted(deleted, moved); };
    accessor_->OnRecordsChanged = [this] { RecordsChanged(); };
    accessor_->OnTableEmptied = [this] { TableEmptied(); };
}

// The accessor leaves its relation's listeners before the lists go.
TVlxCursor::~TVlxCursor()
{
    // Members are destroyed in reverse order of declaration, so without this reset both lists
    // would go before accessor_, whose callbacks use them.
    accessor_.reset();
}

int16_t TVlxCursor::Open()
{
    if (accessor_ == nullptr || GetRelation() == nullptr)
        return -17;
    relationSet_ = {};
    VlxServices::RelSetInclude(relationSet_, relationNo_);
    // The relations linked to this one take part in the change checks.
    linkedSet_ = relationSet_;
    VlxServices::RelSetAdd(linkedSet_, session_->GetLinkedRelations(relationNo_));
    TVlxAdlModel& links = session_->GetLinkModel();
    for (int32_t other = 1; other <= session_->GetHighestRelationNumber(); ++other)
        if (other != relationNo_ && session_->GetRelation(other) != nullptr
            && (links.HasLink(relationNo_, other) || links.HasLink(other, relationNo_)))
            VlxServices::RelSetInclude(linkedSet_, other);
    // A relation that cannot count its records is read in the order of its
    // first index.
    TVlxRelation* relation = GetRelation();
    // Here order_ may still be empty; Refresh leaves an index path alone in that case, so this
    // choice survives the call below.
    if (relation->GetRecordCount() < 0 && relation->GetFirstIndexSlot() >= 0)
        accessor_->SetAccessPath(apIndex, relation->GetFirstIndexSlot());
    else
        accessor_->SetAccessPath(apPhysical, 0);
    Refresh();
    return 0;
}

int16_t TVlxCursor::Close()
{
    if (accessor_ != nullptr && accessor_->GetState() != VlxAccessor::asBrowse)
        accessor_->Cancel();
    filterList_->Clear();
    reserveList_->Clear();
    return 0;
}

// ---------------------------------------------------------------- the view

void TVlxCursor::CheckRelationsForChanges()
{
    // Relation numbers run from 1 to 255 here; a number in the set whose relation is no longer
    // open is skipped.
    for (int32_t relationNo = 1; relationNo < 256; ++relationNo)
        if (VlxServices::RelSetContains(linkedSet_, relationNo))
            if (TVlxRelation* relation = session_->GetRelation(relationNo))
                relation->CheckForChanges();
}

int16_t TVlxCursor::RefreshIfNeeded(bool checkChanges)
{
    if (accessor_ == nullptr)
        return 0;
    // This must come before needsRefresh_ is tested, because changes found here can set the flag
    // through RecordsChanged.
    if (checkChanges)
        CheckRelationsForChanges();
    accessor_->Invalidate();
    if (!needsRefresh_)
        return 0;
    Refresh();
    return 1;
}

void TVlxCursor::Refresh()
{
    if (accessor_ == nullptr)
        return;
    // A master-detail view follows its master; a relation cursor keeps the
    // range it was opened with.
    if (masterCursor_ != 0 || relationTable_) {
        // A master link takes precedence over the relation-table case, which only has its position
        // checked.
        if (masterCursor_ != 0)
            ApplyMasterLink(masterCursor_, masterRecordNo_, masterLink_, masterKeyFields_);
        else
            MakePositionValid();
        needsRefresh_ = false;
        return;
    }
    TVlxRelation* relation = GetRelation();
    // The range of an index order survives the rebuild.
    const bool ranged = accessor_->GetAccessPath() == apIndex && accessor_->HasRange();
    // The bounds are copied out before the access path is set again, and go back only if the view
    // ends up on an index slot.
    const int32_t keySize = accessor_->GetKeyBufferSize();
    std::vector<uint8_t> lower(static_cast<size_t>(keySize), 0);
    std::vector<uint8_t> upper(static_cast<size_t>(keySize), 0);
    if (ranged)
        accessor_->GetRange(lower.data(), upper.data());
    // The filter and the full-text restriction are computed afresh.
    RebuildRestriction();
    if (!order_.empty()) {
        accessor_->SortMarks(order_);
        relation->SortBookmarks(order_, *filterList_);
    }
    // An active filter forces the marked path. Otherwise a marked view stays as it is, and any
    // other view follows the slot of its order.
    if (filterActive_) {
        if (accessor_->GetAccessPath() != apMarked)
            accessor_->SetAccessPath(apMarked, VlxAccessor::kMarkedSlot);
    } else if (accessor_->GetAccessPath() != apMarked) {
        const int32_t slot = OrderSlot();
        if (slot < 0) {
            // The order is set but no index serves it any more, so the view falls back to physical
            // order. With an empty order_ the current index path is kept.
            if (accessor_->GetAccessPath() == apIndex && !order_.empty())
                accessor_->SetAccessPath(apPhysical, 0);
        } else {
            accessor_->SetAccessPath(apIndex, slot);
            if (ranged)
                accessor_->SetRange(lower.data(), upper.data());
        }
    }
    MakePositionValid();
    needsRefresh_ = false;
}

// Tries the nearest records first: next, then previous, then the first of the view. Only the
// answer -19 leads on to the following attempt; any other result ends the search.
void TVlxCursor::MakePositionValid()
{
    if (accessor_->IsCurrentValid())
        return;
    constexpr int32_t noRecord = -19;
    if (accessor_->Next() != noRecord)
        return;
    if (accessor_->Prior() != noRecord)
        return;
    if (accessor_->First() != noRecord)
        return;
    accessor_->SetUnpositioned();
}

void TVlxCursor::RecordDeleted(int32_t deleted, int32_t moved)
{
    // The entry of the deleted record goes first, then the moved record is renumbered in place, so
    // it keeps its rank. With deleted 3 and moved 10, the list 7, 3, 10 loses its 3 and its 10
    // becomes 3. In the reverse order, Remove could hit the renumbered entry.
    for (TVlxBookmarkList* list : {filterList_.get(), reserveList_.get()}) {
        list->Remove(deleted);
        if (moved > 0) {
            const int32_t index = list->IndexOf(moved);
            if (index >= 0)
                list->Put(index, deleted);
        }
    }
    // Runs after both lists are corrected, and also when moved is 0.
    if (recordChange_)
        recordChange_(GetSessionNo(), handle_, deleted, moved);
}

// Drops the record numbers but leaves the filter condition and the order set.
void TVlxCursor::TableEmptied()
{
    accessor_->SetUnpositioned();
    accessor_->GetMarks().Clear();
    accessor_->FreeFulltextResult();
    filterList_->Clear();
}

void TVlxCursor::CheckPostedRecord(bool afterEdit)
{
    const int32_t recordNo = accessor_->GetRecordNo();
    if (recordNo <= 0)
        return;
    // The filtered view keeps only records that meet the filter; while it
    // is shown, a record that leaves it takes the cursor to its neighbour.
    if (HasFilter()) {
        // The list is maintained even while the filter is switched off, so it stays current for a
        // later activation; the cursor is moved only while the filter is shown.
        TVlxBookmarkList& view = GetViewList();
        if (PassesFilter())
            AddToView(view, recordNo, afterEdit);
        else
            RemoveFromView(view, recordNo, afterEdit, filterActive_);
    }
    // A marked view lies behind the active filter: the record joins the reserve list whether or
    // not it passes the filter.
    if (filterActive_ && savedAccessPath_ == apMarked)
        AddToView(*reserveList_, recordNo, afterEdit);
    // An unfiltered marked view takes in every posted record, so that it does not vanish from the
    // view once written.
    if (!filterActive_ && accessor_->GetAccessPath() == apMarked)
        AddToView(accessor_->GetMarks(), recordNo, afterEdit);
}

void TVlxCursor::AddToView(TVlxBookmarkList& list, int32_t recordNo, bool afterEdit)
{
    if (recordNo <= 0)
        return;
    TVlxRelation* relation = GetRelation();
    const int32_t slot = OrderSlot();
    if (slot >= 0) {
        // The edit may have changed the key, so the old entry is taken out and the record inserted
        // again at its new place.
        if (afterEdit)
            list.Remove(recordNo);
        // The sorted insertion searches a list without holes.
        list.Pack();
        // If the sorted insertion fails and the record is not in the list, it is appended: out of
        // order, but not lost.
        if (relation->InsertRecordNoSorted(recordNo, list, slot) < 0 && list.IndexOf(recordNo) < 0)
            list.Add(recordNo);
    } else if (!afterEdit || list.IndexOf(recordNo) < 0) {
        // Without an index the place in the list does not depend on the values, so an edited
        // record that is already listed stays where it is.
        list.Add(recordNo);
    }
}

void TVlxCursor::RemoveFromView(TVlxBookmarkList& list, int32_t recordNo, bool afterEdit, bool reposition)
{
    if (!afterEdit)
        return;
    const int32_t index = list.IndexOf(recordNo);
    if (index < 0)
        return;
    list.Delete(index);
    if (!reposition)
        return;
    // The neighbour is looked for from the index of the removed entry: first onwards, then
    // backwards, or from the list's end when the index is at or beyond its top.
    int32_t neighbour = list.NextIndex(index);
    if (neighbour < 0)
        neighbour = index >= list.GetTop() ? list.LastIndex() : list.PriorIndex(index);
    // An empty list, or a neighbour that cannot be read, leaves the cursor without a record rather
    // than on one outside the view.
    if (neighbour < 0 || accessor_->SetRecordNo(list.Get(neighbour)) != 0)
        accessor_->SetUnpositioned();
}

int32_t TVlxCursor::GetRelationHandle() const
{
    return session_ != nullptr ? session_->GetRelationHandle(relationNo_) : 0;
}

int32_t TVlxCursor::GetSessionNo() const
{
    return session_ != nullptr ? session_->GetSessionNo() : 0;
}

// Looked up by number on each call instead of keeping a pointer, so a relation that has gone shows
// up as nullptr, which the column methods turn into -17.
TVlxRelation* TVlxCursor::GetRelation() const
{
    return session_ != nullptr ? session_->GetRelation(relationNo_) : nullptr;
}

// ---------------------------------------------------------------- columns

int16_t TVlxCursor::GetColumnCount() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? static_cast<int16_t>(relation->GetColumnCount()) : static_cast<int16_t>(-17);
}

int16_t TVlxCursor::GetColumnType(int32_t column) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    return static_cast<int16_t>(relation->GetColumnType(column));
}

int16_t TVlxCursor::GetColumnSpec(int32_t column, TVlxFieldSpec& spec) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    // Filled separately so that the caller's spec stays unchanged when the description cannot be
    // had.
    TVlxFieldSpec filled;
    if (!relation->GetColumnDescription(column, filled))
        return -10;
    spec = filled;
    return 0;
}

int16_t TVlxCursor::GetEnumOrdinal(int32_t column, const std::string& text) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    return static_cast<int16_t>(relation->GetEnumOrdinal(column, text));
}

int32_t TVlxCursor::GetRecordSize() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? relation->GetRecordSize() : -17;
}

int16_t TVlxCursor::GetTableLevel() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? relation->GetLevel() : static_cast<int16_t>(-17);
}

int16_t TVlxCursor::CanModify() const
{
    TVlxRelation* relation = GetRelation();
    // Any one of the three low bits is enough: mode 4 gives 1, mode 8 gives 0. A missing relation
    // also gives 0 here, not -17.
    return relation != nullptr && (relation->GetOpenMode() & 7) != 0 ? 1 : 0;
}
