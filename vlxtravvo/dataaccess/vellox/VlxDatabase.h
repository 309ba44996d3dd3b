// TVlxDatabase: the connection component of the engine's dataset components.
// One instance stands for one open database, reached through one session of
// the flat interface. Connecting creates the session, hands it the
// connection record, the password callback and the block sizes, and opens
// the database at Location; disconnecting closes the registered datasets,
// the database and the session. Datasets find their component by its
// DatabaseName in the process-wide list of database components
// (VlxDatabaseList.h); a component that a dataset made for itself is
// implicit and frees itself when its last dataset unregisters.
//
// Owns its session handle (0 while disconnected). Calls the flat interface,
// the class layer's connection and the process-wide list; knows datasets
// only through IVlxDatabaseDataSet.
#pragma once

#include "Connection.h"

#include <cstdint>
#include <functional>
#include <string>

enum TVlxDatabaseType { dbtDirectory, dbtSingleFile };
enum TVlxFlushMode { tfmDefault, tfmSecure, tfmFast };

// Asked for a table's password: (sender, table name, key, retry). A handler
// that wants the table opened again with the key it gave sets retry.
using TVlxPasswordEvent
    = std::function<void(TObject* sender, const std::string& tableName, std::u16string& key, bool& retry)>;

// What the database component needs of a dataset that registered with it.
class IVlxDatabaseDataSet {
public:
    virtual ~IVlxDatabaseDataSet() = default;
    virtual std::string DataSetDatabaseName() const = 0;
    virtual void SetDataSetDatabaseName(const std::string& name) = 0;
    // The dataset's cursor handle (0 when it has none).
    virtual int32_t DataSetCursorHandle() const = 0;
    // The engine moved a record of the cursor from oldNo to newNo.
    virtual void RecordNumberChanged(int32_t newNo, int32_t oldNo) = 0;
};

class TVlxDatabase : public TCustomConnection {
public:
    explicit TVlxDatabase(TComponent* owner = nullptr);
    ~TVlxDatabase() override;

    // ---- published properties (Name and Tag are the component's)
    bool AutoDatabaseName() const { return autoDatabaseName_; }
    void SetAutoDatabaseName(bool value);
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& value);
    // A folder of table files, a single database file, or a server location.
    const std::string& Location() const { return location_; }
    void SetLocation(const std::string& value);
    const std::string& PrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // What the engine reported at the last connection.
    TVlxDatabaseType DatabaseType() const { return databaseType_; }
    void SetDatabaseType(TVlxDatabaseType value);
    TVlxFlushMode FlushMode() const { return flushMode_; }
    void SetFlushMode(TVlxFlushMode value) { flushMode_ = value; }
    int32_t IndexPageSize() const { return indexPageSize_; }
    void SetIndexPageSize(int32_t value);
    int32_t BlobBlockSize() const { return blobBlockSize_; }
    void SetBlobBlockSize(int32_t value);
    TVlxPasswordEvent OnPassword;

    // ---- settings that are not published (taken at the next connection)
    // The user name handed to the session.
    std::string UserName;
    // Column names compared with case; the parts around "^" of search texts
    // exchanged.
    bool ExactColumnNames = false;
    bool CaretSwap = false;
    // Open the database without lock files.
    bool WithoutLockFile = false;
    // Given to a remote session only.
    std::u16string RemoteText;
    // Given to a local session as the database's password.
    std::u16string DatabasePassword;
    // The session's debug log level.
    int32_t LogLevel = 0;
    // How much the session's page cache grows while the database is open.
    int32_t CacheSizeKB = 40960;
    // The session's time-out for table locks.
    int32_t LockTimeOutMs = 20000;

    // ---- state
    int32_t SessionHandle() const { return sessionHandle_; }
    int32_t ConnectionId() const { return connectionId_; }
    int32_t AutoNameCounter() const { return autoNameCounter_; }
    bool HasSystemTables() const { return hasSystemTables_; }
    uint8_t SystemTableType() const { return systemTableType_; }
    bool Implicit() const { return implicit_; }
    // A component that a dataset made for itself: it frees itself when its
    // last dataset unregisters.
    void SetImplicit() { implicit_ = true; }

    // ---- tables (VlxDatabaseTables.cpp)
    // The relation handle of the table (opened with the tables its Link and
    // Relation columns name, unless the session has them open already), or
    // the flat interface's negative answer.
    int32_t OpenTable(const std::u16string& tableName, const std::u16string& password, bool dataSetFlag,
                      int32_t openMode);
    // The open-mode word of a table: every bit of 0xF8F0 and the access
    // mask's bits 0 to 3, 256 for exclusive use, 512 for secure flushing.
    int32_t OpenModeFlags(bool exclusive, int32_t accessMask, TVlxFlushMode flushMode) const;
    // Closes the session's tables that no cursor uses.
    void CloseUnusedTables();

    // ---- names
    // Gives every dataset of the same owner this DatabaseName.
    void PropagateDatabaseName();
    // DatabaseName becomes "<DatabaseName>_<counter>".
    void MakeUniqueName();
    // Refuses AutoDatabaseName beside another database component of the
    // owner.
    void CheckAutoNameConflicts(TComponent* owner);

    // Passes a record number change of a cursor to the registered dataset on
    // that cursor.
    void NotifyRecordNumberChanged(int32_t cursor, int32_t newNo, int32_t oldNo);

    void SetName(const std::string& name) override;
    void RegisterClient(TObject* client, TConnectChangeEvent event = nullptr) override;
    void UnRegisterClient(TObject* client) override;

protected:
    void Loaded() override;
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() override { return sessionHandle_ > 0; }

private:
    // Closes the connection when it is open (a setter that changes how the
    // database opens).
    void CloseForChange();
    void CheckNameChange() const;
    void ConnectSession();
    void OpenSessionDatabase();
    void ReadDatabaseSettings();
    // Deletes the session after a failed connection.
    void DropSession();
    // Opens the tables that the Link and Relation columns of the open table
    // name and the session does not have open.
    void OpenLinkedTables(int32_t relation, const std::u16string& tableName, const std::u16string& password,
                          bool dataSetFlag, int32_t openMode);

    bool autoDatabaseName_ = false;
    std::string databaseName_;
    std::string location_;
    std::string privateDir_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    TVlxDatabaseType databaseType_ = dbtDirectory;
    TVlxFlushMode flushMode_ = tfmDefault;
    int32_t indexPageSize_ = 4096;
    int32_t blobBlockSize_ = 512;

    int32_t sessionHandle_ = 0;
    int32_t connectionId_ = 0;
    int32_t autoNameCounter_ = 0;
    bool hasSystemTables_ = false;
    uint8_t systemTableType_ = 0;
    bool implicit_ = false;
    // While DoDisconnect closes the datasets.
    bool disconnecting_ = false;
};
