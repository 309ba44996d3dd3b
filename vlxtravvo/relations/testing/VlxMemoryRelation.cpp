/*
 * Keeps a relation's records as byte vectors in memory while their keys go into real index files.
 * Open turns the column templates into a laid-out record and opens the defined indexes; the record
 * helpers and the insert, modify and delete methods need the record size it computes. Those three
 * changes run inside a write section, bring the indexes in line through UpdateIndexes and tell the
 * listeners once the section has ended. Memos and blobs live in two maps, and a record holds only
 * their reference numbers. Closing keeps the records for a later Open.
 */
#include "VlxMemoryRelation.h"

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxFields.h"
#include "VlxPageMan.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"
#include "kxFileSystem.h"

#include <algorithm>
#include <cstring>

TVlxKeyDescription VlxKeyDescription(std::initializer_list<std::array<int32_t, 3>> fields)
{
    TVlxKeyDescription description {};
    int32_t n = 1;
    for (const auto& field : fields) {
        const int32_t column = field[0];
        // A negative column becomes its positive number with the top bit of the 16-bit entry set:
        // -3 gives 0x8003, while 3 stays 0x0003. Fields are numbered from 1 in list order.
        const uint16_t entry
            = column < 0 ? static_cast<uint16_t>(0x8000 | -column) : static_cast<uint16_t>(column);
        VlxIndexFile::SetKeyField(description.data(), n++, entry, static_cast<uint16_t>(field[1]),
                                  static_cast<uint8_t>(field[2]));
    }
    return description;
}

TVlxMemoryRelation::TVlxMemoryRelation(TVlxServices* services, TkxFileSystem* fileSystem,
                                       const std::string& fileName, int16_t level)
    : TVlxRelation(services), fileSystem_(fileSystem), fileName_(fileName), level_(level)
{
}

TVlxMemoryRelation::~TVlxMemoryRelation()
{
    for (auto& index : indexes_)
        if (index)
            index->Close();
}

// ---------------------------------------------------------------- set up

void TVlxMemoryRelation::AddColumn(std::unique_ptr<TVlxColumnDef> column)
{
    columnTemplates_.push_back(std::move(column));
}

void TVlxMemoryRelation::DefineIndex(const std::string& name, const TVlxKeyDescription& description,
                                     bool unique)
{
    indexDefs_.push_back({name, description, unique});
}

void TVlxMemoryRelation::AddCheck(std::unique_ptr<TVlxCheckDef> check)
{
    checks_.push_back(std::move(check));
}

const TVlxMemoryRelation::TIndexDef* TVlxMemoryRelation::FindIndexDef(const std::string& name) const
{
    for (const auto& definition : indexDefs_)
        if (definition.Name == name)
            return &definition;
    return nullptr;
}

// ---------------------------------------------------------------- records for tests

std::vector<uint8_t> TVlxMemoryRelation::NewRecord()
{
    // The size is known only after Open. The buffer is zeroed and one byte longer than the stored
    // record; that last byte is never copied into records_.
    return std::vector<uint8_t>(static_cast<size_t>(recordSize_) + 1, 0);
}

void TVlxMemoryRelation::SetInt32(std::vector<uint8_t>& record, int32_t column, int32_t value)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    SetFieldInteger(record.data(), definition->GetOffset(), definition->GetSize(), false, value, level_,
                    definition->HasNullIndicator());
}

void TVlxMemoryRelation::SetString(std::vector<uint8_t>& record, int32_t column, const std::string& text)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    SetFieldString(record.data(), definition->GetOffset(), definition->GetSize(), false, text, level_,
                   definition->HasNullIndicator());
}

int32_t TVlxMemoryRelation::GetInt32(const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    int32_t value = 0;
    GetFieldInteger(record, definition->GetOffset(), definition->GetSize(), value, level_,
                    definition->HasNullIndicator());
    return value;
}

std::string TVlxMemoryRelation::GetString(const uint8_t* record, int32_t column)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    std::string text;
    GetFieldString(record, definition->GetOffset(), definition->GetSize(), text, level_,
                   definition->HasNullIndicator());
    return text;
}

int32_t TVlxMemoryRelation::Append(std::vector<uint8_t> record)
{
    // The record is taken by value because InsertRecord may write into its buffer. With no pending
    // values the large-value fields keep the bytes they have, and the result is the new record
    // number or a negative code.
    TVlxBlobDataList none;
    return InsertRecord(record.data(), none);
}

