// TVlxLocalSession: the session of the engine over a database on this
// machine: a directory of table files, or one single-file database (a
// compound file, ".vlxd") that holds all of them.
//
// It owns the session's services object (language machinery, file systems,
// error state), up to 254 open relations addressed by relation number (each
// also registered in the process-wide relation list under its handle
// (session number - 1) * 256 + number, with a default accessor
// "Session_Default" bound in the session's evaluation context), the link
// model, a critical section (the session lock) and an unlock thread that
// lowers idle table locks every 5 ms. It is the engine language's host
// (IVlxSessionHost) and its tables' session (IVlxTableSession).
//
// Files by job: VlxLocalSession.cpp (life, opening and closing the
// database, names), VlxLocalSessionRelations.cpp (opening, registering,
// finding and closing relations, links), VlxLocalSessionCatalogue.cpp
// (the catalogue tables), VlxLocalSessionTables.cpp (creating and deleting
// tables), VlxLocalSessionLocks.cpp (read locks over sets, transactions).
//
// Results are 16-bit style integers: a relation number or 0 on success, a
// negated engine message number on failure, recorded in the services
// object. The caller's thread runs every operation; the unlock thread only
// visits the open tables under the session lock.
#pragma once

#include "VlxAccessor.h"
#include "VlxAdlModel.h"
#include "VlxDbContext.h"
#include "VlxFieldSpec.h"
#include "VlxLanguageHost.h"
#include "VlxRelationSets.h"
#include "VlxSession.h"
#include "VlxTableSession.h"

#include "SyncObjs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TkxFileSystem;
class TVlxForeignKeyDef;
class TVlxNamedDefs;
class TVlxRelation;
class TVlxServices;
class TVlxTable;
class TVlxUnlockThread;

class TVlxLocalSession : public TVlxSession, public IVlxTableSession, public IVlxSessionHost {
public:
    static constexpr int32_t kMaxRelationNo = 254;
    static constexpr int32_t kDefaultCacheShareKB = 40960;
    static constexpr int16_t kAllRights = 15;
    static constexpr const char* kControlFileText
        = "Vellox database control file for directory-based database";
    static constexpr const char* kControlFileExt = ".vlxd";
    static constexpr const char* kDefaultAccessorName = "Session_Default";
    static constexpr const char* kUserTables = "sys_UserTables";
    static constexpr const char* kUserColumns = "sys_UserColumns";

    // Open options (bits of the flat interface's flags).
    enum : int32_t {
        kOptionReadOnly = 1,
        kOptionExclusive = 2,
        kOptionSecureFlush = 4,
        kOptionReadWithoutLockFile = 8,
    };

    TVlxLocalSession();
    // Disconnects.
    ~TVlxLocalSession() override;
    TVlxLocalSession(const TVlxLocalSession&) = delete;
    TVlxLocalSession& operator=(const TVlxLocalSession&) = delete;

    // ---- session life

    // While a database is open.
    bool IsConnected() override;
    // Creates the services object for the session number and draws the
    // connection id (1 .. 2147483646) that names the session's lock-file
    // slots; 0.
    int16_t Connect(uint16_t sessionNo) override;
    // Closes the database and frees the services object.
    void Disconnect() override;

    // Set before OpenDatabase: a directory, a single-file database, or a
    // table file whose directory is then the database; empty for the
    // working directory.
    void SetLocation(const std::string& location) { location_ = location; }
    const std::string& GetLocation() const { return location_; }
    // The four option bits.
    void SetOptions(int32_t options);
    std::u16string Password;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool SecureFlush = false;
    bool ReadWithoutLockFile = false;
    int32_t CacheShareKB = kDefaultCacheShareKB;
    // Set by the flat interface's export and import loops when their
    // progress callback asks them to stop.
    bool StopRequested = false;

    // 0, or -37 when the location is neither an existing file nor an
    // existing directory or the single-file database cannot be attached, or
    // the failure of a catalogue table.
    int16_t OpenDatabase();
    // Ends the unlock thread, closes every relation, gives back the cache
    // share and the file systems; 0. May be called again.
    int16_t CloseDatabase();

