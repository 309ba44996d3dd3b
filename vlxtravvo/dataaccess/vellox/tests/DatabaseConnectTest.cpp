// The database component on the real engine: connecting to directory and
// single-file databases with the events in order, what the session is
// given, failures with their messages, the setters while connected, the
// datasets closed on disconnect, and implicit components.
#include "DatabaseTestSupport.h"

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "VlxDataSetErrors.h"
#include "VlxSessionErrors.h"
#include "VlxEngHandles.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace dbtest;

namespace {

// The tests open components on real folders and files and then look at the result from the
// engine's side, through the session handle and the session object behind it. Sessions and the
// list of components are shared by the whole process, so tests take a count or a handle beforehand
// and compare with it afterwards. A handle has to be saved before closing, because the component
// resets its own to 0.
class DatabaseConnect : public DatabaseTest {};

// The number of sessions the flat interface has.
int32_t SessionCount()
{
    int32_t count = 0;
    // Handles are numbered from 1, and a number in the list may no longer name a session, so each
    // one is asked. Remote sessions count as well.
    for (int32_t n = 1; n <= VlxSession::GetSessionList().GetCount(); ++n)
        if (VlxEng::CheckSessionHandle(n) != VlxEng::kInvalid)
            ++count;
    return count;
}

} // namespace

TEST_F(DatabaseConnect, ConnectsToAFolderWithTheEventsInOrderAndGivesTheSessionItsSettings)
{
    TVlxDatabase database;
    // The defaults of a new component, read before anything is set.
    EXPECT_EQ(database.CacheSizeKB, 40960);
    EXPECT_EQ(database.LockTimeOutMs, 20000);
    EXPECT_EQ(database.IndexPageSize(), 4096);
    EXPECT_EQ(database.BlobBlockSize(), 512);
    EXPECT_EQ(database.DatabaseType(), dbtDirectory);

    // Each handler records the component's state at that moment, so the list proves the order and
    // also what a handler may rely on: no session yet in BeforeConnect, still connected in
    // BeforeDisconnect.
    std::vector<std::string> events;
    database.BeforeConnect
        = [&](TObject*) { events.push_back("BeforeConnect " + std::to_string(database.SessionHandle())); };
    database.AfterConnect
        = [&](TObject*) { events.push_back("AfterConnect " + std::to_string(database.Connected())); };
    database.BeforeDisconnect
        = [&](TObject*) { events.push_back("BeforeDisconnect " + std::to_string(database.Connected())); };
    database.AfterDisconnect
        = [&](TObject*) { events.push_back("AfterDisconnect " + std::to_string(database.SessionHandle())); };
    database.SetDatabaseName("TravvoDatabase");
    database.SetLocation(Folder("inv"));
    database.SetPrivateDir(dir / "private");
    database.UserName = "Anna";
    database.SetIndexPageSize(8192);
    database.SetBlobBlockSize(1024);
    // The tool sets a type; the engine's answer replaces it.
    database.SetDatabaseType(dbtSingleFile);

    database.Open();
    ASSERT_GT(database.SessionHandle(), 0);
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.DatabaseType(), dbtDirectory);
    EXPECT_FALSE(database.ReadOnly());
    EXPECT_FALSE(database.Exclusive());
    EXPECT_EQ(events, (std::vector<std::string> {"BeforeConnect 0", "AfterConnect 1"}));

    // The object behind the handle shows what really reached the session, not what the component
    // remembers.
    TVlxLocalSession* local = VlxEng::LocalSession(database.SessionHandle());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->CacheShareKB, 40960);
    EXPECT_FALSE(local->ReadOnly);
    EXPECT_FALSE(local->SecureFlush);
    TVlxServices* services = local->GetServices();
    EXPECT_EQ(services->IndexPageSize, 8192) << "passed once the database is open";
    EXPECT_EQ(services->BlobBlockSize, 1024);
    // This is LockTimeOutMs, which the test left at its default.
    EXPECT_EQ(services->RecordLockWait, 20000);
    EXPECT_EQ(services->ExactColumnNames, 0);
    EXPECT_EQ(services->ConnectionId, database.ConnectionId());
    EXPECT_NE(database.ConnectionId(), 0);
    EXPECT_EQ(services->ConnectionName, "Anna");
    EXPECT_EQ(services->ConnectionText1, "") << "the first name is emptied";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "private")) << "the private folder is made";
    EXPECT_TRUE(services->PasswordCallback) << "the component answers for table passwords";

    // Block sizes set while connected go to the session at once.
    database.SetIndexPageSize(16384);
    EXPECT_EQ(services->IndexPageSize, 16384);

    events.clear();
    // Saved now, since the component's handle is 0 after Close and the deleted session could not
    // be asked for any more.
    const int32_t session = database.SessionHandle();
    database.Close();
    EXPECT_EQ(database.SessionHandle(), 0);
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kInvalid) << "the session is deleted";
    EXPECT_EQ(events, (std::vector<std::string> {"BeforeDisconnect 1", "AfterDisconnect 0"}));
}

