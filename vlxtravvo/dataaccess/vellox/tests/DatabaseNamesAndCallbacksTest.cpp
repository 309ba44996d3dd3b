// The database component's names (automatic names, the process-wide list,
// names handed to the datasets of its owner, loading) and the unit's engine
// callbacks for passwords, record numbers and progress.
#include "DatabaseTestSupport.h"

#include "VlxDataSetCallbacks.h"

#include <memory>
#include <thread>

using namespace dbtest;

namespace {

// Runs the database component through its naming rules, then calls the engine callbacks directly
// as plain functions and checks what they reach. The naming tests read back what ends up in the
// component, the shared list and the datasets under the same owner. The password and record number
// tests open a database for its session handle and pass that handle in, since it selects the
// component. The component list, the default password event and the progress table outlive a
// single test, so each test has to leave them as it found them.
class DatabaseNames : public DatabaseTest {};

// A dataset table that reports progress.
class TProgressTable : public TComponent, public IVlxProgressTable {
public:
    TObject* ProgressSender() override { return this; }
    const TVlxProgressEvent& ProgressHandler() const override { return OnProgress; }
    TVlxProgressEvent OnProgress;
};

// The key the password callback wrote as UTF-16LE text.
std::u16string KeyIn(const std::vector<uint8_t>& buffer)
{
    std::u16string key;
    // Each character is two bytes, low byte first: AC 20 gives U+20AC. Reading ends at the first
    // zero character, so bytes left over behind the terminator don't count.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0)
            break;
        key += c;
    }
    return key;
}

} // namespace

TEST_F(DatabaseNames, AutomaticNamesCountPastTheOtherComponents)
{
    ASSERT_EQ(VlxDatabaseList::Count(), 0) << "no component is left by another test";
    TVlxDatabase plain;
    // Counters 1, 2, 3; the first two go again.
    auto one = std::make_unique<TVlxDatabase>();
    one->SetAutoDatabaseName(true);
    auto two = std::make_unique<TVlxDatabase>();
    two->SetAutoDatabaseName(true);
    TVlxDatabase three;
    three.SetAutoDatabaseName(true);
    EXPECT_EQ(three.AutoNameCounter(), 3);
    // Frees counters 1 and 2 while 3 stays in use. The X_4 below shows that the gap is not filled
    // again.
    one.reset();
    two.reset();

    TVlxDatabase database;
    database.SetDatabaseName("X");
    database.SetAutoDatabaseName(true);
    EXPECT_EQ(database.DatabaseName(), "X_4") << "beside counters 0 and 3";
    // A name set while it is on gets the counter too.
    database.SetDatabaseName("Y");
    EXPECT_EQ(database.DatabaseName(), "Y_4");
    database.SetAutoDatabaseName(false);
    database.SetDatabaseName("Z");
    EXPECT_EQ(database.DatabaseName(), "Z");
}

TEST_F(DatabaseNames, AutomaticNamesGoToTheDatasetsOfTheOwnerAndRefuseASecondComponent)
{
    TComponent owner;
    auto* database = new TVlxDatabase(&owner);
    auto* first = new TClientDataSet(&owner);
    auto* second = new TClientDataSet(&owner);
    // Has no owner, so the component's name must not reach it and the test has to delete it
    // itself.
    auto* elsewhere = new TClientDataSet(nullptr);
    first->databaseName = "old";
    database->SetDatabaseName("Inv");
    database->SetAutoDatabaseName(true);
    const std::string name = database->DatabaseName();
    EXPECT_EQ(name, "Inv_" + std::to_string(database->AutoNameCounter()));
    EXPECT_EQ(first->databaseName, name);
    EXPECT_EQ(second->databaseName, name);
    EXPECT_EQ(elsewhere->databaseName, "");
    delete elsewhere;

    // A name that differs only in case is left as it is.
    database->SetAutoDatabaseName(false);
    // One dataset already holds the name in another case, the other still holds the automatic
    // name, so a single call shows both the skip and the write.
    first->databaseName = "INV_X";
    database->SetDatabaseName("inv_x");
    database->PropagateDatabaseName();
    EXPECT_EQ(first->databaseName, "INV_X");
    EXPECT_EQ(second->databaseName, "inv_x");

    // The owner now holds two database components. Automatic names were switched off above, so
    // switching them on is a real change that can be refused.
    new TVlxDatabase(&owner);
    EXPECT_EQ(FailureOf([&] { database->SetAutoDatabaseName(true); }),
              "Cannot enable AutoSessionName property with more than one session on a form or data-module");
    EXPECT_FALSE(database->AutoDatabaseName());
}

