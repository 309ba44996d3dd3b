// TDataSet: the base of every dataset. It keeps a window of record buffers
// over the records of a cursor that a descendant implements through the
// Internal* hooks, and drives those hooks for opening and closing,
// navigation, editing, bookmarks and key entry, while it keeps the state,
// fires the events and tells its data sources what changed.
//
// The buffer window. While open the dataset holds BufferCount + 1 record
// buffers (AllocRecordBuffer). The first BufferedRecords() of them hold
// records read with GetRecord in cursor order; ActiveRecord() is the index
// of the current record among them; the buffer after the last filled one is
// TempBuffer(). BufferCount is the largest buffer count of the data links
// (at least 1). CurrentRecord() is the index of the buffer the descendant's
// cursor stands on, or -1 when unknown (CursorPosChanged); UpdateCursorPos
// puts the cursor back on the active record (InternalSetToRecord, or
// InternalFirst/InternalLast for a buffer flagged bfBOF/bfEOF). Resync
// refills the window around the cursor's record.
//
// What the layer calls, in order:
//   Open         BeforeOpen, OpenCursor(false) -> InternalOpen (descendant:
//                field definitions, fields, binding), buffers allocated and
//                filled from the cursor (GetRecord gmNext), dsBrowse,
//                AfterOpen, AfterScroll.
//   Close        BeforeClose, dsInactive, CloseCursor -> buffers freed,
//                InternalClose, AfterClose.
//   First/Last   InternalFirst/InternalLast, then GetRecord gmNext/gmPrior to
//                fill the window.
//   Next/Prior   MoveBy: inside the window only the active record moves; at
//                its edge GetRecord gmNext/gmPrior fetches the next record
//                and the window scrolls.
//   Edit         CheckBrowseMode, InternalEdit, dsEdit.
//   Insert       a buffer opens at the active record (InitRecord, the old
//                record's bookmark), InternalInsert, dsInsert, OnNewRecord.
//   Append       the window is refilled with the last records and an empty
//                one after them (bfEOF), InternalInsert, dsInsert.
//   Post         deUpdateRecord, BeforePost, InternalPost, dsBrowse, Resync,
//                AfterPost.
//   Cancel       BeforeCancel, InternalCancel, dsBrowse, Resync, AfterCancel.
//   Delete       BeforeDelete, InternalDelete, Resync, AfterDelete.
// Edit, Post and Delete run their hook through CheckOperation: an
// EDatabaseError goes to OnEditError/OnPostError/OnDeleteError, which may
// retry, abort (EAbort) or let it fail.
//
// Events reach the data sources (DataEvent) unless controls are disabled
// (DisableControls nests; the last EnableControls sends one deDataSetChange,
// or deLayoutChange when the layout changed meanwhile) or the dataset is in
// dsBlockRead. Temporary states (SetTempState, for calculated fields and
// filters) also hold the events back.
//
// C++ note: the hooks are virtual, and a base class destructor cannot reach
// them. A concrete dataset therefore closes itself in its own destructor:
//     ~TMyDataSet() override { MarkDestroying(); Close(); }
// The base destructor detaches the data sources and frees the fields.
#pragma once

#include "CheckConstraints.h"
#include "DBTypes.h"
#include "Field.h"
#include "FieldDefs.h"
#include "IndexDefs.h"
#include "SysVariant.h"
#include "TComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EDatabaseError;
class TStream;
class TStrings;

