// TVlxTable: the relation that stands for one stored table of the engine.
// It implements the relation operations over the files of one table: the
// data file, the memo file (".mmo"), the blob file (".blb", blobs and wide
// memos), the index files and, for a table that sessions share, the lock
// file (".net"), the change file (".mov") and the redo log (".tra"); a
// relation table (".rel") uses ".rnt", ".rmv" and ".rtr" instead. In a
// directory database the journal (".jnl", ".rjn") keeps what a flush or a
// transaction overwrites until it is made (VlxTableRedo.cpp).
//
// The local session creates one TVlxTable per opened table, hands it the
// table file name, the password and its own interface (IVlxTableSession),
// and opens, creates and closes it. Everything else reaches the table
// through the operations of TVlxRelation.
//
// Files by job: VlxTable.cpp (construction, names, simple answers, close),
// VlxTableOpen.cpp (opening, column definitions, index slots),
// VlxTableCreate.cpp (creating the files of a new table),
// VlxTableLocks.cpp (locks, idle release, flushing, change detection),
// VlxTableRecords.cpp (records, keys, memo and blob values),
// VlxTableFulltext.cpp (the full-text indexes and their words of records),
// VlxTableRedo.cpp (the redo log of a transaction),
// VlxTableIndexes.cpp (creating, dropping and rebuilding indexes, the index
// name list), VlxTableCheck.cpp (the check of the table's files).
//
// Two threads reach a table: its session's thread, and the session's unlock
// thread, which calls ReleaseIdleLock. The table's critical section guards
// the lock state and the file objects against that second thread: Open and
// close hold it throughout, the lock operations while they run.
//
// Results are 0 or positive on success, a negated engine message number on
// failure, recorded in the session's services object.
#pragma once

#include "VlxKeyOrder.h"
#include "VlxRelation.h"
#include "VlxTableHeaderData.h"

#include "SyncObjs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IVlxTableSession;
class TkxFileSystem;
class TVlxBlobFile;
class TVlxDataFile1;
class TVlxFulltextIndex;
class TVlxFulltextIndexList;
struct TVlxFulltextHost;
class TVlxLockFile;
class TVlxMemoFile;
class TVlxRedoLog;

// What the table settled for a foreign key when it opened: the slot of the
// child index, the parent relation and the slot of the parent's index
// (-1 and 0 while not settled, and always after a tolerant open).
struct TVlxForeignKeyLink {
    int32_t ChildSlot = -1;
    TVlxHeaderKeyDescription ChildKey {};
    int32_t ParentRelationNo = 0;
    int32_t ParentSlot = -1;
};

class TVlxTable : public TVlxRelation {
public:
    static constexpr int32_t kIndexSlots = 51;
    // Lock levels held in the lock file.
    enum : uint8_t { llNone = 0, llRead = 1, llWrite = 2 };
    // Open mode bits the table reads besides the rights (bits 0 to 3).
    static constexpr int16_t kModeInsert = 1;
    static constexpr int16_t kModeModify = 2;
    static constexpr int16_t kModeRights = 15;
    static constexpr int16_t kModeExclusive = 0x100;
    static constexpr int16_t kModeWriteThrough = 0x200;
    static constexpr int16_t kModeNoLockFile = 0x400;

    // Milliseconds after the last EndRead or EndWrite before the unlock
    // thread may lower the lock level.
    static constexpr uint32_t kIdleReleaseDelay = 10;
    static constexpr int32_t kIdleReleaseTries = 3;
    static constexpr int32_t kReopenInterval = 1000;
    // Write releases under a lock that stays between two looks at the
    // unwritten changes (beside those an early release makes).
    static constexpr int32_t kReleasesBetweenBudgetLooks = 64;
    // One EndRead or EndWrite in this many gives the lock file's lock back
    // at once (0: never). A setting, so that tests can fix it.
    static int32_t EarlyReleaseChance;
    // The unwritten changes a table keeps in the cache under a held write
    // lock before an early release writes them (a setting, so that tests
    // can lower it; below 0, the default: 32 MiB, and in a transaction
    // whose flushes may write part of its changes, the page cache's limit
    // where that is more, as a cache of that size keeps changed pages until
    // it is full). The changed pages stay in memory until then, so it
    // bounds a long import's memory; a few flushes of this size cost a bulk
    // insert nothing that shows.
    static int64_t FlushBudget;
    // The memory the keys held back while appending (see BeginDeferredKeys)
    // may take, shared by the indexes that hold keys back: the keys and
    // what sorting them takes (32 bytes a key). Past it an index's keys go
    // to a temporary file as a sorted run, and the runs are merged as the
    // keys go into the index. A setting, so that tests can lower it.
    static int64_t DeferredKeyBudget;

