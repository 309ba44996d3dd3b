// TDataSet: construction, opening and closing, the buffer window's storage,
// states, data events and data sources.
#include "DataSet.h"

#include "DBErrors.h"
#include "DataLinks.h"

#include <algorithm>

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(std::make_unique<TFields>(this)),
      fieldDefs_(std::make_unique<TFieldDefs>(this)), constraints_(std::make_unique<TCheckConstraints>(this))
{
}

TDataSet::~TDataSet()
{
    // Must come first: detaching a source would otherwise call UpdateBufferCount, and with it the
    // pure virtual IsCursorOpen. Each SetDataSet(nullptr) takes its source off the list, which
    // ends the loop.
    MarkDestroying();
    // The hooks are gone: a concrete dataset closed itself in its own
    // destructor. What is left is the base's own state.
    while (!dataSources_.empty())
        dataSources_.back()->SetDataSet(nullptr);
    fields_->Clear();
}

void TDataSet::Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet)
{
    if (event)
        event(dataSet);
}

// --- Opening and closing -----------------------------------------------------

void TDataSet::SetActive(bool value)
{
    if (ComponentState().Contains(csReading)) {
        streamedActive_ = value;
        return;
    }
    // Active() is false in dsOpening as well, so closing in that state does nothing.
    if (Active() == value)
        return;
    if (value) {
        Fire(BeforeOpen, this);
        try {
            OpenCursor(false);
        } catch (...) {
            // When InternalOpen raised, internalOpenComplete_ is still false and
            // OpenCursorComplete takes its closing branch. InternalClose therefore has to cope
            // with a cursor that is only partly open.
            if (state_ != dsOpening) {
                try {
                    OpenCursorComplete();
                } catch (...) {
                    // The opening's own failure is the one to report.
                }
            }
            throw;
        }
        if (state_ != dsOpening)
            OpenCursorComplete();
    } else {
        if (!Destroying())
            Fire(BeforeClose, this);
        // The links go inactive before the buffers they read are freed.
        SetState(dsInactive);
        CloseCursor();
        if (!Destroying())
            Fire(AfterClose, this);
    }
}

void TDataSet::OpenCursor(bool infoQuery)
{
    if (infoQuery)
        InternalInitFieldDefs();
    else if (state_ != dsOpening)
        DoInternalOpen();
}

void TDataSet::DoInternalOpen()
{
    // Must be read before InternalOpen, where a descendant may create the default fields.
    defaultFields_ = fields_->Count() == 0;
    InternalOpen();
    // Set before UpdateBufferCount, because SetBufferCount reads records only when this flag is
    // on; that call fills the window for the first time.
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

void TDataSet::OpenCursorComplete()
{
    if (state_ == dsOpening)
        DoInternalOpen();
    if (internalOpenComplete_) {
        SetState(dsBrowse);
        Fire(AfterOpen, this);
        // An empty dataset has both bof_ and eof_ set and fires no AfterScroll.
        if (!IsEmpty())
            Fire(AfterScroll, this);
    } else {
        SetState(dsInactive);
        CloseCursor();
    }
}

void TDataSet::CloseCursor()
{
    blockReadSize_ = 0;
    internalOpenComplete_ = false;
    ClearBuffers();
    SetBufListSize(0);
    InternalClose();
    // SetBufferCount returns early on an equal count: if 1 stayed here, the next opening with a
    // count of 1 would allocate no buffers.
    bufferCount_ = 0;
    defaultFields_ = false;
}

void TDataSet::Loaded()
{
    TComponent::Loaded();
    if (streamedActive_) {
        // Cleared first, so a failed opening is not remembered.
        streamedActive_ = false;
        SetActive(true);
    }
}

void TDataSet::CheckActive() const
{
    if (state_ == dsInactive)
        DatabaseError(DBMessages::DataSetClosed, this);
}

void TDataSet::CheckInactive()
{
    if (!Active())
        return;
    if (ComponentState().Contains(csUpdating) || ComponentState().Contains(csDesigning))
        Close();
    else
        DatabaseError(DBMessages::DataSetOpen, this);
}

void TDataSet::CheckCanModify()
{
    if (!CanModify())
        DatabaseError(DBMessages::DataSetReadOnly, this);
}

// --- States and events -----------------------------------------------------

void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    // Stored before the event, since the sources read State() when they receive it.
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    // Writes state_ directly, so modified_ survives and no event goes out. The caller must hand
    // the returned state to RestoreState, also when its work raises, or the controls stay
    // disabled.
    const TDataSetState old = state_;
    state_ = value;
    ++disableCount_;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    // Unlike EnableControls, this sends nothing to make up for events held back.
    state_ = value;
    --disableCount_;
}