// ---------------------------------------------------------------- files and columns

std::string TVlxMemoryRelation::GetDirectory(uint8_t)
{
    // The last separator of either kind is kept: "data/x.tbl" gives "data/", and a name without
    // one gives an empty string. The index kind makes no difference.
    const size_t end = fileName_.find_last_of("\\/");
    return end == std::string::npos ? std::string() : fileName_.substr(0, end + 1);
}

std::string TVlxMemoryRelation::GetTableName()
{
    return tableName_.empty() ? TableNameFromFileName(fileName_) : tableName_;
}

TVlxCheckDef* TVlxMemoryRelation::GetCheck(int32_t index)
{
    if (index < 0 || index >= GetCheckCount())
        return nullptr;
    return checks_[index].get();
}

int32_t TVlxMemoryRelation::Open(int16_t openMode)
{
    if (OpenResult != 0)
        return OpenResult;
    SetOpenMode(openMode);
    ClearColumns();
    // Offsets follow from the sizes in template order: columns of 4 and 10 bytes get offsets 0 and
    // 4 and make a 14-byte record. Clones are placed so that the templates can serve later calls
    // of Open.
    int32_t offset = 0;
    for (const auto& column : columnTemplates_) {
        auto copy = column->Clone();
        copy->SetOffset(offset);
        offset += copy->GetSize();
        GetColumns().Add(std::move(copy));
    }
    recordSize_ = offset;
    InitColumns();
    AllocateRecordBuffer();
    open_ = true;

    // Index numbers -1, -2 and -3 map to entries 0, 1 and 2; an entry left at -1 means that no
    // such index was opened.
    std::array<int8_t, 3> system {-1, -1, -1};
    for (const auto& definition : indexDefs_) {
        // AddIndex picks the slot. A definition it turns down is passed over, and Open carries on
        // and still answers 0.
        const int32_t slot = AddIndex(definition.Name);
        if (slot < 0)
            continue;
        const int32_t number = IndexNoFromName(definition.Name);
        if (number >= -3 && number <= -1)
            system[-number - 1] = static_cast<int8_t>(slot);
        // A relation opened for the first time has no index files yet.
        if (!fileSystem_->FileExists(GetIndex(slot)->FileName))
            BuildIndex(slot, capacity_, nullptr, false);
    }
    SetSystemIndexSlots(system[0], system[1], system[2]);
    return 0;
}

int32_t TVlxMemoryRelation::InternalClose()
{
    // An injected result leaves the indexes and open_ as they are.
    if (CloseResult != 0)
        return CloseResult;
    for (int32_t slot = 0; slot < static_cast<int32_t>(indexes_.size()); ++slot)
        if (indexes_[slot])
            CloseIndex(slot);
    SetHighestIndexSlot(-1);
    open_ = false;
    return 0;
}

TVlxIndexFile* TVlxMemoryRelation::GetIndex(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(indexes_.size()))
        return nullptr;
    return indexes_[slot].get();
}

int32_t TVlxMemoryRelation::OpenIndex(int32_t slot, const std::string& indexName)
{
    if (slot < 0 || slot >= static_cast<int32_t>(indexes_.size()))
        return -67;
    const bool refused = RefusedIndexNames.count(indexName) != 0;
    // A refused name normally leaves the slot as it was. With LeaveObjectOnFailure the object is
    // set up and stored first, and the same -12 comes back at the end, so the caller meets a
    // failed slot that is not empty.
    if (refused && !LeaveObjectOnFailure) {
        ReportError(12, indexName);
        return -12;
    }
    auto* storage = new TVlxClientStorage(VlxPageMan::GetPageManager(), fileSystem_, 1);
    auto index = std::make_unique<TVlxIndexFile>(storage);
    index->SetLevel(level_);
    index->IndexName = indexName;
    const uint8_t kind = GetIndexKind(indexName);
    index->SetKind(kind);
    index->FileName = GetIndexFileName(indexName);
    // Temporary indexes stay writable even when the relation is read-only.
    index->ReadOnly = readOnly_ && kind != VlxRelation::ikTemporary;
    index->Exclusive = true;
    InstallIndexRoutines(*index);
    if (const TIndexDef* definition = FindIndexDef(indexName)) {
        index->SetKeyDescription(definition->Description.data());
        if (definition->Unique)
            index->SetUnique();
    }
    indexes_[slot] = std::move(index);
    if (refused) {
        ReportError(12, indexName);
        return -12;
    }
    return 0;
}