    // No files yet; the three system slots are -1.
    TVlxTable(TVlxServices* services, IVlxTableSession* session);
    // Closes the table when it is open.
    ~TVlxTable() override;

    // ---- set by the session

    // The full name of the data file as the session resolved it (any
    // extension; internal backslash form).
    void SetTableFileName(const std::string& fileName) { tableFileName_ = fileName; }
    const std::string& GetTableFileName() const { return tableFileName_; }
    // The key of the table's encryption, handed to the data file at open.
    void SetPassword(const std::u16string& password) { password_ = password; }
    const std::u16string& GetPassword() const { return password_; }
    // A relation table (".rel") keeps its lock, change and redo files apart.
    void SetRelationTable(bool relationTable) { relationTable_ = relationTable; }
    bool IsRelationTable() const { return relationTable_; }
    void SetUniqueId(bool uniqueId) { uniqueId_ = uniqueId; }
    bool IsUniqueId() const { return uniqueId_; }
    IVlxTableSession* GetSession() const { return session_; }

    // ---- creation

    // Creates the file objects on the file system of the table's directory
    // and sets the data file's level; the session then fills in the data
    // file's definition and calls CreateTableFiles.
    void PrepareCreate(int16_t level);
    // The data, memo and blob file objects over client storages of the page
    // manager on that file system (the old ones are freed).
    void CreateFileObjects(TkxFileSystem* fileSystem);
    // Writes a new table: data file, memo and blob files as the columns need
    // them, one index file per index slot, the index name list. Nothing
    // stays open. 0 or the first failure, reported with what it concerns.
    // `beforeIndexFiles` is given the index files' names before the first
    // is made.
    int16_t CreateTableFiles(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys,
                             const std::function<void(const std::vector<std::string>&)>& beforeIndexFiles = {});
    // The record-id key description kept in the data file's header.
    void SetIndicationDef(const TVlxHeaderKeyDescription& description);
    TVlxDataFile1* GetDataFile() const { return dataFile_.get(); }
    TVlxMemoFile* GetMemoFile() const { return memoFile_.get(); }
    TVlxBlobFile* GetBlobFile() const { return blobFile_.get(); }

    // ---- names

    // For a single-file database the root of the session's operating-system
    // file system, else the directory of the table file; with a trailing
    // delimiter.
    std::string GetAuxiliaryDirectory();
    // The lock and change files' name without extension.
    std::string GetLockFileName();
    // The redo log's name without extension.
    std::string GetRedoLogName();
    // The write journal that carries a flush of the table's files through a
    // crash (".jnl", ".rjn" for a relation table; beside the data file).
    std::string GetJournalName() const;
    // -1 for "Nummer" (physical order), -2 for "Markierung" (the flagged
    // records), else FindIndex.
    int32_t FindAccessPath(const std::string& name);
    // The names of the table's full-text indexes (without ".ift").
    std::vector<std::string> GetFulltextNames() const;
    // The file of a full-text index: directory, base name, "!", name, ".ift".
    std::string GetFulltextFileName(const std::string& name);

    // ---- opening

    // Rebuilds the column definitions from the data file. A stored column of
    // a type the engine does not know fails with 144 unless tolerant; a
    // tolerant open keeps a placeholder of its stored size.
    void LoadColumnDefs(bool tolerant);
    // Fills the system index slots: candidate keys, "sys_Inr", "sys_Id", one
    // per Link column, one per foreign key. Raises EVlxEngine on a key that
    // cannot be compiled.
    void SetupIndexSlots(TVlxNamedDefs* candidateKeys);
    // Slots for the user and temporary indexes of the data file's index name
    // list, and the names of the full-text indexes.
    void OpenListedIndexes();
    // Closes and frees every index (slots first to last) and forgets the
    // full-text indexes.
    void CloseIndexes();
    // Writes the data file's index name list from the slots (system indexes
    // left out but "sys_Id") and the full-text names: 0; a failure to write
    // raises the data file's exception.
    int32_t WriteIndexNames();
    // Settled when the table opened (not tolerant); nullptr outside the list.
    const TVlxForeignKeyLink* GetForeignKeyLink(int32_t index) const;

    // ---- locks (VlxTableLocks.cpp)

