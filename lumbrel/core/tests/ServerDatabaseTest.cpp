// The inventory kept on a Firebird server: start-up (attach and schema
// upgrade over the network), saving, backup and restore against a private
// server, with LUMBREL_DIRECTORY naming it as "localhost/PORT:/folder".
#include "FirebirdServer.h"
#include "ModelFixture.h"

#include "BackupRestore.h"
#include "ConnectionFailure.h"
#include "ConnectionSettings.h"
#include "DatabaseAddress.h"
#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "JXError.h"
#include "PhotoStore.h"
#include "StoreConflict.h"

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

namespace {

// Reads in binary mode, so no byte is translated; a file that cannot be opened gives an empty
// string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One server process serves the whole suite, while each test works in its own folder with a fresh
// copy of the base database. LUMBREL_DIRECTORY is what leads the program's code to that copy, so
// it is set before a test attaches. The connection comes from GetDatabaseConnection and outlives a
// single test, so it is detached and emptied at the end of each one.
class ServerDatabase : public ModelTest {
protected:
    static void SetUpTestSuite()
    {
        // A failed ASSERT only leaves this function. The server pointer then stays null, which
        // SetUp checks before using it.
        ASSERT_TRUE(FirebirdServer::Installed()) << "install the Debian package firebird3.0-server";
        server = std::make_unique<FirebirdServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_TRUE(server);
        // The folder carries the name of the running test, so tests sharing the server do not see
        // each other's data.
        m_folder = server->DataFolder() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directory(m_folder);
        std::filesystem::copy_file(LUMBREL_BASE_DATABASE, m_folder + "/lumbrel.fdb");
        // The value is copied because the pointer from getenv may become invalid with the next
        // setenv. A null m_oldDirectory means that the variable was not set, which TearDown
        // restores as unset and not as empty.
        if (const char* old = std::getenv("LUMBREL_DIRECTORY"))
            m_oldDirectory = std::make_unique<std::string>(old);
        ::setenv("LUMBREL_DIRECTORY", (server->Address() + ":" + m_folder).c_str(), 1);
    }

    void TearDown() override
    {
        // Comes first, while the variable still names the database that this test attached.
        Detach();
        if (m_oldDirectory)
            ::setenv("LUMBREL_DIRECTORY", m_oldDirectory->c_str(), 1);
        else
            ::unsetenv("LUMBREL_DIRECTORY");
        ModelTest::TearDown();
    }

    // Also used in the middle of tests to stand for the end of a program run; the next Start then
    // attaches anew with the settings in force at that time. It may be called when nothing is
    // attached.
    static void Detach()
    {
        DisconnectDatabase(GetDatabaseConnection());
        GetDatabaseConnection().database = DBC::Database();
    }

    // Fetches the handle anew at each call, so lambdas that use it follow the connection across
    // Detach and Start.
    static DBC::Database Db() { return GetDatabaseConnection().database; }

    // Start-up as the program does it: attach, upgrade, load the tree.
    static void Start(Location& root)
    {
        // Opening also upgrades the schema, so it has to precede the loading of the tree.
        OpenDatabase(GetDatabaseConnection());
        LoadLocations(Db(), &root);
    }

    // Saves a location with one item of that name, as the item commands do.
    static void SaveNewItem(Location& root, const wxString& locationName, const wxString& itemName)
    {
        // The third argument is the id, where 0 means not stored yet.
        auto* location = new Location(1, locationName, 0, nullptr);
        root.AddChild(location);
        // The location is stored before the item, so that the item's row has a stored location to
        // refer to.
        SaveLocation(Db(), location);
        auto* item = new Item(0, location);
        item->SetProperty(wxS("Name"), itemName);
        location->AddItem(item);
        SaveItem(Db(), item);
    }

