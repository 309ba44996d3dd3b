// The dataset contract, shown with the in-memory dataset: how opening,
// navigation, editing, key entry, bookmarks, filters and locating drive the
// hooks, with one record buffer and with several.
#include "DataLinks.h"
#include "FieldsNumeric.h"
#include "MemoryDataSet.h"
#include "SysDateTime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Records what a data link hears.
class ProbeLink : public TDataLink {
public:
    // Oldest first; tests clear it before the step they watch, so back() is the latest
    // notification.
    std::vector<std::string> events;

protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int32_t distance) override
    {
        events.push_back("scrolled " + std::to_string(distance));
    }
    void LayoutChanged() override { events.push_back("layout"); }
    void RecordChanged(TField* field) override
    {
        // A null field is logged as "record " with no name after it.
        events.push_back("record " + (field ? field->FieldName() : ""));
    }
};

// The order matters: the person at index i gets ID i + 1 and stands in row i.
const std::vector<std::string> kNames = {"Anna", "Bert", "Carol", "Dave", "Eve"};

// Gives the dataset five rows that the expected values below depend on. The column order fixes the
// second argument of Stored: 0 is ID, 1 is Name, 2 is Age. ID is the one column with the fourth
// setting true, and posting without it is refused. Eve alone has null Notes, which makes her the
// single match when a null is located.
void DefinePeople(TMemoryDataSet& people)
{
    people.DefineColumns({{"ID", Db::ftInteger, 0, true},
                          {"Name", Db::ftString, 20},
                          {"Age", Db::ftInteger},
                          {"Born", Db::ftDate},
                          {"Notes", Db::ftMemo}});
    const int ages[] = {34, 28, 45, 31, 22};
    for (int i = 0; i < 5; ++i)
        people.AddRow({i + 1, kNames[static_cast<size_t>(i)], ages[i],
                       Variant::FromDateTime(EncodeDate(1980 + i, i + 1, 2)),
                       i == 4 ? Variant::Null() : Variant("notes of " + kNames[static_cast<size_t>(i)])});
}

// Counts entries equal to the whole text, so the result code after "=" has to match too.
size_t Count(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

// The log without the fetches, for checking the order of hooks and events.
std::vector<std::string> WithoutFetches(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    for (const std::string& entry : log)
        if (entry.rfind("GetRecord", 0) != 0)
            out.push_back(entry);
    return out;
}

// One dataset with a data source and a probe link showing BufferCount
// records; the parameter is that count.
class DataSetContract : public ::testing::TestWithParam<int> {
protected:
    // Wires the data source and link and attaches the logging handlers while the dataset is still
    // closed. Opening comes last, so the log starts with InternalOpen and the record window is
    // sized for the link from the outset.
    void SetUp() override
    {
        DefinePeople(people);
        source.SetDataSet(&people);
        link.SetBufferCount(GetParam());
        link.SetDataSource(&source);
        for (auto* event : {&people.BeforeEdit, &people.AfterEdit, &people.BeforeInsert, &people.AfterInsert,
                            &people.BeforePost, &people.AfterPost, &people.BeforeCancel, &people.AfterCancel,
                            &people.BeforeDelete, &people.AfterDelete}) {
            // These names run parallel to the event pointers in the loop above; eventCount picks
            // the name for each pointer, so both lists must keep the same order and length.
            static const char* const kNamesOf[]
                = {"BeforeEdit", "AfterEdit",    "BeforeInsert", "AfterInsert",  "BeforePost",
                   "AfterPost",  "BeforeCancel", "AfterCancel",  "BeforeDelete", "AfterDelete"};
            const std::string name = kNamesOf[eventCount++];
            *event = [this, name](TDataSet*) { people.log.push_back(name); };
        }
        people.Open();
    }

    std::string Name() { return people.FieldByName("Name")->AsString(); }
    // Reads column 1 of the stored rows directly, so neither the current record nor an unposted
    // edit has a part in it.
    std::vector<std::string> StoredNames()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < people.RowCount(); ++i)
            names.push_back(people.Stored(i, 1).AsString());
        return names;
    }

    // Members are destroyed in reverse order, so the link goes before the source and the source
    // before the dataset it points to.
    TMemoryDataSet people;
    TDataSource source;
    ProbeLink link;
    size_t eventCount = 0;
};

