// Master links, data sources, connections and the definition collections
// of the class layer.
#include "CheckConstraints.h"
#include "Connection.h"
#include "DataLinks.h"
#include "IndexDefs.h"
#include "MemoryDataSet.h"

#include <gtest/gtest.h>

namespace {

// Returns the message of the EDatabaseError that the action raises, so a test can compare the full
// text. An action that ends normally gives the fixed text at the end, which makes the comparison
// fail readably. Exceptions of other types are not caught and reach the test framework.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

// A dataset that follows a master data source, as a detail table does.
class DetailDataSet : public TMemoryDataSet {
public:
    explicit DetailDataSet(TComponent* owner = nullptr) : TMemoryDataSet(owner), masterLink(this) {}
    // Closes here and not only in the base destructor, because masterLink and the overrides of
    // this class are gone once the base destructor runs.
    ~DetailDataSet() override
    {
        MarkDestroying();
        Close();
    }
    // The check comes before the link is touched, so a refused source leaves the previous master
    // in place. A null source skips the check and simply detaches the detail.
    void SetMasterSource(TDataSource* source)
    {
        if (source && IsLinkedTo(source))
            DatabaseError(DBMessages::CircularDataLink, this);
        masterLink.SetDataSource(source);
    }
    int defChanges = 0;
    TMasterDataLink masterLink;

protected:
    // Tells the base class which source this dataset follows.
    TDataSource* GetDataSource() override { return masterLink.DataSource(); }
    // Counts the reports of changed definitions; DefCollections reads the counter to tell an edit
    // from a mere reading.
    void DefChanged(TObject*) override { ++defChanges; }
};

void DefineLocations(TMemoryDataSet& data)
{
    data.DefineColumns({{"ID", Db::ftInteger}, {"Name", Db::ftString, 20}});
    data.AddRow({1, "Kitchen"});
    data.AddRow({2, "Garage"});
    data.AddRow({3, "Attic"});
}

class MasterDetail : public ::testing::Test {
protected:
    // Prepares both datasets but opens neither, so each test picks the order of opening. The
    // handlers and the field name are set before the master source, so nothing the link reports
    // later is missed.
    void SetUp() override
    {
        DefineLocations(master);
        masterSource.SetDataSet(&master);
        detail.DefineColumns({{"LocationID", Db::ftInteger}, {"Item", Db::ftString, 20}});
        // Records the master's ID at the moment of each event, so the list shows where the master
        // stood each time and not only how often it moved.
        detail.masterLink.OnMasterChange
            = [this](TObject*) { changes.push_back(master.FieldByName("ID")->AsInteger()); };
        detail.masterLink.OnMasterDisable = [this](TObject*) { ++disables; };
        detail.masterLink.SetFieldNames("ID");
        detail.SetMasterSource(&masterSource);
    }