int32_t TVlxMemoryRelation::CloseIndex(int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return 0;
    // The object goes whatever Close answers, so the slot is free afterwards and only the result
    // tells of a failure.
    const int32_t result = index->Close();
    indexes_[slot].reset();
    return result;
}

int16_t TVlxMemoryRelation::GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName)
{
    tableName = GetTableName();
    columnName = GetColumnName(column);
    return 0;
}

int32_t TVlxMemoryRelation::ResolveColumn(const std::string& text)
{
    return FindColumn(!text.empty() && text[0] == '$' ? text.substr(1) : text);
}

int32_t TVlxMemoryRelation::GetIndicationDef(TVlxKeyDescription& description)
{
    description = indication_;
    return 0;
}

// ---------------------------------------------------------------- records

int32_t TVlxMemoryRelation::NextRecordNo(int32_t recordNo)
{
    // 0 stands before the first record and also means that there is none: with 3 records, 0 gives
    // 1, 2 gives 3, and 3 gives 0.
    return recordNo >= 0 && recordNo < GetRecordCount() ? recordNo + 1 : 0;
}

int32_t TVlxMemoryRelation::PriorRecordNo(int32_t recordNo)
{
    // One past the end is a valid start: with 3 records, 4 gives 3, and 1 gives 0.
    return recordNo > 1 && recordNo <= GetRecordCount() + 1 ? recordNo - 1 : 0;
}

// InsertRecord does not call this; a caller that wants a fresh id must do so before inserting,
// because the record is copied there.
int32_t TVlxMemoryRelation::AssignAutoInc(uint8_t* record)
{
    if (!HasRecordIdColumn())
        return 0;
    const TVlxColumnDef* definition = GetColumnDef(GetRecordIdColumn());
    kxLE::PutI32(record + definition->GetOffset(), nextAutoInc_++);
    return 0;
}

int32_t TVlxMemoryRelation::RegisterAutoInc(uint8_t* record)
{
    if (!HasRecordIdColumn())
        return 0;
    const TVlxColumnDef* definition = GetColumnDef(GetRecordIdColumn());
    // The counter only moves up: at 5, an id of 9 makes it 10, while an id of 3 leaves it at 5.
    nextAutoInc_ = std::max(nextAutoInc_, kxLE::GetI32(record + definition->GetOffset()) + 1);
    return 0;
}

int16_t TVlxMemoryRelation::ReadRecord(int32_t recordNo, uint8_t* record)
{
    if (recordNo < 1 || recordNo > GetRecordCount()) {
        ReportError(19, GetRelationName());
        return -19;
    }
    std::memcpy(record, records_[recordNo - 1].data(), static_cast<size_t>(recordSize_));
    return 0;
}

int32_t TVlxMemoryRelation::InitRecord(uint8_t* record)
{
    std::memset(record, 0, static_cast<size_t>(recordSize_));
    return 0;
}

// A key is built from the record bytes together with the record number, so removing one needs the
// same bytes and number that were inserted. The walk ends at the first index that fails, answering
// -4 for an insertion or -5 for a removal; slots that are empty or cannot be opened are skipped.
int32_t TVlxMemoryRelation::UpdateIndexes(const uint8_t* record, int32_t recordNo, bool insert)
{
    for (int32_t slot = 0; slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr || !EnsureIndexOpen(slot))
            continue;
        std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
        MakeKey(record, index->KeyDescription().data(), key.data(), recordNo);
        const int32_t result = insert ? index->InsertKey(key.data()) : index->DeleteKey(key.data());
        if (result < 0) {
            ReportError(insert ? 4 : 5, index->IndexName);
            return insert ? -4 : -5;
        }
    }
    return 0;
}

int32_t TVlxMemoryRelation::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    // Storing a value writes its reference into the record, so this must come before the record is
    // copied; otherwise the stored copy would lack the references. Entries without a positive
    // column are ignored.
    for (const auto& value : pending)
        if (value.Column > 0)
            StoreLargeValue(record, value.Column, value.Data, value.WideData);
    records_.emplace_back(record, record + recordSize_);
    const int32_t recordNo = GetRecordCount();
    const int32_t result = UpdateIndexes(record, recordNo, true);
    // The section ends before the result is looked at, so a failure closes it too, and listeners
    // run outside it.
    EndWrite();
    if (result < 0)
        return result;
    NotifyRecordsAdded();
    return recordNo;
}

