// Opening and closing databases: the kind of location, the control file,
// the cache share, the unlock thread, single-file databases.
#include "LocalSessionTestSupport.h"

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "VlxPageMan.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"

#include <fstream>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace sessiontest;

namespace {

class Database : public SessionTest {};

// The working directory for a scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

} // namespace

TEST_F(Database, ControlFileHoldsTheTextAloneAndAnExistingOneStays)
{
    const std::string inv = Folder("inv");
    TVlxLocalSession* session = OpenSession(inv);
    const std::string control = ReadFile(inv + "/inv.vlxd");
    EXPECT_EQ(control, "Vellox database control file for directory-based database");
    EXPECT_EQ(control.size(), 57u);
    EXPECT_FALSE(session->IsSingleFileDatabase());

    const std::string other = Folder("other");
    {
        std::ofstream(other + "/other.vlxd", std::ios::binary) << "kept as it is";
    }
    OpenSession(other);
    EXPECT_EQ(ReadFile(other + "/other.vlxd"), "kept as it is");
}

TEST_F(Database, LocationRules)
{
    const std::string inv = Folder("inv");
    {
        std::ofstream(inv + "/x.dat", std::ios::binary) << "not a table";
    }
    TVlxLocalSession* byTable = OpenSession(inv + "/x.dat");
    EXPECT_EQ(ToOsPath(byTable->GetDatabasePath()), inv);

    {
        WorkingDirectory working(inv);
        TVlxLocalSession* here = OpenSession("");
        EXPECT_EQ(ToOsPath(here->GetDatabasePath()), std::filesystem::canonical(inv).string());
        here->CloseDatabase();
    }

    const std::string missing = dir / "nowhere";
    TVlxLocalSession* none = NewSession(missing);
    EXPECT_EQ(none->OpenDatabase(), -37);
    EXPECT_EQ(Message(none), "File not found or access denied: \"" + missing + "\"");
    EXPECT_FALSE(none->IsConnected());
    EXPECT_FALSE(none->IsUnlockThreadRunning());
}

TEST_F(Database, CloseEndsTheUnlockThreadAndGivesTheCacheShareBack)
{
    TVlxPageManager& manager = VlxPageMan::GetPageManager();
    const int64_t before = manager.CacheLimit();
    TVlxLocalSession* session = NewSession(Folder("inv"));
    session->CacheShareKB = 1234;
    ASSERT_EQ(session->OpenDatabase(), 0);
    EXPECT_TRUE(session->IsConnected());
    EXPECT_TRUE(session->IsUnlockThreadRunning());
    EXPECT_EQ(manager.CacheLimit(), before + 1234 * 1024);

    EXPECT_EQ(session->CloseDatabase(), 0);
    EXPECT_FALSE(session->IsUnlockThreadRunning());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(manager.CacheLimit(), before);
    // Closing again changes nothing.
    EXPECT_EQ(session->CloseDatabase(), 0);
    EXPECT_EQ(manager.CacheLimit(), before);
}

TEST_F(Database, SessionsOfOneProcessShareTheDatabaseFileSystem)
{
    const std::string inv = Folder("inv");
    TVlxLocalSession* first = OpenSession(inv);
    TVlxLocalSession* second = OpenSession(inv + "/");
    EXPECT_EQ(first->GetServices()->DatabaseFileSystem(), second->GetServices()->DatabaseFileSystem());
    EXPECT_NE(first->GetServices()->ConnectionId, 0);
    EXPECT_NE(first->GetServices()->ConnectionId, second->GetServices()->ConnectionId);
}

