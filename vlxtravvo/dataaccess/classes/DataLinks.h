// Data sources and data links: how a dataset tells the objects that show
// or follow it what changed.
//
// A TDataSource connects one dataset to any number of data links. It takes
// the dataset's state (when Enabled) and passes every data event to its
// links: first to the links that show several records, then to those that
// show one. A data link keeps a window of BufferCount records of the
// dataset (the dataset keeps as many buffers as its largest link asks for)
// and turns the events into calls of its virtual handlers: ActiveChanged,
// EditingChanged, DataSetChanged, DataSetScrolled, LayoutChanged,
// RecordChanged, UpdateData, CheckBrowseMode.
//
// TMasterDataLink links a detail dataset to its master: it holds the
// master's fields named in FieldNames (separated by ";") and calls
// OnMasterChange when the master moves to another record or one of those
// fields changes, and OnMasterDisable when the master closes or the link
// loses its fields.
#pragma once

#include "DBTypes.h"
#include "TComponent.h"

#include <functional>
#include <string>
#include <vector>

using TNotifyEvent = std::function<void(TObject* sender)>;

class TDataLink : public TPersistent {
public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* dataSource);
    // A fixed link cannot be moved to another data source.
    bool DataSourceFixed = false;
    TDataSet* DataSet() const;
    // The data source has an open dataset.
    bool Active() const { return active_; }
    // The dataset is in dsEdit, dsInsert or dsSetKey and the link is not
    // read-only.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // The link's current record within its window (0 in dsSetKey); setting
    // it makes that record the dataset's active buffer, for reading only.
    int32_t ActiveRecord() const;
    void SetActiveRecord(int32_t value);
    int32_t BufferCount() const { return bufferCount_; }
    void SetBufferCount(int32_t value);
    // Records in the link's window.
    int32_t RecordCount() const;
    // Puts the dataset into dsEdit through the data source (AutoEdit);
    // answers Editing.
    bool Edit();
    // Lets the link write its pending value (UpdateData).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int32_t) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();
    void SetActive(bool value);
    void SetEditing(bool value);
    void UpdateRange();

    TDataSource* dataSource_ = nullptr;
    int32_t firstRecord_ = 0;
    int32_t bufferCount_ = 1;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    // A dataset that is linked back to this source (through its master
    // source) raises "Circular datalinks are not allowed".
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Edit on a link puts the dataset into dsEdit only when set.
    bool AutoEdit = true;
    // The dataset's state while enabled, else dsInactive.
    TDataSetState State() const { return state_; }
    void Edit();
    // Whether the dataset's data source chain comes back to this source.
    bool IsLinkedTo(TDataSet* dataSet) const;

    TNotifyEvent OnStateChange;
    std::function<void(TObject* sender, TField* field)> OnDataChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, intptr_t info);
    void NotifyDataLinks(TDataEvent event, intptr_t info);
    void UpdateState();
    void SetState(TDataSetState value);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    TDataSetState state_ = dsInactive;
    bool enabled_ = true;
};

class TDetailDataLink : public TDataLink {
public:
    // The dataset that follows this link's data source.
    virtual TDataSet* DetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
public:
    // The detail dataset that the link belongs to.
    explicit TMasterDataLink(TDataSet* dataSet) : detail_(dataSet) {}

    TDataSet* DetailDataSet() const override { return detail_; }
    const std::string& FieldNames() const { return fieldNames_; }
    // Takes the fields again when the names change.
    void SetFieldNames(const std::string& names);
    // The master's fields named in FieldNames (while active).
    const std::vector<TField*>& Fields() const { return fields_; }

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    TDataSet* detail_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};
