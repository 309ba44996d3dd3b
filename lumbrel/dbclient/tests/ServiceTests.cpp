// The service manager of the embedded engine: version, backup, restore and
// user accounts.
#include "EngineFixture.h"

#include <unistd.h>

#include <fstream>

namespace {

using namespace enginetest;

// Runs maintenance tasks through a DBC::Service and checks their effect from outside it: isql
// reads the restored file, a fresh database connection reads the changed properties, and exact
// exception texts show the refusals. Connected() supplies an attached handle; the first test
// builds its own because it needs the unattached state. Backup and Restore start a task in the
// engine, so a test calls Wait() before it uses the resulting file or starts the next task.
// ServiceOnDatabase provides the source database, while the account test works on the installed
// security database.
DBC::Service Connected()
{
    DBC::Service service = DBC::ServiceFactory("", "SYSDBA", "masterkey");
    service->Connect();
    return service;
}

TEST(Service, VersionAndConnection)
{
    DBC::Service service = DBC::ServiceFactory("", "SYSDBA", "masterkey");
    std::string version;
    EXPECT_EQ(Failure([&] { service->GetVersion(version); }),
              "Service::GetVersion / Service is not connected.");
    // The file name is empty here too, yet the missing connection is reported: that check comes
    // before the argument check. The same call after Connect() reports the file.
    EXPECT_EQ(Failure([&] { service->SetSweepInterval("", 5); }),
              "Service::SetSweepInterval / Service is not connected.");
    service->Connect();
    // A repeated Connect() must do nothing rather than throw, and the same holds for the repeated
    // Disconnect() below.
    service->Connect();
    EXPECT_TRUE(service->Connected());
    service->GetVersion(version);
    EXPECT_EQ(version.substr(0, 7), "LI-V3.0") << version;
    EXPECT_EQ(Failure([&] { service->SetSweepInterval("", 5); }),
              "Service::SetSweepInterval / Main database file must be specified.");
    EXPECT_EQ(Failure([&] { service->Backup("", ""); }),
              "Service::Backup / Main database file must be specified.");
    // Both names are empty, so the message also fixes the order of the checks: the backup file
    // comes first.
    EXPECT_EQ(Failure([&] { service->Restore("", ""); }),
              "Service::Restore / Backup file must be specified.");
    service->Disconnect();
    service->Disconnect();
    EXPECT_FALSE(service->Connected());
}

// The second row holds a non-ASCII name so that a backup and restore that damaged text bytes would
// show up in the comparison.
class ServiceOnDatabase : public EngineTest {
protected:
    ServiceOnDatabase()
        : EngineTest("create table T (ID integer, NAME varchar(20));"
                     "insert into T values (1, 'one');"
                     "insert into T values (2, 'Küche');")
    {
    }
};

TEST_F(ServiceOnDatabase, BackupThenRestoreIntoANewFile)
{
    std::string backup = file.File("copy.fbk");
    std::string restored = file.File("restored.fdb");
    {
        // The block releases the service before isql opens the restored file.
        DBC::Service service = Connected();
        service->Backup(file.Path(), backup);
        // Restore reads the file this task writes, so the backup has to be finished first.
        service->Wait();
        EXPECT_TRUE(dbtesting::FileExists(backup));
        service->Restore(backup, restored);
        service->Wait();
    }
    std::string rows = dbtesting::RunIsql(restored, "select ID, NAME from T order by ID;");
    EXPECT_NE(rows.find("one"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Küche"), std::string::npos) << rows;
}

TEST_F(ServiceOnDatabase, BackupLinesCanBeReadOneByOne)
{
    DBC::Service service = Connected();
    service->Backup(file.Path(), file.File("verbose.fbk"), DBC::bfVerbose);
    int lines = 0;
    std::string all;
    while (const char* line = service->NextLine()) {
        ++lines;
        all += std::string(line) + "\n";
    }
    EXPECT_GT(lines, 5);
    EXPECT_NE(all.find("T"), std::string::npos);
    // Asking again after the end gives null once more instead of an exception.
    EXPECT_EQ(service->NextLine(), nullptr);
}

TEST_F(ServiceOnDatabase, RestoreOverAnExistingFileFailsInWait)
{
    std::string backup = file.File("copy.fbk");
    DBC::Service service = Connected();
    service->Backup(file.Path(), backup);
    service->Wait();
    // This call stands outside the try block on purpose: the existing file must be reported by
    // Wait(), and an exception from Restore itself would fail the test.
    service->Restore(backup, file.Path());
    try {
        service->Wait();
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_STREQ(e.Context(), "ServiceImpl::Wait");
        std::string text = e.what();
        EXPECT_NE(text.find("Message: isc_service_query failed\n"), std::string::npos);
        EXPECT_NE(text.find("already exists.  To replace it, use the -REP switch"), std::string::npos)
            << text;
    }
}

TEST_F(ServiceOnDatabase, RestoreOfAGarbageBackupFails)
{
    std::string garbage = file.File("garbage.fbk");
    std::string bytes(4096, '\0');
    // A fixed formula gives the same bytes on every run: 17, 148, then 279 & 0xFF = 23.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 17) & 0xFF);
    dbtesting::WriteFile(garbage, bytes);
    DBC::Service service = Connected();
    // The engine reads the file's first record while it starts the service,
    // so the refusal comes either from the start or from the wait, whichever
    // the engine's thread reached first.
    try {
        service->Restore(garbage, file.File("new.fdb"));
        service->Wait();
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_NE(std::string(e.what()).find("expected backup description record"), std::string::npos)
            << e.what();
    }
}

TEST_F(ServiceOnDatabase, PropertiesSweepAndValidation)
{
    DBC::Service service = Connected();
    service->SetSweepInterval(file.Path(), 1234);
    service->SetPageBuffers(file.Path(), 300);
    service->Sweep(file.Path());
    service->Repair(file.Path(), DBC::rpValidateFull);
    // rpCheckOnly does not name a repair mode by itself, so it is refused without one of the three
    // listed flags.
    EXPECT_EQ(Failure([&] { service->Repair(file.Path(), DBC::rpCheckOnly); }),
              "Service::Repair / One of rpMendRecords, rpValidatePages, rpValidateFull is required.");
    // Assigning an empty handle lets go of the service before the database is opened to read the
    // properties back.
    service = DBC::Service();
    DBC::Database db = Open(file.Path());
    int sweep = 0, buffers = 0;
    db->Info(nullptr, nullptr, nullptr, nullptr, &buffers, &sweep, nullptr, nullptr);
    EXPECT_EQ(sweep, 1234);
    EXPECT_EQ(buffers, 300);
}

TEST(ServiceUsers, AddListGetAndRemove)
{
    if (!dbtesting::FileExists("/var/lib/firebird/3.0/system/security3.fdb"))
        GTEST_SKIP() << "the security database (firebird3.0-server) is not installed";
    if (access("/var/lib/firebird/3.0/system/security3.fdb", W_OK) != 0)
        GTEST_SKIP() << "the security database is not writable here";
    DBC::Service service = Connected();
    // The process id keeps runs that share the security database from colliding on one account
    // name.
    std::string name = "TESTU" + std::to_string(getpid());
    DBC::UserRecord user;
    EXPECT_EQ(Failure([&] { service->AddUser(user); }), "Service::AddUser / Username required.");
    user.userName = name;
    EXPECT_EQ(Failure([&] { service->AddUser(user); }), "Service::AddUser / Password required.");
    user.password = "pw";
    user.firstName = "Ann";
    service->AddUser(user);
    std::vector<DBC::UserRecord> users;
    service->GetUsers(users);
    bool sysdba = false, found = false;
    for (const DBC::UserRecord& u : users) {
        sysdba |= u.userName == "SYSDBA";
        if (u.userName == name) {
            found = true;
            EXPECT_EQ(u.firstName, "Ann");
        }
    }
    EXPECT_TRUE(sysdba);
    EXPECT_TRUE(found);
    // Just the last name is filled in. The first name must still be Ann afterwards, so an empty
    // field means unchanged, not cleared.
    DBC::UserRecord modify;
    modify.userName = name;
    modify.lastName = "Smith";
    service->ModifyUser(modify);
    DBC::UserRecord one;
    one.userName = name;
    service->GetUser(one);
    EXPECT_EQ(one.userName, name);
    EXPECT_EQ(one.firstName, "Ann");
    EXPECT_EQ(one.lastName, "Smith");
    service->RemoveUser(name);
    DBC::UserRecord gone;
    gone.userName = name;
    // GetUser reports an unknown user by emptying the record, not by throwing. The stale value
    // proves that the other fields are cleared along with the name.
    gone.firstName = "stale";
    service->GetUser(gone);
    EXPECT_TRUE(gone.userName.empty());
    EXPECT_TRUE(gone.firstName.empty());
    EXPECT_EQ(Failure([&] { service->RemoveUser(""); }), "Service::RemoveUser / Username required.");
}

} // namespace