// With five rows, 1 makes every move scroll the window, 3 scrolls after the window is used up, and
// 8 holds all the rows with room to spare.
INSTANTIATE_TEST_SUITE_P(Buffers, DataSetContract, ::testing::Values(1, 3, 8));

TEST_P(DataSetContract, OpeningFillsTheWindowAndClosingFreesIt)
{
    EXPECT_EQ(people.log.front(), "InternalOpen");
    EXPECT_EQ(people.log[1], "InternalInitFieldDefs");
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_TRUE(people.Bof());
    EXPECT_FALSE(people.Eof());
    EXPECT_EQ(Name(), "Anna");
    EXPECT_EQ(people.FieldCount(), 5);
    EXPECT_TRUE(people.DefaultFields());
    EXPECT_EQ(people.WindowSize(), GetParam());
    // The window may be larger than the data: with 8 buffers and five rows it holds five records.
    EXPECT_EQ(people.WindowRecords(), std::min(GetParam(), 5));
    EXPECT_EQ(link.RecordCount(), std::min(GetParam(), 5));
    // For the three parameters this comes to 3, 5 and 10 buffers.
    EXPECT_EQ(people.liveBuffers, GetParam() + 2); // the window, its free buffer, the key buffer

    people.Close();
    EXPECT_EQ(people.log.back(), "InternalClose");
    EXPECT_EQ(people.liveBuffers, 0);
    EXPECT_EQ(people.FieldCount(), 0) << "default fields go with the cursor";
    EXPECT_EQ(link.events.back(), "inactive");
    EXPECT_THROW(people.Next(), EDatabaseError);
}

// Eof turns true when Next fails to find another record, not on reaching the last one, so the loop
// body still runs for Eve. The same holds for Bof and Anna on the way back.
TEST_P(DataSetContract, WalksForwardAndBackThroughGetRecord)
{
    people.log.clear();
    people.First();
    std::vector<std::string> seen;
    std::vector<int32_t> recNos;
    while (!people.Eof()) {
        seen.push_back(Name());
        recNos.push_back(people.RecNo());
        people.Next();
    }
    EXPECT_EQ(seen, kNames);
    EXPECT_EQ(recNos, (std::vector<int32_t> {1, 2, 3, 4, 5}));
    // Five successful reads for five rows whatever the window size: moving inside the window must
    // not fetch a record again.
    EXPECT_EQ(Count(people.log, "GetRecord(gmNext)=grOK"), 5u) << "every record is read once";
    EXPECT_EQ(Count(people.log, "GetRecord(gmPrior)=grOK"), 0u);
    EXPECT_EQ(Name(), "Eve") << "Eof keeps the last record";

    people.log.clear();
    people.Last();
    seen.clear();
    while (!people.Bof()) {
        seen.push_back(Name());
        people.Prior();
    }
    EXPECT_EQ(seen, std::vector<std::string>(kNames.rbegin(), kNames.rend()));
    EXPECT_EQ(Count(people.log, "GetRecord(gmPrior)=grOK"), 5u);
    EXPECT_EQ(people.log.front(), "InternalLast");

    // The backward walk ended on Anna. MoveBy returns the steps really made: 3 to Dave, then 1 of
    // 10 to Eve, then -4 of -10 back to Anna.
    EXPECT_EQ(people.MoveBy(3), 3);
    EXPECT_EQ(Name(), "Dave");
    EXPECT_EQ(people.MoveBy(10), 1);
    EXPECT_TRUE(people.Eof());
    EXPECT_EQ(people.MoveBy(-10), -4);
    EXPECT_TRUE(people.Bof());
    EXPECT_EQ(Name(), "Anna");
}