    // Called by the session's unlock thread with the tick count: lowers the
    // lock-file lock to what the counts need once 10 ms have passed since the
    // last EndRead or EndWrite. A tick below the stored one (the counter
    // wrapped) counts as expired.
    void ReleaseIdleLock(uint32_t tick);
    void ArmIdleRelease();
    void DisarmIdleRelease() { idleArmed_ = false; }
    bool IsIdleReleaseArmed() const { return idleArmed_; }
    // The tick count of the last EndRead or EndWrite.
    uint32_t GetLastReleaseTick() const { return lastReleaseTick_; }
    // Lowers the lock-file lock to what the read and write counts need,
    // flushing first when it gives up the write level.
    void SyncLockLevel();
    bool NeedsResync();
    uint8_t GetLockLevel() const { return lockLevel_; }
    int32_t GetTableLockCount() const { return tableLockCount_; }
    TVlxLockFile* GetLockFile() const { return lockFile_.get(); }
    // The table's critical section (re-entrant) with its entry depth.
    void Enter();
    void Leave();
    bool TryEnter();
    // 0, -107 without a connection id, or the lock file's failure (-3 when
    // it could not be written).
    int32_t OpenLockFile();
    void CloseLockFile();
    int16_t AcquireRead(bool wait);
    int16_t AcquireWrite(bool wait);
    // Whether a read, write or table lock of the table has not ended (read
    // by the session's own thread).
    bool IsInUse() const { return readCount_ > 0 || writeCount_ > 0 || tableLockCount_ > 0; }
    // Gives up the lock the table keeps in its lock file when nothing of
    // the session uses it.
    void GiveUpIdleLock();
    // A lock kept after its last end is given up when another session waits
    // for the table (looked at once per tick), so that the next lock of this
    // one queues behind it.
    void YieldToWaiters();

    // ---- transactions (VlxTableRedo.cpp)

    // Creates the redo log at the first write of a transaction: 0, or the
    // failure to create it (no write may then go unlogged).
    int16_t StartRedoLog();
    // Kind 0 insert, 1 modify, 2 delete; nothing outside a transaction.
    void LogChange(uint8_t kind, int32_t recordNo, const TVlxBlobDataList& oldValues, const uint8_t* record);
    int32_t CommitTransaction();
    // Undoes the logged changes from the last one back; the result of the
    // last undo step. A step that fails keeps the log from that entry on, so
    // that a later recovery can finish it.
    int32_t RollbackTransaction();
    // Rolls back the log of a session that died (none while its owner lives:
    // the owner holds it open exclusively). Looked for under a lock of the
    // table: a read lock is taken for the look where the table holds none,
    // and where none is to be had at once the look waits for the next lock.
    int32_t RecoverRedoLog();
    // The log a stopped session left, open, or null: none there, a living
    // session holds it, or (where the journal answers for the files) it was
    // dropped at once. Only under a lock of the table: a writer makes and
    // holds its log under the write lock alone, and a look that met it
    // making the file would have both opens refused.
    std::unique_ptr<TVlxRedoLog> TakeLeftRedoLog();
    // Walks back the log TakeLeftRedoLog found; the result of the walk.
    int32_t UndoLeftRedoLog(std::unique_ptr<TVlxRedoLog> log);
    bool IsReplaying() const { return replaying_; }
    bool HasRedoLog() const { return redoLog_ != nullptr; }

    // ---- records (VlxTableRecords.cpp)

    int32_t WritePendingBlobs(uint8_t* record, TVlxBlobDataList& pending);
    // Sizes values to the column count; fills the memo, blob and wide-memo
    // values of the record that are candidates (the pending columns of a
    // modification, every column of a deletion) and needed (in a
    // transaction all, else those a full-text index covers). 0 or the
    // failure to read one.
    int32_t CollectBlobValues(const uint8_t* record, bool inTransaction, TVlxBlobDataList& values,
                              const TVlxBlobDataList* pending);
    // A record being changed (stored: its image in the file) keeps its own
    // keys: a unique index whose key it leaves byte for byte as it is is
    // not asked.
    int32_t CheckUniqueKeys(const uint8_t* record, int32_t recordNo, const uint8_t* stored = nullptr);
    // Whether another record holds the key's fields in the unique index:
    // the first key from those fields on (searched for in `search`, a key
    // buffer) has them and another record number.
    bool HeldByAnother(TVlxIndexFile& index, const uint8_t* key, uint8_t* search, int32_t recordNo);
    int32_t CheckConstraints(uint8_t* record);
    int32_t CheckForeignKeys(const uint8_t* record);
    // checkUnique: first the checks of CheckUniqueKeys (an index that
    // cannot be opened 95, fields another record holds in a unique index
    // 30) with no index changed, the last unique index's check made by the
    // search that puts its key in (AdmitUniqueKeys).
    int32_t InsertKeys(const uint8_t* record, int32_t recordNo, bool checkUnique = false);
    // The checks of CheckUniqueKeys for a new record; the key of the last
    // unique index goes in with its check, by one search, where no index
    // after it is left that cannot be opened: its slot in `admitted`, else -1.
    int32_t AdmitUniqueKeys(const uint8_t* record, int32_t recordNo, int32_t& admitted);
    int32_t UpdateKeys(const uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo);
    // Empties every index in the cache (the next flush writes it); one that
    // cannot be opened is made anew.
    int32_t EmptyIndexes();
    void SetNextAutoInc(int32_t value);
    // The next AutoInc value follows the highest id of the "sys_Inr" index.
    void UpdateAutoIncFromIndex();

