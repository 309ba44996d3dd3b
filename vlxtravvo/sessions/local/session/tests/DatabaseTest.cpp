// Opening and closing databases: the kind of location, the control file,
// the cache share, the unlock thread, single-file databases.
#include "LocalSessionTestSupport.h"

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "VlxPageMan.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"

#include <filesystem>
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