TEST_P(DataSetContract, LinksFollowTheWindow)
{
    // Inside the window only the active record moves; at its edge the window
    // scrolls by one and the link hears how far its own window moved.
    link.events.clear();
    const int window = std::min(GetParam(), 5);
    for (int i = 1; i < 5; ++i) {
        people.Next();
        // With a window of 3, the first two moves give "scrolled 0" with active record 1 and 2;
        // the next two give "scrolled 1" while the active record stays at 2. With a window of 1
        // the active record stays at 0 and each move scrolls.
        EXPECT_EQ(link.events.back(), i < window ? "scrolled 0" : "scrolled 1") << i;
        EXPECT_EQ(link.ActiveRecord(), std::min(i, window - 1));
        EXPECT_EQ(people.WindowActive(), std::min(i, window - 1));
    }
    people.First();
    EXPECT_EQ(link.events.back(), "changed");
    EXPECT_EQ(link.ActiveRecord(), 0);
}

TEST_P(DataSetContract, EditAndPostReachInternalEditAndInternalPost)
{
    // Moves to Bert, who is row 1 in the Stored calls and RecNo 2, as RecNo counts from one.
    people.Next();
    people.log.clear();
    link.events.clear();
    people.Edit();
    EXPECT_EQ(people.State(), dsEdit);
    EXPECT_EQ(source.State(), dsEdit);
    EXPECT_TRUE(link.Editing());
    people.FieldByName("Name")->SetAsString("Bertram");
    EXPECT_TRUE(people.Modified());
    EXPECT_EQ(link.events.back(), "record Name");
    EXPECT_EQ(people.Stored(1, 1).AsString(), "Bert") << "nothing written before Post";
    people.Post();

    // With the fetches left out, one expected list serves all three window sizes.
    EXPECT_EQ(WithoutFetches(people.log),
              (std::vector<std::string> {"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost",
                                         "InternalPost(dsEdit)", "AfterPost"}));
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_FALSE(people.Modified());
    EXPECT_EQ(people.Stored(1, 1).AsString(), "Bertram");
    EXPECT_EQ(Name(), "Bertram");
    EXPECT_EQ(people.RecNo(), 2);
    EXPECT_FALSE(link.Editing());

    // Cancel drops the change; CheckBrowseMode posts a modified record.
    people.Edit();
    people.FieldByName("Age")->SetAsInteger(99);
    people.Cancel();
    EXPECT_EQ(people.log.back(), "AfterCancel");
    EXPECT_EQ(people.FieldByName("Age")->AsInteger(), 28);
    people.Edit();
    people.FieldByName("Age")->SetAsInteger(29);
    // Moving on from a modified record posts it first, so 29 is stored without a call to Post, and
    // the move then goes on to Carol.
    people.Next();
    EXPECT_EQ(people.Stored(1, 2).AsInteger(), 29);
    EXPECT_EQ(Name(), "Carol");
}

TEST_P(DataSetContract, InsertAndAppendPostNewRecords)
{
    // Insert puts the new record in front of the current one, so Zed takes Carol's place as RecNo
    // 3 and Carol is the next record.
    people.MoveBy(2); // Carol
    people.log.clear();
    people.Insert();
    EXPECT_EQ(people.State(), dsInsert);
    EXPECT_TRUE(people.FieldByName("Name")->IsNull());
    people.FieldByName("ID")->SetAsInteger(10);
    people.FieldByName("Name")->SetAsString("Zed");
    people.Post();
    EXPECT_EQ(WithoutFetches(people.log),
              (std::vector<std::string> {"BeforeInsert", "InternalInsert", "AfterInsert", "BeforePost",
                                         "InternalPost(dsInsert)", "AfterPost"}));
    EXPECT_EQ(StoredNames(), (std::vector<std::string> {"Anna", "Bert", "Zed", "Carol", "Dave", "Eve"}));
    EXPECT_EQ(Name(), "Zed");
    EXPECT_EQ(people.RecNo(), 3);
    people.Next();
    EXPECT_EQ(Name(), "Carol");

    people.Append();
    EXPECT_EQ(people.State(), dsInsert);
    EXPECT_TRUE(people.Eof());
    people.FieldByName("ID")->SetAsInteger(11);
    people.FieldByName("Name")->SetAsString("Omar");
    people.Post();
    // Zed has made the rows six, so the appended one has index 6.
    EXPECT_EQ(people.Stored(6, 1).AsString(), "Omar");
    EXPECT_EQ(Name(), "Omar");
    // There is nothing after Omar, so this move does no more than raise Eof.
    people.Next();
    EXPECT_TRUE(people.Eof());

    // A cancelled insert leaves the records and the position as they were.
    people.First();
    people.Next();
    people.Insert();
    people.Cancel();
    EXPECT_EQ(people.log.back(), "AfterCancel");
    // Five rows plus Zed and Omar; the cancelled insert adds none.
    EXPECT_EQ(people.RowCount(), 7);
    EXPECT_EQ(Name(), "Bert");

    // The values go to the fields in column order, here ID, Name and Age, and the record is posted
    // without a separate call.
    people.AppendRecord({12, "Pia", 40});
    EXPECT_EQ(people.Stored(7, 1).AsString(), "Pia");
    EXPECT_EQ(people.Stored(7, 2).AsInteger(), 40);
}

