// Test support: a relation whose records live in memory, over real index
// files on a real file system, for the tests of the relation base and of the
// parts that reach tables only through it (the language, the sessions) before
// the engine tables exist.
//
// The columns are given before Open; Open clones them, lays them out one
// after the other and opens the indexes defined for the relation. Records are
// numbered densely from 1; a deletion moves the last record into the gap.
// Every change keeps the open indexes up to date and tells the listeners.
// Failures can be injected where the tests of callers need them.
#pragma once

#include "VlxRelation.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TkxFileSystem;
class TVlxCheckDef;
class TVlxForeignKeyDef;

class TVlxMemoryRelation : public TVlxRelation {
public:
    struct TIndexDef {
        std::string Name;
        TVlxKeyDescription Description {};
        bool Unique = false;
    };

    // fileName may carry a directory; the index files lie in that directory
    // of the file system (not owned).
    TVlxMemoryRelation(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& fileName,
                       int16_t level);
    ~TVlxMemoryRelation() override;

    // ---- set up before Open

    void AddColumn(std::unique_ptr<TVlxColumnDef> column);
    // An index opened at Open in the next free slot; "sys_Inr", "sys_Id" and
    // "sys_Primary" (or, below level 4, the file-name forms) become the
    // system slots.
    void DefineIndex(const std::string& name, const TVlxKeyDescription& description, bool unique = false);
    void SetIndicationDef(const TVlxKeyDescription& description) { indication_ = description; }
    void AddCheck(std::unique_ptr<TVlxCheckDef> check);
    void SetTableName(const std::string& name) { tableName_ = name; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void SetCapacity(int32_t capacity) { capacity_ = capacity; }

    // ---- injected failures

    // Open answers this when it is not 0.
    int32_t OpenResult = 0;
    // InternalClose answers this when it is not 0.
    int32_t CloseResult = 0;
    // BeginRead and BeginWrite answer this when it is negative.
    int16_t AccessResult = 0;
    // LockTable answers this when it is negative.
    int32_t LockTableResult = 0;
    // OpenIndex answers -12 for these names, leaving an object in the slot
    // when LeaveObjectOnFailure is set.
    std::set<std::string> RefusedIndexNames;
    bool LeaveObjectOnFailure = false;

    // ---- what the tests look at

    int32_t ReadSections() const { return readSections_; }
    int32_t WriteSections() const { return writeSections_; }
    bool TableLocked() const { return tableLocked_; }
    const std::vector<uint8_t>& RawRecord(int32_t recordNo) const { return records_.at(recordNo - 1); }

    // The relation base's typed access, beside the helpers below.
    using TVlxRelation::GetInt32;
    using TVlxRelation::GetString;
    using TVlxRelation::SetInt32;
    using TVlxRelation::SetString;

    // A new record with the column values set by the helpers below.
    std::vector<uint8_t> NewRecord();
    void SetInt32(std::vector<uint8_t>& record, int32_t column, int32_t value);
    void SetString(std::vector<uint8_t>& record, int32_t column, const std::string& text);
    int32_t GetInt32(const uint8_t* record, int32_t column);
    std::string GetString(const uint8_t* record, int32_t column);
    // Appends a record built by the helpers.
    int32_t Append(std::vector<uint8_t> record);

    // ---- the relation

    bool IsOpen() override { return open_; }
    bool IsReadOnly() override { return readOnly_; }
    bool IsExclusive() override { return true; }
    std::string GetDirectory(uint8_t indexKind) override;
    std::string GetFileName() override { return fileName_; }
    std::string GetTableName() override;
    int16_t GetLevel() override { return level_; }
    int32_t GetRecordSize() override { return recordSize_; }
    int32_t GetRecordCount() override { return static_cast<int32_t>(records_.size()); }
    int32_t GetCheckCount() override { return static_cast<int32_t>(checks_.size()); }
    TVlxCheckDef* GetCheck(int32_t index) override;
    int32_t GetForeignKeyCount() override { return 0; }
    TVlxForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }
    int32_t Open(int16_t openMode) override;
    int32_t InternalClose() override;
    TVlxIndexFile* GetIndex(int32_t slot) override;
    int32_t OpenIndex(int32_t slot, const std::string& indexName) override;
    int32_t CloseIndex(int32_t slot) override;
    TkxFileSystem* GetFileSystem() override { return fileSystem_; }
    int32_t GetBlobSize(int32_t column, int32_t blobRef) override;
    int32_t GetMemoLength(int32_t column, int32_t memoRef) override;
    int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                     int32_t count) override;
    int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) override;
    int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) override;
    int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) override;
    int32_t CheckTable(int32_t) override { return 0; }
    int32_t EmptyTable() override;
    int32_t Flush() override;
    int32_t DiscardChanges() override { return 0; }
    std::string GetColumnDirectory(int32_t) override { return std::string(); }
    int16_t GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName) override;
    int32_t GetCapacity() override { return capacity_; }
    int32_t ResolveColumn(const std::string& text) override;
    int32_t GetIndicationDef(TVlxKeyDescription& description) override;
    int32_t FirstRecordNo() override { return records_.empty() ? 0 : 1; }
    int32_t NextRecordNo(int32_t recordNo) override;
    int32_t PriorRecordNo(int32_t recordNo) override;
    int32_t LastRecordNo() override { return GetRecordCount(); }
    int32_t AssignAutoInc(uint8_t* record) override;
    int32_t RegisterAutoInc(uint8_t* record) override;
    void ReleaseAutoInc(int32_t) override {}
    int16_t ReadRecord(int32_t recordNo, uint8_t* record) override;
    int32_t InitRecord(uint8_t* record) override;
    int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override;
    int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                         TVlxBlobDataList& pending) override;
    int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override;
    int32_t CalculateColumns(uint8_t*, int32_t) override { return 0; }
    int32_t GetNextAutoInc() override { return nextAutoInc_; }
    int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) override;
    int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) override;
    int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) override;
    // The key text of the record with that id in "sys_Id" (empty when there
    // is none).
    int32_t GetRecordIndication(int32_t recordId, std::u16string& text) override;
    int16_t FindFulltextIndex(const std::string&) override { return 0; }
    int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string&, int32_t, int16_t,
                                TVlxFulltextResult*) override;
    int16_t GetUserCount() override { return 1; }
    int32_t GetReadLockCount() override { return readSections_; }
    int16_t GetWriteLockCount() override { return static_cast<int16_t>(writeSections_); }
    int32_t CheckForChanges() override { return 0; }
    int16_t TryBeginRead() override { return BeginRead(); }
    int32_t TryBeginWrite() override { return BeginWrite(); }
    int32_t LockTable() override;
    int16_t BeginRead() override;
    int16_t BeginWrite() override;
    void EndRead() override;
    int32_t EndWrite() override;
    int32_t UnlockTable() override;
    int32_t LockRecord(int32_t recordNo, IRelationListener*) override;
    int32_t MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo) override;
    int32_t UnlockRecord(int32_t recordNo) override;
    int32_t Resync(int32_t, int32_t, int32_t, int32_t) override { return 0; }

