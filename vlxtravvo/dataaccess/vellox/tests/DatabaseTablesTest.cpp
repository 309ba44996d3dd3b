// The database component's tables on the real engine: opening a table with
// the tables its links name, table passwords asked of the handlers, the
// open-mode word and closing the unused tables.
#include "DatabaseTestSupport.h"

#include "VlxDataSetCallbacks.h"

using namespace dbtest;

namespace {

class DatabaseTables : public DatabaseTest {
protected:
    void SetUp() override
    {
        database.SetLocation(Folder("inv"));
        database.Open();
        ASSERT_TRUE(database.Connected());
    }

    int32_t Find(const std::u16string& name)
    {
        return VlxEng::FindRelation(database.SessionHandle(), name.c_str());
    }

    TVlxDatabase database;
};

// Restores the unit's password event.
class DefaultPasswordGuard {
public:
    ~DefaultPasswordGuard() { DefaultPasswordEvent() = nullptr; }
};

} // namespace

TEST_F(DatabaseTables, OpenModeWord)
{
    struct Case {
        bool tableExclusive;
        int32_t mask;
        TVlxFlushMode tableFlush;
        bool databaseExclusive;
        TVlxFlushMode databaseFlush;
        int32_t mode;
    };
    const Case cases[] = {
        {false, 15, tfmDefault, false, tfmDefault, 63743},
        {false, 0, tfmDefault, false, tfmDefault, 0xF8F0},
        {false, 0x1F3, tfmDefault, false, tfmDefault, 0xF8F3}, // only bits 0 to 3 of the mask
        {true, 15, tfmDefault, false, tfmDefault, 63743 + 256},
        {false, 15, tfmDefault, true, tfmDefault, 63743 + 256},
        {false, 15, tfmSecure, false, tfmDefault, 63743 + 512},
        {false, 15, tfmDefault, false, tfmSecure, 63743 + 512},
        {false, 15, tfmFast, false, tfmSecure, 63743},
        {true, 1, tfmSecure, true, tfmFast, 0xF8F1 + 256 + 512},
    };
    TVlxDatabase settings;
    for (const Case& c : cases) {
        settings.SetExclusive(c.databaseExclusive);
        settings.SetFlushMode(c.databaseFlush);
        EXPECT_EQ(settings.OpenModeFlags(c.tableExclusive, c.mask, c.tableFlush), c.mode) << c.mask;
    }
}

TEST_F(DatabaseTables, LinkedTablesOpenWithTheTable)
{
    CreateTable(database, "Places", {Column("Name", ftString, 20)});
    CreateTable(database, "Items", {Column("Name", ftString, 20), Column("Place", ftLink, 0, "Places")});
    // A chain that comes back: Rooms links Halls, Halls links Rooms.
    CreateTable(database, "Rooms", {Column("Name", ftString, 20), Column("Hall", ftLink, 0, "Halls")});
    CreateTable(database, "Halls", {Column("Name", ftString, 20), Column("Room", ftLink, 0, "Rooms")});

    const int32_t items = database.OpenTable(u"Items", u"", true, 0xF8FF);
    ASSERT_GT(items, 0) << LastError(database.SessionHandle());
    EXPECT_EQ(Find(u"Items"), items);
    EXPECT_GT(Find(u"Places"), 0) << "opened for the link";
    EXPECT_EQ(Find(u"Rooms"), 0);
    // Open already: the same handle.
    EXPECT_EQ(database.OpenTable(u"Items", u"", true, 0xF8FF), items);

    const int32_t rooms = database.OpenTable(u"Rooms", u"", true, 0xF8FF);
    ASSERT_GT(rooms, 0);
    EXPECT_GT(Find(u"Halls"), 0);
    EXPECT_EQ(Find(u"Rooms"), rooms);
    EXPECT_EQ(database.OpenTable(u"Missing", u"", true, 0xF8FF), -1);

    // No cursor is left behind: every table closes as unused.
    database.CloseUnusedTables();
    for (const char16_t* name : {u"Items", u"Places", u"Rooms", u"Halls"})
        EXPECT_EQ(Find(name), 0);
}