void TDataSet::DisableControls()
{
    // Only the outermost call records the state that EnableControls compares with.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        // The state goes first, so that the sources are active when the data event arrives. After
        // closing and reopening in between, both states are dsBrowse and no deUpdateState is sent,
        // but enableEvent_ has become deLayoutChange and makes the links start afresh.
        if (disableState_ != state_)
            DataEvent(deUpdateState, 0);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    switch (event) {
    case deFieldChange: {
        auto* field = reinterpret_cast<TField*>(info);
        // Changes of calculated, lookup and aggregate fields do not mark the record as modified.
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) {
            SetModified(true);
            UpdateCalcFields();
        }
        if (field)
            field->Change();
        break;
    }
    case dePropertyChange:
        fieldDefs_->SetUpdated(false);
        break;
    default:
        break;
    }
    if (!ControlsDisabled() && state_ != dsBlockRead) {
        // A copy: a handler may add or remove data sources.
        const std::vector<TDataSource*> sources = dataSources_;
        for (TDataSource* source : sources)
            source->DataEvent(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        // Remembers for EnableControls that the dataset was closed or its layout changed while
        // events were held back.
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::SetBlockReadSize(int32_t value)
{
    if (value > 0) {
        // A pending edit is posted or cancelled while the controls can still hear of it.
        CheckBrowseMode();
        blockReadSize_ = value;
        // state_ is already dsBlockRead when DataEvent runs, so the sources are not told and keep
        // their earlier state.
        SetState(dsBlockRead);
        return;
    }
    blockReadSize_ = 0;
    if (state_ == dsBlockRead) {
        SetState(dsBrowse);
        // The controls missed the moves made while reading in blocks.
        DataEvent(deDataSetChange, 0);
    }
}

// --- Data sources ------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* dataSource)
{
    dataSources_.push_back(dataSource);
    dataSource->dataSet_ = this;
    // Counts the new source's links, so the buffers they ask for exist before UpdateState
    // activates them.
    UpdateBufferCount();
    dataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), dataSource), dataSources_.end());
    dataSource->dataSet_ = nullptr;
    if (!Destroying())
        UpdateBufferCount();
    dataSource->UpdateState();
}

bool TDataSet::IsLinkedTo(TDataSource* dataSource)
{
    while (dataSource) {
        TDataSet* dataSet = dataSource->DataSet();
        if (!dataSet)
            break;
        if (dataSet == this)
            return true;
        dataSource = dataSet->GetDataSource();
    }
    return false;
}

// --- The buffer window's storage ---------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const
{
    return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)];
}

TRecordBuffer TDataSet::TempBuffer() const
{
    // Stays within the list because it holds bufferCount_ + 1 buffers: with 5 of 5 filled, this is
    // index 5, the sixth.
    return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(recordCount_)];
}

void TDataSet::SetBufListSize(int32_t size)
{
    while (static_cast<int32_t>(buffers_.size()) < size)
        buffers_.push_back(AllocRecordBuffer());
    while (static_cast<int32_t>(buffers_.size()) > size) {
        TRecordBuffer buffer = buffers_.back();
        // Taken off the list before it is freed, so buffers_ does not hold a dead pointer even if
        // the hook raises.
        buffers_.pop_back();
        FreeRecordBuffer(buffer);
    }
}

void TDataSet::UpdateBufferCount()
{
    // A closed dataset has no buffers to resize; DoInternalOpen comes back here once the cursor is
    // open.
    if (!IsCursorOpen())
        return;
    int32_t count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->links_)
            count = std::max(count, link->BufferCount());
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int32_t value)
{
    if (value < 1)
        value = 1;
    if (value == bufferCount_)
        return;
    if (value < bufferCount_ && recordCount_ > 0) {
        // Drop records from the front so that the active one stays inside.
        const int32_t drop = activeRecord_ - value + 1;
        // Shrinking from 10 full buffers to 4 with active record 7 gives drop 4. The rotation
        // brings buffers 4 to 9 to the front, the active record becomes 3 and recordCount_ 6,
        // which is then cut to 4. Pointers move, not bytes, and the dropped buffers end up behind
        // the records, where SetBufListSize frees from.
        if (drop > 0) {
            std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
            activeRecord_ -= drop;
            recordCount_ -= drop;
            CursorPosChanged();
        }
        if (recordCount_ > value)
            recordCount_ = value;
        // The buffer the cursor stood on was cut off, so its position counts as unknown.
        if (currentRecord_ >= recordCount_)
            CursorPosChanged();
    }
    // The extra buffer is the one TempBuffer() returns when the window is full.
    SetBufListSize(value + 1);
    bufferCount_ = value;
    if (internalOpenComplete_) {
        // Fills the window forwards, then backwards if records are still wanting, as when it grows
        // near the end of the cursor.
        GetNextRecords();
        if (recordCount_ > 0)
            GetPriorRecords();
    }
}

void TDataSet::ClearBuffers()
{
    // The buffers stay allocated; only their contents stop counting. Both end flags together make
    // IsEmpty() true.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers()
{
    // The window holds one record, in buffer 0, and the cursor is taken to stand on it.
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::MoveBuffer(int32_t from, int32_t to)
{
    if (from == to)
        return;
    // The index to counts after the removal: in A B C D, moving 3 to 1 gives A D B C, and moving 0
    // to 2 gives B C A D.
    TRecordBuffer buffer = buffers_[static_cast<size_t>(from)];
    buffers_.erase(buffers_.begin() + from);
    buffers_.insert(buffers_.begin() + to, buffer);
}