TEST_P(DataSetContract, DeleteMovesToTheNextRecord)
{
    people.Next();
    // Removes Bert, and Carol, who followed him, becomes current.
    people.Delete();
    EXPECT_EQ(StoredNames(), (std::vector<std::string> {"Anna", "Carol", "Dave", "Eve"}));
    EXPECT_EQ(Name(), "Carol");
    people.Last();
    people.Delete();
    EXPECT_EQ(Name(), "Dave") << "after the last one goes, the new last one is current";
    // Ends because each deletion leaves a neighbour current until no row remains, even when it was
    // the last row that went.
    while (!people.IsEmpty())
        people.Delete();
    EXPECT_EQ(people.RowCount(), 0);
    EXPECT_TRUE(people.Bof() && people.Eof());
    try {
        people.Delete();
        // FAIL returns from the test function rather than throwing, so a missing error is reported
        // here and does not end up in the catch below.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation on an empty dataset");
    }
    people.Edit(); // on an empty dataset an edit is an insert
    EXPECT_EQ(people.State(), dsInsert);
}

TEST_P(DataSetContract, SetKeyEntersKeyStateAndPostLeavesIt)
{
    // Dave is row 3 and has ID 4, the value that must remain stored while the key field is set to
    // 2.
    people.MoveBy(3);
    people.SetKey();
    EXPECT_EQ(people.State(), dsSetKey);
    EXPECT_EQ(source.State(), dsSetKey);
    people.FieldByName("ID")->SetAsInteger(2);
    EXPECT_EQ(people.Stored(3, 0).AsInteger(), 4) << "the key goes into the key buffer, not the record";
    people.Post();
    EXPECT_EQ(people.State(), dsBrowse);
    // Post in key state ends the state without searching, so the position is still Dave; GotoKey
    // below is what moves.
    EXPECT_EQ(Name(), "Dave");

    people.SetKey();
    people.FieldByName("ID")->SetAsInteger(2);
    EXPECT_TRUE(people.GotoKey()) << "GotoKey ends the key state itself";
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(Name(), "Bert");
    people.SetKey();
    // No row has ID 42, so GotoKey returns false and Bert stays current.
    people.FieldByName("ID")->SetAsInteger(42);
    EXPECT_FALSE(people.GotoKey());
    EXPECT_EQ(Name(), "Bert");
    people.SetKey();
    // Cancel is the other way out of the key state.
    people.Cancel();
    EXPECT_EQ(people.State(), dsBrowse);
}

TEST_P(DataSetContract, DisableControlsNests)
{
    link.events.clear();
    people.DisableControls();
    people.DisableControls();
    people.Next();
    people.Edit();
    people.FieldByName("Age")->SetAsInteger(50);
    people.Post();
    people.EnableControls();
    // Two calls to DisableControls need two to EnableControls, so after the first one the link has
    // still heard nothing.
    EXPECT_TRUE(people.ControlsDisabled());
    EXPECT_TRUE(link.events.empty());
    people.EnableControls();
    EXPECT_FALSE(people.ControlsDisabled());
    // The move, the edit, the field change and the post are folded into a single "changed" when
    // the last level is released.
    EXPECT_EQ(link.events, std::vector<std::string> {"changed"});
    people.EnableControls(); // one too many changes nothing
    EXPECT_EQ(link.events.size(), 1u);
    people.Next();
    // Notifications are direct again: one move adds one event.
    EXPECT_EQ(link.events.size(), 2u);
}