    // ---- keys held back (VlxTableDeferredKeys.cpp)

    // From now on while this session's write lock lasts, the keys of new
    // records for the indexes that allow equal keys wait in memory; they go
    // into their indexes sorted before any flush, before any other use of
    // such an index, and when the mode ends. Unique indexes take their keys
    // with each record as before. Only under a held write lock, outside a
    // transaction and replay, and not where every change is written
    // through; false when no key can be held back (nothing changes then).
    bool BeginDeferredKeys();
    // Puts the waiting keys in and ends the mode: 0 or the failure (the
    // next flush then fails and forgets what was not written).
    int32_t EndDeferredKeys();

    // ---- index management (VlxTableIndexes.cpp)

    using TVlxRelation::CreateIndex;
    // A user index from a definition text ("Name, -Qty"). Below level 2 the
    // name is cut to 8 characters before its extension; below level 4 a name
    // without extension gets ".ind". A name that is no user index name, or
    // that starts with "sys" or "tmpIdx", or is no identifier, fails with
    // -176; otherwise the slot of the new index or CreateIndexFromText's
    // failure.
    int32_t CreateIndex(const std::string& name, const std::string& definition, const TProgress& progress,
                        int32_t expectedCount, bool unique);
    // Drops the index of a slot under the table lock: 0, -6 for an empty
    // slot, -34 or -116 (CheckDropIndex), or the table lock's failure. The
    // list of indexes on the disk loses it before its file goes (inside a
    // transaction the file stays for the next open to remove).
    int32_t DropIndex(int32_t slot);
    // With write rights: the index files of the table's name that no index
    // names (LeftIndexFiles) deleted, when the write lock can be had at
    // once; else they stay for a later open.
    void RemoveLeftIndexFiles();
    // With the index right (open mode bit 3) every index is rebuilt from the
    // records; the first failure stops it. Without the right nothing is
    // rebuilt and the answer is 0.
    int32_t RebuildIndexes(const TProgress& progress);
    // Of a relation table's user index 1 or 2: its second key field becomes
    // the other record-id column (and with the flag its third the
    // record-number field), then it is rebuilt. 0; 13 (positive: any other
    // answer than 0 is a failure) for another slot; the negated result of
    // the build.
    int32_t RebuildLinkIndex(int32_t slot, bool withSecondField);

    // ---- table check (VlxTableCheck.cpp)

    // Examines the memo and blob chains and every index without changing
    // anything; each finding becomes a row of the result relation (table
    // name, kind 3 index or 4 storage file, object, severity 1 warning or 2
    // error, message); nullptr stores nothing. 0, or the read lock's
    // failure.
    int32_t CheckTableInto(TVlxRelation* result);
    // The check of the memo file (column type 7) or the blob file (11, also
    // wide memos).
    void CheckStorageFile(TVlxRelation* result, int32_t columnType);
    // Stores one finding in the result relation.
    void ReportCheckFinding(TVlxRelation* result, uint8_t kind, const std::string& object, uint8_t severity,
                            const std::string& message);

    // ---- full text (VlxTableFulltext.cpp)

    // A new full-text index over the columns (names joined by ",") with its
    // dictionary table, created and filled: 0 when it is open, -18 when none
    // was made, -32 when it cannot be opened.
    int32_t CreateFulltextIndex(const std::string& name, const std::string& columnNames,
                                const TProgress& progress, const std::string& dictionaryName);
    // The same: the new index's number, or -22, -23, -88, -14 or the failure
    // of creating or filling it (no file, no entry is left).
    int32_t AddNewFulltextIndex(const std::string& name, const std::string& columnNames,
                                const TProgress& progress, const std::string& dictionaryName);
    int32_t AddFulltextIndex(const std::string& name);
    int32_t OpenFulltextIndex(int32_t number);
    bool IsFulltextIndexOpen(int32_t number);
    int32_t OpenDictionary(int32_t number);
    int32_t ResolveFulltextColumns(int32_t number);
    // Empties the index and its dictionary and adds the words of every
    // record, with progress (0, n), every 1000 records and (n, n).
    int32_t RebuildFulltextIndex(int32_t number, const TProgress& progress);
    int32_t RebuildFulltextIndexes();
    // nullptr outside 1..count and for an empty entry.
    TVlxFulltextIndex* GetFulltextIndex(int32_t number);
    int32_t GetFulltextIndexCount();