    TMemoryDataSet master;
    TDataSource masterSource;
    DetailDataSet detail;
    std::vector<int32_t> changes;
    int disables = 0;
};

TEST_F(MasterDetail, TheDetailHearsEveryMoveOfTheMaster)
{
    // The detail opens first because a closed detail hears nothing; the master's own opening then
    // already counts as the first change.
    detail.Open();
    master.Open();
    ASSERT_EQ(detail.masterLink.Fields().size(), 1u);
    EXPECT_EQ(detail.masterLink.Fields()[0], master.FieldByName("ID"));
    master.Next();
    master.Last();
    master.First();
    // Opening the master gives 1, Next gives 2, Last gives 3 and First gives 1 again.
    EXPECT_EQ(changes, (std::vector<int32_t> {1, 2, 3, 1}));

    // A change of a linked field is heard, one of another field is not.
    master.Edit(); // the record as a whole counts as changed
    EXPECT_EQ(changes.back(), 1);
    // Starts from an empty list, so the edit of Name must leave it empty and the edit of ID must
    // add exactly one entry.
    changes.clear();
    master.FieldByName("Name")->SetAsString("Cellar");
    EXPECT_TRUE(changes.empty());
    master.FieldByName("ID")->SetAsInteger(10);
    EXPECT_EQ(changes, (std::vector<int32_t> {10}));
    master.Cancel();

    master.Close();
    // Closing the master reports a disable instead of a change, and the link drops the field
    // objects it had looked up.
    EXPECT_EQ(disables, 1);
    EXPECT_TRUE(detail.masterLink.Fields().empty());
}

TEST_F(MasterDetail, AnUnknownMasterFieldIsRefusedAndAClosedDetailHearsNothing)
{
    master.Open();
    EXPECT_EQ(changes.size(), 0u); // the detail is closed
    // The name is looked up at once because the master is open, and the failed lookup leaves no
    // fields behind.
    EXPECT_EQ(FailureOf([&] { detail.masterLink.SetFieldNames("Nothing"); }), "Field 'Nothing' not found");
    EXPECT_TRUE(detail.masterLink.Fields().empty());
}

TEST_F(MasterDetail, CircularLinksAreRefused)
{
    TDataSource detailSource;
    detailSource.SetDataSet(&detail);
    // IsLinkedTo asks whether a source leads back to this dataset. The master source leads to the
    // master, which follows nobody, while detailSource leads straight to the detail.
    EXPECT_TRUE(detail.IsLinkedTo(&masterSource) == false);
    EXPECT_TRUE(detail.IsLinkedTo(&detailSource));
    // The master following its own detail would close the circle.
    DetailDataSet third;
    DefineLocations(third);
    TDataSource thirdSource;
    thirdSource.SetDataSet(&third);
    // Now the detail follows third. Either step below would close the circle: third following the
    // detail, or the source that the detail follows being pointed at the detail itself.
    detail.SetMasterSource(&thirdSource);
    EXPECT_EQ(FailureOf([&] { third.SetMasterSource(&detailSource); }), "Circular datalinks are not allowed");
    EXPECT_EQ(FailureOf([&] { thirdSource.SetDataSet(&detail); }), "Circular datalinks are not allowed");
}

TEST_F(MasterDetail, ADataSourceForgetsADataSetThatGoes)
{
    TDataSource source;
    {
        TMemoryDataSet gone;
        DefineLocations(gone);
        source.SetDataSet(&gone);
        gone.Open();
        // The open dataset is visible through the source here; when the block ends it is
        // destroyed, and the source must fall back to no dataset and dsInactive.
        EXPECT_EQ(source.State(), dsBrowse);
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), dsInactive);
}

// --- Connections --------------------------------------------------------------

class TestConnection : public TCustomConnection {
public:
    using TCustomConnection::TCustomConnection;
    // Closes while DoDisconnect and GetConnected of this class can still be called; in the base
    // destructor they no longer could.
    ~TestConnection() override
    {
        MarkDestroying();
        Close();
    }
    std::vector<std::string> log;
    bool failConnect = false;

protected:
    // Logs before it may fail, so a refused attempt still shows up in the log, and sets connected_
    // only on success.
    void DoConnect() override
    {
        log.push_back("DoConnect");
        if (failConnect)
            throw EDatabaseError("cannot connect");
        connected_ = true;
    }
    void DoDisconnect() override
    {
        log.push_back("DoDisconnect");
        connected_ = false;
    }
    bool GetConnected() override { return connected_; }

private:
    bool connected_ = false;
};

