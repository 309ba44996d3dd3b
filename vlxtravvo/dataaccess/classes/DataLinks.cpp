/*
 * Carries a dataset's state and events to the objects that follow it, and their edits back. An
 * event enters a source's DataEvent, goes through NotifyDataLinks into each link's DataEvent and
 * ends in the link's virtual handlers; deUpdateState instead makes source and link recompute their
 * state. The back pointers dataSource_ and dataSet_ are written by the side that keeps the list,
 * so joining and leaving go through the Add and Remove methods. A link's window is the range of
 * dataset buffers that starts at firstRecord_, and it must contain the active record.
 */
#include "DataLinks.h"

#include "DBErrors.h"
#include "DataSet.h"

#include <algorithm>

// --- TDataLink -----------------------------------------------------------------

TDataLink::~TDataLink()
{
    // RemoveDataLink ends in UpdateState, but inside this destructor virtual calls reach
    // TDataLink's own empty handlers, so a descendant's ActiveChanged does not run.
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* dataSource)
{
    if (dataSource == dataSource_)
        return;
    // Tested after the equality check, so setting the same source again passes, while nullptr
    // raises too.
    if (DataSourceFixed)
        DatabaseError("Cannot move a data link whose data source is fixed");
    // Leaving first takes an active link through the inactive state: firstRecord_ returns to 0 and
    // ActiveChanged runs before the new source is joined.
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
    if (dataSource)
        dataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value)
{
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    UpdateState();
}

int32_t TDataLink::ActiveRecord() const
{
    if (!active_ || dataSource_->State() == dsSetKey)
        return 0;
    // Dataset buffer index to window index: active record 7 with firstRecord_ 5 gives 2.
    return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int32_t value)
{
    if (!active_ || dataSource_->State() == dsSetKey)
        return;
    TDataSet* dataSet = DataSet();
    const int32_t index = value + firstRecord_;
    // The lower limit of 1 admits index 0 on an empty dataset. Just the index moves: no event is
    // sent and the cursor stays where it is.
    if (index >= 0 && index < std::max(dataSet->recordCount_, 1))
        dataSet->activeRecord_ = index;
}

void TDataLink::SetBufferCount(int32_t value)
{
    if (value < 1)
        value = 1;
    if (bufferCount_ == value)
        return;
    bufferCount_ = value;
    if (TDataSet* dataSet = DataSet()) {
        // Resizing may drop records from the front and shift activeRecord_, so the window is
        // computed afterwards.
        dataSet->UpdateBufferCount();
        if (active_)
            UpdateRange();
    }
}

int32_t TDataLink::RecordCount() const
{
    if (!active_)
        return 0;
    // Records from the window's start on: 10 records, firstRecord_ 6 and a window of 5 give 4.
    const int32_t count = DataSet()->recordCount_ - firstRecord_;
    return std::clamp(count, 0, bufferCount_);
}

bool TDataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    // Not set here: the dataset's change of state comes back as deUpdateState and reaches
    // SetEditing. While controls are disabled that event is held back, and the answer is the old
    // value.
    return editing_;
}

void TDataLink::UpdateRecord()
{
    // While set, DataEvent drops field and record changes, so the value that UpdateData writes
    // does not come back to this link as RecordChanged. It must be reset on an exception too, or
    // the link would stay deaf to them.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
    // SetActive goes first because the editing test reads active_.
    SetActive(state != dsInactive);
    SetEditing(active_ && !readOnly_ && (state == dsEdit || state == dsInsert || state == dsSetKey));
}

void TDataLink::SetActive(bool value)
{
    if (active_ == value)
        return;
    // The flag and the window are set before ActiveChanged, so the handler sees both in their new
    // state.
    active_ = value;
    if (value)
        UpdateRange();
    else
        firstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool value)
{
    if (editing_ == value)
        return;
    editing_ = value;
    EditingChanged();
}

// Keeps the dataset's active record inside the link's window.
void TDataLink::UpdateRange()
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    const int32_t min = std::max(dataSet->activeRecord_ - bufferCount_ + 1, 0);
    const int32_t max = std::min(std::max(dataSet->bufferCount_ - bufferCount_, 0), dataSet->activeRecord_);
    // With active record 7, a window of 3 and 10 dataset buffers, min is 5 and max is 7, so
    // firstRecord_ 0 becomes 5. The inner max is needed because std::clamp is undefined when its
    // low bound exceeds the high one.
    firstRecord_ = std::clamp(firstRecord_, min, std::max(min, max));
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info)
{
    // Handled before the active test, since this event is what activates an inactive link.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        // Shifts the window by info, then by as much as it takes to reach the active record. With
        // firstRecord_ 2, a window of 3, info -1 and active record 4, the range is 1 to 3, count
        // becomes 1 and firstRecord_ is 2 again. DataSetScrolled gets that count; in dsSetKey the
        // window stays and count is 0.
        int32_t count = 0;
        if (dataSource_->State() != dsSetKey) {
            const int32_t active = DataSet()->activeRecord_;
            const int32_t first = firstRecord_ + static_cast<int32_t>(info);
            const int32_t last = first + bufferCount_ - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            firstRecord_ = std::max(first + count, 0);
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    default:
        break;
    }
}