TEST_F(DatabaseConnect, ASingleFileDatabaseIsReportedByTheEngine)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "old.qhi";
    // Writes a container file without any table; the location below names this file instead of a
    // folder, and that alone makes the database a single-file one.
    builder::Container().Save(container);
    TVlxDatabase database;
    database.SetLocation(container);
    database.SetFlushMode(tfmSecure);
    database.Open();
    ASSERT_GT(database.SessionHandle(), 0);
    EXPECT_EQ(database.DatabaseType(), dbtSingleFile);
    EXPECT_TRUE(VlxEng::LocalSession(database.SessionHandle())->SecureFlush);
    CreateTable(database, "Category", {Column("Name", ftString, 40)});
    EXPECT_FALSE(std::filesystem::exists(dir / "Category.dat")) << "inside the container";
    database.Close();

    // A new connection to the same file, now read-only.
    database.SetReadOnly(true);
    database.Open();
    EXPECT_TRUE(VlxEng::LocalSession(database.SessionHandle())->ReadOnly);
    // The table made over the first connection is found over the second, so it was stored in the
    // container.
    EXPECT_EQ(VlxEng::TableExists(database.SessionHandle(), "Category"), 1);
}

TEST_F(DatabaseConnect, ASecondComponentOfTheSameNameCannotConnect)
{
    TVlxDatabase first;
    first.SetDatabaseName("X");
    first.SetLocation(Folder("a"));
    first.Open();

    TVlxDatabase second;
    second.SetDatabaseName("X");
    second.SetLocation(Folder("b"));
    // Counted with the first component connected, so any session made by the refused one would
    // show.
    const int32_t sessions = SessionCount();
    EXPECT_EQ(FailureOf([&] { second.Open(); }), "Duplicate database name: \"X\"");
    EXPECT_FALSE(second.Connected());
    EXPECT_EQ(SessionCount(), sessions) << "no session was made";
    EXPECT_TRUE(first.Connected());

    // The names are compared with case.
    second.SetDatabaseName("x");
    second.Open();
    EXPECT_TRUE(second.Connected());
}

