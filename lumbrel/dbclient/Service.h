// ServiceImpl: one attachment to a server's service manager, with user
// accounts, database properties, maintenance, backup and restore.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <string>

namespace dbc_internals {

class SPB;

class ServiceImpl : public DBC::IService {
public:
    ServiceImpl(const std::string& server, const std::string& user, const std::string& password);
    ~ServiceImpl() override;

    void Connect() override;
    bool Connected() override { return handle != 0; }
    void Disconnect() override;
    void GetVersion(std::string& version) override;
    void AddUser(const DBC::UserRecord& user) override;
    void GetUser(DBC::UserRecord& user) override;
    void GetUsers(std::vector<DBC::UserRecord>& users) override;
    void ModifyUser(const DBC::UserRecord& user) override;
    void RemoveUser(const std::string& userName) override;
    void SetPageBuffers(const std::string& dbFile, int buffers) override;
    void SetSweepInterval(const std::string& dbFile, int sweep) override;
    void SetSyncWrite(const std::string& dbFile, bool sync) override;
    void SetReadOnly(const std::string& dbFile, bool readOnly) override;
    void SetReserveSpace(const std::string& dbFile, bool reserve) override;
    void Shutdown(const std::string& dbFile, DBC::ShutdownMode mode, int timeout) override;
    void Restart(const std::string& dbFile) override;
    void Sweep(const std::string& dbFile) override;
    void Repair(const std::string& dbFile, DBC::RepairFlags flags) override;
    void Backup(const std::string& dbFile, const std::string& backupFile,
                DBC::BackupRestoreFlags flags) override;
    void Restore(const std::string& backupFile, const std::string& dbFile, int pageSize,
                 DBC::BackupRestoreFlags flags) override;
    const char* NextLine() override;
    void Wait() override;
    DBC::IService* AddRef() override;
    void Release() override;

    void SetServer(const char* server);
    void SetUser(const char* user);
    void SetPassword(const char* password);

private:
    // Frame step 2: raises "Service is not connected." under context.
    void CheckConnected(const char* context);
    // The start of every task on one database: a connected manager, a named
    // database ("Main database file must be specified." otherwise), and a
    // request buffer (new, empty) given the action and the database name.
    void BeginDatabaseTask(SPB& spb, const char* context, const std::string& dbFile, char action);
    // Frame steps 6 and 7: starts the task held by spb.
    void Start(const char* context, const SPB& spb);
    // The user list reply of GetUser and GetUsers.
    void QueryUsers(const char* context, std::vector<DBC::UserRecord>* users, DBC::UserRecord* user);
    void SetProperty(const char* context, const std::string& dbFile, char item, int value, bool asByte);

    int refcount = 0;
    isc_svc_handle handle = 0;
    std::string serverName;
    std::string loginName;
    std::string loginPassword;
    std::string lastLine;
};

} // namespace dbc_internals