TEST_P(DataSetContract, BookmarksReturnToTheirRecord)
{
    people.MoveBy(3);
    const TBookmark dave = people.GetBookmark();
    // ASSERT ends the test here if the size is wrong, since everything after it works with this
    // bookmark.
    ASSERT_EQ(dave.size(), 4u);
    people.First();
    const TBookmark anna = people.GetBookmark();
    people.GotoBookmark(dave);
    EXPECT_EQ(Name(), "Dave");
    EXPECT_LT(people.CompareBookmarks(anna, dave), 0);
    EXPECT_EQ(people.CompareBookmarks({}, {}), 0);
    // An empty bookmark compares as greater than any real one tried here, and two empty ones are
    // equal.
    EXPECT_EQ(people.CompareBookmarks({}, dave), 1);
    EXPECT_EQ(people.CompareBookmarks(dave, {}), -1);
    EXPECT_TRUE(people.BookmarkValid(dave));
    // Dave is current after GotoBookmark, so it is his record that goes. Eve moves up to be
    // current, and the empty bookmark below must leave her so.
    people.Delete();
    EXPECT_FALSE(people.BookmarkValid(dave));
    EXPECT_THROW(people.GotoBookmark(dave), EDatabaseError);
    people.GotoBookmark({}); // no bookmark, no move
    EXPECT_EQ(Name(), "Eve");
}

TEST_P(DataSetContract, FiltersSkipRejectedRecords)
{
    // While the handler runs, the dataset is in dsFilter state and its fields show the record
    // being tested, not the current one. Ages 34, 45 and 31 pass; 28 and 22 do not.
    people.SetOnFilterRecord([](TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), dsFilter);
        accept = d->FieldByName("Age")->AsInteger() > 30;
    });
    people.SetFiltered(true);
    std::vector<std::string> seen;
    for (people.First(); !people.Eof(); people.Next())
        seen.push_back(Name());
    EXPECT_EQ(seen, (std::vector<std::string> {"Anna", "Carol", "Dave"}));
    // While filtered, the count covers accepted records; without the filter it is back to five.
    EXPECT_EQ(people.RecordCount(), 3);
    people.Last();
    EXPECT_EQ(Name(), "Dave");
    // Switching the filter off leaves Anna current, not Dave, where the dataset stood before.
    people.SetFiltered(false);
    EXPECT_EQ(people.RecordCount(), 5);
    EXPECT_EQ(Name(), "Anna");

    // Unfiltered, FindFirst and FindNext still go by the handler.
    EXPECT_TRUE(people.FindFirst());
    EXPECT_EQ(Name(), "Anna");
    EXPECT_TRUE(people.FindNext());
    EXPECT_EQ(Name(), "Carol");
    EXPECT_TRUE(people.FindLast());
    EXPECT_EQ(Name(), "Dave");
    // Eve comes after Dave but is 22, so the search finds no match and the position is kept.
    EXPECT_FALSE(people.FindNext());
    EXPECT_EQ(Name(), "Dave");
    EXPECT_TRUE(people.FindPrior());
    EXPECT_EQ(Name(), "Carol");
}

TEST_P(DataSetContract, LocateAndLookup)
{
    EXPECT_TRUE(people.Locate("Name", "carol", {loCaseInsensitive}));
    EXPECT_EQ(people.RecNo(), 3);
    EXPECT_FALSE(people.Locate("Name", "carol", {}));
    EXPECT_EQ(Name(), "Carol") << "not found: the dataset stays";
    // A partial key matches the start of the text, here with the case as given.
    EXPECT_TRUE(people.Locate("Name", "Da", {loPartialKey}));
    EXPECT_EQ(Name(), "Dave");
    // The values pair up with the field names by position, and all must match: Bert with 29 fails
    // although the name is right.
    EXPECT_TRUE(people.Locate("Name;Age", VarArrayOf({"Bert", 28}), {}));
    EXPECT_EQ(Name(), "Bert");
    EXPECT_FALSE(people.Locate("Name;Age", VarArrayOf({"Bert", 29}), {}));
    // A null key matches a null field, which Eve alone has in Notes.
    EXPECT_TRUE(people.Locate("Notes", Variant::Null(), {}));
    EXPECT_EQ(Name(), "Eve");
    EXPECT_THROW(people.Locate("Nope", 1, {}), EDatabaseError);

    people.First();
    // One result field gives its plain value, several give an array in the order named, and no
    // match gives null.
    EXPECT_EQ(people.Lookup("ID", 4, "Name").AsString(), "Dave");
    const Variant both = people.Lookup("ID", 3, "Name;Age");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Item(0).AsString(), "Carol");
    EXPECT_EQ(both.Item(1).AsInteger(), 45);
    EXPECT_TRUE(people.Lookup("ID", 99, "Name").IsNull());
    EXPECT_EQ(Name(), "Anna") << "Lookup does not move the dataset";
}