TEST_F(DatabaseConnect, FailuresLeaveNoSessionAndCarryTheEngineTexts)
{
    const int32_t sessions = SessionCount();
    TVlxDatabase database;
    const std::string missing = dir / "missing";
    database.SetLocation(missing);
    try {
        // FAIL leaves the test at once, so the checks after the try block run only when the open
        // was refused.
        database.Open();
        FAIL() << "opened";
    } catch (const EVelloxError& e) {
        // The message is put together from the context, the text of the result code -58 and the
        // text of the session's own error -37. Both codes are carried by the exception too.
        EXPECT_EQ(e.Message(),
                  "Opening database \"" + missing
                      + "\": Database not found. File not found or "
                        "access denied: \""
                      + missing + "\"");
        EXPECT_EQ(e.ErrorCode, -58);
        EXPECT_EQ(e.EngineError, -37);
    }
    EXPECT_EQ(database.SessionHandle(), 0);
    EXPECT_FALSE(database.Connected());
    // A failed open is tried once more read-only. When that fails as well, the property must be
    // false again, or the next open would be read-only without anyone having asked for it.
    EXPECT_FALSE(database.ReadOnly()) << "the second try failed as well";
    EXPECT_EQ(SessionCount(), sessions);

    // A server location: the session cannot connect, and the session is
    // not asked for its error.
    TVlxDatabase remote;
    remote.SetLocation("inv@nosuchserver");
    // The narrower handler stands first, so an engine error fails the test instead of being taken
    // by the handler for database errors.
    try {
        remote.Open();
        FAIL() << "connected";
    } catch (const EVelloxError&) {
        FAIL() << "a server failure is not an engine error";
    } catch (const EDatabaseError& e) {
        // With the reason the client found.
        EXPECT_EQ(e.Message().rfind("Connecting to database \"inv@nosuchserver\": The database server cannot be "
                                    "reached: ",
                                    0),
                  0u)
            << e.Message();
    }
    EXPECT_EQ(remote.SessionHandle(), 0);
    // The interface keeps a session whose connect failed without naming
    // it; the test removes it.
    for (int32_t n = 1; n <= VlxSession::GetSessionList().GetCount(); ++n)
        if (VlxEng::CheckSessionHandle(n) == VlxEng::kRemote)
            VlxEng::DeleteSession(n);
}

TEST_F(DatabaseConnect, SettersWhileConnected)
{
    TVlxDatabase database;
    database.SetDatabaseName("Inv");
    database.SetLocation(Folder("inv"));
    database.Open();
    const std::string location = database.Location();

    // Each of these setters must raise before it changes anything; the name, the location and the
    // connection are checked afterwards.
    EXPECT_EQ(FailureOf([&] { database.SetDatabaseName("Other"); }),
              "Cannot change the database name when connected");
    EXPECT_EQ(FailureOf([&] { database.SetLocation(dir / "other"); }),
              "Cannot change location while database is open");
    EXPECT_EQ(FailureOf([&] { database.SetPrivateDir(dir / "p"); }),
              "Cannot change private directory while database is open");
    EXPECT_EQ(FailureOf([&] { database.SetAutoDatabaseName(true); }),
              "Cannot change the database name when connected");
    EXPECT_EQ(database.DatabaseName(), "Inv");
    EXPECT_EQ(database.Location(), location);
    EXPECT_TRUE(database.Connected());
    // The same value is no change.
    EXPECT_EQ(FailureOf([&] { database.SetDatabaseName("Inv"); }), "");

    // Settings that change how the database opens close it first.
    struct Case {
        const char* what;
        std::function<void()> set;
        // Whether the setter is expected to end the connection.
        bool closes;
    };
    // The rows named "same" assign the value already held: Exclusive and DatabaseType then leave
    // the connection alone, while SetReadOnly closes it all the same. The order matters, since the
    // settings stay from row to row: "same Exclusive" has to come before the row that sets it to
    // true.
    const Case cases[] = {
        {"same Exclusive", [&] { database.SetExclusive(false); }, false},
        {"same DatabaseType", [&] { database.SetDatabaseType(dbtDirectory); }, false},
        {"FlushMode", [&] { database.SetFlushMode(tfmSecure); }, false},
        {"same ReadOnly", [&] { database.SetReadOnly(false); }, true},
        {"Exclusive", [&] { database.SetExclusive(true); }, true},
        {"DatabaseType", [&] { database.SetDatabaseType(dbtSingleFile); }, true},
    };
    for (const Case& c : cases) {
        // Brings the type back to what the engine reports for a folder and connects again if the
        // row before closed the database, so each row starts connected.
        database.SetDatabaseType(dbtDirectory);
        database.Open();
        c.set();
        EXPECT_EQ(database.Connected(), !c.closes) << c.what;
    }
    // The last row closed the database, so this is a new connection, and it takes up the Exclusive
    // and FlushMode set in the loop.
    database.Open();
    EXPECT_TRUE(database.Exclusive());
    EXPECT_TRUE(VlxEng::LocalSession(database.SessionHandle())->Exclusive);
    EXPECT_TRUE(VlxEng::LocalSession(database.SessionHandle())->SecureFlush)
        << "taken at the next connection";
}

