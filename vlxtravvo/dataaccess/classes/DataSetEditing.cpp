// TDataSet: editing, inserting, posting, cancelling and deleting records.
#include "DBErrors.h"
#include "DataSet.h"

namespace {

// Carries TDataSet through its editing states: Edit, Insert and Append settle pending work through
// CheckBrowseMode, then enter dsEdit or dsInsert, while Post and Cancel return to dsBrowse and
// refill the buffers with Resync. The engine's edit, post and delete steps run inside
// CheckOperation, where an error event may fail, abort or retry them. The state changes only after
// such a step succeeds, so a failed post leaves the record still being edited.
bool IsWriteMode(TDataSetState state)
{
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        return true;
    default:
        return false;
    }
}

} // namespace

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent)
{
    // Every attempt first puts the cursor back on the active record, so a retry does not act on
    // wherever the failed one left it.
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& error) {
            // Without a handler, or with one that leaves action alone, the original exception
            // reaches the caller. Exceptions other than EDatabaseError are not offered to the
            // handler.
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                throw EAbort("Operation aborted");
            // daRetry: once more.
        }
    }
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        // Must precede the modified_ test: a value written during deUpdateRecord then leads to
        // Post instead of being cancelled.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord()
{
    if (!IsWriteMode(state_))
        DatabaseError(DBMessages::NotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit()
{
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // With no record to edit, the call becomes an insert and fires the insert events instead of
    // the edit ones.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit, this);
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(AfterEdit, this);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert, this);
    Fire(BeforeScroll, this);
}

void TDataSet::EndInsertAppend()
{
    // Set before OnNewRecord so that the handler can fill in fields; SetFields, for one, throws in
    // dsBrowse.
    SetState(dsInsert);
    try {
        Fire(OnNewRecord, this);
    } catch (...) {
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new record
    // nobody touched.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    Fire(AfterInsert, this);
    Fire(AfterScroll, this);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Taken before the buffers move, because the new record borrows the bookmark of the record it
    // pushes down.
    const TBookmark oldCurrent = GetBookmark();
    // The free buffer opens at the active record; the records from there on
    // move down one (the last one leaves a full window).
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (recordCount_ == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (!oldCurrent.empty())
        SetBookmarkData(buffer, oldCurrent.data());
    // In a full window the count stays put, and the last record now sits in the spare slot
    // buffers_[recordCount_].
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    try {
        InternalInsert();
    } catch (...) {
        CursorPosChanged();
        Resync({});
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    // Makes SetCurrentRecord call InternalLast, so GetPriorRecords fills the window backwards from
    // the last record. With bufferCount_ 4 and enough records, three reads push the new one down
    // three slots.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    try {
        GetPriorRecords();
        InternalInsert();
    } catch (...) {
        CursorPosChanged();
        Resync({});
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Post()
{
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforePost, this);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    Resync({});
    Fire(AfterPost, this);
}

void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel, this);
    // Remembered now because SetState(dsBrowse) erases the difference; only a cancelled insert
    // fires the scroll events.
    const bool scrolls = state_ == dsInsert;
    if (scrolls)
        Fire(BeforeScroll, this);
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterCancel, this);
    if (scrolls)
        Fire(AfterScroll, this);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record still being inserted is dropped through Cancel, without delete events.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(DBMessages::DataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeDelete, this);
    Fire(BeforeScroll, this);
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    // Tries the current record, then the next, then the prior one, and clears the buffers if none
    // can be read.
    Resync({});
    Fire(AfterDelete, this);
    Fire(AfterScroll, this);
}

void TDataSet::ClearFields()
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(DBMessages::NotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    InternalInitRecord(ActiveBuffer());
    if (state_ != dsSetKey)
        GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}

void TDataSet::SetFields(std::initializer_list<Variant> values)
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(DBMessages::NotEditing, this);
    // Values match fields by position: empty ones leave their field alone and surplus ones are
    // ignored. With {1, empty, 3}, fields 0 and 2 are set.
    int32_t i = 0;
    for (const Variant& value : values) {
        if (i >= fields_->Count())
            break;
        TField* field = fields_->Fields(i++);
        if (value.IsEmpty())
            continue;
        field->SetAsVariant(value);
    }
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values)
{
    // If a value is refused or InternalPost fails, the exception leaves the dataset in dsInsert
    // with the record pending.
    Insert();
    SetFields(values);
    Post();
}

void TDataSet::AppendRecord(std::initializer_list<Variant> values)
{
    Append();
    SetFields(values);
    Post();
}

void TDataSet::InternalAddRecord(const void*, bool)
{
    throw EAbstractError("Abstract error");
}
