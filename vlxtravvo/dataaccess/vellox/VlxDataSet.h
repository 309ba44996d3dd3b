// TVlxDataSet: the dataset of the engine's dataset components. It presents
// the records of one engine cursor to the class layer's record-buffer
// machinery (TDataSet): navigation, record numbers, bookmarks, editing,
// filters, locating and key entry, and the values of every engine data
// type with their memo, blob and wide-memo values. It keeps no records of
// its own: every record is read from and written to the cursor through the
// flat interface, addressed by the cursor handle.
//
// The class never opens a cursor itself: OpenEngineCursor is empty here, and
// a concrete dataset (the dataset table) opens a table and a cursor there.
//
// A record buffer holds, one after the other:
//   the record image   GetRecordSize() bytes, the engine record exactly as
//                      the cursor's record buffer calls exchange it
//   the calculated area the class layer's calculated-fields size
//   blob cache index   int32, the buffer's entry of the blob cache (-1 none)
//   relation cache idx int32, the buffer's entry of the relation cache
//   the info block     16 bytes: int32 position (0 = not computed),
//                      uint8 bookmark flag, int32 record number (the
//                      bookmark), uint8 deleted flag, 6 bytes zero
//
// The crack says where the cursor stands between the records: 0 on one,
// 1 before the first, 2 after the last.
//
// Every class of these components lives in namespace VlxDataSet (the engine
// has a TVlxTable of its own; the dataset table is VlxDataSet::TVlxTable).
//
// Calls the flat interface, the class layer and the database component;
// the value side (VlxDataSetValues.cpp, VlxDataSetBlobs.cpp) calls the
// storage's field readers and writers and date conversions.
#pragma once

#include "DataSet.h"
#include "SysFormat.h"
#include "TStream.h"
#include "VlxDataSetCallbacks.h"
#include "VlxDatabase.h"
#include "VlxFieldDefs.h"
#include "VlxTableDefs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VlxDataSet {

class TVlxDataSet;

// Asked when a link or relation text names no record exactly:
// (dataset, field number, text, record id (preset to the nearest), cancel).
// A handler that supplies a record id clears cancel.
using TResolveLinkEvent = std::function<void(TVlxDataSet* dataSet, int32_t fieldNo, const std::string& text,
                                             int32_t& recordId, bool& cancel)>;

// One blob value of a record buffer.
struct TBlobInfo {
    TBytes Bytes;
    bool Loaded = false;
    bool Modified = false;
};

// One related record of a relation field.
struct TRelation {
    // The id the relation table holds (-1: added in memory).
    int32_t StoredId = -1;
    // The id to hold (0: removed).
    int32_t CurrentId = 0;
    std::string Text;
};
using TRelations = std::vector<TRelation>;

class TVlxDataSet : public TDataSet, public IVlxDatabaseDataSet, public IVlxProgressTable {
public:
    explicit TVlxDataSet(TComponent* owner = nullptr);
    ~TVlxDataSet() override;

    // ---- properties
    const std::string& DatabaseName() const { return databaseName_; }
    // Closes and reopens an open dataset (not while it is read); one
    // trailing backslash is dropped.
    void SetDatabaseName(const std::string& value);
    // "5.0.17/<engine version>".
    std::string Version() const;
    TVlxFieldDefs& FieldDefsVlx() { return *fieldDefsVlx_; }
    void SetFieldDefsVlx(TVlxFieldDefs* value) { fieldDefsVlx_->Assign(value); }
    TVlxForeignKeyDefs& ForeignKeyDefs() { return *foreignKeyDefs_; }
    void SetForeignKeyDefs(TVlxForeignKeyDefs* value) { foreignKeyDefs_->Assign(value); }
    TResolveLinkEvent OnResolveLink;
    TVlxProgressEvent OnProgress;
    const std::u16string& WordFilter() const { return wordFilter_; }

    // The database component: found by DatabaseName, or made implicit for
    // it, and connected.
    TVlxDatabase* Database();
    void OpenDatabase();
    // The open cursor (0 when none); the batch move passes it to the export
    // and import loops.
    int32_t CursorHandle() const { return cursor_; }
    int32_t TableLevel() const { return tableLevel_; }
    // -1 for an empty dataset, 0 for a record being inserted, else the
    // active record's number.
    int32_t CurrentRecordNo();
    // Puts the cursor on the active record and hands it a pending edit.
    void SyncCursor();
    // Goes to the record of that physical number: "Record %d not found".
    void GotoRecordNo(int32_t recordNo);
    // The engine's index definition of index fields: "(<fields>)" for an
    // expression, else "$" or "-$" (descending) and the braced name of each
    // field, joined with ",".
    std::string BuildIndexDefinition(const std::string& fields, TIndexOptions options,
                                     const std::string& descFields);

    void Assign(TPersistent* source) override;
    void Post() override;
    void Cancel() override;
    void SetRecNo(int32_t value) override;
    bool IsSequenced() override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    // Opens the dataset on its first record.
    void PSReset();