TEST_F(DatabaseConnect, DisconnectingClosesTheDatasetsFromTheLastToTheFirst)
{
    TVlxDatabase database;
    database.SetLocation(Folder("inv"));
    database.Open();
    std::vector<std::string> closed;
    // Declared after the database, so the datasets are destroyed before the component they point
    // to.
    TClientDataSet first(nullptr, &database);
    TClientDataSet second(nullptr, &database);
    first.AfterClose = [&](TDataSet*) { closed.push_back("first"); };
    second.AfterClose = [&](TDataSet*) { closed.push_back("second"); };
    first.Open();
    second.Open();
    ASSERT_EQ(database.DataSetCount(), 2);

    database.BeforeDisconnect = [&](TObject*) { closed.push_back("BeforeDisconnect"); };
    database.AfterDisconnect = [&](TObject*) { closed.push_back("AfterDisconnect"); };
    database.Close();
    // The datasets close between the two events, the last opened first, and each leaves the
    // database's list as it closes.
    EXPECT_EQ(closed, (std::vector<std::string> {"BeforeDisconnect", "second", "first", "AfterDisconnect"}));
    EXPECT_FALSE(first.Active());
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(database.DataSetCount(), 0);
}

TEST_F(DatabaseConnect, DestroyingAConnectedComponentEndsItsSessionAndLeavesTheList)
{
    const int32_t listed = VlxDatabaseList::Count();
    auto* database = new TVlxDatabase;
    database->SetDatabaseName("Gone");
    database->SetLocation(Folder("inv"));
    database->Open();
    const int32_t session = database->SessionHandle();
    EXPECT_EQ(VlxDatabaseList::Count(), listed + 1);
    // The search ignores case, although two components may have names that differ only in case.
    EXPECT_GE(FindDatabase("gone"), 0);
    delete database;
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kInvalid);
    EXPECT_EQ(VlxDatabaseList::Count(), listed);
    EXPECT_EQ(FindDatabase("Gone"), -1);

    // A handler that fails while the component goes does not keep the
    // session.
    auto* failing = new TVlxDatabase;
    failing->SetLocation(Folder("inv"));
    failing->Open();
    const int32_t kept = failing->SessionHandle();
    // Runs from within the destructor. An exception that got out of it would end the program, so
    // the component has to catch it and still delete the session.
    failing->BeforeDisconnect = [](TObject*) { throw EDatabaseError("refused"); };
    delete failing;
    EXPECT_EQ(VlxEng::CheckSessionHandle(kept), VlxEng::kInvalid);
    EXPECT_EQ(VlxDatabaseList::Count(), listed);
}

TEST_F(DatabaseConnect, AnImplicitComponentGoesWithItsLastDataset)
{
    const int32_t listed = VlxDatabaseList::Count();
    // Made with new because an implicit component deletes itself; a variable on the stack would be
    // destroyed twice.
    auto* database = new TVlxDatabase;
    database->SetDatabaseName("Implicit");
    database->SetLocation(Folder("inv"));
    database->SetImplicit();
    database->Open();
    const int32_t session = database->SessionHandle();
    TClientDataSet first(nullptr, database);
    TClientDataSet second(nullptr, database);
    first.Open();
    second.Open();
    first.Close();
    EXPECT_EQ(VlxDatabaseList::Count(), listed + 1) << "one dataset is left";
    // The component is gone after this line and its pointer must not be used. That is why the
    // checks below ask the list and the saved handle.
    second.Close();
    EXPECT_EQ(VlxDatabaseList::Count(), listed) << "freed itself";
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kInvalid) << "and ended its session";

    // Disconnected while datasets use it, it closes them and stays: it runs
    // on itself until the disconnection ends.
    auto* kept = new TVlxDatabase;
    kept->SetLocation(Folder("inv"));
    kept->SetImplicit();
    kept->Open();
    TClientDataSet third(nullptr, kept);
    third.Open();
    // Here the close starts at the component and not at a dataset. The last dataset closes during
    // it as well, but the component must not delete itself while its own method runs, so the test
    // has to delete it.
    kept->Close();
    EXPECT_FALSE(third.Active());
    EXPECT_EQ(VlxDatabaseList::Count(), listed + 1);
    delete kept;
}