    TVlxServices* GetServices() const { return services_.get(); }
    uint16_t GetSessionNo() const;
    // The absolute database folder or single-file database (internal
    // backslash form); empty while no database is open.
    const std::string& GetDatabasePath() const { return databasePath_; }
    bool IsSingleFileDatabase() const;
    char GetSeparatorChar() const;
    // With a catalogue: the encryption mode and the password of the
    // "sys_UserTables" data file; otherwise 1 (none) and, before the
    // database is open, Password, else empty.
    uint8_t GetDefaultEncryption() const;
    std::u16string GetDefaultPassword() const;
    bool HasCatalogue() const { return hasCatalogue_; }
    bool IsUnlockThreadRunning() const;
    // While the database is open; nullptr otherwise.
    TVlxUnlockThread* GetUnlockThread() const { return unlockThread_.get(); }

    // ---- relations

    int32_t OpenTable(const std::u16string& name, const std::u16string& password, bool internal,
                      bool tolerant, bool withRelationTables, int16_t mode) override;
    // An open relation of that name answers its number; a read-only retry
    // after -37 unless writing is required; the password callback asked
    // while the password is wrong (-38).
    int32_t OpenTableAsking(const std::u16string& name, const std::u16string& password, bool writeRequired,
                            bool withRelationTables, int16_t mode);
    // OpenTable, and the new table catalogued.
    int32_t OpenUserTable(const std::u16string& name, bool tolerant, int16_t mode,
                          const std::u16string& password);
    int32_t OpenRelationTables(int32_t relationNo);
    // The open relation once more under another name (a forwarding
    // relation): its number, -94 at once when no number is free (nothing is
    // closed to make room), or the failure of its open.
    int32_t OpenVirtualRelation(const std::string& name, TVlxRelation* relation);
    // Registers a new table under the first free number (closing unused
    // relations when none is free): its number, or -94.
    int32_t RegisterNewTable(std::unique_ptr<TVlxTable> table);
    void RegisterRelation(int32_t relationNo, std::unique_ptr<TVlxRelation> relation);
    // Unbinds and frees the relation and its default accessor.
    void UnregisterRelation(int32_t relationNo);
    // 0, or -175 while another listener than its default accessor uses the
    // relation or an open relation keeps its pairs in it (nothing recorded).
    int32_t CanCloseRelation(int32_t relationNo);
    int32_t CloseRelation(int32_t relationNo, bool withRelationTables, bool unregister);
    void CloseUnusedRelations(bool includeSystemTables);
    // Closes the relations of the set, those still used by others after the
    // ones that use them.
    void CloseRelations(const TVlxRelationSet& set);
    int32_t FindRelation(const std::string& name) override;
    TVlxRelation* GetRelation(int32_t relationNo) override;
    int32_t GetHighestRelationNumber() override { return GetHighestRelationNo(); }
    bool IsRelationOpen(int32_t relationNo);
    bool IsRelationActive(int32_t relationNo);
    int32_t FirstFreeRelationNo();
    // The first free number, after closing the relations not in use when
    // there is none; -94 when still none is free.
    int32_t TakeFreeRelationNo();
    int32_t GetHighestRelationNo();
    TVlxRelationSet GetOpenRelationSet() const { return openSet_; }
    static int32_t RelationNoOfHandle(int32_t handle) { return handle & 0xFF; }
    int32_t GetRelationHandle(int32_t relationNo) const;
    // The full name of a table file: resolved against the database (the
    // root of a single-file database), ".dat" added without an extension.
    std::string ExpandTableFileName(const std::u16string& name) const;
    void ResolveLinks(int32_t fromRelationNo);
    // Whether the relation has Link or Relation columns, and the relations
    // its Link columns refer to (after ResolveLinks).
    bool HasLinks(int32_t relationNo) const;
    TVlxRelationSet GetLinkedRelations(int32_t relationNo) const;
    // Sets the relation's parent-row check and its modify and delete hooks
    // to CheckParentRow, UpdateIntegrity and DeleteIntegrity of this session.
    void InstallIntegrityHandlers(TVlxRelation& relation);
    void PrepareChecks(TVlxRelation& relation);
    // The default accessor of a relation; nullptr for a free number.
    TVlxAccessor* GetAccessor(int32_t relationNo) override;
    TVlxDbContext& GetDefaultContext() override { return context_; }
    // Every open relation.
    TVlxRelationSet GetLinkTableSet() override { return openSet_; }
    // The link model's root; a new root rebuilds the model.
    int16_t GetLinkRoot() override { return static_cast<int16_t>(linkModel_.GetRoot()); }
    void SetLinkRoot(int16_t relationNo) override
    {
        if (relationNo != linkModel_.GetRoot())
            linkModel_.SetRoot(relationNo);
    }
    bool KeepsAssignmentErrors() override { return false; }
    // The table built-ins' operations (VlxSessionLanguageHost.cpp).
    bool IsEngineTable(int32_t relationNo) override;
    std::string GetTableFolder(int32_t relationNo) override;
    int32_t StartTransaction() override;
    int32_t EndTransaction(bool commit) override;
    int32_t CreateTableLike(int32_t relationNo, const std::u16string& name, int16_t level,
                            int32_t recordIdStart) override;
    int32_t RebuildIndexes(int32_t relationNo) override;
    int32_t RebuildLinkIndex(int32_t relationNo, int32_t linkColumn, int32_t option) override;
    int32_t DropIndex(int32_t relationNo, int32_t slot) override;
    int32_t AutoIncrement(int32_t relationNo, int32_t start) override;
    // VlxSessionLanguageDBase.cpp.
    int32_t ExportDBase(int32_t relationNo, const std::string& fileName, int32_t option, bool flag) override;
    int32_t ImportDBase(const std::string& dbaseFile, const std::string& tableFile) override;
    // VlxSessionRecordScans.cpp.
    int32_t ScanCombinations(TVlxDbContext& context, const TVlxRelationSet& relations,
                             const std::function<bool()>& row) override;
    void SetHalted(bool halted) override { Halted = halted; }
    // Set by the language's "Halt".
    bool Halted = false;
    TVlxAdlModel& GetLinkModel() { return linkModel_; }