class TDataSet : public TComponent {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
    using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;
    using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // --- Opening and state -------------------------------------------------
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    // While the component is being read, only remembered until Loaded.
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return bof_ && eof_; }
    bool Modified() const { return modified_; }
    bool CanModify() { return GetCanModify(); }
    // "Cannot perform this operation on a closed dataset".
    void CheckActive() const;
    // "Cannot perform this operation on an open dataset"; a dataset shown
    // by a designer is closed instead.
    void CheckInactive();

    // --- Navigation ----------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves the active record; answers how far it moved.
    int32_t MoveBy(int32_t distance);
    void Refresh();
    int32_t RecordCount() { return GetRecordCount(); }
    // The active record's number in the cursor, -1 when unknown. Setting
    // moves there; the base cannot.
    int32_t RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int32_t) {}
    virtual bool IsSequenced() { return true; }
    // Refills the window around the cursor's record. rmExact: the record
    // must be there ("Record not found"); else the next or the prior one is
    // taken when it is gone. rmCenter: the record lands in the middle of the
    // window, else at the active record's index.
    virtual void Resync(TResyncMode mode);
    void CursorPosChanged() { currentRecord_ = -1; }
    void UpdateCursorPos();

    // --- Editing -------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Posts or cancels a pending edit (Post in dsSetKey).
    void CheckBrowseMode();
    // Lets the data links write their pending values (deUpdateRecord).
    void UpdateRecord();
    void ClearFields();
    // Insert or Append, the values into the fields in order (an empty value
    // leaves its field alone, null clears it), then Post.
    void InsertRecord(std::initializer_list<Variant> values);
    void AppendRecord(std::initializer_list<Variant> values);
    void SetFields(std::initializer_list<Variant> values);

    // --- Bookmarks -----------------------------------------------------------
    bool BookmarkAvailable();
    // The active record's bookmark (empty when none).
    TBookmark GetBookmark();
    // Goes to the record (nothing for an empty bookmark).
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // < 0, 0, > 0 in the cursor's order.
    virtual int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b);
    int32_t BookmarkSize() const { return bookmarkSize_; }

    // --- Fields --------------------------------------------------------------
    TFields& Fields() { return *fields_; }
    TFieldDefs& FieldDefs() { return *fieldDefs_; }
    void SetFieldDefs(TFieldDefs* defs) { fieldDefs_->Assign(defs); }
    TCheckConstraints& Constraints() { return *constraints_; }
    int32_t FieldCount() const { return fields_->Count(); }
    TField* FindField(const std::string& name) const { return fields_->FindField(name); }
    TField* FieldByName(const std::string& name) const { return fields_->FieldByName(name); }
    TField* FieldByNumber(int32_t fieldNo) const { return fields_->FieldByNumber(fieldNo); }
    void GetFieldNames(TStrings& list) const;
    // The fields named in the list (separated by ";", blanks around names
    // ignored); an unknown name raises "Field '%s' not found".
    void GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const;
    Variant FieldValue(const std::string& name) { return FieldByName(name)->AsVariant(); }
    // The values of the fields named in the list: the value itself for one
    // field, an array of them for several.
    Variant FieldValues(const std::string& fieldNames);
    void SetFieldValue(const std::string& name, const Variant& value)
    {
        FieldByName(name)->SetAsVariant(value);
    }
    // Whether the dataset made its fields from the field definitions at open
    // (it had none of its own).
    bool DefaultFields() const { return defaultFields_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // The class of the default field for a type (DefaultFieldClass).
    virtual TFieldClass GetFieldClass(TFieldType type);
    // Copies the field's value of the record in the buffer the state names
    // (native format) and answers whether it has one. The base has none.
    virtual bool GetFieldData(TField* field, void* buffer);
    // Non-native buffers are converted through DataConvert.
    virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    // Converts between a field's native buffer and its TDateTime form
    // (dates, times, date-times); every other type is copied.
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
    // A stream over a blob field's value; the base has none (nullptr).
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // Copies the current record into the buffer; the base cannot.
    virtual bool GetCurrentRecord(TRecordBuffer buffer);

    // --- Filters and searching -------------------------------------------
    // The base only stores the filter settings; a descendant applies them in
    // GetRecord and overrides the setters to refresh.
    const std::string& Filter() const { return filterText_; }
    virtual void SetFilterText(const std::string& value) { filterText_ = value; }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value) { filtered_ = value; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent value) { onFilterRecord_ = std::move(value); }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }
    // The base walks the records from the first one and compares the key
    // fields' values (strings with loCaseInsensitive without regard to case,
    // with loPartialKey by their beginning; a null key matches a null
    // field). Found: the record becomes current; else the dataset stays
    // where it was. KeyValues is an array for more than one field.
    virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
    // The values of the result fields (an array for more than one) of the
    // first matching record, Null when none; the dataset stays where it was.
    virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                           const std::string& resultFields);

    // --- Data sources and controls --------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    // Whether following the data sources from the given one (its dataset,
    // that dataset's master source, ...) comes back to this dataset.
    bool IsLinkedTo(TDataSource* dataSource);
    TDataSource* DataSource() { return GetDataSource(); }
    int32_t BlockReadSize() const { return blockReadSize_; }
    // Above 0: dsBlockRead (no events to the controls); 0: back to dsBrowse.
    void SetBlockReadSize(int32_t value);
    // Handles the event (field change: modified, calculated fields; property
    // change: field definitions out of date) and passes it to the data
    // sources unless controls are disabled.
    virtual void DataEvent(TDataEvent event, intptr_t info);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