int16_t TVlxMemoryRelation::ModifyRecord(uint8_t* newRecord, const uint8_t*, int32_t recordNo,
                                         TVlxBlobDataList& pending)
{
    if (recordNo < 1 || recordNo > GetRecordCount()) {
        ReportError(19, GetRelationName());
        return -19;
    }
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    for (const auto& value : pending)
        if (value.Column > 0)
            StoreLargeValue(newRecord, value.Column, value.Data, value.WideData);
    // The keys to remove come from the stored bytes, not from the caller's old record, and must be
    // gone before the next line overwrites them. The new keys go in only if that succeeded.
    int32_t result = UpdateIndexes(records_[recordNo - 1].data(), recordNo, false);
    records_[recordNo - 1].assign(newRecord, newRecord + recordSize_);
    if (result == 0)
        result = UpdateIndexes(newRecord, recordNo, true);
    EndWrite();
    if (result < 0)
        return static_cast<int16_t>(result);
    NotifyRecordModified(recordNo);
    return 0;
}

// Keeps the numbering dense. Deleting 2 of 5 removes the keys of 2, takes out those of 5, copies 5
// over 2, enters its keys under number 2 and drops the last element. The caller's record buffer is
// not used.
int32_t TVlxMemoryRelation::DeleteRecord(uint8_t*, int32_t recordNo)
{
    if (recordNo < 1 || recordNo > GetRecordCount()) {
        ReportError(19, GetRelationName());
        return -19;
    }
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    const int32_t last = GetRecordCount();
    int32_t result = UpdateIndexes(records_[recordNo - 1].data(), recordNo, false);
    if (result == 0 && recordNo != last) {
        // The last record's keys were made with its old number, so they are removed under that
        // number before it moves.
        result = UpdateIndexes(records_[last - 1].data(), last, false);
        records_[recordNo - 1] = records_[last - 1];
        if (result == 0)
            result = UpdateIndexes(records_[recordNo - 1].data(), recordNo, true);
    }
    records_.pop_back();
    EndWrite();
    if (result < 0)
        return result;
    // The second number tells where the gap was filled from: 5 in the case above, 0 when the last
    // record itself was deleted.
    NotifyRecordDeleted(recordNo, recordNo != last ? last : 0);
    return 0;
}

int32_t TVlxMemoryRelation::EmptyTable()
{
    // The counters for ids and large-value references are not reset, so neither starts again at 1.
    records_.clear();
    for (int32_t slot = 0; slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot); index && EnsureIndexOpen(slot))
            index->EmptyIndex();
    NotifyTableEmptied();
    return 0;
}

int32_t TVlxMemoryRelation::Flush()
{
    for (auto& index : indexes_)
        if (index && index->IsOpen())
            if (const int32_t result = index->Flush(); result != 0)
                return result;
    return 0;
}

// ---------------------------------------------------------------- memos and blobs

int32_t TVlxMemoryRelation::StoreLargeValue(uint8_t* record, int32_t column, std::string bytes,
                                            std::u16string wide)
{
    const TVlxColumnDef* definition = GetColumnDef(column);
    if (definition == nullptr)
        return -14;
    // Both maps draw on one counter, so a reference belongs to just one of them. Every write takes
    // a new number; the value under the old one stays in its map.
    const int32_t ref = nextLargeRef_++;
    // The column type, not the calling method, picks the map; the other argument is dropped.
    if (definition->GetType() == ftWideMemo)
        wideValues_[ref] = std::move(wide);
    else
        largeValues_[ref] = std::move(bytes);
    kxLE::PutI32(record + definition->GetOffset(), ref);
    return 0;
}

int32_t TVlxMemoryRelation::WriteMemo(uint8_t* record, int32_t column, const std::string& text)
{
    return StoreLargeValue(record, column, text, std::u16string());
}

int32_t TVlxMemoryRelation::WriteBlob(uint8_t* record, int32_t column, const std::string& data)
{
    return StoreLargeValue(record, column, data, std::u16string());
}

int32_t TVlxMemoryRelation::WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text)
{
    return StoreLargeValue(record, column, std::string(), text);
}

int32_t TVlxMemoryRelation::GetBlobSize(int32_t, int32_t blobRef)
{
    const auto found = largeValues_.find(blobRef);
    return found == largeValues_.end() ? 0 : static_cast<int32_t>(found->second.size());
}