TEST(Connection, ConnectsBetweenItsEventsAndTellsItsClients)
{
    TestConnection connection;
    connection.BeforeConnect = [&](TObject*) { connection.log.push_back("BeforeConnect"); };
    connection.AfterConnect = [&](TObject*) { connection.log.push_back("AfterConnect"); };
    connection.BeforeDisconnect = [&](TObject*) { connection.log.push_back("BeforeDisconnect"); };
    connection.AfterDisconnect = [&](TObject*) { connection.log.push_back("AfterDisconnect"); };
    TMemoryDataSet first, second;
    TObject plain;
    // The two datasets register without a callback and so add nothing to the log; only the plain
    // object reports what it is told.
    connection.RegisterClient(&first);
    connection.RegisterClient(&plain, [&](TObject*, bool connecting) {
        connection.log.push_back(connecting ? "client on" : "client off");
    });
    connection.RegisterClient(&second);
    // Three clients are registered, but only the two datasets are counted, with indexes 0 and 1,
    // so index 2 is out of range.
    ASSERT_EQ(connection.DataSetCount(), 2);
    EXPECT_EQ(connection.DataSets(1), &second);
    EXPECT_THROW(connection.DataSets(2), EListError);

    connection.Open();
    // Opening an open connection does nothing, so the log below holds a single round of events.
    connection.Open();
    connection.Close();
    // Clients hear of the connection after DoConnect and of its end before DoDisconnect, so in
    // both cases they are told while it is up.
    EXPECT_EQ(
        connection.log,
        (std::vector<std::string> {"BeforeConnect", "DoConnect", "client on", "AfterConnect",
                                   "BeforeDisconnect", "client off", "DoDisconnect", "AfterDisconnect"}));

    connection.UnRegisterClient(&first);
    EXPECT_EQ(connection.DataSetCount(), 1);
    // The remaining dataset moves up from index 1 to index 0.
    EXPECT_EQ(connection.DataSets(0), &second);

    connection.log.clear();
    connection.failConnect = true;
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_FALSE(connection.Connected());
    // After a failure neither the clients nor AfterConnect are called.
    EXPECT_EQ(connection.log, (std::vector<std::string> {"BeforeConnect", "DoConnect"}));
}

TEST(Connection, AClientThatLeavesWhileOthersHearIsNotToldAgain)
{
    // Declared before the connection and so destroyed after it: the destructor of the connection
    // closes it and can still call the callbacks.
    std::vector<std::string> heard;
    TObject a, b;
    TestConnection connection;
    connection.RegisterClient(&a, [&](TObject*, bool) {
        heard.push_back("a");
        // Removes b in the middle of the round of notifications, before its turn has come.
        connection.UnRegisterClient(&b);
    });
    connection.RegisterClient(&b, [&](TObject*, bool) { heard.push_back("b"); });
    connection.Open();
    EXPECT_EQ(heard, (std::vector<std::string> {"a"}));
}

TEST(Connection, ConnectingWhileLoadingWaitsForLoaded)
{
    TestConnection connection;
    connection.Loading();
    // While loading, the request to open is only remembered; FinishLoading carries it out.
    connection.Open();
    EXPECT_FALSE(connection.Connected());
    connection.FinishLoading();
    EXPECT_TRUE(connection.Connected());
}

// --- Definition collections ------------------------------------------------------

