// Database, transaction and blob behaviour on engine answers that the real
// engine does not give, and the exact bytes sent to the client library.
#include "FakeLibrary.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the layer's database, transaction, blob, statement and event objects against the scripted
// fake library and checks the bytes it recorded, the calls it logged and the errors raised. Each
// test starts with fake::Library(), which clears scripts and records, and queues a failure or
// reply before the call that should meet it. Failure folds an exception into "context / message",
// the message being the rest of the line after "Message: "; without that text the part after the
// slash stays empty. Called searches the call log, so tests reset the fake where an earlier call
// would already satisfy the check.
std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DBC::Exception& e) {
        std::string text = e.what();
        std::string::size_type m = text.find("Message: ");
        std::string message = m == std::string::npos ? "" : text.substr(m + 9, text.find('\n', m) - m - 9);
        return std::string(e.Context()) + " / " + message;
    }
    return "no exception";
}

// The log holds one name per line, so the added newline keeps a name from matching the beginning
// of a longer one.
bool Called(const fake::Control& f, const std::string& name)
{
    return std::string(f.calls()).find(name + "\n") != std::string::npos;
}

// Returns an unconnected database. The user, password and character set are the ones spelled out
// in the expected attach buffer, so changing them here breaks that test.
DBC::Database MakeDatabase(const std::string& server = "")
{
    return DBC::DatabaseFactory(server, "/data/inv.fdb", "SYSDBA", "masterkey", "", "UTF8", "");
}

TEST(FakeDatabase, ConnectSendsTheParameterBufferAndName)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    // After the leading 01, each item is a tag, a one-byte length and the text: 1 + (2+6) + (2+9)
    // + (2+4) = 26 bytes. The empty role adds no item.
    EXPECT_EQ(f.Recorded("isc_attach_database"),
              std::string("\x01\x1c\x06SYSDBA\x1d\x09masterkey\x30\x04UTF8", 26));
    EXPECT_EQ(f.Recorded("attach name"), "/data/inv.fdb");
    EXPECT_EQ(f.Recorded("isc_database_info"), std::string("\x20\x3e\x01", 3));
    EXPECT_EQ(db->Dialect(), 3);

    DBC::Database remote = DBC::DatabaseFactory("S", "/data/inv.fdb", "", "pw", "ADMIN", "", "");
    remote->Connect();
    // An empty user still goes out as an item of length zero, while the empty character set is
    // left out. The explicit length 14 keeps that zero byte from ending the string, and "ADMIN" is
    // a separate literal because its A and D would be read as part of the hex escape.
    EXPECT_EQ(f.Recorded("attach name"), "S:/data/inv.fdb");
    EXPECT_EQ(f.Recorded("isc_attach_database"),
              std::string("\x01\x1c\x00\x1d\x02pw\x3c\x05"
                          "ADMIN",
                          14));
}

TEST(FakeDatabase, CreateQuotesTheNameAndKeepsTheParameters)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = DBC::DatabaseFactory("S", "/d/o'k.fdb", "SYSDBA", "pw", "", "", "PAGE_SIZE 8192");
    db->Create(3);
    // The quote in the path is doubled for the SQL literal, o'k becoming o''k, and the server
    // prefix goes inside the quotes.
    EXPECT_EQ(f.Recorded("isc_dsql_execute_immediate"), "CREATE DATABASE 'S:/d/o''k.fdb' PAGE_SIZE 8192");
    EXPECT_TRUE(Called(f, "isc_detach_database"));
    EXPECT_FALSE(db->Connected());
}

// Each reply item is a tag, a two-byte length with the low byte first, and the value, so 20 02 00
// 09 00 reports 9, below the required 10. The second case passes with 12 but carries dialect 2,
// and the third lacks the 20 item. All three fail after the attach succeeded, so Connect has to
// detach before it throws.
TEST(FakeDatabase, StructureVersionAndDialectChecksDetachAgain)
{
    const fake::Control& f = fake::Library();
    struct Case {
        std::string reply;
        std::string failure;
        int dialect;
    } cases[] = {
        {std::string("\x20\x02\x00\x09\x00\x3e\x01\x00\x03\x01", 10),
         "Database::Connect / Unsupported Server : wrong ODS version (9), at least '10' required.", 3},
        {std::string("\x20\x02\x00\x0c\x00\x3e\x01\x00\x02\x01", 10),
         "Database::Connect / Dialect 1 or 3 required", 2},
        {std::string("\x3e\x01\x00\x03\x01", 5), "RB::GetValue / Token not found.", 3},
    };
    for (const Case& c : cases) {
        // Clears the log, or the detach of the previous case would satisfy the check below.
        f.reset();
        DBC::Database db = MakeDatabase();
        f.reply("isc_database_info", c.reply.data(), static_cast<int>(c.reply.size()));
        EXPECT_EQ(Failure([&] { db->Connect(); }), c.failure);
        EXPECT_FALSE(db->Connected());
        EXPECT_TRUE(Called(f, "isc_detach_database"));
        // The refused dialect 2 is still what Dialect() returns afterwards.
        EXPECT_EQ(db->Dialect(), c.dialect);
    }
}

