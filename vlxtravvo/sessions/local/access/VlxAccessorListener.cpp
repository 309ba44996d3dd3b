// What the accessor does when its relation tells its listeners of changes:
// records deleted (the last record moved into the gap), modified or added,
// the table emptied, indexes about to be dropped or dropped, and whether it
// uses a record. It keeps its position, marks and edit consistent and passes
// the news on through its events.
#include "VlxAccessor.h"

#include "VlxBookmarkList.h"
#include "VlxFulltextResult.h"
#include "VlxRelation.h"
#include "kxByteOrder.h"

using namespace VlxAccessor;

void TVlxAccessor::MoveFromMarkSlot(int32_t slot)
{
    const int32_t count = relation_->GetRecordCount();
    auto tryEntry = [&](int32_t at) {
        const int32_t recordNo = marks_->Get(at);
        if (recordNo < 1 || recordNo > count)
            return false;
        recordNo_ = recordNo;
        loaded_ = false;
        return PassesFilter() > 0;
    };
    for (int32_t at = marks_->NextIndex(slot); at >= 0; at = marks_->NextIndex(at))
        if (tryEntry(at)) {
            position_ = -1;
            return;
        }
    const int32_t before = slot >= marks_->GetTop() ? marks_->LastIndex() : marks_->PriorIndex(slot);
    for (int32_t at = before; at >= 0; at = marks_->PriorIndex(at))
        if (tryEntry(at)) {
            position_ = -1;
            return;
        }
    SetUnpositioned();
}

void TVlxAccessor::RecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    const bool moved = movedRecordNo > 0 && movedRecordNo != recordNo;
    const bool current = recordNo > 0 && recordNo_ == recordNo;
    const int32_t markSlot = marks_->IndexOf(recordNo);

    // The marks follow the renumbering: the deleted record goes, the moved
    // one takes its number.
    if (recordNo > 0 && markSlot >= 0)
        marks_->Delete(markSlot);
    if (moved) {
        const int32_t movedSlot = marks_->IndexOf(movedRecordNo);
        if (movedSlot >= 0)
            marks_->Put(movedSlot, recordNo);
    }

    if (current) {
        if (accessPath_ == apPhysical) {
            // The number stays: it now holds the moved record (or the new
            // last one when the last was deleted).
            const int32_t count = relation_->GetRecordCount();
            if (count <= 0) {
                SetUnpositioned();
            } else {
                if (recordNo_ > count)
                    recordNo_ = count;
                position_ = recordNo_;
                loaded_ = false;
            }
        } else if (accessPath_ == apMarked && markSlot >= 0) {
            MoveFromMarkSlot(markSlot);
        } else {
            if (Next() < 0 && Prior() < 0)
                SetUnpositioned();
            // The index already holds the moved record under its new number.
            if (moved && recordNo_ == movedRecordNo)
                recordNo_ = recordNo;
        }
        currentDeleted_ = true;
    } else if (moved && recordNo_ == movedRecordNo) {
        recordNo_ = recordNo;
        if (accessPath_ == apPhysical)
            position_ = recordNo;
        if (InIndexOrder() && currentKey_.size() >= 4)
            kxLE::PutI32(currentKey_.data(), recordNo);
    }

    // An edit of the deleted record can no longer be posted; one of the
    // moved record follows it.
    if (state_ == asEdit && editRecordNo_ == recordNo && recordNo > 0)
        editRecordNo_ = -1;
    else if (moved && editRecordNo_ == movedRecordNo)
        editRecordNo_ = recordNo;
    if (moved && savedRecordNo_ == movedRecordNo)
        savedRecordNo_ = recordNo;

    if (OnRecordDeleted)
        OnRecordDeleted(this, recordNo, movedRecordNo);
}

void TVlxAccessor::RecordModified(int32_t recordNo)
{
    if (recordNo == recordNo_)
        loaded_ = false;
    if (OnRecordsChanged)
        OnRecordsChanged();
}

void TVlxAccessor::RecordsAdded()
{
    loaded_ = false;
    if (OnRecordsChanged)
        OnRecordsChanged();
}

void TVlxAccessor::TableEmptied()
{
    SetUnpositioned();
    marks_->Clear();
    fulltextResult_.reset();
    if (OnTableEmptied)
        OnTableEmptied();
}

void TVlxAccessor::CanDropIndex(int32_t slot, bool& allowed)
{
    if (InIndexOrder() && indexNo_ == slot && !IsDefaultAccessor())
        allowed = false;
}

void TVlxAccessor::IndexDropped(int32_t slot)
{
    if (accessPath_ == apIndex && indexNo_ == slot) {
        // Only the path changes: the record stays current.
        accessPath_ = apPhysical;
        indexNo_ = kNoIndex;
        AllocateKeyBuffers();
        position_ = recordNo_ > 0 ? recordNo_ : -1;
    } else if (indexNo_ != kNoIndex && slot >= 0 && slot < indexNo_) {
        --indexNo_;
    }
}

bool TVlxAccessor::IsRecordInUse(int32_t recordNo)
{
    return state_ == asEdit && recordNo == recordNo_;
}