TEST(IndexDefs, FindByNameAndByFields)
{
    TMemoryDataSet data;
    // The name becomes the prefix "People: " of the messages checked below.
    data.SetName("People");
    TIndexDefs indexes(&data);
    indexes.Add("byName", "Name;First", {ixCaseInsensitive});
    indexes.Add("primary", "ID", {ixPrimary, ixUnique});
    TIndexDef* expression = indexes.AddIndexDef();
    expression->SetName("byUpper");
    expression->SetExpression("Upper($Name)");
    // Setting the expression adds ixExpression to the options by itself.
    EXPECT_TRUE(expression->Options().Contains(ixExpression));

    EXPECT_EQ(indexes.Find("BYNAME")->Fields(), "Name;First");
    EXPECT_EQ(FailureOf([&] { indexes.Find("none"); }), "People: Index 'none' not found");
    EXPECT_EQ(FailureOf([&] { indexes.Add("ByName", "X", {}); }),
              "People: Duplicate name 'ByName' in TIndexDefs");

    // The search accepts the leading fields of an index and ignores case, so "name" matches
    // "Name;First". With true as second argument only an index with ixCaseInsensitive qualifies.
    EXPECT_EQ(indexes.GetIndexForFields("name", false), indexes.Items(0));
    EXPECT_EQ(indexes.GetIndexForFields("Name;First", true), indexes.Items(0));
    EXPECT_EQ(indexes.GetIndexForFields("Nam", false), nullptr); // not at a field boundary
    EXPECT_EQ(indexes.GetIndexForFields("ID", true), nullptr);   // not case-insensitive
    // An expression index is not found by its expression, since the search is for field lists.
    EXPECT_EQ(indexes.GetIndexForFields("Upper($Name)", false), nullptr);
    EXPECT_EQ(FailureOf([&] { indexes.FindIndexForFields("Town"); }), "People: No index for fields 'Town'");

    TIndexDefs copy(nullptr);
    // The copy has no dataset behind it, yet it takes over names, options and expressions.
    copy.Assign(&indexes);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Items(1)->Name(), "primary");
    EXPECT_TRUE(copy.Items(1)->Options().Contains(ixUnique));
    EXPECT_EQ(copy.Items(2)->Expression(), "Upper($Name)");
}

TEST(DefCollections, ChangesMarkThemOutOfDateButReadingDoesNot)
{
    DetailDataSet data;
    TIndexDefs indexes(&data);
    int reads = 0;
    // Clears and refills the collection, as a dataset does when it reads its definitions.
    // UpdateDefs must not take these changes for edits, or the collection would be out of date
    // again at once.
    auto read = [&] {
        ++reads;
        indexes.Clear();
        indexes.Add("byName", "Name", {});
    };
    indexes.UpdateDefs(read);
    indexes.UpdateDefs(read);
    // The second call found the collection up to date and did not read again.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(indexes.Updated());
    EXPECT_EQ(data.defChanges, 0);

    // An edit outside UpdateDefs marks the collection out of date and tells the dataset, so the
    // next UpdateDefs reads once more.
    indexes.Items(0)->SetDescFields("Name");
    EXPECT_FALSE(indexes.Updated());
    EXPECT_EQ(data.defChanges, 1);
    indexes.UpdateDefs(read);
    EXPECT_EQ(reads, 2);

    // While the dataset is being loaded changes are not reported.
    data.Loading();
    indexes.Items(0)->SetOptions({ixUnique});
    EXPECT_TRUE(indexes.Updated());
    data.FinishLoading();
}

TEST(CheckConstraints, DisplayNamesAndCopies)
{
    // The display name is the first one available of: the name set explicitly, the imported
    // constraint, the custom constraint, the class name. The steps below fill them in from the
    // weakest to the strongest.
    TCheckConstraints constraints(nullptr);
    TCheckConstraint* c = constraints.Add();
    EXPECT_EQ(c->GetDisplayName(), "TCheckConstraint");
    c->SetCustomConstraint("Age >= 0");
    EXPECT_EQ(c->GetDisplayName(), "Age >= 0");
    c->SetImportedConstraint("$Age >= 0");
    EXPECT_EQ(c->GetDisplayName(), "$Age >= 0");
    c->SetDisplayName("ck_Age");
    c->SetErrorMessage("Age must not be negative");
    c->SetFromDictionary(false);
    EXPECT_EQ(c->GetDisplayName(), "ck_Age");

    TCheckConstraints copy(nullptr);
    copy.Assign(&constraints);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->GetDisplayName(), "ck_Age");
    EXPECT_EQ(copy.Items(0)->CustomConstraint(), "Age >= 0");
    EXPECT_EQ(copy.Items(0)->ErrorMessage(), "Age must not be negative");
    EXPECT_FALSE(copy.Items(0)->FromDictionary());
}

} // namespace
