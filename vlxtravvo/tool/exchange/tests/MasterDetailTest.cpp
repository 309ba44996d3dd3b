// The dataset table as the detail of a master dataset: it shows the records
// of the master's current record, follows the master's scrolls, fills the
// link fields of a new record, and refuses a circle of masters.
#include "DBErrors.h"
#include "DataLinks.h"
#include "ToolTestSupport.h"

using namespace tooltest;
using DataSetTable = VlxDataSet::TVlxTable;

namespace {

// Builds a small master and detail pair in the fixture's database and checks which detail rows
// show through the link. Towns stays open on its first record, while People is handed back closed,
// so that a test can set the link before opening it. The link runs through a TDataSource on the
// master; from then on a test only moves the master and reads the detail again with Names.
class MasterDetailTest : public ToolTest {
protected:
    DataSetTable& Towns()
    {
        DataSetTable& towns = Table("Towns");
        towns.FieldDefsVlx().Add("Code", dtInteger);
        towns.FieldDefsVlx().Add("Name", dtString, 20);
        towns.CreateTable();
        towns.Open();
        for (const auto& [code, name] :
             std::vector<std::pair<int, std::string>> {{1, "Oslo"}, {2, "Graz"}, {3, "Cork"}}) {
            towns.Append();
            towns.FieldByName("Code")->SetAsInteger(code);
            towns.FieldByName("Name")->SetAsString(name);
            towns.Post();
        }
        towns.First();
        return towns;
    }
    DataSetTable& People()
    {
        DataSetTable& people = Table("People");
        people.FieldDefsVlx().Add("Name", dtString, 20);
        people.FieldDefsVlx().Add("TownCode", dtInteger);
        people.CreateTable();
        people.Open();
        for (const auto& [name, town] : std::vector<std::pair<std::string, int>> {
                 {"Ann", 1}, {"Bob", 2}, {"Cid", 1}, {"Dan", 2}, {"Eve", 1}}) {
            people.Append();
            people.FieldByName("Name")->SetAsString(name);
            people.FieldByName("TownCode")->SetAsInteger(town);
            people.Post();
        }
        // Closed so that the link can be set before the test opens it. Town 1 has three people,
        // town 2 two and town 3 none.
        people.Close();
        return people;
    }
    // Moves the table's own cursor and leaves it at Eof.
    static std::vector<std::string> Names(DataSetTable& table)
    {
        std::vector<std::string> names;
        for (table.First(); !table.Eof(); table.Next())
            names.push_back(table.FieldByName("Name")->AsString());
        return names;
    }
};

} // namespace

TEST_F(MasterDetailTest, DetailFollowsTheMaster)
{
    DataSetTable& towns = Towns();
    DataSetTable& people = People();
    TDataSource source;
    source.SetDataSet(&towns);
    people.SetMasterSource(&source);
    people.SetMasterFields("Code");
    people.SetDetailFields("TownCode");
    people.Open();
    EXPECT_EQ(Names(people), (std::vector<std::string> {"Ann", "Cid", "Eve"}));
    // The detail is not reopened: the step from code 1 to code 2 alone must change its rows.
    towns.Next();
    EXPECT_EQ(Names(people), (std::vector<std::string> {"Bob", "Dan"}));
    towns.Next();
    EXPECT_TRUE(people.IsEmpty());

    // A new detail record belongs to the master's record.
    people.Append();
    people.FieldByName("Name")->SetAsString("Fay");
    people.Post();
    // The test never assigned TownCode; the 3 comes from Code of the master's current record,
    // Cork.
    EXPECT_EQ(people.FieldByName("TownCode")->AsInteger(), 3);
    EXPECT_EQ(Names(people), (std::vector<std::string> {"Fay"}));
    EXPECT_EQ(people.MasterFields(), "Code");
}

TEST_F(MasterDetailTest, RefusedLinks)
{
    DataSetTable& towns = Towns();
    DataSetTable& people = People();
    TDataSource townSource;
    townSource.SetDataSet(&towns);
    TDataSource peopleSource;
    peopleSource.SetDataSet(&people);
    people.SetMasterSource(&townSource);
    // People already follows Towns, so this link would close the circle.
    EXPECT_EQ(MessageOf([&] { towns.SetMasterSource(&peopleSource); }), "Circular datalinks are not allowed");
    // A source without field names is accepted when set and refused only at Open.
    EXPECT_EQ(MessageOf([&] { people.Open(); }), "You need to define a value for MasterFields");
}