protected:
    friend class TDataSource;
    friend class TDataLink;
    friend class TDefCollection;
    friend class TFieldDefs;
    friend class TIndexDefs;

    // --- Hooks a descendant implements -----------------------------------
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual int32_t GetRecordSize() = 0;
    // Reads the record the mode names into the buffer. gmNext/gmPrior move
    // the cursor first; at either end grEOF/grBOF. With doCheck a failure
    // raises; else grError.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalInitFieldDefs() = 0;
    // Before the first record / after the last one.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Puts the cursor on the record held in the buffer.
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    // Hooks with a default.
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual void InternalHandleException() {}
    // Adds a record from the buffer directly; the base cannot
    // (EAbstractError).
    virtual void InternalAddRecord(const void* buffer, bool append);
    // Clears the buffer for a new record: InternalInitRecord, the calculated
    // fields, flag bfInserted.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    virtual void RefreshInternalCalcFields(TRecordBuffer) {}
    // Fills the calculated fields of the buffer: clears them and runs
    // OnCalcFields, with CalcBuffer() set to the buffer.
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual bool GetCanModify() { return true; }
    virtual int32_t GetRecordCount() { return -1; }
    virtual int32_t GetRecNo() { return -1; }
    virtual bool FindRecord(bool restart, bool goForward);
    virtual TDataSource* GetDataSource() { return nullptr; }
    // Called by OpenCursor(true) and TIndexDefs::Update; the base has no
    // index definitions.
    virtual void UpdateIndexDefs() {}
    // A definition collection changed (not while it was read).
    virtual void DefChanged(TObject*) {}
    // Opening: InternalOpen, or only InternalInitFieldDefs for an info
    // query (field definitions of a closed dataset).
    virtual void OpenCursor(bool infoQuery = false);
    virtual void CloseCursor();
    void Loaded() override;

    // --- Services for descendants -----------------------------------------
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer TempBuffer() const;
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    TRecordBuffer Buffers(int32_t index) const { return buffers_[static_cast<size_t>(index)]; }
    int32_t BufferCount() const { return bufferCount_; }
    int32_t BufferedRecords() const { return recordCount_; }
    int32_t ActiveRecord() const { return activeRecord_; }
    int32_t CurrentRecord() const { return currentRecord_; }
    void SetBookmarkSize(int32_t size) { bookmarkSize_ = size; }
    int32_t CalcFieldsSize() const { return calcFieldsSize_; }
    int32_t BlobFieldCount() const { return blobFieldCount_; }
    bool InternalCalcFields() const { return internalCalcFields_; }
    // Sets the state; a change resets Modified and sends deUpdateState.
    void SetState(TDataSetState value);
    // A temporary state for reading another buffer (dsCalcFields, dsFilter,
    // ...): holds the events back until RestoreState.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { modified_ = value; }
    void SetFound(bool value) { found_ = value; }
    // "Cannot modify a read-only dataset".
    void CheckCanModify();
    // Runs the operation with the cursor on the active record; an
    // EDatabaseError asks the error event what to do.
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
    // Field definitions from the table: InternalInitFieldDefs, through an
    // info query when the cursor is closed.
    void InitFieldDefs();
    // Default fields from the field definitions, and their removal.
    void CreateFields();
    void DestroyFields();
    // Binding gives data fields their number from the definitions, lays out
    // the calculated fields (a has-a-value byte and the data each) and
    // numbers the blob fields.
    void BindFields(bool binding);
    // CalculateFields in the temporary state dsCalcFields, when the dataset
    // has calculated fields.
    void GetCalcFields(TRecordBuffer buffer);

private:
    void DoInternalOpen();
    void OpenCursorComplete();
    void SetBufListSize(int32_t size);
    void SetBufferCount(int32_t value);
    void UpdateBufferCount();
    void ClearBuffers();
    void ActivateBuffers();
    void MoveBuffer(int32_t from, int32_t to);
    void SetCurrentRecord(int32_t index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int32_t GetNextRecords();
    int32_t GetPriorRecords();
    void BeginInsertAppend();
    void EndInsertAppend();
    void UpdateCalcFields();
    void AddDataSource(TDataSource* dataSource);
    void RemoveDataSource(TDataSource* dataSource);
    bool RecordMatches(const std::vector<TField*>& fields, const Variant& values, TLocateOptions options);
    bool LocateRecord(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
    static void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet);

    TDataSetState state_ = dsInactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool found_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool internalOpenComplete_ = false;
    bool streamedActive_ = false;
    bool internalCalcFields_ = false;

    std::vector<TRecordBuffer> buffers_;
    TRecordBuffer calcBuffer_ = nullptr;
    int32_t bufferCount_ = 0;
    int32_t recordCount_ = 0;
    int32_t activeRecord_ = 0;
    int32_t currentRecord_ = -1;
    int32_t bookmarkSize_ = 0;
    int32_t calcFieldsSize_ = 0;
    int32_t blobFieldCount_ = 0;
    int32_t blockReadSize_ = 0;

    int32_t disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;

    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    TFilterRecordEvent onFilterRecord_;

    std::unique_ptr<TFields> fields_;
    std::unique_ptr<TFieldDefs> fieldDefs_;
    std::unique_ptr<TCheckConstraints> constraints_;
    std::vector<TDataSource*> dataSources_;
};