TEST(FakeDatabase, FailedInformationRequestReportsItsOwnStatus)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    f.fail("isc_database_info", 335544727, -901, "info refused");
    try {
        db->Connect();
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_STREQ(e.Context(), "Database::Connect");
        // The detach done during cleanup must not replace the status of the information call that
        // caused the failure.
        EXPECT_EQ(e.EngineCode(), 335544727);
        EXPECT_NE(std::string(e.what()).find("info refused"), std::string::npos);
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_TRUE(Called(f, "isc_detach_database"));
}

TEST(FakeDatabase, PasswordNeverAppearsInErrors)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = DBC::DatabaseFactory("", "/x.fdb", "SYSDBA", "Zq9-secret", "", "", "");
    f.fail("isc_attach_database", 335544472, -902, "login refused");
    try {
        db->Connect();
        FAIL();
    } catch (const DBC::Exception& e) {
        EXPECT_EQ(std::string(e.what()).find("Zq9-secret"), std::string::npos);
    }
    // The attach buffer stores a text's length in one byte, so 300 characters cannot be expressed
    // and must be refused, not cut.
    std::string longPassword(300, 'p');
    DBC::Database tooLong = DBC::DatabaseFactory("", "/x.fdb", "SYSDBA", longPassword, "", "", "");
    // Removes the attach attempt made above, so the last check proves that the long password
    // stopped Connect before the library was called.
    f.reset();
    EXPECT_EQ(Failure([&] { tooLong->Connect(); }), "DPB::AddText / Text too long for parameter buffer");
    EXPECT_FALSE(Called(f, "isc_attach_database"));
}

TEST(FakeDatabase, FailingDetachStillDisconnects)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    f.fail("isc_detach_database", 335544721, -902, "network down");
    // The error is reported, yet the handle is given up, so the object does not stay connected to
    // a lost server.
    EXPECT_EQ(Failure([&] { db->Disconnect(); }), "Database::Disconnect / isc_detach_database failed");
    EXPECT_FALSE(db->Connected());
}

TEST(FakeDatabase, UsersReplyIsReadWithinItsArea)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    // Each name item is 35, a two-byte length, a one-byte name length and the name: 05 00 covers
    // the 04 and "ANNA". The item with an empty name adds no user, and the old content of the
    // vector is replaced.
    std::string reply("\x35\x05\x00\x04"
                      "ANNA"
                      "\x35\x01\x00\x00"
                      "\x35\x03\x00\x02"
                      "BO"
                      "\x01",
                      19);
    f.reply("isc_database_info", reply.data(), static_cast<int>(reply.size()));
    std::vector<std::string> users {"old"};
    db->Users(users);
    EXPECT_EQ(users, (std::vector<std::string> {"ANNA", "BO"}));
    // A reply that fills the area with names and no end item.
    std::string full;
    // Each entry takes 4 + 100 = 104 bytes, so 76 of them fill 7904 of the 8000 bytes.
    while (full.size() + 104 <= 8000)
        full += std::string("\x35\x65\x00\x64", 4) + std::string(100, 'u');
    // This entry starts at 7904 and claims a name of 127 bytes with 92 left in the area. It must
    // be dropped without reading past the end, leaving 76 users.
    full += std::string("\x35\x10\x00\x7f", 4);
    full.resize(8000, 'v');
    f.reply("isc_database_info", full.data(), static_cast<int>(full.size()));
    db->Users(users);
    EXPECT_EQ(users.size(), 76u);
}

TEST(FakeTransaction, StartOverTwoDatabasesPassesBothBlocks)
{
    const fake::Control& f = fake::Library();
    DBC::Database a = MakeDatabase();
    DBC::Database b = MakeDatabase();
    a->Connect();
    b->Connect();
    DBC::Transaction tr = DBC::TransactionFactory(a);
    tr->AttachDatabase(b, DBC::AccessReadOnly);
    tr->Start();
    // The fake ends each recorded block with '|'. The blocks follow the order of attachment, and
    // the second byte is 09 for the default access and 08 for the read-only one.
    EXPECT_EQ(f.Recorded("isc_start_multiple"), std::string("\x03\x09\x02\x06|\x03\x08\x02\x06|", 10));
}