TEST_F(DatabaseNames, TheListFindsNamesWithoutCaseAndTheComponentNameIsTheFirstDatabaseName)
{
    TVlxDatabase first;
    first.SetName("Travvo");
    EXPECT_EQ(first.DatabaseName(), "Travvo") << "an empty name takes the component's";
    first.SetName("Other");
    EXPECT_EQ(first.DatabaseName(), "Travvo");
    TVlxDatabase second;
    second.SetDatabaseName("TRAVVO");

    const int32_t found = FindDatabase("travvo");
    ASSERT_GE(found, 0);
    EXPECT_EQ(VlxDatabaseList::Item(found), &first);
    // The second argument leaves that component out of the search, which is how a duplicate name
    // is found.
    EXPECT_EQ(VlxDatabaseList::Item(FindDatabase("travvo", &first)), &second);
    EXPECT_EQ(FindDatabase("travvo2"), -1);
    EXPECT_EQ(VlxDatabaseList::Item(VlxDatabaseList::Count()), nullptr);
}

TEST_F(DatabaseNames, ALoadedComponentConnectsAndHandsOnItsNameWhenLoadingEnds)
{
    TComponent owner;
    auto* dataSet = new TClientDataSet(&owner);
    auto* database = new TVlxDatabase(&owner);
    // From here to FinishLoading the setters only store: no connection is made and no dataset gets
    // the name.
    database->Loading();
    database->SetDatabaseName("Loaded");
    database->SetLocation(Folder("inv"));
    database->SetAutoDatabaseName(true);
    database->SetConnected(true);
    EXPECT_FALSE(database->Connected()) << "held back while loading";
    EXPECT_EQ(dataSet->databaseName, "");
    database->FinishLoading();
    EXPECT_TRUE(database->Connected());
    // Automatic names are on, yet a name set during loading gets no counter.
    EXPECT_EQ(database->DatabaseName(), "Loaded");
    EXPECT_EQ(dataSet->databaseName, "Loaded");
}

TEST_F(DatabaseNames, ThePasswordCallbackAsksTheComponentOfTheSession)
{
    TVlxDatabase database;
    database.SetLocation(Folder("inv"));
    database.Open();
    const int32_t session = database.SessionHandle();
    // The fill of 'X' tells an untouched buffer from a written one.
    std::vector<uint8_t> buffer(512, 'X');

    EXPECT_EQ(PasswordCallback(session, "Safe", buffer.data()), 1) << "nobody to ask";
    EXPECT_EQ(buffer[0], 'X');

    std::vector<std::string> asked;
    // The two accented characters check both bytes of a unit: U+00E9 fits in the low byte, U+20AC
    // needs the high one too.
    std::u16string give = u"s\u00e9cret\u20ac";
    bool retry = true;
    // Captures by reference, so the later changes to give and retry steer this same handler.
    database.OnPassword = [&](TObject* sender, const std::string& table, std::u16string& key, bool& again) {
        EXPECT_EQ(sender, nullptr);
        asked.push_back(table);
        key = give;
        again = retry;
    };
    EXPECT_EQ(PasswordCallback(session, "Safe", buffer.data()), 0);
    EXPECT_EQ(KeyIn(buffer), give);
    EXPECT_EQ(asked, (std::vector<std::string> {"Safe"}));

    // KeyIn returns exactly 80 characters only if a zero follows them; otherwise it would read on
    // into the old 'X' bytes.
    give = std::u16string(100, u'k');
    EXPECT_EQ(PasswordCallback(session, "Safe", buffer.data()), 0);
    EXPECT_EQ(KeyIn(buffer), std::u16string(80, u'k')) << "at most 80 characters";

    retry = false;
    buffer.assign(512, 'X');
    EXPECT_EQ(PasswordCallback(session, "Safe", buffer.data()), 1);
    EXPECT_EQ(buffer[0], 'X') << "no key without a retry";

    // Another session has no component: the unit's event.
    bool unitAsked = false;
    // This event is shared by the whole process and refers to locals of this test, so it must be
    // cleared before the test returns.
    DefaultPasswordEvent() = [&](TObject*, const std::string&, std::u16string& key, bool& again) {
        unitAsked = true;
        key = u"k";
        again = true;
    };
    EXPECT_EQ(PasswordCallback(session + 50, "Safe", buffer.data()), 0);
    EXPECT_TRUE(unitAsked);
    // The three earlier calls with a handler set reached the component; this last one did not.
    EXPECT_EQ(asked.size(), 3u);
    DefaultPasswordEvent() = nullptr;
}

