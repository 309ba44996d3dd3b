// Creating, attaching, querying, dropping and disconnecting databases on the
// embedded engine.
#include "EngineFixture.h"

namespace {

using namespace enginetest;

// Takes databases through creation, attachment, queries about their state, disconnection and
// dropping. Create leaves the object detached, so Connect has to follow before anything that needs
// an attachment. Transactions and blobs register with their database, and the later tests check
// that Disconnect, or the end of the database object, unbinds them so that they report a missing
// database. The last test follows the reference count that keeps an object alive while handles
// point to it.
TEST(Database, CreateMakesAFileThatIsqlOpensAndLeavesItDetached)
{
    dbtesting::TempFolder folder;
    // The quote in the name shows that creation copes with one inside the file name.
    std::string path = folder.File("o'k.fdb");
    DBC::Database db
        = DBC::DatabaseFactory("", path, "SYSDBA", "masterkey", "", "UTF8", "DEFAULT CHARACTER SET UTF8");
    db->Create(3);
    EXPECT_FALSE(db->Connected());
    EXPECT_TRUE(dbtesting::FileExists(path));
    db->Connect();
    EXPECT_EQ(db->Dialect(), 3);
    // Values that could properly be 0 start at -1, so a field left unset is noticed.
    int ods = 0, minor = -1, pageSize = 0, pages = 0, buffers = 0, sweep = -1;
    bool sync = false, reserve = false;
    db->Info(&ods, &minor, &pageSize, &pages, &buffers, &sweep, &sync, &reserve);
    EXPECT_EQ(ods, 12);
    EXPECT_GE(minor, 0);
    EXPECT_GE(pageSize, 4096);
    EXPECT_GT(pages, 0);
    // 20000 is the engine's default sweep interval; creation does not change it.
    EXPECT_EQ(sweep, 20000);
    EXPECT_TRUE(reserve);
    int onlyPageSize = 0;
    // Each output may be null, so a caller can ask for a single value.
    db->Info(nullptr, nullptr, &onlyPageSize, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(onlyPageSize, pageSize);
    db->Disconnect();
    // Reads the default character set from the database itself, showing that the extra creation
    // clause took effect.
    std::string output = dbtesting::RunIsql(path, "select rdb$character_set_name from rdb$database;\n");
    EXPECT_NE(output.find("UTF8"), std::string::npos) << output;
}

TEST(Database, CreateRefusals)
{
    dbtesting::TempFolder folder;
    DBC::Database unnamed = DBC::DatabaseFactory("", "", "SYSDBA", "", "", "", "");
    EXPECT_EQ(Failure([&] { unnamed->Create(3); }), "Database::Create / Unspecified database name.");
    EXPECT_EQ(Failure([&] { unnamed->Connect(); }), "Database::Connect / Unspecified database name.");
    DBC::Database db = DBC::DatabaseFactory("", folder.File("a.fdb"), "SYSDBA", "", "", "", "");
    // The dialect is refused before a file is made: the same object and path are then used to
    // create with dialect 1.
    EXPECT_EQ(Failure([&] { db->Create(2); }), "Database::Create / Only dialects 1 and 3 are supported.");
    db->Create(1);
    db->Connect();
    EXPECT_EQ(db->Dialect(), 1);
    EXPECT_EQ(Failure([&] { db->Create(3); }), "Database::Create / Database is already connected.");
    // Drop needs a connection, and afterwards the object is disconnected and the file gone, so the
    // second Drop is refused.
    EXPECT_EQ(Failure([&] { db->Drop(); }), "no exception");
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(dbtesting::FileExists(folder.File("a.fdb")));
    EXPECT_EQ(Failure([&] { db->Drop(); }), "Database::Drop / Database must be connected.");
}

TEST(Database, ConnectToAMissingFileFails)
{
    dbtesting::TempFolder folder;
    DBC::Database db
        = DBC::DatabaseFactory("", folder.File("missing.fdb"), "SYSDBA", "Zq9-secret", "", "UTF8", "");
    // Catches the exception by hand because the whole text is inspected, while Failure returns
    // just the message line.
    try {
        db->Connect();
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_STREQ(e.Context(), "Database::Connect");
        std::string text = e.what();
        EXPECT_NE(text.find("Message: isc_attach_database failed\n"), std::string::npos);
        EXPECT_NE(text.find("No such file or directory"), std::string::npos);
        // The error text must not reveal the password the database object was made with.
        EXPECT_EQ(text.find("Zq9-secret"), std::string::npos);
    }
    EXPECT_FALSE(db->Connected());
}

// Gives each test a new file that already has table T; the tests open their own attachments to it.
class DatabaseOnFile : public EngineTest {
protected:
    DatabaseOnFile() : EngineTest("create table T (ID integer);") {}
};

TEST_F(DatabaseOnFile, ConnectTwiceAndDisconnectTwiceAreHarmless)
{
    DBC::Database db = Open(file.Path());
    // Connecting while connected keeps the attachment and raises nothing.
    db->Connect();
    EXPECT_TRUE(db->Connected());
    db->Disconnect();
    db->Disconnect();
    db->DetachAll();
    EXPECT_FALSE(db->Connected());
    // All outputs are null, which is allowed, so the refusal can only come from the missing
    // connection.
    EXPECT_EQ(
        Failure([&] { db->Info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
        "Database::Info / Database is not connected.");
    std::vector<std::string> users {"old"};
    EXPECT_EQ(Failure([&] { db->Users(users); }), "Database::Users / Database is not connected.");
    EXPECT_EQ(Failure([&] { db->Statistics(nullptr, nullptr, nullptr, nullptr); }),
              "Database::Statistics / Database is not connected.");
    EXPECT_EQ(Failure([&] { db->Counts(nullptr, nullptr, nullptr, nullptr, nullptr); }),
              "Database::Counts / Database is not connected.");
}

TEST_F(DatabaseOnFile, UsersStatisticsAndCounts)
{
    DBC::Database db = Open(file.Path());
    // The old entry must go: Users replaces the list rather than adding to it.
    std::vector<std::string> users {"stale"};
    db->Users(users);
    // Stops the test if the list is not exactly one long, before its first entry is read.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], "SYSDBA");
    DBC::Transaction tr = DBC::TransactionFactory(db);
    tr->Start();
    Exec(db, tr, "insert into T values (1)");
    Exec(db, tr, "insert into T values (2)");
    Exec(db, tr, "update T set ID = ID + 10");
    int inserts = -1, updates = -1, deletes = -1, readIdx = -1, readSeq = -1;
    // The update has no condition and touches both inserted rows, hence 2. Without an index on ID
    // it has to scan the table, so at least 2 sequential reads are counted.
    db->Counts(&inserts, &updates, &deletes, &readIdx, &readSeq);
    EXPECT_EQ(inserts, 2);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(deletes, 0);
    EXPECT_GE(readSeq, 2);
    int fetches = 0, marks = 0, reads = -1, writes = -1;
    db->Statistics(&fetches, &marks, &reads, &writes);
    EXPECT_GT(fetches, 0);
    EXPECT_GT(marks, 0);
    tr->Commit();
}

TEST_F(DatabaseOnFile, DisconnectRollsBackAndUnbindsEverything)
{
    DBC::Database db = Open(file.Path());
    DBC::Transaction first = DBC::TransactionFactory(db);
    DBC::Transaction second = DBC::TransactionFactory(db);
    first->Start();
    second->Start();
    // Left uncommitted, so the row must be gone after the disconnect.
    Exec(db, first, "insert into T values (7)");
    DBC::Blob blob = DBC::BlobFactory(db, first);
    DBC::Blob open = DBC::BlobFactory(db, second);
    open->Create();
    auto* impl = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    // Two transactions and two blobs; Exec works on the raw handles and registers nothing.
    EXPECT_EQ(impl->RegisteredObjects(), 4u);
    db->Disconnect();
    EXPECT_FALSE(first->Started());
    EXPECT_FALSE(second->Started());
    EXPECT_EQ(impl->RegisteredObjects(), 0u);
    EXPECT_EQ(Failure([&] { blob->DatabasePtr(); }), "Blob::DatabasePtr / No Database is attached.");
    EXPECT_EQ(Failure([&] { first->Start(); }), "Transaction::Start / No Database is attached.");
    // The count must be 0, so no digit 1 may appear in the output.
    EXPECT_EQ(dbtesting::RunIsql(file.Path(), "select count(*) from T;").find("1"), std::string::npos);
}

TEST_F(DatabaseOnFile, ObjectsOutliveTheirDatabase)
{
    // Declared outside the block so that they still exist when the database object is destroyed.
    DBC::Transaction tr;
    DBC::Blob blob;
    {
        DBC::Database db = Open(file.Path());
        tr = DBC::TransactionFactory(db);
        blob = DBC::BlobFactory(db, tr);
        db->Disconnect();
        db->Connect();
        // Disconnect has unbound tr, yet the factory takes it; the new blob is bound to the
        // reconnected database.
        DBC::Blob again = DBC::BlobFactory(db, tr);
        blob = again; // registered with the database, which goes away unconnected below
        db->Disconnect();
    }
    EXPECT_EQ(Failure([&] { blob->DatabasePtr(); }), "Blob::DatabasePtr / No Database is attached.");
    DBC::Database other = DBC::DatabaseFactory("", file.Path(), "SYSDBA", "", "", "", "");
    {
        // Objects can register with a database that was never connected.
        DBC::Transaction unconnected = DBC::TransactionFactory(other);
        DBC::Blob kept = DBC::BlobFactory(other, unconnected);
        blob = kept;
        other = DBC::Database(); // destroyed while not connected, with objects registered
    }
    // Destroying the database must have cleared the blob's link to it, or this call would follow a
    // dangling pointer.
    EXPECT_EQ(Failure([&] { blob->DatabasePtr(); }), "Blob::DatabasePtr / No Database is attached.");
}

TEST(Database, RegistrationRefusesNull)
{
    // Null arguments are refused without a connection, so an object that never connects is enough
    // here.
    dbc_internals::DatabaseImpl db("", "x", "", "", "", "", "");
    EXPECT_EQ(Failure([&] { db.AttachStatement(nullptr); }),
              "Database::AttachStatement / Can't attach a null Statement object.");
    EXPECT_EQ(Failure([&] { db.DetachTransaction(nullptr); }),
              "Database::DetachTransaction / ITransaction object is null.");
    EXPECT_EQ(Failure([&] { db.AttachEventsImpl(nullptr); }),
              "Database::AttachEventsImpl / Can't attach a null Events object.");
}

TEST(Handles, ReferenceCounting)
{
    dbtesting::TempFolder folder;
    DBC::Database db = DBC::DatabaseFactory("", folder.File("x.fdb"), "", "", "", "", "");
    auto* impl = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    EXPECT_EQ(impl->RefCount(), 1);
    {
        DBC::Database copy(db);
        EXPECT_EQ(impl->RefCount(), 2);
        // A default handle is empty; assigning to it adds a third reference, and both extra ones
        // end with the block.
        DBC::Database assigned;
        assigned = copy;
        EXPECT_EQ(impl->RefCount(), 3);
    }
    EXPECT_EQ(impl->RefCount(), 1);
    DBC::Database& same = db;
    // Self-assignment must not release the sole reference before taking it again, or the object
    // would be destroyed.
    db = same;
    EXPECT_EQ(impl->RefCount(), 1);
    DBC::Database empty;
    EXPECT_EQ(empty.Pointer(), nullptr);
    DBC::Database copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.Pointer(), nullptr);
    // Keeps the object alive once db is emptied, so impl stays valid for the checks that follow.
    DBC::Database holder(db);
    db = empty;
    EXPECT_EQ(db.Pointer(), nullptr);
    EXPECT_EQ(impl->RefCount(), 1);
    EXPECT_STREQ(holder->DatabaseName(), folder.File("x.fdb").c_str());
}

} // namespace