    // ---- referential integrity (VlxLocalSessionIntegrity.cpp)

    // Whether the parent table holds a row with the child record's foreign
    // key: 0, -6 when the key's child or parent index is missing, -179.
    int16_t CheckParentRow(TVlxRelation& relation, const TVlxForeignKeyDef& key, const uint8_t* record);
    // The rules of the open tables' foreign keys that refer to a parent row
    // being deleted (DeleteIntegrity) or changed (UpdateIntegrity; a change
    // that keeps the parent key fires none): phase 1, before the change,
    // rejects with -180 when child rows exist under a reject rule; phase 0,
    // after it, deletes or rewrites the child rows (cascade) or gives their
    // foreign keys NULL or their defaults. 0 or the first failure.
    int16_t DeleteIntegrity(TVlxRelation& relation, int32_t phase, const uint8_t* record);
    int16_t UpdateIntegrity(TVlxRelation& relation, const uint8_t* newRecord, int32_t phase,
                            const uint8_t* oldRecord);
    // A table settled its foreign keys: the relations they refer to are
    // gathered again before the next change of a parent row.
    void ForeignKeysSettled() override { RelationsChanged(); }

    // ---- column matching (VlxLocalSessionColumns.cpp)

    // Whether values of column x of relation a fit column y of relation b by
    // their value classes.
    static bool AreColumnsCompatible(TVlxRelation& a, int32_t x, int32_t y, TVlxRelation& b);
    // The pairs of columns of a and b with the same name and compatible
    // types, in b's order (RecordId columns of b only with includeRecordId):
    // values[0] the pair count n, values[1..n] the columns of a, values[1001
    // ..1000 + n] those of b; the array is sized to hold them.
    void FindLinkColumns(TVlxRelation& a, TVlxRelation& b, bool includeRecordId,
                         std::vector<uint16_t>& values);
    // The relation of the set and its column of that name ("table.column"
    // looks only in that table; a plain name in the lowest-numbered relation
    // of the set that has it).
    bool FindColumnInSet(const std::string& name, const TVlxRelationSet& set, int32_t& column,
                         int32_t& relationNo);

    // ---- the catalogue (VlxLocalSessionCatalogue.cpp)

    void CatalogueTable(TVlxTable& table);
    void UncatalogueTable(TVlxRelation& relation);
    bool IsCatalogued(const std::string& name);

    // ---- creating and deleting tables (VlxLocalSessionTables.cpp)

    // Creates a table (and the relation tables of its Relation columns) and
    // closes it again: 0 or negative. The definition lists may be nullptr;
    // the check constraints are TVlxCheckDef, whose conditions are prepared
    // for the new table.
    int32_t CreateTable(const std::u16string& name, const std::u16string& languageDriver,
                        bool createRelationTables, TVlxNamedDefs* candidateKeys, TVlxNamedDefs* checks,
                        TVlxNamedDefs* foreignKeys, const std::vector<TVlxFieldSpec>& columns,
                        int32_t capacity, int16_t level, const std::u16string& password,
                        uint8_t encryptionMode);
    int32_t CreateRelationTable(const std::u16string& owner, const std::u16string& related,
                                const std::u16string& fileName, int16_t level);
    // Relation-tables mode: 0 keeps them, 1 deletes all, other values those
    // of the Relation columns whose numbers are not in the keep list.
    int32_t DeleteTable(const std::u16string& name, const std::u16string& password,
                        const std::vector<uint16_t>& keepList, int32_t relationTablesMode);
    int32_t DeleteOpenTable(int32_t relationNo, int32_t relationTablesMode, bool unregister,
                            const std::vector<uint16_t>& keepList);
    bool TableExists(const std::u16string& name);
    std::u16string MakeUniqueTableName(const std::u16string& base);