// A session that opens a single-file database while another process holds
// its container waits for it without the page manager's lock: another
// session of the process opens its database meanwhile.
TEST_F(Database, OpeningAContainerThatAnotherProcessHoldsHoldsUpNoOtherSession)
{
    CompoundSettingsGuard compound {1000000};
    const std::string container = dir / "held.vlxd";
    builder::Container().Save(container);
    TVlxLocalSession* waiting = NewSession(container);
    OtherProcessLock writer(container, F_WRLCK, kxCompound::LockBytesStart, kxCompound::LockBytesCount);
    ASSERT_TRUE(writer.Ok());
    LockPauseGate gate;
    int16_t opened = -1;
    std::thread opener([&] {
        opened = waiting->OpenDatabase();
        gate.WaiterEnded();
    });
    // The open's try of the container failed: it sits in the pause.
    gate.WaitForPause();
    TCriticalSection& pages = VlxPageMan::GetPageManager().Lock();
    const bool lockFree = pages.TryEnter();
    EXPECT_TRUE(lockFree) << "the opening session holds the page manager's lock";
    if (lockFree) {
        pages.Leave();
        TVlxLocalSession* other = OpenSession(Folder("other"));
        EXPECT_FALSE(other->IsSingleFileDatabase());
    }
    ASSERT_TRUE(writer.Set(F_UNLCK, 0, 0));
    gate.Open();
    opener.join();
    EXPECT_EQ(opened, 0) << Message(waiting);
    EXPECT_TRUE(waiting->IsSingleFileDatabase());
}

TEST_F(Database, SingleFileDatabaseKeepsItsLockFilesBesideAndItsRedoLogInside)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "shop.vlxd";
    builder::Container().Save(container);
    ASSERT_TRUE(TkxCompoundFileIntf::IsCompoundFile(container));

    TVlxLocalSession* session = OpenSession(container);
    ASSERT_TRUE(session->IsSingleFileDatabase());
    EXPECT_FALSE(Exists(dir / "shop.vlxd.vlxd"));
    ASSERT_EQ(
        session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 1000, 5, u"", 0),
        0)
        << Message(session);
    EXPECT_FALSE(Exists(dir / "Items.dat")); // inside the container
    TkxFileSystem* inside = session->GetServices()->DatabaseFileSystem();
    EXPECT_TRUE(inside->FileExists("\\Items.dat"));

    const int32_t items = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(items, 0) << Message(session);
    auto* table = dynamic_cast<TVlxTable*>(session->GetRelation(items));
    EXPECT_EQ(table->GetLockFileName(), ToInternalPath(dir / "shop!Items"));
    EXPECT_TRUE(Exists(dir / "shop!Items.net"));
    EXPECT_TRUE(Exists(dir / "shop!Items.mov"));

    ASSERT_EQ(session->StartTransaction(), 0);
    ASSERT_EQ(AppendTexts(*table, {"Apple"}), 1) << Message(session);
    EXPECT_TRUE(inside->FileExists("\\shop!Items.tra"));
    EXPECT_FALSE(Exists(dir / "shop!Items.tra"));
    ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
    EXPECT_FALSE(inside->FileExists("\\shop!Items.tra"));

    // A second session of the process joins the same container.
    TVlxLocalSession* other = OpenSession(container);
    EXPECT_EQ(other->GetServices()->DatabaseFileSystem(), inside);
    const int32_t again = other->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(again, 0) << Message(other);
    EXPECT_EQ(FirstColumn(*other->GetRelation(again)), std::vector<std::string> {"Apple"});

    other->CloseDatabase();
    session->CloseDatabase();
    EXPECT_FALSE(Exists(dir / "shop!Items.net"));
}

