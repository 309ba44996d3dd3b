// The inventory kept on a Firebird server: start-up (attach and schema
// upgrade over the network), saving, backup and restore against a private
// server, with LUMBREL_DIRECTORY naming it as "localhost/PORT:/folder".
#include "FirebirdServer.h"
#include "ModelFixture.h"

#include "BackupRestore.h"
#include "ConnectionSettings.h"
#include "DatabaseAddress.h"
#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "JXError.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ServerDatabase : public ModelTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FirebirdServer::Installed()) << "install the Debian package firebird3.0-server";
        server = std::make_unique<FirebirdServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_TRUE(server);
        m_folder = server->DataFolder() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directory(m_folder);
        std::filesystem::copy_file(LUMBREL_BASE_DATABASE, m_folder + "/lumbrel.fdb");
        if (const char* old = std::getenv("LUMBREL_DIRECTORY"))
            m_oldDirectory = std::make_unique<std::string>(old);
        ::setenv("LUMBREL_DIRECTORY", (server->Address() + ":" + m_folder).c_str(), 1);
    }

    void TearDown() override
    {
        Detach();
        if (m_oldDirectory)
            ::setenv("LUMBREL_DIRECTORY", m_oldDirectory->c_str(), 1);
        else
            ::unsetenv("LUMBREL_DIRECTORY");
        ModelTest::TearDown();
    }

    static void Detach()
    {
        DisconnectDatabase(GetDatabaseConnection());
        GetDatabaseConnection().database = DBC::Database();
    }

    static DBC::Database Db() { return GetDatabaseConnection().database; }

    // Start-up as the program does it: attach, upgrade, load the tree.
    static void Start(Location& root)
    {
        OpenDatabase(GetDatabaseConnection());
        LoadLocations(Db(), &root);
    }

    // Saves a location with one item of that name, as the item commands do.
    static void SaveNewItem(Location& root, const wxString& locationName, const wxString& itemName)
    {
        auto* location = new Location(1, locationName, 0, nullptr);
        root.AddChild(location);
        SaveLocation(Db(), location);
        auto* item = new Item(0, location);
        item->SetProperty(wxS("Name"), itemName);
        location->AddItem(item);
        SaveItem(Db(), item);
    }

    static std::vector<wxString> ItemNames(Location& root)
    {
        std::vector<wxString> names;
        for (const Location* location : root.GetChildren())
            for (const Item* item : location->GetOwnItems())
                names.push_back(location->GetName() + wxS("/") + item->GetProperty(wxS("Name")));
        return names;
    }

    static std::unique_ptr<FirebirdServer> server;
    std::string m_folder;
    std::unique_ptr<std::string> m_oldDirectory;
};

std::unique_ptr<FirebirdServer> ServerDatabase::server;

} // namespace

TEST_F(ServerDatabase, StartSaveBackupAndRestore)
{
    EXPECT_EQ(SplitDatabaseName(GetDatabaseFileName()).server, server->Address());
    const std::string backup = m_folder + "/inventory.fbk";
    {
        Location root(0, wxS("My Locations"), 0, nullptr);
        Start(root);
        EXPECT_EQ(ItemNames(root), std::vector<wxString>());
        SaveNewItem(root, wxS("Office"), wxS("Desk"));

        BackupDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));
        EXPECT_TRUE(std::filesystem::file_size(backup) > 0);
        ASSERT_TRUE(Db()->Connected());
        SaveNewItem(root, wxS("Garage"), wxS("Bicycle"));

        RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));
        EXPECT_FALSE(Db()->Connected());
        EXPECT_FALSE(std::filesystem::exists(RestoreTemporaryName(m_folder + "/lumbrel.fdb")));
    }
    Location root(0, wxS("My Locations"), 0, nullptr);
    Start(root);
    EXPECT_EQ(ItemNames(root), std::vector<wxString> {wxS("Office/Desk")});
}

TEST_F(ServerDatabase, FailedRestoreKeepsTheDatabaseOnTheServer)
{
    Location root(0, wxS("My Locations"), 0, nullptr);
    Start(root);
    SaveNewItem(root, wxS("Office"), wxS("Desk"));
    const std::string good = m_folder + "/good.fbk";
    BackupDatabase(GetDatabaseConnection(), wxString::FromUTF8(good));
    const std::string whole = ReadBytes(good);
    const std::string broken = m_folder + "/broken.fbk";
    dbtesting::WriteFile(broken, std::string(30000, 'x'));
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(broken)), DBC::Exception);
    dbtesting::WriteFile(broken, whole.substr(0, whole.size() / 2));
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(broken)), JXError);
    ASSERT_TRUE(Db()->Connected());
    EXPECT_FALSE(std::filesystem::exists(RestoreTemporaryName(m_folder + "/lumbrel.fdb")));
    SaveNewItem(root, wxS("Garage"), wxS("Bicycle"));
    Detach();

    Location again(0, wxS("My Locations"), 0, nullptr);
    Start(again);
    EXPECT_EQ(ItemNames(again), (std::vector<wxString> {wxS("Garage/Bicycle"), wxS("Office/Desk")}));
}