TEST_F(DatabaseNames, RecordNumbersGoToTheFirstDatasetOnTheCursor)
{
    TVlxDatabase database;
    database.SetLocation(Folder("inv"));
    database.Open();
    // Declared after the database so that they are destroyed first: closing them unregisters them
    // from a component that must still exist.
    TClientDataSet first(nullptr, &database);
    TClientDataSet second(nullptr, &database);
    TClientDataSet third(nullptr, &database);
    first.cursor = 7;
    second.cursor = 9;
    third.cursor = 9;
    first.Open();
    second.Open();
    third.Open();

    RecordNumberCallback(database.SessionHandle(), 9, 3, 5);
    EXPECT_TRUE(first.moved.empty());
    EXPECT_EQ(second.moved, (std::vector<std::pair<int32_t, int32_t>> {{3, 5}}));
    EXPECT_TRUE(third.moved.empty()) << "only the first on that cursor";
    // Cursor 7 does belong to the first dataset, so only the session number can keep this call
    // away from it.
    RecordNumberCallback(database.SessionHandle() + 1, 7, 1, 2);
    EXPECT_TRUE(first.moved.empty()) << "another session";
}

TEST_F(DatabaseNames, ProgressGoesToTheTableOfTheCallingThread)
{
    EXPECT_EQ(ProgressCallback(1, 2), 0) << "no table";
    TProgressTable table;
    SetProgressTable(&table);
    EXPECT_EQ(ProgressCallback(1, 2), 0) << "a table without a handler";

    std::vector<int32_t> reported;
    bool stop = false;
    table.OnProgress = [&](TObject* sender, uint8_t percent, bool& stopIt) {
        EXPECT_EQ(sender, &table);
        reported.push_back(percent);
        stopIt = stop;
    };
    struct Case {
        int32_t done;
        int32_t total;
        int32_t percent;
    };
    // A total of zero or less counts as finished. Fractions are cut, 2 of 3 being 66, and 12 of 10
    // is capped at 100. In the large case, 2000000000 times 100 would overflow 32 bits.
    const Case cases[] = {
        {5, 0, 100},   {5, -3, 100}, {0, 10, 0}, {5, 10, 50}, {2, 3, 66}, {2000000000, 2100000000, 95},
        {12, 10, 100},
    };
    for (const Case& c : cases) {
        reported.clear();
        EXPECT_EQ(ProgressCallback(c.done, c.total), 0);
        EXPECT_EQ(reported, std::vector<int32_t> {c.percent}) << c.done << " of " << c.total;
    }
    stop = true;
    EXPECT_EQ(ProgressCallback(1, 2), 1);

    // Starts as non-null, so the null seen afterwards must come from the other thread.
    IVlxProgressTable* other = &table;
    std::thread([&] { other = ProgressTable(); }).join();
    EXPECT_EQ(other, nullptr) << "held per thread";
    // The table is a local, so the thread must not keep a pointer to it after the test.
    SetProgressTable(nullptr);
}