// A container whose free list runs in a circle would hand one page to two
// files: it still reads, and every write that needs the free list is
// refused with the container's message (never an exception out of the
// session, never a page given twice).
TEST_F(Database, AFreeListInACircleRefusesWritesAndKeepsReading)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "shop.vlxd";
    builder::Container().Save(container);
    {
        TVlxLocalSession* maker = OpenSession(container);
        ASSERT_EQ(maker->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 1000, 5,
                                     u"", 0),
                  0)
            << Message(maker);
        const int32_t n = maker->OpenTable(u"Items", u"", false, false, true, 15);
        ASSERT_GT(n, 0);
        for (const char* name : {"Apple", "Pear"})
            ASSERT_GT(AppendTexts(*maker->GetRelation(n), {name}), 0);
        ASSERT_EQ(maker->CloseDatabase(), 0);
    }
    // One more page, free, whose link leads back to itself.
    std::vector<uint8_t> bytes = builder::ReadAll(container);
    const int32_t pages = builder::HeaderField(bytes, 12);
    bytes.resize(bytes.size() + builder::Page, 0);
    kxLE::PutI32(bytes.data() + 12, pages + 1);
    kxLE::PutI32(bytes.data() + 20, pages);
    kxLE::PutI32(bytes.data() + 1024 + 4 * pages, pages);
    std::ofstream(container, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    TVlxLocalSession* session = OpenSession(container);
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    TVlxRelation& items = *session->GetRelation(n);
    EXPECT_EQ(FirstColumn(items), (std::vector<std::string> {"Apple", "Pear"}));
    ASSERT_EQ(session->StartTransaction(), 0);
    for (int i = 0; i < 300; ++i)
        if (AppendTexts(items, {"More" + std::to_string(i)}) < 0)
            break;
    EXPECT_LT(session->EndTransaction(true), 0) << "the commit needs pages from the free list";
    EXPECT_NE(Message(session).find("the free list runs in a circle"), std::string::npos) << Message(session);
    EXPECT_EQ(FirstColumn(items), (std::vector<std::string> {"Apple", "Pear"}));
    session->CloseDatabase();

    TVlxLocalSession* reader = OpenSession(container);
    const int32_t again = reader->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(again, 0) << Message(reader);
    EXPECT_EQ(FirstColumn(*reader->GetRelation(again)), (std::vector<std::string> {"Apple", "Pear"}));
}

TEST_F(Database, UnattachableContainerIs37)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "future.vlxd";
    builder::Container future;
    future.Version = 2;
    future.Save(container);
    TVlxLocalSession* session = NewSession(container);
    EXPECT_EQ(session->OpenDatabase(), -37);
    EXPECT_EQ(Message(session), "File not found or access denied: \"" + container + "\"");
    EXPECT_FALSE(session->IsConnected());
}

// A container that attaches but whose root directory runs off its pages:
// looking for the catalogue raises in the container, and the open answers
// with a code like any database it cannot open.
TEST_F(Database, AContainerDamagedBeyondItsHeaderIs37)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "damaged.vlxd";
    builder::Container damaged;
    for (int i = 0; i < 100; ++i)
        damaged.Root.push_back(builder::File("f" + std::to_string(i) + ".txt", "", {}));
    damaged.PageCount = 3;
    damaged.RootPages = {1, 2};
    damaged.BadLinks[1] = 40;
    damaged.Save(container);
    TVlxLocalSession* session = NewSession(container);
    EXPECT_EQ(session->OpenDatabase(), -37);
    EXPECT_NE(Message(session).find(container), std::string::npos) << Message(session);
    EXPECT_FALSE(session->IsConnected());
}

TEST_F(Database, AProgramThatEndsWithADatabaseOpenClosesItCleanly)
{
    // The child runs this test alone in a fresh process, so nothing made by
    // other tests hides the order in which the program's objects end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string inv = Folder("inv");
    EXPECT_EXIT(
        {
            auto owned = std::make_unique<TVlxLocalSession>();
            TVlxLocalSession* session = owned.get();
            std::unique_ptr<TVlxSession> base(std::move(owned));
            const int32_t number = VlxSession::GetSessionList().Add(base);
            session->Connect(static_cast<uint16_t>(number));
            session->SetLocation(inv);
            if (session->OpenDatabase() != 0)
                std::_Exit(3);
            std::exit(0); // the session list closes the database on the way out
        },
        ::testing::ExitedWithCode(0), "");
}