TEST_P(DataSetContract, PostErrorsGoToTheErrorEvent)
{
    // ID is left empty on purpose, so Post is refused for the missing value.
    people.Insert();
    people.FieldByName("Name")->SetAsString("Nobody");
    try {
        people.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
    }
    EXPECT_EQ(people.State(), dsInsert) << "a failed post stays in its state";

    int asked = 0;
    // The handler repairs the record and asks for another try. The retry succeeds, so it is called
    // once; a handler that chose daRetry without mending the cause would be asked again.
    people.OnPostError = [&](TDataSet* d, EDatabaseError&, TDataAction& action) {
        ++asked;
        d->FieldByName("ID")->SetAsInteger(77);
        action = daRetry;
    };
    // This posts the record from the failed attempt, still held in insert state, and takes the
    // rows from five to six.
    people.Post();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(people.RowCount(), 6);

    people.Insert();
    // With daAbort the caller gets EAbort instead of the database error. The record is still being
    // inserted, so Cancel has to drop it.
    people.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(people.Post(), EAbort);
    people.Cancel();
    EXPECT_EQ(people.RowCount(), 6);
}

// Default fields would leave no place for a calculated one, so the dataset is closed and gets a
// field of its own for each of its five columns plus NextAge as the sixth. The calculation must
// follow the current record, an edit not yet posted, and the return to the old value on Cancel.
TEST_P(DataSetContract, CalculatedFieldsFollowTheRecord)
{
    people.Close();
    people.FieldDefs().Update();
    for (int32_t i = 0; i < people.FieldDefs().Count(); ++i)
        people.FieldDefs().Items(i)->CreateField(&people);
    auto* next = new TIntegerField(&people);
    next->SetFieldName("NextAge");
    next->SetFieldKind(fkCalculated);
    next->SetDataSet(&people);
    int calculations = 0;
    people.OnCalcFields = [&](TDataSet* d) {
        ++calculations;
        // Calculated fields are written in a state of their own, so the handler can set NextAge
        // while the dataset is just browsing.
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName("NextAge")->SetAsInteger(d->FieldByName("Age")->AsInteger() + 1);
    };
    people.Open();
    EXPECT_FALSE(people.DefaultFields());
    // A calculated field has no column behind it, hence -1 rather than a number from one up.
    EXPECT_EQ(next->FieldNo(), -1);
    EXPECT_EQ(next->AsInteger(), 35);
    people.Next();
    EXPECT_EQ(next->AsInteger(), 29);
    people.Edit();
    people.FieldByName("Age")->SetAsInteger(60);
    EXPECT_EQ(next->AsInteger(), 61) << "a changed data field recalculates";
    people.Cancel();
    // Cancel brings back the age of 28, and the calculated value returns with it.
    EXPECT_EQ(next->AsInteger(), 29);
    EXPECT_GT(calculations, 0);
    people.Close();
    EXPECT_EQ(people.FieldCount(), 6) << "fields of one's own stay";
}

