// Editing through the engine dataset: inserting, appending, editing,
// posting, cancelling and deleting with the states and events in order,
// seen in the table through a cursor of its own; read-only tables, records
// the engine renumbered, key entry.
#include "DataSetTestSupport.h"

using namespace dstest;

namespace {

// Each test runs once per window size, and starts from three records numbered in creation order:
// Ann 1, Bob 2, Cid 3.
class DataSetEditing : public DataSetTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        CreatePeople({{"Ann", 31}, {"Bob", 25}, {"Cid", 47}});
    }

    // The dataset with a window of the test's buffer count.
    TTableDataSet& OpenPeople()
    {
        TTableDataSet& people = NewDataSet("People");
        link = std::make_unique<TWindowLink>(source, GetParam());
        source.SetDataSet(&people);
        people.Open();
        // Logging starts after Open, so the events of opening stay out of the lists the tests
        // compare.
        people.LogEvents();
        return people;
    }

    void TearDown() override
    {
        // Drops the window before the base tears down; left to member destruction, it would go
        // only after that.
        link.reset();
        DataSetTest::TearDown();
    }

    TDataSource source;
    std::unique_ptr<TWindowLink> link;
};

using Events = std::vector<std::string>;

} // namespace

// A single buffer, and a window exactly as large as the three records of the fixture.
INSTANTIATE_TEST_SUITE_P(Buffers, DataSetEditing, ::testing::Values(1, 3));

