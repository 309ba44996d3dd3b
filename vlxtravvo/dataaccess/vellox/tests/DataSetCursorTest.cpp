// The engine dataset over a real cursor: opening, the record buffer, the
// crack, walking both ways with one buffer and with a window of several,
// record numbers and bookmarks.
#include "DataSetTestSupport.h"

using namespace dstest;

namespace {

// The tests rely on the creation order, because it gives the records their numbers: Ann is 1, Bob
// 2, Cid 3, Dee 4 and Eve 5.
class DataSetCursor : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        CreatePeople({{"Ann", 31}, {"Bob", 25}, {"Cid", 47}, {"Dee", 19}, {"Eve", 38}});
    }
};

// Bof turns true only when Prior finds nothing before the first record, so that record is
// collected too. On an empty dataset Last already leaves Bof true and the list stays empty.
std::vector<std::string> Backwards(TDataSet& dataSet)
{
    std::vector<std::string> names;
    dataSet.Last();
    while (!dataSet.Bof()) {
        names.push_back(dataSet.FieldByName("Name")->AsString());
        dataSet.Prior();
    }
    return names;
}

} // namespace

TEST_F(DataSetCursor, VersionBufferAndFieldDefinitions)
{
    TTableDataSet& people = NewDataSet("People");
    EXPECT_EQ(people.Version(), "5.0.17/7.0.7");
    people.Open();
    // A bookmark is a 32-bit record number, which the Bookmarks test below builds by hand.
    EXPECT_EQ(people.BookmarkSize(), 4);
    EXPECT_GT(people.GetRecordSize(), 0);
    EXPECT_EQ(people.TableLevel(), 5);
    EXPECT_GT(people.CursorHandle(), 0);
    EXPECT_TRUE(people.CanModify());

    // Items raises EListError for a bad index, so the count is asserted before indexes 0 and 2 are
    // used.
    ASSERT_EQ(people.FieldDefsVlx().Count(), 3);
    TVlxFieldDef* name = people.FieldDefsVlx().Items(0);
    EXPECT_EQ(name->Name(), "Name");
    EXPECT_EQ(name->DataTypeVlx(), dtString);
    EXPECT_EQ(name->Size(), 20);
    // Column numbers start at 1 while the collection index starts at 0.
    EXPECT_EQ(name->ColumnNo, 1);
    TVlxFieldDef* id = people.FieldDefsVlx().Items(2);
    EXPECT_EQ(id->DataTypeVlx(), dtAutoInc);
    EXPECT_TRUE(id->Attributes().Contains(faReadonly));
    EXPECT_EQ(people.FieldByName("Id")->DataType(), Db::ftAutoInc);
    EXPECT_TRUE(people.FieldByName("Id")->ReadOnly());
    EXPECT_NE(dynamic_cast<VlxDataSet::TVlxStringField*>(people.FieldByName("Name")), nullptr);

    people.Close();
    EXPECT_EQ(people.CursorHandle(), 0);
    EXPECT_EQ(people.FieldCount(), 0) << "default fields go with the cursor";
}

TEST_F(DataSetCursor, EmptyTable)
{
    CreatePeople({}, "Nobody");
    TTableDataSet& nobody = NewDataSet("Nobody");
    nobody.Open();
    EXPECT_TRUE(nobody.Bof());
    EXPECT_TRUE(nobody.Eof());
    EXPECT_EQ(nobody.Crack(), 2) << "the first fetch found no record after the crack before the first";
    EXPECT_EQ(nobody.FieldByName("Name")->AsString(), "") << "a cleared buffer";
    EXPECT_EQ(nobody.FieldByName("Age")->AsInteger(), 0);
    EXPECT_EQ(nobody.RecordCount(), 0);
    // -1 stands for no current record; a pending insert reads as 0 instead.
    EXPECT_EQ(nobody.CurrentRecordNo(), -1);
    nobody.Last();
    EXPECT_TRUE(nobody.Bof() && nobody.Eof());
}