    // ---- filters and locating (VlxDataSetFilters.cpp)
    void SetFilterText(const std::string& value) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetOnFilterRecord(TFilterRecordEvent value) override;
    // The condition of a match: "$<field>=<literal>" for each key field
    // ("not $<field>" for null), joined with " and ".
    bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                   const std::string& resultFields) override;

    // ---- values
    bool GetFieldData(TField* field, void* buffer) override;
    bool GetFieldData(TField* field, void* buffer, bool nativeFormat) override;
    void SetFieldData(TField* field, const void* buffer) override;
    void SetFieldData(TField* field, const void* buffer, bool nativeFormat) override;
    void DataConvert(TField* field, const void* source, void* dest, bool toNative) override;
    TFieldClass GetFieldClass(TFieldType type) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    // The raw record id of a link field in the active buffer; "Field %s is
    // not a link field" for any other field.
    int32_t GetLinkRecordId(TField* field);
    void SetLinkRecordId(TField* field, int32_t id);
    // The value bytes of a blob field of a record buffer (loaded once).
    const TBytes& GetBlobBytes(TField* field, TRecordBuffer buffer);
    bool IsBlobModified(TField* field, TRecordBuffer buffer);
    void StoreBlobBytes(TField* field, TRecordBuffer buffer, const TBytes& bytes);
    // Writes count bytes at offset; the value's length becomes offset +
    // count.
    void WriteBlobBytes(TField* field, TRecordBuffer buffer, int64_t count, const void* source,
                        int64_t offset);
    void MarkBlobModified(TField* field, TRecordBuffer buffer);
    // The buffer field access uses in the current state (nullptr: none).
    TRecordBuffer ActiveRecordBuffer();
    // The data type and field definition of a data field.
    TVlxFieldDef* VlxDefOf(TField* field);

    // ---- IVlxDatabaseDataSet
    std::string DataSetDatabaseName() const override { return databaseName_; }
    void SetDataSetDatabaseName(const std::string& name) override { SetDatabaseName(name); }
    int32_t DataSetCursorHandle() const override { return cursor_; }
    // The engine moved a record: a buffer on newNo holds a deleted record,
    // one on oldNo takes newNo.
    void RecordNumberChanged(int32_t newNo, int32_t oldNo) override;

    // ---- IVlxProgressTable
    TObject* ProgressSender() override { return this; }
    const TVlxProgressEvent& ProgressHandler() const override { return OnProgress; }

protected:
    // ---- new virtual operations
    // Opens the cursor and sets CursorHandle; empty here.
    virtual void OpenEngineCursor() {}
    // The order that bookmark comparison uses: "Markierung" when filtered,
    // else "Nummer".
    virtual void GetOrderName(std::string& name);
    // Sets the engine's filter from the texts and options, switched on
    // while Filtered; the dataset table adds the word filter.
    virtual void ApplyFilters(const std::u16string& filterText, const std::u16string& wordFilter,
                              TFilterOptions options);
    virtual void SetWideFilter(const std::u16string& value);
    virtual void SetWordFilter(const std::u16string& value);
    bool FindRecord(bool restart, bool goForward) override;

    // ---- TDataSet hooks
    void OpenCursor(bool infoQuery = false) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return cursor_ > 0; }
    void InternalInitFieldDefs() override;
    void InternalHandleException() override {}
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    int32_t GetRecordSize() override { return recordSize_; }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void RefreshInternalCalcFields(TRecordBuffer) override {}
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    int32_t GetRecordCount() override;
    int32_t GetRecNo() override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalAddRecord(const void* buffer, bool append) override;
    void InternalRefresh() override;
    bool GetCanModify() override { return canModify_; }

    // ---- services for descendants
    // The session of the database component (0 without one).
    int32_t SessionHandle() const;
    void SetCursorHandle(int32_t cursor) { cursor_ = cursor; }
    // Closes the cursor (a failure is ignored).
    void CloseEngineCursor();
    // Raises a failed call of the cursor with the context.
    [[noreturn]] void RaiseCursorError(int32_t result, const std::string& context);
    void CheckCursorResult(int32_t result, const std::string& contextPattern,
                           std::initializer_list<FormatArg> args = {});
    uint8_t Crack() const { return crack_; }
    void SetCrack(uint8_t crack) { crack_ = crack; }
    // Fills the buffer from the cursor's current record.
    void ReadCurrentRecord(TRecordBuffer buffer);
    // Zeroes the buffer's record, frees its caches, no position, bfEOF.
    void InitRecordBuffer(TRecordBuffer buffer);
    // Puts the cursor on that record number (the crack follows).
    void PositionCursor(int32_t recordNo);
    // Hands the active buffer's record, its modified blobs and relations to
    // the cursor.
    void FlushRecord();
    // Key entry: the key buffers (a descendant allocates them), the one in
    // use, entering and leaving dsSetKey.
    TRecordBuffer KeyBuffers[3] = {nullptr, nullptr, nullptr};
    uint8_t KeyIndex = 0;
    void SetKeyMode(uint8_t index, bool clear);
    void EndKeyMode();
    void AllocKeyBuffers();
    void FreeKeyBuffers();
    bool FilterApplied() const { return filterApplied_; }
    void SetFilterApplied(bool value) { filterApplied_ = value; }
    uint8_t* ScratchBuffer() { return scratch_.data(); }

    // Info block of a buffer.
    int32_t BufferPosition(TRecordBuffer buffer) const;
    void SetBufferPosition(TRecordBuffer buffer, int32_t position) const;
    int32_t BufferRecordNo(TRecordBuffer buffer) const;
    void SetBufferRecordNo(TRecordBuffer buffer, int32_t recordNo) const;
    bool BufferDeleted(TRecordBuffer buffer) const;
    void SetBufferDeleted(TRecordBuffer buffer, bool deleted) const;