// --- TDataSource ---------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource()
{
    // Detaching the dataset below can change the state, which would call this handler with a
    // half-destroyed sender.
    OnStateChange = nullptr;
    SetDataSet(nullptr);
    while (!links_.empty())
        RemoveDataLink(links_.back());
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Checked before anything is changed, so a refused dataset leaves the source as it was.
    if (IsLinkedTo(dataSet))
        DatabaseError(DBMessages::CircularDataLink, this);
    if (dataSet_) {
        // Must precede RemoveDataSource, which sets dataSet_ to nullptr.
        RemoveFreeNotification(dataSet_);
        dataSet_->RemoveDataSource(this);
    }
    if (dataSet) {
        dataSet->AddDataSource(this);
        FreeNotification(dataSet);
    }
}

void TDataSource::SetEnabled(bool value)
{
    enabled_ = value;
    UpdateState();
}

void TDataSource::Edit()
{
    // Tests the source's own state, so a disabled source, which stands at dsInactive, does not
    // start an edit.
    if (AutoEdit && dataSet_ && state_ == dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const
{
    while (dataSet) {
        TDataSource* source = dataSet->GetDataSource();
        if (!source)
            break;
        if (source == this)
            return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == dataSet_)
        SetDataSet(nullptr);
}

void TDataSource::AddDataLink(TDataLink* link)
{
    links_.push_back(link);
    // The link needs its source, and the dataset enough buffers, before UpdateState activates it
    // and its handlers look at records.
    link->dataSource_ = this;
    if (dataSet_)
        dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    link->dataSource_ = nullptr;
    link->UpdateState();
    // UpdateBufferCount calls the virtual IsCursorOpen, which a dataset in its base destructor can
    // no longer answer.
    if (dataSet_ && !dataSet_->Destroying())
        dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState()
{
    SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    // Stored before the links are told, because they read it back through State().
    state_ = value;
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive)
        return;
    // Links come before the source's own events, so on deUpdateRecord they have written their
    // values when OnUpdateData runs.
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// Links that show several records hear first, so that a one-record link
// sees the window already in place.
void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info)
{
    // The loops walk a copy because a handler may link or unlink, which would invalidate iterators
    // into links_. A link added meanwhile does not get this event.
    const std::vector<TDataLink*> links = links_;
    auto stillLinked
        = [this](TDataLink* link) { return std::find(links_.begin(), links_.end(), link) != links_.end(); };
    for (TDataLink* link : links)
        if (link->BufferCount() > 1 && stillLinked(link))
            link->DataEvent(event, info);
    for (TDataLink* link : links)
        if (link->BufferCount() == 1 && stillLinked(link))
            link->DataEvent(event, info);
}

// --- TMasterDataLink -----------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::string& names)
{
    if (fieldNames_ == names)
        return;
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged()
{
    // The pointers belong to the master's fields, so they are dropped before anything else and
    // looked up again if the master is open.
    fields_.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(fields_, fieldNames_);
        } catch (...) {
            // An unknown name raises; emptying the list makes RecordChanged ignore the master
            // instead of working with part of the fields.
            fields_.clear();
            throw;
        }
    }
    if (!detail_->Active() || detail_->Destroying())
        return;
    // An open master without link fields counts as disabled, the same as a closed one.
    if (Active() && !fields_.empty()) {
        if (OnMasterChange)
            OnMasterChange(this);
    } else if (OnMasterDisable) {
        OnMasterDisable(this);
    }
}

void TMasterDataLink::CheckBrowseMode()
{
    if (detail_->Active())
        detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged()
{
    // A new layout may mean new field objects, so the names are resolved again.
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field)
{
    if (DataSource()->State() == dsSetKey || !detail_->Active() || fields_.empty())
        return;
    // A null field stands for the whole record and passes; a change of a field outside FieldNames
    // does not concern the detail.
    if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end())
        return;
    if (OnMasterChange)
        OnMasterChange(this);
}