TEST_F(DataSetCursor, WalksWithOneBufferAndWithAWindow)
{
    const std::vector<std::string> forward {"Ann", "Bob", "Cid", "Dee", "Eve"};
    const std::vector<std::string> backward {"Eve", "Dee", "Cid", "Bob", "Ann"};
    // With 1 buffer there is no window to move within, with 3 the window must scroll to cover the
    // five records, and with 8 the whole table fits with room to spare.
    for (int32_t buffers : {1, 3, 8}) {
        TTableDataSet& people = NewDataSet("People");
        TDataSource source;
        source.SetDataSet(&people);
        // Declared after the source it is attached to, so it is destroyed before it at the end of
        // each pass.
        TWindowLink link(source, buffers);
        people.Open();
        EXPECT_EQ(people.BufferCount(), buffers);
        EXPECT_EQ(Names(people), forward) << buffers;
        EXPECT_EQ(Backwards(people), backward) << buffers;
        // There and back inside and across the window.
        people.First();
        // From record 1, three forward is Dee (4) and two back is Bob (2).
        people.MoveBy(3);
        EXPECT_EQ(people.FieldByName("Name")->AsString(), "Dee") << buffers;
        people.MoveBy(-2);
        EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bob") << buffers;
        EXPECT_EQ(people.RecNo(), 2) << buffers;
        // MoveBy answers the distance really moved: from record 2 only 3 of the 10 steps are
        // possible, and the attempt to go further sets Eof.
        EXPECT_EQ(people.MoveBy(10), 3);
        EXPECT_TRUE(people.Eof());
        EXPECT_EQ(people.RecordCount(), 5);
        people.Close();
    }
}

TEST_F(DataSetCursor, RecordNumbers)
{
    TTableDataSet& people = NewDataSet("People");
    people.Open();
    people.SetRecNo(4);
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Dee");
    EXPECT_EQ(people.RecNo(), 4);
    EXPECT_EQ(people.CurrentRecordNo(), 4);
    people.GotoRecordNo(2);
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bob");
    // No such position: the engine's answer, with the number asked for.
    const std::string failure = FailureOf([&] { people.SetRecNo(9); });
    // rfind with position 0 tests for a prefix, which leaves the engine's own wording after it
    // open.
    EXPECT_EQ(failure.rfind("Setting to record number 9: ", 0), 0u) << failure;
    // The failed move must leave the dataset on the record it was on.
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bob");
}

TEST_F(DataSetCursor, Bookmarks)
{
    TTableDataSet& people = NewDataSet("People");
    people.Open();
    people.SetRecNo(3);
    const TBookmark cid = people.GetBookmark();
    people.Last();
    const TBookmark eve = people.GetBookmark();
    people.GotoBookmark(cid);
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Cid");

    EXPECT_TRUE(people.BookmarkValid(cid));
    // Builds a bookmark from a bare number, so numbers that GetBookmark would not give out can be
    // tried.
    auto bookmarkOf = [](int32_t recordNo) {
        TBookmark bookmark(4);
        std::memcpy(bookmark.data(), &recordNo, 4);
        return bookmark;
    };
    // Two numbers below the first record and one just past the fifth.
    for (int32_t recordNo : {0, -1, 6})
        EXPECT_FALSE(people.BookmarkValid(bookmarkOf(recordNo))) << recordNo;
    EXPECT_FALSE(people.BookmarkValid(TBookmark()));

    // An empty bookmark equals another empty one and ranks after a filled one. Filled ones compare
    // by record number, so Cid's 3 against Eve's 5 gives -1.
    EXPECT_EQ(people.CompareBookmarks(TBookmark(), TBookmark()), 0);
    EXPECT_EQ(people.CompareBookmarks(TBookmark(), eve), 1);
    EXPECT_EQ(people.CompareBookmarks(eve, TBookmark()), -1);
    EXPECT_EQ(people.CompareBookmarks(cid, eve), -1);
    EXPECT_EQ(people.CompareBookmarks(eve, cid), 1);
    EXPECT_EQ(people.CompareBookmarks(cid, cid), 0);
}

TEST_F(DataSetCursor, BuildIndexDefinition)
{
    TTableDataSet& people = NewDataSet("People");
    // This name, not the table's, is the one the failure text below must quote.
    people.SetName("Persons");
    // Each field is wrapped as ${...} and joined by commas, with a minus before those also in the
    // descending list. The dataset stays closed throughout this test.
    EXPECT_EQ(people.BuildIndexDefinition("Name;Date", {}, "Date"), "${Name},-${Date}");
    EXPECT_EQ(people.BuildIndexDefinition("Name", {}, ""), "${Name}");
    // With ixExpression the text is not split into fields but taken whole, in parentheses.
    EXPECT_EQ(people.BuildIndexDefinition("Upper(Name)", {ixExpression}, ""), "(Upper(Name))");
    // Age is missing from the index's own field list, so it cannot be one of its descending
    // fields.
    EXPECT_EQ(FailureOf([&] { people.BuildIndexDefinition("Name;Date", {}, "Age"); }),
              "Descending fields list contains invalid field for index \"Persons\"");
}
