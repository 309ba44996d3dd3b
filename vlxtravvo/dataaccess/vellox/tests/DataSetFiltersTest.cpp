// Filters, finding and locating through the engine dataset: the engine's
// filter switched with Filtered, a record filter of the dataset's own,
// stepping through the marked records, Locate and Lookup by engine searches.
#include "DataSetTestSupport.h"

using namespace dstest;

namespace {

class DataSetFilters : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        CreatePeople({{"Ann", 31}, {"Bob", 25}, {"Cid", 47}, {"Dee", 19}, {"Eve", 38}, {"Bea", 52}});
    }
};

using Names_ = std::vector<std::string>;

} // namespace

TEST_F(DataSetFilters, EngineFilterFollowsFiltered)
{
    TTableDataSet& people = NewDataSet("People");
    people.SetFilterText("Age > 30");
    people.SetFiltered(true);
    people.Open();
    EXPECT_EQ(people.RecordCount(), 4);
    EXPECT_EQ(Names(people), (Names_ {"Ann", "Cid", "Eve", "Bea"}));

    people.SetFilterText("Age > 40");
    EXPECT_EQ(Names(people), (Names_ {"Cid", "Bea"}));
    people.SetFiltered(false);
    EXPECT_EQ(people.RecordCount(), 6);
    people.SetFiltered(true);
    EXPECT_EQ(people.RecordCount(), 2);

    // Case and partial matches of texts follow the options.
    people.SetFilterText("Name = 'b*'");
    EXPECT_EQ(people.RecordCount(), 0);
    people.SetFilterOptions({foCaseInsensitive});
    EXPECT_EQ(Names(people), (Names_ {"Bob", "Bea"}));

    // A condition the engine refuses leaves the filter as it was.
    const std::string failure = FailureOf([&] { people.SetFilterText("Age >"); });
    EXPECT_EQ(failure.rfind("Setting filter: ", 0), 0u) << failure;

    people.SetFilterText("");
    EXPECT_EQ(people.RecordCount(), 6);
}

TEST_F(DataSetFilters, SameFilterTextTwiceLeavesTheEngineAlone)
{
    TTableDataSet& people = NewDataSet("People");
    people.Open();
    people.SetFiltered(true);
    people.SetFilterText("Age > 30");
    EXPECT_EQ(people.RecordCount(), 4);
    // Behind the dataset's back the engine's filter changes; assigning the
    // same text again must not set it anew.
    ASSERT_EQ(VlxEng::SetFilter(people.CursorHandle(), u"Age > 45", 1), 0);
    people.SetFilterText("Age > 30");
    EXPECT_EQ(people.RecordCount(), 2);
}

TEST_F(DataSetFilters, RecordFilterOfTheDataSet)
{
    for (int32_t buffers : {1, 4}) {
        TTableDataSet& people = NewDataSet("People");
        TDataSource source;
        source.SetDataSet(&people);
        TWindowLink link(source, buffers);
        people.SetOnFilterRecord([](TDataSet* dataSet, bool& accept) {
            accept = dataSet->FieldByName("Age")->AsInteger() % 2 == 1;
        });
        people.SetFiltered(true);
        people.Open();
        EXPECT_EQ(people.RecordCount(), 4) << buffers;
        EXPECT_EQ(Names(people), (Names_ {"Ann", "Bob", "Cid", "Dee"})) << buffers;
        // Rejecting every record empties the dataset.
        people.SetOnFilterRecord([](TDataSet*, bool& accept) { accept = false; });
        EXPECT_EQ(people.RecordCount(), 0) << buffers;
        EXPECT_TRUE(people.IsEmpty());
        people.Close();
    }
}

TEST_F(DataSetFilters, FindThroughTheMarkedRecords)
{
    TTableDataSet& people = NewDataSet("People");
    people.Open();
    people.SetFilterText("Age > 30");
    // Not filtered: all records stay, the finds step through the matches.
    EXPECT_EQ(people.RecordCount(), 6);
    ASSERT_TRUE(people.FindFirst());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Ann");
    ASSERT_TRUE(people.FindNext());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Cid");
    ASSERT_TRUE(people.FindLast());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bea");
    ASSERT_TRUE(people.FindPrior());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Eve");
    EXPECT_TRUE(people.Found());
    people.FindLast();
    EXPECT_FALSE(people.FindNext());
    EXPECT_FALSE(people.Found());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bea") << "stays where it was";

    // With a record filter too, only what both accept.
    people.SetOnFilterRecord(
        [](TDataSet* dataSet, bool& accept) { accept = dataSet->FieldByName("Age")->AsInteger() < 45; });
    ASSERT_TRUE(people.FindFirst());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Ann");
    ASSERT_TRUE(people.FindNext());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Eve");
}

TEST_F(DataSetFilters, LocateAndLookup)
{
    TTableDataSet& people = NewDataSet("People");
    people.Open();
    EXPECT_TRUE(people.Locate("Name", Variant("Cid"), {}));
    EXPECT_EQ(people.FieldByName("Age")->AsInteger(), 47);
    EXPECT_TRUE(people.Locate("Name;Age", Variant::ArrayOf({Variant("Eve"), Variant(38)}), {}));
    EXPECT_EQ(people.RecNo(), 5);
    EXPECT_FALSE(people.Locate("Name;Age", Variant::ArrayOf({Variant("Eve"), Variant(39)}), {}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Eve") << "stays where it was";

    // A partial key on a text matches its beginning; without case when asked.
    EXPECT_TRUE(people.Locate("Name", Variant("B"), {loPartialKey}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bob");
    EXPECT_FALSE(people.Locate("Name", Variant("be"), {loPartialKey}));
    EXPECT_TRUE(people.Locate("Name", Variant("be"), {loPartialKey, loCaseInsensitive}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bea");

    // A null key finds a record without a value.
    people.Append();
    people.FieldByName("Name")->SetAsString("Kid");
    people.Post();
    people.First();
    EXPECT_TRUE(people.Locate("Age", Variant::Null(), {}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Kid");

    people.First();
    EXPECT_EQ(people.Lookup("Name", Variant("Dee"), "Age").AsInteger(), 19);
    const Variant both = people.Lookup("Age", Variant(52), "Name;Id");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Item(0).AsString(), "Bea");
    EXPECT_EQ(both.Item(1).AsInteger(), 6);
    EXPECT_TRUE(people.Lookup("Name", Variant("Zoe"), "Age").IsNull());
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Ann") << "Lookup leaves the dataset where it was";
}