    // The table's full-text indexes, filled from its index name list when
    // it opens.
    TVlxFulltextIndexList& Fulltext() { return *fulltext_; }
    bool HasFulltextIndexes() const;
    // The words of a record's texts and of the memo and blob values given
    // are buffered for every open full-text index under the record number;
    // the buffers go into the indexes with FlushFulltextBuffers (after the
    // data file took the change) or are dropped with ClearFulltextBuffers.
    void SetFulltextRecordNo(int32_t recordNo);
    int32_t AddFulltextWords(const uint8_t* record, const TVlxBlobDataList& values, int32_t recordNo);
    int32_t RemoveFulltextWords(const uint8_t* record, const TVlxBlobDataList& values, int32_t recordNo);
    int32_t FlushFulltextBuffers();
    void ClearFulltextBuffers();

    // ---- the relation

    std::string GetDirectory(uint8_t indexKind) override;
    TVlxEncryption* GetEncryption() override;
    bool IsOpen() override;
    bool IsReadOnly() override { return (GetOpenMode() & kModeRights) == 0; }
    bool IsExclusive() override { return (GetOpenMode() & kModeExclusive) != 0; }
    std::string GetFileName() override;
    std::string GetTableName() override;
    int16_t GetLevel() override;
    int32_t GetRecordSize() override;
    int32_t GetRecordCount() override;
    int32_t GetCheckCount() override { return checks_.GetCount(); }
    TVlxCheckDef* GetCheck(int32_t index) override;
    int32_t GetForeignKeyCount() override { return foreignKeys_.GetCount(); }
    TVlxForeignKeyDef* GetForeignKey(int32_t index) override;
    // The argument is the tolerant flag (not 0: accept missing or damaged
    // memo, blob and "sys_Id" files and a missing language driver, and skip
    // the foreign keys).
    int32_t Open(int16_t tolerant) override;
    int32_t InternalClose() override;
    TVlxIndexFile* GetIndex(int32_t slot) override;
    int32_t OpenIndex(int32_t slot, const std::string& indexName) override;
    int32_t CloseIndex(int32_t slot) override;
    TkxFileSystem* GetFileSystem() override;
    int32_t GetBlobSize(int32_t column, int32_t blobRef) override;
    int32_t GetMemoLength(int32_t column, int32_t memoRef) override;
    int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                     int32_t count) override;
    int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) override;
    int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) override;
    int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) override;
    // CheckTableInto the relation of that handle (the process-wide relation
    // list's; 0 or another number: no rows are stored).
    int32_t CheckTable(int32_t resultHandle) override;
    // Both write the index name list and tell other sessions how many
    // indexes there are.
    void IndexesChanged() override;
    void IndexDropped(int32_t slot) override;
    int32_t AfterCreate() override;
    int32_t EmptyTable() override;
    int32_t Flush() override;
    int32_t DiscardChanges() override;
    std::string GetColumnDirectory(int32_t column) override;
    int16_t GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName) override;
    int32_t GetCapacity() override;
    int32_t ResolveColumn(const std::string& text) override;
    int32_t GetIndicationDef(TVlxKeyDescription& description) override;
    int32_t FirstRecordNo() override;
    int32_t NextRecordNo(int32_t recordNo) override;
    int32_t PriorRecordNo(int32_t recordNo) override;
    int32_t LastRecordNo() override;
    int32_t AssignAutoInc(uint8_t* record) override;
    int32_t RegisterAutoInc(uint8_t* record) override;
    void ReleaseAutoInc(int32_t value) override;
    // A read of the record right after the one read last reads the records
    // that follow it as well (ReadRecordRun, 8 to 256 KiB), and later reads
    // take them from there while RunIsCurrent holds: a pass in record order
    // takes the read lock once per run, not once per record.
    int16_t ReadRecord(int32_t recordNo, uint8_t* record) override;
    // Reads up to count records from first on, one after the other in
    // records (GetRecordSize bytes each), under one read lock: how many were
    // read (fewer at the end of the records), or the failure (none read).
    // stamp: what RunIsCurrent compares.
    int32_t ReadRecordRun(int32_t first, int32_t count, uint8_t* records, uint64_t& stamp);
    // Records read by ReadRecordRun at the stamp are what a read would give
    // now: the lock taken then is still held in the lock file, so no other
    // session could write meanwhile, and nothing in this process wrote (not
    // this table, nor another handle of its data file). The lock epoch in
    // the stamp tells, without the table's section.
    bool RunIsCurrent(uint64_t stamp);
    // The lock epoch, the data file's change stamp and the file's change
    // count in the page manager in one number.
    uint64_t RunStamp() const;
    int32_t InitRecord(uint8_t* record) override;
    int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override;
    int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                         TVlxBlobDataList& pending) override;
    int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override;
    int32_t CalculateColumns(uint8_t* record, int32_t kindsMask) override;
    // The calculated column whose evaluation failed the last
    // CalculateColumns, 0 when none did.
    int32_t FailedCalculatedColumn() const { return failedCalculatedColumn_; }
    int32_t GetNextAutoInc() override;
    int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) override;
    int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) override;
    int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) override;
    int32_t GetRecordIndication(int32_t recordId, std::u16string& text) override;
    int16_t FindFulltextIndex(const std::string& name) override;
    int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text, int32_t unused,
                                int16_t kind, TVlxFulltextResult* result) override;
    int16_t GetUserCount() override;
    int32_t GetReadLockCount() override { return readCount_; }
    int16_t GetWriteLockCount() override { return static_cast<int16_t>(writeCount_); }
    int32_t CheckForChanges() override;
    int16_t TryBeginRead() override { return AcquireRead(false); }
    int32_t TryBeginWrite() override { return AcquireWrite(false); }
    int32_t LockTable() override;
    int16_t BeginRead() override { return AcquireRead(true); }
    int16_t BeginWrite() override { return AcquireWrite(true); }
    void EndRead() override;
    int32_t EndWrite() override;
    int32_t UnlockTable() override;
    int32_t LockRecord(int32_t recordNo, IRelationListener* accessor) override;
    int32_t MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo) override;
    int32_t UnlockRecord(int32_t recordNo) override;
    int32_t Resync(int32_t reserved, int32_t indexCount, int32_t counterLow, int32_t counterHigh) override;