// An empty dataset opens normally with Bof and Eof both true, and moving in it is harmless rather
// than an error. A read-only one opens too but refuses each way into editing.
TEST(DataSet, EmptyAndReadOnlyDataSets)
{
    TMemoryDataSet empty;
    empty.SetName("Empty");
    empty.DefineColumns({{"ID", Db::ftInteger}});
    empty.Open();
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    // The opening fetch runs straight into the end of the data.
    EXPECT_EQ(empty.log.back(), "GetRecord(gmNext)=grEOF");
    EXPECT_TRUE(empty.FieldByName("ID")->IsNull());
    EXPECT_TRUE(empty.GetBookmark().empty());
    empty.First();
    empty.Last();
    EXPECT_EQ(empty.MoveBy(1), 0);
    try {
        empty.FieldByName("Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        // The dataset's name leads the message when it has one; the unnamed dataset below gives
        // messages without a prefix.
        EXPECT_STREQ(e.what(), "Empty: Field 'Nope' not found");
    }
    EXPECT_THROW(empty.DefineColumns({}), EDatabaseError); // open

    TMemoryDataSet fixed;
    DefinePeople(fixed);
    fixed.SetReadOnly(true);
    fixed.Open();
    // Member pointers let the three operations share one check, since each must fail with the same
    // message.
    for (auto op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append}) {
        try {
            (fixed.*op)();
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Cannot modify a read-only dataset");
        }
    }
    EXPECT_THROW(fixed.Post(), EDatabaseError); // "Dataset not in edit or insert mode"
    fixed.Close();
    try {
        fixed.First();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
    }
}

// Follows the opening events through a delayed open, an ordinary close, a query for field
// definitions and an open that fails.
TEST(DataSet, OpenFollowsEventsAndLoading)
{
    TMemoryDataSet people;
    DefinePeople(people);
    std::vector<std::string> events;
    people.BeforeOpen = [&](TDataSet*) { events.push_back("BeforeOpen"); };
    people.AfterOpen = [&](TDataSet*) { events.push_back("AfterOpen"); };
    people.AfterScroll = [&](TDataSet*) { events.push_back("AfterScroll"); };
    people.BeforeClose = [&](TDataSet*) { events.push_back("BeforeClose"); };
    people.AfterClose = [&](TDataSet*) { events.push_back("AfterClose"); };
    // Between Loading and FinishLoading a call to Open is just noted; FinishLoading carries it
    // out, so the events below appear once.
    people.Loading();
    people.Open();
    EXPECT_FALSE(people.Active()) << "while being read, Active only remembers";
    people.FinishLoading();
    EXPECT_TRUE(people.Active());
    people.Close();
    EXPECT_EQ(
        events,
        (std::vector<std::string> {"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeClose", "AfterClose"}));

    // The field definitions of a closed dataset come from an info query.
    people.log.clear();
    // Marks the definitions as out of date; otherwise Update would have nothing to do.
    people.FieldDefs().SetUpdated(false);
    people.FieldDefs().Update();
    // No InternalOpen appears: the definitions are read and the cursor closed again without the
    // dataset becoming active.
    EXPECT_EQ(people.log, (std::vector<std::string> {"InternalInitFieldDefs", "InternalClose"}));
    EXPECT_EQ(people.FieldDefs().Count(), 5);
    EXPECT_FALSE(people.Active());

    // A failing open leaves the dataset closed, its cursor closed and its
    // buffers freed.
    events.clear();
    people.failOpen = true;
    people.log.clear();
    EXPECT_THROW(people.Open(), EDatabaseError);
    EXPECT_FALSE(people.Active());
    EXPECT_EQ(people.log.back(), "InternalClose");
    EXPECT_EQ(people.liveBuffers, 0);
    // The failure comes after BeforeOpen, so neither AfterOpen nor the closing events follow.
    EXPECT_EQ(events, std::vector<std::string> {"BeforeOpen"});
}

TEST(DataSet, BlockReadHoldsEventsBack)
{
    TMemoryDataSet people;
    DefinePeople(people);
    TDataSource source;
    ProbeLink link;
    source.SetDataSet(&people);
    link.SetDataSource(&source);
    people.Open();
    link.events.clear();
    // A size above zero switches to block reading, where Next still moves and the fields still
    // follow; zero returns to browsing and tells the link with "changed".
    people.SetBlockReadSize(10);
    EXPECT_EQ(people.State(), dsBlockRead);
    people.Next();
    people.Next();
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Carol");
    people.SetBlockReadSize(0);
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(link.events.back(), "changed");
}

} // namespace