    // Looks at the direct children of the root only. Items in deeper locations are left out, which
    // matters to tests that move locations below each other.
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
    // The path is used directly by the test too, since the server runs on the same machine.
    const std::string backup = m_folder + "/inventory.fbk";
    {
        Location root(0, wxS("My Locations"), 0, nullptr);
        Start(root);
        EXPECT_EQ(ItemNames(root), std::vector<wxString>());
        SaveNewItem(root, wxS("Office"), wxS("Desk"));

        // Desk is stored before the backup and Bicycle after it, so the contents after the restore
        // tell which state is in the file.
        BackupDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));
        EXPECT_TRUE(std::filesystem::file_size(backup) > 0);
        ASSERT_TRUE(Db()->Connected());
        SaveNewItem(root, wxS("Garage"), wxS("Bicycle"));

        RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));
        // A successful restore leaves the program detached, so it has to start again before it can
        // store anything.
        EXPECT_FALSE(Db()->Connected());
        EXPECT_FALSE(std::filesystem::exists(RestoreTemporaryName(m_folder + "/lumbrel.fdb")));
    }
    // A new tree is needed, because the old one still holds the garage that the restored file does
    // not know.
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
    // Not a backup at all, so it fails as a database error. The half file below begins like a real
    // backup and ends too early, and that is reported as a JXError.
    dbtesting::WriteFile(broken, std::string(30000, 'x'));
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(broken)), DBC::Exception);
    dbtesting::WriteFile(broken, whole.substr(0, whole.size() / 2));
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(broken)), JXError);
    ASSERT_TRUE(Db()->Connected());
    EXPECT_FALSE(std::filesystem::exists(RestoreTemporaryName(m_folder + "/lumbrel.fdb")));
    // Saving on the same connection and tree shows that the failed restores left both usable.
    SaveNewItem(root, wxS("Garage"), wxS("Bicycle"));
    Detach();

    Location again(0, wxS("My Locations"), 0, nullptr);
    Start(again);
    // Garage comes first although Office was stored first: the list follows the order of loading,
    // not of storing.
    EXPECT_EQ(ItemNames(again), (std::vector<wxString> {wxS("Garage/Bicycle"), wxS("Office/Desk")}));
}

namespace {

// A second program on the same server database: its own connection and its
// own copy of the tree, loaded the way the program loads it.
class OtherUser {
public:
    // Connects and loads without upgrading the schema, so Start must have upgraded the file before
    // one is created. The tree is a snapshot of this moment; later changes by others do not reach
    // it, and the conflict tests are built on that.
    OtherUser()
        : database(DBC::DatabaseFactory("", GetDatabaseFileName(), GetDatabaseUserName(), GetDatabasePassword(),
                                        "", "UTF8", "")),
          root(0, wxS("My Locations"), 0, nullptr)
    {
        database->Connect();
        LoadLocations(database, &root);
    }
    ~OtherUser() { database->Disconnect(); }

    Location* Find(const wxString& name) { return FindLocation(&root, name); }
    // The location must exist in this tree, as the result of Find is used unchecked; a missing
    // item gives null.
    Item* FindItem(const wxString& location, const wxString& name)
    {
        for (Item* item : Find(location)->GetOwnItems())
            if (item->GetProperty(wxS("Name")) == name)
                return item;
        return nullptr;
    }

    // Searches depth first, beginning with the given location itself, and returns the first match
    // or null. It is static so that tests can also search the program's own tree with it.
    static Location* FindLocation(Location* location, const wxString& name)
    {
        if (location->GetName() == name)
            return location;
        for (Location* child : location->GetChildren())
            if (Location* found = FindLocation(child, name))
                return found;
        return nullptr;
    }

    DBC::Database database;
    Location root;
};

// The message of the conflict the work raises, or "" when it raises none.
template <class Work> std::string ConflictOf(Work&& work)
{
    // Catches StoreConflict alone. Any other exception passes through and fails the test, so an
    // empty result means that the work really succeeded.
    try {
        work();
    } catch (const StoreConflict& conflict) {
        return conflict.what();
    }
    return "";
}

// Changes the tree in memory only; the move is stored when the item is saved. The item must
// already be in a location.
void MoveItem(Item* item, Location* target)
{
    item->GetLocation()->RemoveItem(item);
    target->AddItem(item);
}

// As with items, nothing is stored until SaveLocation. The moved location needs a parent, so this
// cannot be used on a root.
void MoveLocation(Location* moved, Location* target)
{
    moved->GetParent()->RemoveChild(moved);
    target->AddChild(moved);
}

} // namespace