    // ---- locks and transactions (VlxLocalSessionLocks.cpp)

    int32_t BeginReadRelations(const TVlxRelationSet& set) override;
    int32_t EndReadRelations(const TVlxRelationSet& set) override;
    bool OtherTablesInUse(const TVlxRelation* table) override;
    void ReleaseIdleTableLocks(const TVlxRelation* table) override;
    void Lock() { sessionLock_.Enter(); }
    void Unlock() { sessionLock_.Leave(); }
    // One pass of the unlock thread: every open table's idle release with
    // the tick count, under the session lock.
    void ReleaseIdleLocks(uint32_t tick);

private:
    // Raised when a relation is registered or unregistered or a table
    // settles its foreign keys.
    void RelationsChanged() { relationsVersion_.fetch_add(1, std::memory_order_release); }
    // Whether a foreign key of a table of the session may refer to the
    // relation number: false only when none does. The set it looks in is
    // gathered again after the relations or their foreign keys changed.
    bool MayHaveChildRules(int32_t relationNo);

    // Releases the file systems and the language objects of the database.
    void ReleaseDatabase();
    // Closes every relation, those still in use by others included (they
    // stay registered, closed, for their users).
    void CloseAllRelations();
    // The page manager's file system of that name, made by `make` when none
    // is registered; nullptr when `make` gives none.
    template <typename Make> TkxFileSystem* AcquireFileSystem(const std::string& name, Make make);
    void WriteControlFile();
    int32_t OpenCatalogue();
    int32_t Fail(int32_t code, const std::string& text);
    // Binds a default accessor for the relation and moves it to its first
    // record.
    void BindDefaultAccessor(int32_t relationNo);
    TVlxTable* GetTable(int32_t relationNo);
    // Deletes the catalogue rows of a table.
    void DeleteCatalogueRows(const std::string& name, bool exact);
    // Deletes the files of a table whose data file holds no header that can
    // be read (a creation that never ended), by their names, once nobody
    // holds the data file open.
    int32_t DeleteUnreadableTable(const std::string& fileName);
    // The files of a table the session registered for its creation, and
    // then the tables that `makeTables` makes (`tables`: their data files),
    // made whole or not at all; 0 or the failure's code.
    int32_t MakeTableFiles(TVlxTable& table, TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys,
                           const std::vector<std::string>& tables, const std::function<int32_t()>& makeTables);
    std::string RelationTableFileOf(TVlxTable& table, const std::string& columnName);

    std::unique_ptr<TVlxServices> services_;
    std::string location_;
    std::string databasePath_;
    bool hasCatalogue_ = false;
    bool cacheRaised_ = false;
    std::array<std::unique_ptr<TVlxRelation>, 256> relations_;
    std::array<bool, 256> hasLinks_ {};
    std::array<TVlxRelationSet, 256> linkedSets_ {};
    TVlxRelationSet openSet_ {};
    // The relations that foreign keys of the session's tables refer to, as
    // gathered at relationsVersion_ == referredVersion_.
    std::atomic<uint32_t> relationsVersion_ {1};
    uint32_t referredVersion_ = 0;
    TVlxRelationSet referredSet_ {};
    std::array<std::unique_ptr<TVlxAccessor>, 256> accessors_;
    TVlxDbContext context_ {this};
    TVlxAdlModel linkModel_ {this};
    TCriticalSection sessionLock_;
    std::unique_ptr<TVlxUnlockThread> unlockThread_;
    TkxFileSystem* databaseFileSystem_ = nullptr;
    TkxFileSystem* directoryFileSystem_ = nullptr;
};

namespace VlxLocSess {

// The local session of that number from the session list; nullptr when it
// is no local session.
TVlxLocalSession* GetLocalSession(int32_t sessionNo);
// Both names give the same table name.
bool SameTableName(const std::string& a, const std::string& b);
// The handle is a relation's and the column (taken as unsigned) one of its
// columns.
bool IsValidColumnNo(int32_t handle, int32_t column);

} // namespace VlxLocSess