private:
    // Adds or removes the record's key in every open index.
    int32_t UpdateIndexes(const uint8_t* record, int32_t recordNo, bool insert);
    int32_t StoreLargeValue(uint8_t* record, int32_t column, std::string bytes, std::u16string wide);
    const TIndexDef* FindIndexDef(const std::string& name) const;

    TkxFileSystem* fileSystem_;
    std::string fileName_;
    std::string tableName_;
    int16_t level_;
    bool open_ = false;
    bool readOnly_ = false;
    int32_t capacity_ = 100;
    int32_t recordSize_ = 0;
    std::vector<std::unique_ptr<TVlxColumnDef>> columnTemplates_;
    std::vector<TIndexDef> indexDefs_;
    TVlxKeyDescription indication_ {};
    std::vector<std::unique_ptr<TVlxCheckDef>> checks_;
    std::array<std::unique_ptr<TVlxIndexFile>, 50> indexes_;
    std::vector<std::vector<uint8_t>> records_;
    // Memo, blob and wide-memo values by reference (references from 1).
    std::map<int32_t, std::string> largeValues_;
    std::map<int32_t, std::u16string> wideValues_;
    int32_t nextLargeRef_ = 1;
    int32_t nextAutoInc_ = 1;
    int32_t readSections_ = 0;
    int32_t writeSections_ = 0;
    bool tableLocked_ = false;
    std::set<int32_t> lockedRecords_;
};

// A key description built field by field: (column, length, type), with
// descending fields given a negative column.
TVlxKeyDescription VlxKeyDescription(std::initializer_list<std::array<int32_t, 3>> fields);