// Two programs edit the same item, or one deletes what the other edits:
// the later one is refused with the reason, and the earlier one's work stays.
TEST_F(ServerDatabase, ItemEditedOrDeletedByAnotherUserIsNotOverwritten)
{
    Location setup(0, wxS("My Locations"), 0, nullptr);
    Start(setup);
    SaveNewItem(setup, wxS("Office"), wxS("Desk"));
    SaveNewItem(setup, wxS("Garage"), wxS("Bicycle"));

    const std::string changed = "This item was changed by another user after you opened it.";
    const std::string deleted = "This item was deleted by another user after you opened it.";
    struct Case {
        const char* name;
        std::function<void(OtherUser&, Item*)> other; // what the other user does first
        std::function<void(Item*)> mine;              // then this program, on its stale copy
        std::string message;
        std::vector<wxString> stored;                 // the items as stored afterwards
    };
    // Each entry is named after the other user's action and then this program's. Whatever the
    // pair, the second action must be refused and the stored state must be exactly what the first
    // one left.
    const std::vector<Case> cases = {
        {"edit/edit",
         [](OtherUser& other, Item* item) {
             item->SetProperty(wxS("Name"), wxS("Desk by B"));
             SaveItem(other.database, item);
         },
         [](Item* item) {
             item->SetProperty(wxS("Name"), wxS("Desk by A"));
             SaveItem(Db(), item);
         },
         changed, {wxS("Garage/Bicycle"), wxS("Office/Desk by B")}},
        {"edit of a note/delete",
         [](OtherUser& other, Item* item) {
             // Only a note is added and no property changes, yet this has to count as a change of
             // the item.
             item->GetNotes().push_back(ItemNote {wxS("Oiled"), wxDateTime(1, wxDateTime::Mar, 2024), wxS("3")});
             SaveItem(other.database, item);
         },
         [](Item* item) { DeleteItem(Db(), item); }, changed, {wxS("Garage/Bicycle"), wxS("Office/Desk")}},
        {"delete/edit", [](OtherUser& other, Item* item) { DeleteItem(other.database, item); },
         [](Item* item) {
             item->SetProperty(wxS("Name"), wxS("Desk by A"));
             SaveItem(Db(), item);
         },
         deleted, {wxS("Garage/Bicycle")}},
        {"delete/move", [](OtherUser& other, Item* item) { DeleteItem(other.database, item); },
         [](Item* item) {
             // Office lies directly below the root, so its parent is the root and the search finds
             // Garage in the same tree.
             MoveItem(item, OtherUser::FindLocation(item->GetLocation()->GetParent(), wxS("Garage")));
             SaveItem(Db(), item);
         },
         deleted, {wxS("Garage/Bicycle")}},
        {"move/edit",
         [](OtherUser& other, Item* item) {
             MoveItem(item, other.Find(wxS("Garage")));
             SaveItem(other.database, item);
         },
         [](Item* item) {
             // Touches a property the other user left alone. The refusal therefore concerns the
             // item as a whole and is not decided field by field.
             item->SetProperty(wxS("Serial"), wxS("42"));
             SaveItem(Db(), item);
         },
         changed, {wxS("Garage/Bicycle"), wxS("Garage/Desk")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detach();
        Location mine(0, wxS("My Locations"), 0, nullptr);
        // Must load before the other user acts, since that is what makes this copy stale.
        Start(mine);
        OtherUser other;
        c.other(other, other.FindItem(wxS("Office"), wxS("Desk")));

        Item* stale = nullptr;
        // Office holds one item at the start of each case, so the loop ends with that item.
        for (Item* item : OtherUser::FindLocation(&mine, wxS("Office"))->GetOwnItems())
            stale = item;
        ASSERT_TRUE(stale);
        EXPECT_EQ(ConflictOf([&] { c.mine(stale); }), c.message);

        // Reads through a new connection, so the check sees what was committed and neither of the
        // two edited trees.
        OtherUser after;
        std::vector<wxString> stored = ItemNames(after.root);
        // Sorted so that the expected lists can be written by name, whatever order the items load
        // in.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.stored);
        // Back to the start for the next case.
        Location* office = after.Find(wxS("Office"));
        // Walks over a copy of the pointers, so the loop does not depend on what DeleteItem does
        // to the location's own list.
        for (Item* item : std::vector<Item*>(office->GetOwnItems().begin(), office->GetOwnItems().end()))
            DeleteItem(after.database, item);
        // After the move case the desk lies in Garage, so emptying Office alone would leave it
        // there for the next case.
        for (Item* item : after.Find(wxS("Garage"))->GetOwnItems())
            if (item->GetProperty(wxS("Name")) == wxS("Desk"))
                DeleteItem(after.database, item);
        auto* desk = new Item(0, office);
        desk->SetProperty(wxS("Name"), wxS("Desk"));
        office->AddItem(desk);
        SaveItem(after.database, desk);
    }
}

// An item never lands in a location that another user deleted, and a
// location that another user filled meanwhile is not deleted with the new
// item; a location is not moved below one that another user moved below it.
TEST_F(ServerDatabase, LocationsChangedByAnotherUserAreNotOverwritten)
{
    Location mine(0, wxS("My Locations"), 0, nullptr);
    Start(mine);
    SaveNewItem(mine, wxS("Office"), wxS("Desk"));
    SaveNewItem(mine, wxS("Garage"), wxS("Bicycle"));
    SaveNewItem(mine, wxS("Attic"), wxS("Box"));
    Location* office = OtherUser::FindLocation(&mine, wxS("Office"));
    Location* garage = OtherUser::FindLocation(&mine, wxS("Garage"));
    Location* attic = OtherUser::FindLocation(&mine, wxS("Attic"));

    OtherUser other;
    // This program's tree still shows Office, and the next three saves all try to put something
    // into it.
    DeleteLocation(other.database, other.Find(wxS("Office")));
    auto* lamp = new Item(0, office);
    lamp->SetProperty(wxS("Name"), wxS("Lamp"));
    office->AddItem(lamp);
    EXPECT_EQ(ConflictOf([&] { SaveItem(Db(), lamp); }),
              "The location \"Office\" was deleted by another user. Nothing was stored.");
    // A refused save leaves the id at 0, so the item still counts as new.
    EXPECT_EQ(lamp->GetId(), 0);
    Item* bicycle = garage->GetOwnItems().front();
    // Bicycle is already stored, unlike the lamp. It moves in this tree only, and its row stays in
    // Garage, where the last line of the test counts it.
    MoveItem(bicycle, office);
    EXPECT_EQ(ConflictOf([&] { SaveItem(Db(), bicycle); }),
              "The location \"Office\" was deleted by another user. Nothing was stored.");
    auto* shelf = new Location(1, wxS("Shelf"), 0, office);
    office->AddChild(shelf);
    EXPECT_EQ(ConflictOf([&] { SaveLocation(Db(), shelf); }),
              "The location \"Office\" was deleted by another user. Nothing was stored.");

    // The other user adds an item to the garage: deleting the garage as
    // this program knows it would take that item along unseen.
    auto* car = new Item(0, other.Find(wxS("Garage")));
    car->SetProperty(wxS("Name"), wxS("Car"));
    other.Find(wxS("Garage"))->AddItem(car);
    SaveItem(other.database, car);
    // The garage's own row is unchanged; what differs is its content, so the check has to cover
    // the items below it.
    EXPECT_EQ(ConflictOf([&] { DeleteLocation(Db(), garage); }),
              "Another user changed the items or sublocations of \"Garage\" after you opened it. Nothing was "
              "removed.");

    // Renamed by one, renamed by the other.
    Location* otherAttic = other.Find(wxS("Attic"));
    otherAttic->SetName(wxS("Loft"));
    SaveLocation(other.database, otherAttic);
    // The message below names Roof, this program's unsaved name, and not the stored Loft.
    attic->SetName(wxS("Roof"));
    EXPECT_EQ(ConflictOf([&] { SaveLocation(Db(), attic); }),
              "The location \"Roof\" was changed by another user after you opened it.");

    // Each user moves one location below the other: the second move would
    // make a circle that neither program could show.
    OtherUser first;
    // Both load before either one moves anything, so each sees Garage and Loft side by side below
    // the root.
    OtherUser second;
    MoveLocation(first.Find(wxS("Garage")), first.Find(wxS("Loft")));
    SaveLocation(first.database, first.Find(wxS("Garage")));
    // Stored already is Garage below Loft. Loft below Garage would close the ring, and neither
    // could be reached from the root any more. Loft itself was not changed by the first user, so
    // comparing the moved location alone would not show the problem.
    MoveLocation(second.Find(wxS("Loft")), second.Find(wxS("Garage")));
    EXPECT_EQ(ConflictOf([&] { SaveLocation(second.database, second.Find(wxS("Loft"))); }),
              "Another user moved the locations meanwhile. Nothing was stored.");

    OtherUser after;
    // Garage now lies below Loft, and ItemNames does not go that deep, so its items are checked
    // separately.
    EXPECT_EQ(ItemNames(after.root), (std::vector<wxString> {wxS("Loft/Box")}));
    EXPECT_EQ(after.Find(wxS("Loft"))->GetParent(), &after.root);
    ASSERT_TRUE(after.Find(wxS("Garage")));
    EXPECT_EQ(after.Find(wxS("Garage"))->GetParent()->GetName(), wxS("Loft"));
    // The two are Bicycle, whose move was refused, and the other user's Car.
    EXPECT_EQ(after.Find(wxS("Garage"))->GetOwnItems().size(), 2u);
}

namespace {

// The number of stored photos of the item, read on the connection.
int StoredPhotos(DBC::Database database, int itemId)
{
    // A transaction of its own, started now, sees the rows that other connections have committed
    // by this time.
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare("select count(*) from item_image where item_id = ?");
    st->Set(1, static_cast<int32_t>(itemId));
    st->Execute();
    // Stays at -1 if no row is fetched, which no expected count can match.
    int32_t count = -1;
    if (st->Fetch())
        st->Get(1, count);
    transaction->Commit();
    return count;
}

// Another program's photo change: one statement on its connection.
void PhotoChange(OtherUser& other, const std::string& sql, int itemId)
{
    // The statement must have exactly one parameter, the item id. It is committed before the
    // function returns, so the stale program's next action meets the finished change.
    DBC::Transaction transaction = DBC::TransactionFactory(other.database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(other.database, transaction);
    st->Prepare(sql);
    st->Set(1, static_cast<int32_t>(itemId));
    st->Execute();
    transaction->Commit();
}

// Draws the number from the same generator as the program, so it cannot collide with a photo
// stored through the model. The row has no picture, as only its existence matters here.
const char* const addPhoto
    = "insert into item_image (image_number, item_id) values (gen_id(gen_item_image_id, 1), ?)";
const char* const removePhotos = "delete from item_image where item_id = ?";

} // namespace

// A photo that another user added or removed is a change of the item: this
// program's save, delete or photo change of its stale copy is refused.  Its
// own photo changes, and the photos it read, never count as another user's.
TEST_F(ServerDatabase, PhotosChangedByAnotherUserAreSeen)
{
    const wxImage picture(8, 6);
    struct Case {
        const char* name;
        std::function<void(OtherUser&, Item*)> other; // what the other user does first
        std::function<void(Item*)> mine;              // then this program, on its stale copy
        std::string message;
        // Every item starts with one photo, so 2 means one was added, 0 that it was removed and 1
        // that nothing changed.
        int photos; // stored afterwards
    };
    const std::string changed = "This item was changed by another user after you opened it.";
    // Changes the serial and not the name, so the item can still be found as Desk afterwards.
    const auto rename = [](Item* item) {
        item->SetProperty(wxS("Serial"), wxS("42"));
        SaveItem(Db(), item);
    };
    const std::vector<Case> cases = {
        {"photo added/edit",
         [](OtherUser& other, Item* item) { PhotoChange(other, addPhoto, item->GetId()); }, rename, changed,
         2},
        {"photo removed/edit",
         [](OtherUser& other, Item* item) { PhotoChange(other, removePhotos, item->GetId()); }, rename,
         changed, 0},
        {"photo removed/delete",
         [](OtherUser& other, Item* item) { PhotoChange(other, removePhotos, item->GetId()); },
         [](Item* item) { DeleteItem(Db(), item); }, changed, 0},
        {"photo added/photo added",
         [](OtherUser& other, Item* item) { PhotoChange(other, addPhoto, item->GetId()); },
         [&](Item* item) { item->SavePhoto(picture, picture); }, changed, 2},
        {"edit/photo removed",
         [](OtherUser& other, Item* item) {
             // Here the other user edits the item and leaves its photos alone; the stale program's
             // photo deletion must be refused all the same.
             item->SetProperty(wxS("Serial"), wxS("7"));
             SaveItem(other.database, item);
         },
         [](Item* item) {
             // The photo number is known only from the thumbnails, so they are read before one can
             // be deleted.
             ASSERT_TRUE(item->LoadThumbnails());
             item->DeletePhoto(item->GetThumbnail(0)->imageNumber);
         },
         changed, 1},
        {"nothing/own photo changes and edit", [](OtherUser&, Item*) {},
         [&](Item* item) {
             // Each step has to bring the copy's view of the stored item up to date, or the
             // following step would be refused as another user's change. The count goes from 1 to
             // 0 and then to 2.
             ASSERT_TRUE(item->LoadThumbnails());
             item->DeletePhoto(item->GetThumbnail(0)->imageNumber);
             item->SavePhoto(picture, picture);
             item->SavePhoto(picture, picture);
             rename(item);
         },
         "", 2},
    };

    // One item per case, each with one photo stored through the model and
    // edited afterwards: the program's own photo is no change of another.
    {
        Location setup(0, wxS("My Locations"), 0, nullptr);
        Start(setup);
        for (const Case& c : cases) {
            // The location gets the name of the case, which is how the loop further down finds the
            // item belonging to it.
            SaveNewItem(setup, wxString::FromUTF8(c.name), wxS("Desk"));
            Item* desk = OtherUser::FindLocation(&setup, wxString::FromUTF8(c.name))->GetOwnItems().front();
            desk->SavePhoto(picture, picture);
            desk->SetProperty(wxS("Comment"), wxS("with a photo"));
            EXPECT_EQ(ConflictOf([&] { SaveItem(Db(), desk); }), "");
        }
        // A clone's copied photos are its own as well.
        Item* source = OtherUser::FindLocation(&setup, wxS("photo added/edit"))->GetOwnItems().front();
        auto* clone = new Item(*source);
        source->GetLocation()->AddItem(clone);
        // The clone has to be stored before its photos are copied, because the copied rows need
        // its id.
        SaveItem(Db(), clone);
        CopyPhotos(GetDatabaseConnection(), *source, *clone);
        EXPECT_EQ(StoredPhotos(Db(), clone->GetId()), 1);
        // Also removes the clone again, so that the location is back to the single desk that the
        // first case expects.
        EXPECT_EQ(ConflictOf([&] { DeleteItem(Db(), clone); }), "");
    }
    Detach();
    Location mine(0, wxS("My Locations"), 0, nullptr);
    Start(mine);
    // Both trees are loaded once, before any case runs. That works because every case touches only
    // the item in its own location.
    OtherUser other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString location = wxString::FromUTF8(c.name);
        Item* theirs = other.FindItem(location, wxS("Desk"));
        Item* stale = OtherUser::FindLocation(&mine, location)->GetOwnItems().front();
        ASSERT_TRUE(theirs && stale);
        // The count is known right after loading, without reading the thumbnails.
        EXPECT_EQ(stale->GetPhotoCount(), 1);
        c.other(other, theirs);
        EXPECT_EQ(ConflictOf([&] { c.mine(stale); }), c.message);
        EXPECT_EQ(StoredPhotos(other.database, theirs->GetId()), c.photos);
    }
    OtherUser after;
    EXPECT_EQ(after.FindItem(wxS("edit/photo removed"), wxS("Desk"))->GetProperty(wxS("Serial")), wxS("7"));
    // The item must still be there, since its deletion was refused; only the photo is gone.
    EXPECT_EQ(after.FindItem(wxS("photo removed/delete"), wxS("Desk"))->GetPhotoCount(), 0);
    EXPECT_EQ(
        after.FindItem(wxS("nothing/own photo changes and edit"), wxS("Desk"))->GetProperty(wxS("Serial")),
        wxS("42"));
}

// The README's set-up with a user of one's own: the user may create
// databases, and the shipped file reaches the server through a backup and a
// restore made as that user, which makes the user its owner; the first
// start then upgrades it.  A plain copy belongs to SYSDBA, and its upgrade
// is refused to another user.
TEST_F(ServerDatabase, AUserOfOnesOwnSetUpAsTheReadmeSays)
{
    {
        // Connects before LUMBREL_DB_USER names the new user, so the login is still the
        // administrator's, who may create users and grant rights.
        DBC::Database admin = DBC::DatabaseFactory("", GetDatabaseFileName(), GetDatabaseUserName(),
                                                   GetDatabasePassword(), "", "UTF8", "");
        admin->Connect();
        DBC::Transaction transaction = DBC::TransactionFactory(admin);
        transaction->Start();
        DBC::Statement statement = DBC::StatementFactory(admin, transaction);
        statement->Prepare("create user anna password 'secret'");
        statement->Execute();
        statement->Prepare("grant create database to user anna");
        statement->Execute();
        // The user and the grant take effect with the commit, so it has to come before the first
        // login as that user.
        transaction->Commit();
        admin->Disconnect();
    }
    ::setenv("LUMBREL_DB_USER", "anna", 1);
    ::setenv("LUMBREL_DB_PASSWORD", "secret", 1);
    // The destructor also runs when an ASSERT leaves the test early. Otherwise the following tests
    // would log in as this user.
    struct Credentials {
        ~Credentials()
        {
            ::unsetenv("LUMBREL_DB_USER");
            ::unsetenv("LUMBREL_DB_PASSWORD");
        }
    } credentials;

    // The copy of SetUp belongs to SYSDBA.
    {
        Location root(0, wxS("My Locations"), 0, nullptr);
        try {
            // Attaching is allowed to this user; it is the upgrade inside the start that the
            // server refuses.
            Start(root);
            ADD_FAILURE() << "the upgrade of SYSDBA's file ran as another user";
        } catch (const DBC::Exception& error) {
            EXPECT_NE(StartFailureText(error).find(wxS("The user may not upgrade this database: only the owner of "
                                                       "the file (or SYSDBA) may.")),
                      wxString::npos)
                << error.what();
        }
        // A refused upgrade leaves the connection attached, so it is closed before the variable
        // names another folder.
        Detach();
    }

    const std::string backup = m_folder + "/shipped.fbk";
    const std::string own = m_folder + "/own";
    std::filesystem::create_directory(own);
    int exitCode = -1;
    // Reads the shipped file by its plain path, without the server, as SYSDBA who owns it.
    std::string output = dbtesting::RunProgram({"/usr/bin/gbak", "-b", "-user", "SYSDBA", LUMBREL_BASE_DATABASE,
                                                backup},
                                               &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    // Creates the database through the server as the new user. Whoever creates a database owns it,
    // and this is what allows the upgrade below.
    output = dbtesting::RunProgram({"/usr/bin/gbak", "-c", "-user", "anna", "-password", "secret", backup,
                                    server->Address() + ":" + own + "/lumbrel.fdb"},
                                   &exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    ::setenv("LUMBREL_DIRECTORY", (server->Address() + ":" + own).c_str(), 1);
    {
        Location root(0, wxS("My Locations"), 0, nullptr);
        // The first start upgrades the file, and the second one after the block shows that an
        // upgraded file opens again with its data.
        Start(root);
        SaveNewItem(root, wxS("Office"), wxS("Desk"));
        Detach();
    }
    Location root(0, wxS("My Locations"), 0, nullptr);
    Start(root);
    EXPECT_EQ(ItemNames(root), std::vector<wxString> {wxS("Office/Desk")});
}

// Start-up failures against a server name what failed, the setting to check
// and the engine's cause; a connection that goes later is told apart from
// other failures.
TEST_F(ServerDatabase, StartFailuresNameTheSettingAndTheCause)
{
    struct Case {
        const char* name;
        std::string directory;
        // Null leaves LUMBREL_DB_PASSWORD unset for the case.
        const char* password;
        const char* reason;
    };
    // The three cases fail at different points: at the login, at opening the file, and before any
    // server answers. Each must lead the reader to the setting that matters.
    const std::vector<Case> cases = {
        {"wrong password", server->Address() + ":" + m_folder, "not-the-password",
         "The server refused the login: check the user name and password in LUMBREL_DB_USER and "
         "LUMBREL_DB_PASSWORD."},
        {"missing file", server->Address() + ":" + m_folder + "/missing", nullptr,
         "The server cannot open the database file: check the folder named in LUMBREL_DIRECTORY and that it "
         "holds lumbrel.fdb."},
        {"no server", "localhost/1:" + m_folder, nullptr,
         "The database server cannot be reached: check the server named in LUMBREL_DIRECTORY and that it "
         "runs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("LUMBREL_DIRECTORY", c.directory.c_str(), 1);
        if (c.password)
            ::setenv("LUMBREL_DB_PASSWORD", c.password, 1);
        // Stays empty if the open succeeds, and the comparison below then fails.
        std::string text;
        try {
            OpenDatabase(GetDatabaseConnection());
        } catch (const DBC::Exception& error) {
            text = StartFailureText(error).ToStdString(wxConvUTF8);
            // The first two cases reach a running server, so they must not count as a lost
            // connection. For the unreachable server either answer is accepted.
            EXPECT_FALSE(IsConnectionLost(error) && std::string(c.name) != "no server");
        }
        ::unsetenv("LUMBREL_DB_PASSWORD");
        // The server part ends at the first colon: "localhost/1:/folder" gives "localhost/1".
        const std::string server = c.directory.substr(0, c.directory.find(':'));
        // "Cause:" and its line break are 7 characters, so the comparison ends right before the
        // engine's own text, which is not compared word for word.
        EXPECT_EQ(text.substr(0, text.find("Cause:\n") + 7),
                  "The inventory database could not be opened.\n\n" + std::string(c.reason) + "\n\nDatabase: "
                      + c.directory + "/lumbrel.fdb (LUMBREL_DIRECTORY)\nServer: " + server
                      + "\nUser: SYSDBA (LUMBREL_DB_USER)\n\nCause:\n");
        EXPECT_GT(text.size(), text.find("Cause:\n") + 8); // the engine's message follows
        // The message may be shown on screen or passed on, so it must not contain the password
        // that was tried.
        EXPECT_EQ(text.find("not-the-password"), std::string::npos);
        Detach();
    }
}

TEST_F(ServerDatabase, ALostConnectionIsToldApart)
{
    // A server of its own, because the test stops it and the shared one is still needed by the
    // other tests.
    auto own = std::make_unique<FirebirdServer>();
    std::filesystem::copy_file(LUMBREL_BASE_DATABASE, own->DataFolder() + "/lumbrel.fdb");
    ::setenv("LUMBREL_DIRECTORY", (own->Address() + ":" + own->DataFolder()).c_str(), 1);
    Location root(0, wxS("My Locations"), 0, nullptr);
    Start(root);
    // Stops the server while the program is attached, so the next save is the first to notice.
    own.reset(); // the server goes
    try {
        SaveNewItem(root, wxS("Office"), wxS("Desk"));
        ADD_FAILURE() << "saved without a server";
    } catch (const DBC::Exception& error) {
        EXPECT_TRUE(IsConnectionLost(error)) << error.what();
        const std::string text = ConnectionLostText(error).ToStdString(wxConvUTF8);
        // Only the first paragraph is fixed; the text after the blank line depends on the error.
        EXPECT_EQ(text.substr(0, text.find("\n\n")),
                  "The connection to the database was lost; nothing more can be stored until it is back.");
    }
    try {
        Detach();
    } catch (const DBC::Exception&) {
        // Detaching may fail because the server is gone. Emptying the handle by hand leaves
        // nothing for the Detach in TearDown to disconnect, so it does not fail a second time.
        GetDatabaseConnection().database = DBC::Database();
    }
}