TEST_F(DatabaseTables, ALinkedTableLiesInTheFolderOfTheTable)
{
    Folder("inv/sub");
    CreateTable(database, "sub/Places", {Column("Name", ftString, 20)});
    CreateTable(database, "sub/Items", {Column("Name", ftString, 20), Column("Place", ftLink, 0, "Places")});
    ASSERT_GT(database.OpenTable(u"sub/Items", u"", true, 0xF8FF), 0) << LastError(database.SessionHandle());
    EXPECT_GT(Find(u"sub/Places"), 0);
}

TEST_F(DatabaseTables, AWrongPasswordAsksTheHandlersUntilTheyStop)
{
    CreateTable(database, "Safe", {Column("Name", ftString, 20)}, u"sécret", 5);

    // Right at once: nobody is asked.
    int32_t asked = 0;
    database.OnPassword = [&](TObject*, const std::string&, std::u16string&, bool&) { ++asked; };
    const int32_t relation = database.OpenTable(u"Safe", u"sécret", false, 0xF8FF);
    ASSERT_GT(relation, 0) << LastError(database.SessionHandle());
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(VlxEng::CloseRelation(relation), 0);

    // A handler that keeps asking for a retry with a wrong key is asked
    // again on every wrong password. The session asks it too (without a
    // sender); this one gives the session no key.
    int32_t componentAsks = 0;
    int32_t sessionAsks = 0;
    std::vector<std::string> tables;
    database.OnPassword = [&](TObject* sender, const std::string& table, std::u16string& key, bool& retry) {
        tables.push_back(table);
        if (sender == nullptr) {
            ++sessionAsks;
            return;
        }
        EXPECT_EQ(sender, &database);
        EXPECT_TRUE(key.empty()) << "the password is cleared before the component asks";
        key = u"wrong";
        retry = ++componentAsks < 3;
    };
    EXPECT_EQ(database.OpenTable(u"Safe", u"wrong", false, 0xF8FF), -12);
    EXPECT_EQ(componentAsks, 3);
    EXPECT_GE(sessionAsks, 3) << "at least once for each open";
    EXPECT_EQ(tables.front(), "Safe");

    // A handler that gives the key opens the table.
    database.OnPassword = [&](TObject*, const std::string&, std::u16string& key, bool& retry) {
        key = u"sécret";
        retry = true;
    };
    EXPECT_GT(database.OpenTable(u"Safe", u"", false, 0xF8FF), 0);
}

TEST_F(DatabaseTables, WithoutItsOwnHandlerTheUnitsPasswordEventIsAsked)
{
    DefaultPasswordGuard guard;
    CreateTable(database, "Safe", {Column("Name", ftString, 20)}, u"secret", 5);
    EXPECT_EQ(database.OpenTable(u"Safe", u"", false, 0xF8FF), -12) << "nobody to ask";

    std::vector<TObject*> senders;
    DefaultPasswordEvent() = [&](TObject* sender, const std::string&, std::u16string& key, bool& retry) {
        senders.push_back(sender);
        if (sender == &database) {
            key = u"secret";
            retry = true;
        }
    };
    EXPECT_GT(database.OpenTable(u"Safe", u"", false, 0xF8FF), 0);
    EXPECT_EQ(senders.back(), &database);
}

TEST_F(DatabaseTables, UnusedTablesCloseOnlyWhileConnected)
{
    CreateTable(database, "Places", {Column("Name", ftString, 20)});
    ASSERT_GT(database.OpenTable(u"Places", u"", true, 0xF8FF), 0);
    database.CloseUnusedTables();
    EXPECT_EQ(Find(u"Places"), 0);
    database.Close();
    EXPECT_EQ(FailureOf([&] { database.CloseUnusedTables(); }),
              "Cannot perform this action on a disconnected database");
}