#ifdef VLX_DATASETS_PEER
TEST_F(DatabaseConnect, ADatabaseThatCannotBeWrittenOpensReadOnlyAndExclusive)
{
    // File rights hold only for a user other than root: the connection is
    // made by a second program, as nobody when the tests run as root. Its
    // folder lies where that user may look.
    std::string pattern = (std::filesystem::temp_directory_path() / "vlxdb.XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the folder's name is read from pattern
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    // mkdtemp makes the folder for its owner alone; without this the other user could not reach
    // the container.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    const std::string container = folder + "/old.qhi";
    builder::Container().Save(container);
    // Readable by everyone and writable by no one, which makes the first open fail for an ordinary
    // user.
    std::filesystem::permissions(container, std::filesystem::perms(0444));

    // 65534 is the usual number of nobody. Any other user than root needs no prefix, as the file
    // rights already hold for it.
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    std::string output;
    // Error output is joined to the normal output, so that a failing peer shows its reason in the
    // comparison. If the program cannot be started, the output stays empty and the test fails.
    if (FILE* pipe = popen((asUser + VLX_DATASETS_PEER + " " + container + " 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe) != nullptr)
            output += line;
        // Waits for the peer to end, so the folder is not removed while it still has the container
        // open.
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(output, "connected read-only 1 exclusive 1 single file 1\n");
}
#endif

TEST_F(DatabaseConnect, TheTextsOfAFailedCallComeFromTheInterfaceAndTheSession)
{
    const int16_t session = VlxEng::CreateSession("");
    ASSERT_GT(session, 0);
    const std::string missing = dir / "missing";
    // This failure is made on purpose: it leaves error -37 in the session, and the cases below
    // read it from there.
    ASSERT_EQ(VlxEng::OpenDatabase(session, missing.c_str(), u"", u"", 0, 0), -58);
    const std::string engineMessage = "File not found or access denied: \"" + missing + "\"";

    struct Case {
        int32_t session;
        int32_t result;
        std::string message;
        int16_t engineError;
    };
    // The message is the context, the text of the result code and the session's last error.
    // kEngineErrorOnly leaves out the middle part, and -12 shows that the session's error is added
    // whatever the code is, even when another call caused it.
    const Case cases[] = {
        {session, -58, "ctx: Database not found. " + engineMessage, -37},
        {session, kEngineErrorOnly, "ctx: " + engineMessage, -37},
        {session, -12, "ctx: Wrong password. " + engineMessage, -37},
        // A handle that names no session has no engine error to give.
        {session + 40, -17, "ctx: Invalid relation handle", 0},
    };
    for (const Case& c : cases) {
        try {
            CheckEngineResult(c.result, c.session, "ctx");
            // Unlike FAIL this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "nothing raised for " << c.result;
        } catch (const EVelloxError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ErrorCode, c.result);
            EXPECT_EQ(e.EngineError, c.engineError);
        }
    }
    // For -105 the session's error is not added, although the session still exists and holds one.
    EXPECT_EQ(FailureOf([&] { RaiseEngineError(session, "Closing tables", -105); }),
              "Closing tables: The session handle is invalid");
    // A positive result, such as a handle or a count, is no failure.
    EXPECT_NO_THROW(CheckEngineResult(3, session, "ctx"));
    // The session was made without a component, so nothing else would delete it.
    VlxEng::DeleteSession(session);
}