private:
    // Navigation (VlxDataSetNavigation.cpp).
    TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck);
    void UpdateBufferPositions();
    void GotoRecordNoOrPosition(int32_t value, bool position);

    // Filters (VlxDataSetFilters.cpp).
    bool AcceptedByFilterEvent(TRecordBuffer buffer);
    // Steps the cursor (through the marked records with marks, from the
    // end with restart) to the next record OnFilterRecord accepts; the
    // engine's answer.
    int32_t StepCursor(int32_t direction, bool restart, bool marks);
    bool LocateRecord(const std::string& keyFields, const Variant& keyValues, bool move,
                      TLocateOptions options);

    // Values (VlxDataSetValues.cpp).
    bool ReadFieldValue(TField* field, void* buffer, TRecordBuffer recordBuffer);
    void WriteFieldValue(TField* field, const void* buffer, TRecordBuffer recordBuffer);

    // Blob cache (VlxDataSetBlobs.cpp).
    int32_t BufferBlobIndex(TRecordBuffer buffer) const;
    void SetBufferBlobIndex(TRecordBuffer buffer, int32_t index) const;
    int32_t BufferRelationIndex(TRecordBuffer buffer) const;
    void SetBufferRelationIndex(TRecordBuffer buffer, int32_t index) const;
    // The buffer's blob item of the field; nullptr without an entry.
    TBlobInfo* BlobItem(TField* field, TRecordBuffer buffer, bool create);
    void FreeBlobEntry(TRecordBuffer buffer);
    void FreeRelationEntry(TRecordBuffer buffer);
    TBytes LoadBlob(TField* field, TRecordBuffer buffer);
    void WriteModifiedBlobs();

    // Links and relations (VlxDataSetLinks.cpp).
    // The display text of the record with the id in the table a Link or
    // Relation column of the cursor names; "(<id>)" when the engine has
    // none (found false then).
    std::string LinkedRecordText(int32_t cursor, int32_t column, int32_t id, bool& found);
    bool ReadLinkValue(TField* field, TVlxFieldDef* def, void* buffer, const void* record);
    void WriteLinkValue(TField* field, TVlxFieldDef* def, const void* buffer, void* record);
    // The record id a text names: true with an exact match, or when
    // OnResolveLink supplied one.
    bool ResolveLinkText(TField* field, const std::string& text, int32_t& id);
    // The relation list of the field for the buffer, loaded once; nullptr
    // when the relation table cannot be read (with create: an empty list).
    TRelations* GetRelations(TField* field, TRecordBuffer buffer, bool create);
    std::unique_ptr<TRelations> LoadRelations(TField* field, TRecordBuffer buffer);
    bool ReadRelationValue(TField* field, void* buffer, TRecordBuffer recordBuffer);
    void WriteRelationValue(TField* field, const void* buffer);
    void WriteRelations();

    // The record layout, set at open.
    int32_t BlobCacheOffset() const { return recordSize_ + CalcFieldsSize(); }
    int32_t RelationCacheOffset() const { return BlobCacheOffset() + 4; }
    int32_t InfoOffset() const { return BlobCacheOffset() + 8; }
    int32_t BufferSize() const { return InfoOffset() + 16; }

    TVlxDatabase* database_ = nullptr;
    std::string databaseName_;
    int32_t cursor_ = 0;
    bool canModify_ = false;
    int32_t tableLevel_ = 0;
    int32_t recordSize_ = 0;
    uint8_t crack_ = 1;
    std::u16string filterText_;
    std::u16string wordFilter_;
    bool filterApplied_ = false;
    TRecordBuffer filterBuffer_ = nullptr;
    std::vector<uint8_t> scratch_;
    // Entries of the blob cache, one array per buffer that holds blob
    // values (indexed by blob number); free entries are empty optionals.
    std::vector<std::unique_ptr<std::vector<TBlobInfo>>> blobCache_;
    std::vector<std::unique_ptr<std::vector<std::unique_ptr<TRelations>>>> relationCache_;
    std::unique_ptr<TVlxFieldDefs> fieldDefsVlx_;
    std::unique_ptr<TVlxForeignKeyDefs> foreignKeyDefs_;
};

} // namespace VlxDataSet