private:
    // The next slot after the last used one gets an index object of that
    // name; its slot.
    int32_t AddSlot(const std::string& name);
    // The foreign keys' child and parent indexes and parent relations.
    void SetupForeignKeys();
    // Records an EVlxEngine-style failure: the message with its argument.
    int32_t Fail(int32_t code, const std::string& text);
    // The record buffer of the relation, allocated when there is none.
    uint8_t* WorkRecord();
    // Writes one memo, blob or wide-memo value over the column's chain.
    int32_t WriteValue(uint8_t* record, int32_t column, const std::string& bytes, bool memo);
    // Frees the memo, blob and wide-memo chains of a record.
    int32_t FreeValues(uint8_t* record);
    // Frees one chain of a memo (memo) or the blob file.
    int32_t FreeChain(int32_t reference, bool memo);
    // Writes the pending values of a record into new chains, keeping the
    // chains the record referred to; the references replaced, or the
    // failure after the new chains written so far were freed again.
    int32_t WriteNewValues(uint8_t* record, const TVlxBlobDataList& pending,
                           std::vector<std::pair<int32_t, int32_t>>& replaced);
    // Moves the last record (count) into a deleted record's place with its
    // keys and full-text words; an index that cannot follow is recorded in
    // keyResult. 0, or the failure to read or write the record.
    int32_t MoveLastRecord(int32_t recordNo, int32_t count, int32_t& keyResult);
    // DeleteRecord's look at the record lock: 0 when nobody else holds it,
    // -105 when someone does; counted tells whether a record lock was
    // taken (and must be given back).
    int32_t ProbeRecordLock(int32_t recordNo, bool& counted);
    // Whether a listener other than the accessor uses the record.
    bool RecordInUseBesides(int32_t recordNo, IRelationListener* accessor);
    // Frees the new chains and puts the replaced references back.
    void DropNewValues(uint8_t* record, const std::vector<std::pair<int32_t, int32_t>>& replaced);
    // The waiting keys of one index (see BeginDeferredKeys).
    struct TDeferredKeys {
        TVlxIndexFile* Index = nullptr;
        std::vector<uint8_t> Keys; // whole key buffers, in arrival order
        // The runs written past the budget, and the order that sorted them.
        std::unique_ptr<TVlxKeyOrder> Order;
        std::unique_ptr<TVlxKeySorter> Spilled;
    };
    // Writes the index's waiting keys as a sorted run when they fill its
    // share of the budget; they stay in memory when the run cannot be written.
    void SpillDeferredKeys(TDeferredKeys& waiting);
    TDeferredKeys* DeferredKeysOf(const TVlxIndexFile& index);
    // Keeps the key for later when the index's keys are held back.
    bool DeferKey(TVlxIndexFile& index, const uint8_t* key);
    // Takes the record's waiting key back (a record that did not get in);
    // false when it is not waiting.
    bool TakeBackDeferredKey(const TVlxIndexFile& index, int32_t recordNo);
    // Puts the waiting keys of every index, or of one, into the index in
    // their order: 0 or the failure, recorded (the next flush then fails).
    // Inside a flush's write group (inFlush) the index's changed pages are
    // written into the group whenever the page cache is past its limit, so
    // that keys spread over a large index do not fill memory with them.
    int32_t InsertDeferredKeys(bool inFlush = false);
    int32_t InsertDeferredKeys(TDeferredKeys& waiting, bool inFlush = false);
    static int32_t InsertPendingKeys(void* table, TVlxIndexFile& index);
    // Notes that waiting keys could not go in: the failure, recorded.
    int32_t LoseDeferredKeys(const TVlxIndexFile& index);
    int64_t DeferredKeyBytes() const;
    // Deletes the keys of a record from the slots below `slot`.
    void DeleteKeysBelow(const uint8_t* record, int32_t recordNo, int32_t slot);
    // The undo of one redo entry.
    int32_t UndoEntry();
    // Writes the cached changes of the data, memo, blob, index and
    // full-text files (inside the flush's write group).
    int32_t FlushFiles();
    // Writes the entry count of each open index into its header (cached),
    // as its key operations since the count was written left it.
    void SettleIndexCounts();
    // Flush: the cached changes written in one write group, with the log's
    // mark where the table keeps one. With `settleFrom` 0 or more, the redo
    // log ends in that group instead (see SettleRedoLog): emptied (0), or
    // cut back to that length and marked. With `share` below 1, only that
    // share of each file's unwritten changes is written, the oldest (see
    // FlushToBudget).
    int32_t FlushInGroup(int64_t settleFrom, double share = 1.0);
    // Nothing while the unwritten changes are within the flush budget.
    // Past it in the middle of a transaction whose epoch the journal can
    // undo: the changes made first are written until a quarter of the
    // budget is free, and those made last stay in the cache, where the work
    // is likely to change them again (the leaves of an index that random
    // keys go in and out of). Anywhere else a full flush.
    int32_t FlushToBudget();
    // The oldest `share` of each file's unwritten changes written (inside
    // the flush's write group).
    void WriteOldestChanges(double share);
    // About the bytes of the data, memo, blob and index files' changed pages
    // not written yet.
    int64_t UnwrittenBytes();
    // Reads what the files hold again: the cached pages and what the file
    // objects keep of their headers.
    void ReloadFromFiles();
    // After a flush that did not reach the files: the cache goes back to
    // what they hold, and the log to its mark.
    void ForgetUnwrittenChanges();
    // Ends the redo log with the flush of what the transaction or its
    // undoing left in the cache, and the transaction's epoch: in a
    // single-file database inside one write group, the log emptied
    // (`keepFrom` 0) or cut back to an entry not undone yet. 0, or the
    // flush's failure (the log then stays as it was).
    int32_t SettleRedoLog(int64_t keepFrom);
    // Ends the transaction's epoch of the journal: made durable, or (where
    // the file system can) the files brought back to its start and the
    // cache with them. 0 or the failure (3).
    int32_t EndEpoch(bool commit);
    // A transaction that cannot go on: its files brought back to where it
    // began, its log dropped; a later commit of it fails.
    int32_t AbandonTransaction();
    // Finishes the flush of a process that stopped in the middle of one
    // (only when no living session can be writing the table).
    void RecoverInterruptedFlush();
    // With a table lock just taken from `before` (none, or the exclusive
    // lock): restores the journal a stopped process left. 1 when it did, 0
    // when there was none; when it cannot, the lock is given back and the
    // answer is the failure (its text names the journal).
    int32_t RestoreLeftJournal(uint8_t before, bool exclusive = false);
    // Before an epoch or a write group: whether its journal's file may stay
    // for the next one (kxOSFileSystem.h, HoldJournal), which it may while
    // this table keeps others from writing it. With `letGo` (the write lock
    // or the table going), the file kept is deleted.
    void SettleJournal(bool letGo);
    // Nobody else can write the table: this table holds its write lock, or
    // has it open exclusively.
    bool HoldsWriteLock();
    bool InTransaction() const;
    // Rolls back a dead session's log that the lock file reported, once the
    // table is open and not inside a log of its own.
    void RunPendingRecovery();
    // Resync with the lock file's index count and modification counter.
    void ResyncFromLockFile();
    // A lock operation's result for the lock file's failure: 104 for a header
    // lock that could not be had in time, else the failure's own number.
    int32_t LockFileFailure(const EVlxEngine& error);
    // Takes the read or write lock in the lock file, from the level held:
    // whether it was granted (raises what the lock file raises). A read
    // lock asked while another table of the session is in use does not
    // queue behind waiting writers; before a wait, the session's idle
    // tables give up the locks they keep.
    bool TakeTableLock(uint8_t wanted, bool wait);
    // Runs the body of a change of records (inside its write lock): the
    // files are not flushed in between, and an exception of a lower layer
    // (a damaged or unwritable file) is the change's failure, recorded as
    // 123 with its message.
    template <typename Body> int32_t Change(Body body);
    // Runs a reading of the memo or blob file inside a read lock; the
    // failure to take the lock, or `absent` when the file is not open.
    template <typename Read> int32_t ReadLocked(bool memo, Read read);

    IVlxTableSession* session_;
    std::string tableFileName_;
    std::u16string password_;
    TVlxNamedDefs checks_;
    TVlxNamedDefs foreignKeys_;
    std::vector<TVlxForeignKeyLink> foreignKeyLinks_;
    std::unique_ptr<TVlxFulltextIndexList> fulltext_;
    std::unique_ptr<TVlxRedoLog> redoLog_;
    // The log of the last transaction, emptied and kept open for the next
    // one while this table holds the write lock (see SettleJournal).
    std::unique_ptr<TVlxRedoLog> keptLog_;
    bool replaying_ = false;
    bool epochOpen_ = false;
    bool transactionLost_ = false;
    int32_t flushCount_ = 0;
    // Write releases since the unwritten changes were last measured
    // against the flush budget while the write lock stays.
    int32_t releasesSinceBudgetLook_ = 0;
    std::array<std::unique_ptr<TVlxIndexFile>, kIndexSlots> indexes_;
    int32_t recordLockCount_ = 0;
    // The write lock held in the lock file was taken while no other session
    // had the table open. Opening a table takes its read lock, so no other
    // session gets to the table's records, nor to their tags, before this
    // write lock goes: its deletions look at no tag but this session's own.
    bool writeAlone_ = false;
    TCriticalSection section_;
    int32_t sectionDepth_ = 0;
    std::unique_ptr<TVlxLockFile> lockFile_;
    int32_t readCount_ = 0;
    int32_t writeCount_ = 0;
    // Changes of records under way: the files are not flushed in between.
    int32_t changeDepth_ = 0;
    // Reads begun inside a change, which its write lock covers (an index's
    // access for each of its keys): they take and give back nothing.
    int32_t readsInChange_ = 0;
    bool unflushedChanges_ = false;
    int32_t tableLockCount_ = 0;
    // Read without the section by the unlock thread before it tries to enter.
    std::atomic<uint8_t> lockLevel_ {llNone};
    // Raised by every lock taken in the lock file and every write lock, and
    // before every lock level given up.
    std::atomic<uint32_t> lockEpoch_ {0};
    uint32_t waitersCheckTick_ = 0;
    // Records read ahead by ReadRecord: runCount_ records from runFirst_,
    // read at runStamp_; the record read last.
    std::vector<uint8_t> run_;
    int32_t runFirst_ = 0;
    int32_t runCount_ = 0;
    int32_t runBytes_ = 0; // the size of the pass's last run
    uint64_t runStamp_ = 0;
    int32_t lastReadNo_ = 0;
    int32_t failedCalculatedColumn_ = 0;
    std::atomic<bool> idleArmed_ {false};
    std::atomic<uint32_t> lastReleaseTick_ {0};
    int16_t pendingFlushError_ = 0;
    bool keysDeferred_ = false;
    // Waiting keys that could not be put in: the next flush fails.
    bool deferredKeysLost_ = false;
    std::vector<TDeferredKeys> deferredKeys_;
    bool relationTable_ = false;
    bool uniqueId_ = false;
    bool resyncing_ = false;
    bool recoveryPending_ = false;
    std::unique_ptr<TVlxMemoFile> memoFile_;
    std::unique_ptr<TVlxBlobFile> blobFile_;
    std::unique_ptr<TVlxDataFile1> dataFile_;
};

// Holds a table's critical section for a scope.
class TVlxTableSection {
public:
    explicit TVlxTableSection(TVlxTable& table) : table_(table) { table_.Enter(); }
    ~TVlxTableSection() { table_.Leave(); }
    TVlxTableSection(const TVlxTableSection&) = delete;
    TVlxTableSection& operator=(const TVlxTableSection&) = delete;

private:
    TVlxTable& table_;
};

namespace VlxTable {

// Every blank becomes "_", every "^" is dropped; then trailing "_" go.
std::string NormalizeEnumValue(const std::string& value);
// Whether one of the relation's Relation columns keeps its pairs in the
// named relation table (compared without regard to case).
bool UsesRelationTable(TVlxRelation& relation, const std::string& tableName);
// The full-text indexes' access to the session: dictionary tables found
// among its open relations or opened.
TVlxFulltextHost FulltextHost(IVlxTableSession* session);
// The data file's message routine: records the error in the services
// object handed in with it.
void ReportToServices(void* services, int32_t code, const std::u16string& text);
// Records an engine exception in the session: its number and the argument
// of its message (a description that holds the whole formatted message is
// cut back to the argument). The negated number.
int32_t RecordEngineError(TVlxServices* services, const EVlxEngine& error);

} // namespace VlxTable