TEST_P(DataSetEditing, InsertAndAppend)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(2);
    // SetRecNo may have logged its own scrolling, so the log is emptied to hold only what Insert
    // raises.
    people.events.clear();
    people.Insert();
    EXPECT_EQ(people.State(), dsInsert);
    // The pending record has no number in the table yet and reads as 0.
    EXPECT_EQ(people.CurrentRecordNo(), 0);
    // OnNewRecord comes after the scroll has begun but before AfterInsert, so its handler can
    // preset fields of the new record.
    EXPECT_EQ(people.events,
              (Events {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    people.FieldByName("Name")->SetAsString("Dan");
    people.FieldByName("Age")->SetAsInteger(52);
    people.events.clear();
    people.Post();
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(people.events, (Events {"BeforePost", "AfterPost"}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Dan");
    EXPECT_EQ(people.FieldByName("Id")->AsInteger(), 4) << "the engine numbered it";
    // Although the insert was made at record 2, the table stores the record at its end.
    // StoredNames reads through a cursor of its own, so this shows what was really written and not
    // the dataset's buffers.
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bob", "Cid", "Dan"}));

    people.Append();
    people.FieldByName("Name")->SetAsString("Fay");
    people.Post();
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Fay");
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bob", "Cid", "Dan", "Fay"}));
    EXPECT_EQ(Names(people), (Events {"Ann", "Bob", "Cid", "Dan", "Fay"}));
}

TEST_P(DataSetEditing, EditPostAndCancel)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(2);
    people.events.clear();
    people.Edit();
    EXPECT_EQ(people.State(), dsEdit);
    people.FieldByName("Name")->SetAsString("Bea");
    EXPECT_TRUE(people.Modified());
    people.Post();
    // The log was not emptied between Edit and Post, so one list covers both calls; setting the
    // field adds no event.
    EXPECT_EQ(people.events, (Events {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bea");
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bea", "Cid"}));

    people.Edit();
    people.FieldByName("Name")->SetAsString("Zed");
    people.events.clear();
    people.Cancel();
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(people.events, (Events {"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bea");
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bea", "Cid"}));

    // A cancelled insert leaves nothing behind.
    people.Insert();
    people.FieldByName("Name")->SetAsString("Nil");
    people.events.clear();
    people.Cancel();
    // Cancelling an insert leaves the unsaved record for another one, hence the scroll events that
    // cancelling an edit above does not raise.
    EXPECT_EQ(people.events, (Events {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bea", "Cid"}));
    EXPECT_EQ(people.RecordCount(), 3);

    // Moving away posts a pending edit.
    people.First();
    people.Edit();
    people.FieldByName("Age")->SetAsInteger(32);
    // No Post is called here: Next has to write the 32 itself, and coming back with First reads it
    // again.
    people.Next();
    people.First();
    EXPECT_EQ(people.FieldByName("Age")->AsInteger(), 32);
}

TEST_P(DataSetEditing, Delete)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(1);
    people.events.clear();
    people.Delete();
    EXPECT_EQ(people.events, (Events {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    // The last record took the deleted one's number.
    EXPECT_EQ(StoredNames("People"), (Events {"Cid", "Bob"}));
    EXPECT_EQ(people.RecordCount(), 2);
    people.First();
    people.Delete();
    // No move is needed between the two calls, because the first one leaves the dataset on the
    // record that remains.
    people.Delete();
    EXPECT_TRUE(people.IsEmpty());
    EXPECT_TRUE(StoredNames("People").empty());
}

// Record number 2 still exists after the other dataset's delete but now holds Cid, while this
// dataset's buffer still shows Bob. Edit and Delete must notice the difference, since going by the
// number alone would change or delete Cid.
TEST_P(DataSetEditing, RecordRenumberedUnderAnotherDataSet)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(2);
    ASSERT_EQ(people.FieldByName("Name")->AsString(), "Bob");
    // Another dataset of the session deletes Bob: Cid moves into his number.
    TTableDataSet& other = NewDataSet("People");
    other.Open();
    other.SetRecNo(2);
    other.Delete();
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Cid"}));
    EXPECT_EQ(FailureOf([&] { people.Edit(); }), "This record has been deleted");
    EXPECT_EQ(FailureOf([&] { people.Delete(); }), "This record has been deleted");
    // Cid is still there, so the refused calls touched nothing.
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Cid"}));
    // Reads the records anew, after which the dataset agrees with the table again.
    people.Refresh();
    EXPECT_EQ(Names(people), (Events {"Ann", "Cid"}));
}

TEST_P(DataSetEditing, ReadOnlyTable)
{
    TTableDataSet& people = NewDataSet("People");
    // OpenPeople is not used because the mask is set, and the database closed and opened again,
    // before the dataset opens.
    people.AccessMask = 0;
    database.Close();
    database.Open();
    people.Open();
    EXPECT_FALSE(people.CanModify());
    EXPECT_EQ(FailureOf([&] { people.Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(FailureOf([&] { people.Delete(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bob", "Cid"}));
}

// In dsSetKey the fields read and write a separate key buffer. Post and Cancel both end that state
// and return to the current record without storing anything in the table.
TEST_P(DataSetEditing, KeyEntry)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(2);
    people.SetKey();
    EXPECT_EQ(people.State(), dsSetKey);
    people.FieldByName("Name")->SetAsString("Cid");
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Cid") << "the key buffer";
    people.Post();
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Bob") << "the record stays as it was";
    people.SetKey();
    people.Cancel();
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bob", "Cid"}));
}

TEST_P(DataSetEditing, RecordsAddedFromABuffer)
{
    TTableDataSet& people = OpenPeople();
    people.SetRecNo(2);
    std::vector<uint8_t> record(static_cast<size_t>(people.GetRecordSize()));
    // Asserted, because without a current record the buffer would not hold Bob's data for the
    // copy.
    ASSERT_TRUE(people.GetCurrentRecord(record.data()));
    // The copy gets an id of its own, not the one in the buffer.
    people.AddRecord(record.data());
    // The record was added from a raw buffer and not through Insert and Post, so the dataset is
    // refreshed before it is asked for the last record.
    people.Refresh();
    EXPECT_EQ(StoredNames("People"), (Events {"Ann", "Bob", "Cid", "Bob"}));
    people.Last();
    // The buffer was Bob's and carried id 2; the copy is numbered 4, after the three existing
    // records.
    EXPECT_EQ(people.FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(people.CurrentRecordNo(), 4);

    // A pending insert handed to the cursor without posting it.
    people.Insert();
    people.FieldByName("Name")->SetAsString("Gus");
    // The count stays at 4 both here and after Cancel, so handing over the pending record neither
    // stores it nor ends the insert.
    people.SyncCursor();
    EXPECT_EQ(StoredNames("People").size(), 4u);
    people.Cancel();
    EXPECT_EQ(StoredNames("People").size(), 4u);
}