int32_t TVlxMemoryRelation::GetMemoLength(int32_t column, int32_t memoRef)
{
    if (GetColumnType(column) == ftWideMemo) {
        const auto found = wideValues_.find(memoRef);
        return found == wideValues_.end() ? 0 : static_cast<int32_t>(found->second.size());
    }
    return GetBlobSize(column, memoRef);
}

int32_t TVlxMemoryRelation::ReadMemo(int32_t, int32_t memoRef, std::string& text, int32_t start,
                                     int32_t count)
{
    const auto found = largeValues_.find(memoRef);
    const std::string whole = found == largeValues_.end() ? std::string() : found->second;
    // Positions count from 1 and lower ones are taken as 1; a negative count means the rest. From
    // "abcdef", start 3 and count 2 give "cd", and start 7 gives an empty string.
    const size_t from = static_cast<size_t>(std::max(start, 1) - 1);
    text = from >= whole.size() ? std::string()
                                : whole.substr(from, count < 0 ? std::string::npos : size_t(count));
    return 0;
}

int32_t TVlxMemoryRelation::GetBlobTypeWord(int32_t, int32_t blobRef)
{
    const auto found = largeValues_.find(blobRef);
    if (found == largeValues_.end() || found->second.size() < 2)
        return 0;
    // The low byte comes first: 0x01 0x02 gives 0x0201.
    return static_cast<uint8_t>(found->second[0]) | (static_cast<uint8_t>(found->second[1]) << 8);
}

int32_t TVlxMemoryRelation::ReadBlob(int32_t, int32_t blobRef, std::string& data)
{
    const auto found = largeValues_.find(blobRef);
    data = found == largeValues_.end() ? std::string() : found->second;
    return 0;
}

int32_t TVlxMemoryRelation::ReadWideMemo(int32_t, int32_t memoRef, std::u16string& text)
{
    const auto found = wideValues_.find(memoRef);
    text = found == wideValues_.end() ? std::u16string() : found->second;
    return 0;
}

int32_t TVlxMemoryRelation::GetRecordIndication(int32_t recordId, std::u16string& text)
{
    text.clear();
    const int32_t recordNo = RecordNoOfId(recordId);
    // An unknown id or a missing id index is no error: the text stays empty and the result is 0.
    if (recordNo < 1 || GetRecordIdIndexSlot() < 0)
        return 0;
    std::vector<uint8_t> record(static_cast<size_t>(recordSize_) + 1, 0);
    const int16_t read = ReadRecord(recordNo, record.data());
    if (read < 0)
        return read;
    GetKeyText(record.data(), GetRecordIdIndexSlot(), text);
    return 0;
}

int32_t TVlxMemoryRelation::SearchFulltextIndex(const std::u16string& indexName, const std::u16string&,
                                                int32_t, int16_t, TVlxFulltextResult*)
{
    ReportError(6, WideToAnsi(indexName));
    return -6;
}

// ---------------------------------------------------------------- sections and locks

int32_t TVlxMemoryRelation::LockTable()
{
    if (LockTableResult < 0)
        return LockTableResult;
    tableLocked_ = true;
    return 0;
}

int32_t TVlxMemoryRelation::UnlockTable()
{
    tableLocked_ = false;
    return 0;
}

int16_t TVlxMemoryRelation::BeginRead()
{
    if (AccessResult < 0)
        return AccessResult;
    // Sections are counted, not exclusive: they nest, and a refused one is not counted and needs
    // no EndRead.
    ++readSections_;
    return 0;
}

int16_t TVlxMemoryRelation::BeginWrite()
{
    if (AccessResult < 0)
        return AccessResult;
    ++writeSections_;
    return 0;
}

void TVlxMemoryRelation::EndRead()
{
    if (readSections_ > 0)
        --readSections_;
}

int32_t TVlxMemoryRelation::EndWrite()
{
    if (writeSections_ > 0)
        --writeSections_;
    return 0;
}

int32_t TVlxMemoryRelation::LockRecord(int32_t recordNo, IRelationListener*)
{
    // Locks form a set without owners: a record locked twice needs only one unlock, and the
    // listener is ignored.
    lockedRecords_.insert(recordNo);
    return 0;
}

int32_t TVlxMemoryRelation::MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo)
{
    if (lockedRecords_.erase(fromRecordNo) != 0)
        lockedRecords_.insert(toRecordNo);
    return 0;
}

int32_t TVlxMemoryRelation::UnlockRecord(int32_t recordNo)
{
    lockedRecords_.erase(recordNo);
    return 0;
}