TEST(FakeTransaction, FailedRollbackInTheDestructorStillReleasesEverything)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    // Declared outside the block so that the blob outlives its transaction and must cope with
    // losing it.
    DBC::Blob blob;
    {
        DBC::Transaction tr = DBC::TransactionFactory(db);
        tr->Start();
        blob = DBC::BlobFactory(db, tr);
        // The destructor meets this failure. It must swallow it, since an exception leaving a
        // destructor ends the program, and fall back to fb_disconnect_transaction.
        f.fail("isc_rollback_transaction", 335544721, -902, "lost");
    }
    EXPECT_TRUE(Called(f, "fb_disconnect_transaction"));
    auto* impl = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    EXPECT_EQ(impl->RegisteredObjects(), 1u); // only the blob
    EXPECT_EQ(Failure([&] { blob->Save("x"); }), "Blob::Save / No Transaction is attached.");
    db->Disconnect();
    // Disconnect detaches the blob from the database although the test still holds a handle to it.
    EXPECT_EQ(impl->RegisteredObjects(), 0u);
}

TEST(FakeTransaction, FailedCommitLeavesItStarted)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    DBC::Transaction tr = DBC::TransactionFactory(db);
    tr->Start();
    f.fail("isc_commit_transaction", 335544345, -913, "deadlock");
    try {
        tr->Commit();
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_STREQ(e.Context(), "Transaction::Commit");
        // Commit adds no message of its own. The engine's block writes "Message :" with a space
        // before the colon, so it does not match this search.
        EXPECT_EQ(std::string(e.what()).find("Message: "), std::string::npos);
    }
    // The transaction must stay started after a failed commit, or the caller could no longer roll
    // it back.
    EXPECT_TRUE(tr->Started());
    tr->Rollback();
    EXPECT_FALSE(tr->Started());
}

TEST(FakeBlob, ReleasingABlobOpenForWritingCancelsIt)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    DBC::Transaction tr = DBC::TransactionFactory(db);
    tr->Start();
    {
        DBC::Blob blob = DBC::BlobFactory(db, tr);
        blob->Create();
        // The failure strikes while the last handle is released, so it must not escape the
        // destructor.
        f.fail("isc_cancel_blob", 335544721, -902, "lost");
    }
    EXPECT_TRUE(Called(f, "isc_cancel_blob"));
    {
        DBC::Blob blob = DBC::BlobFactory(db, tr);
        blob->Save("");
        // A blob open for reading is closed on release, not cancelled.
        blob->Open();
    }
    EXPECT_TRUE(Called(f, "isc_close_blob"));
}

} // namespace

namespace {

TEST(FakeStatement, OverlongTextsAreRefusedBeforeAnythingIsSent)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    DBC::Transaction tr = DBC::TransactionFactory(db);
    tr->Start();
    DBC::Statement st = DBC::StatementFactory(db, tr);
    f.reset();
    // 25 + 70000 characters exceed 65535, the largest length that fits in an unsigned 16-bit
    // number.
    std::string text = "delete from T where ID = " + std::string(70000, '1');
    EXPECT_EQ(Failure([&] { st->Prepare(text); }),
              "Statement::Prepare / SQL statement is longer than 65535 bytes.");
    // At 7 + 32767 + 7 = 32781 bytes this text passes the length check, so it is the number of
    // commas that gets it refused.
    std::string commas = "select " + std::string(32767, ',') + " from T";
    EXPECT_EQ(Failure([&] { st->Prepare(commas); }),
              "Statement::Prepare / SQL statement has too many parameters or columns.");
    EXPECT_EQ(Failure([&] { st->ExecuteImmediate(text); }),
              "Statement::ExecuteImmediate / SQL statement is longer than 65535 bytes.");
    EXPECT_STREQ(f.calls(), "");
}

} // namespace

namespace {

struct NoOp : DBC::EventSink {
    void OnEvent(DBC::Events&, const std::string&, int) override {}
};

TEST(FakeEvents, ReleasingTheLastHandleCancelsTheRequest)
{
    const fake::Control& f = fake::Library();
    DBC::Database db = MakeDatabase();
    db->Connect();
    // Declared before the event handles because they are given its address, and so destroyed after
    // them.
    NoOp sink;
    {
        DBC::Events events = DBC::EventsFactory(db);
        events->Add("EV", &sink);
        EXPECT_TRUE(Called(f, "isc_que_events"));
        EXPECT_FALSE(Called(f, "isc_cancel_events"));
    }
    EXPECT_TRUE(Called(f, "isc_cancel_events"));
    auto* impl = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    EXPECT_EQ(impl->RegisteredObjects(), 0u);
    DBC::Events failing = DBC::EventsFactory(db);
    f.fail("isc_que_events", 335544721, -902, "lost");
    EXPECT_EQ(Failure([&] { failing->Add("EV", &sink); }), "EventsImpl::Queue / isc_que_events failed");
    // The scripted failure covers one call, so this second attempt to queue succeeds.
    failing->Dispatch(); // queues again
    EXPECT_EQ(Failure([&] { failing->Drop("EV"); }), "no exception");
}

} // namespace
