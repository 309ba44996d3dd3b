// Editing through the accessor and what its relation tells it: post and
// cancel with the other accessors' events in order, edits that can no
// longer be posted, AutoInc ids given back, rights, duplicated records,
// dropped indexes, and records deleted by this accessor or another.
#include "AccessorTestSupport.h"

#include "VlxBookmarkList.h"

using namespace accessortest;

namespace {

class AccessorEditing : public PeopleTest {
protected:
    void SetUp() override
    {
        PeopleTest::SetUp();
        Fill(10);
    }

    int32_t Id(TVlxAccessor& accessor)
    {
        int32_t id = 0;
        accessor.GetRecordId(id);
        return id;
    }
};

TEST_F(AccessorEditing, PostAndCancelWithTheEventsInOrder)
{
    TVlxAccessor editor(people, "editor");
    TVlxAccessor watcher(people, "watcher");
    std::vector<std::string> events;
    watcher.OnRecordsChanged = [&] { events.push_back("changed"); };
    watcher.OnRecordDeleted = [&](TVlxAccessor* sender, int32_t deleted, int32_t moved) {
        EXPECT_EQ(sender, &watcher);
        events.push_back("deleted " + std::to_string(deleted) + "," + std::to_string(moved));
    };
    watcher.OnTableEmptied = [&] { events.push_back("emptied"); };
    ASSERT_EQ(watcher.SetRecordNo(4), 0);
    EXPECT_FALSE(Name(watcher).empty());

    // An edit: the record is locked, written at Post, and the watcher reads
    // it again.
    ASSERT_EQ(editor.SetRecordNo(4), 0);
    ASSERT_EQ(editor.Edit(), 0) << Message(session);
    EXPECT_EQ(editor.GetState(), VlxAccessor::asEdit);
    EXPECT_EQ(editor.GetEditState(), esEditing);
    EXPECT_TRUE(editor.IsRecordInUse(4));
    ASSERT_EQ(editor.SetText(kName, "EDITED", false), 0);
    EXPECT_EQ(Name(editor), "EDITED");
    ASSERT_EQ(editor.Post(), 0) << Message(session);
    EXPECT_EQ(editor.GetState(), VlxAccessor::asBrowse);
    EXPECT_EQ(Name(watcher), "EDITED");

    // A cancelled edit writes nothing.
    ASSERT_EQ(editor.Edit(), 0);
    ASSERT_EQ(editor.SetText(kName, "DROPPED", false), 0);
    editor.Cancel();
    EXPECT_EQ(Name(editor), "EDITED");

    // An insertion, then a deletion and the emptied table.
    ASSERT_EQ(editor.NewRecord(), 0);
    EXPECT_EQ(editor.GetState(), VlxAccessor::asInsert);
    ASSERT_EQ(editor.SetText(kName, "NEW", false), 0);
    ASSERT_EQ(editor.Post(), 0) << Message(session);
    EXPECT_EQ(editor.GetRecordNo(), 11);
    EXPECT_EQ(Name(editor), "NEW");
    ASSERT_EQ(editor.SetRecordNo(2), 0);
    ASSERT_EQ(editor.Delete(), 0) << Message(session);
    ASSERT_EQ(people->EmptyTable(), 0);
    EXPECT_EQ(events, (std::vector<std::string> {"changed", "changed", "deleted 2,11", "emptied"}));
    EXPECT_EQ(watcher.GetRecordNo(), -1);
}

TEST_F(AccessorEditing, AnEditThatIsNoLongerCurrentIsNotPosted)
{
    TVlxAccessor editor(people, "editor");
    ASSERT_EQ(editor.SetRecordNo(5), 0);
    ASSERT_EQ(editor.Edit(), 0);
    ASSERT_EQ(editor.SetText(kName, "LOST", false), 0);
    ASSERT_EQ(editor.SetRecordNo(6), 0);
    EXPECT_EQ(editor.Post(), -19);
    EXPECT_EQ(session->GetServices()->ErrorNumber(), -19);
    EXPECT_EQ(editor.GetState(), VlxAccessor::asEdit) << "the edit stays pending";

    // The record stays locked for other sessions until Cancel.
    TVlxLocalSession* other = OpenSession(dir / "db");
    const int32_t otherNo = other->OpenTable(u"People", u"", false, false, true, 15);
    ASSERT_GT(otherNo, 0) << Message(other);
    TVlxAccessor stranger(other->GetRelation(otherNo), "stranger");
    ASSERT_EQ(stranger.SetRecordNo(5), 0);
    EXPECT_EQ(stranger.Edit(), -105);
    editor.Cancel();
    EXPECT_EQ(stranger.Edit(), 0) << Message(other);
    stranger.Cancel();
    ASSERT_EQ(editor.SetRecordNo(5), 0);
    EXPECT_NE(Name(editor), "LOST") << "nothing was written";
    EXPECT_EQ(Name(editor), Name(stranger));
}

TEST_F(AccessorEditing, ADeletedEditCannotOverwriteTheRecordMovedIntoItsPlace)
{
    TVlxAccessor editor(people, "editor");
    TVlxAccessor other(people, "other");
    ASSERT_EQ(editor.SetRecordNo(3), 0);
    ASSERT_EQ(editor.Edit(), 0);
    ASSERT_EQ(editor.SetText(kName, "STALE", false), 0);
    ASSERT_EQ(editor.SetRecordNo(4), 0);
    ASSERT_EQ(other.SetRecordNo(3), 0);
    const std::string moved = [&] {
        TVlxAccessor last(people, "last");
        last.SetRecordNo(10);
        return Name(last);
    }();
    ASSERT_EQ(other.Delete(), 0) << Message(session);
    ASSERT_EQ(editor.SetRecordNo(3), 0);
    EXPECT_EQ(editor.Post(), -19);
    editor.Cancel();
    EXPECT_EQ(Name(editor), moved);
}

TEST_F(AccessorEditing, AutoIncIdsAndRights)
{
    TVlxAccessor first(people, "first");
    TVlxAccessor second(people, "second");
    ASSERT_EQ(first.SetRecordNo(7), 0);
    ASSERT_EQ(first.NewRecord(), 0);
    const int32_t id = Id(first);
    first.Cancel();
    EXPECT_EQ(first.GetRecordNo(), 7) << "the previous record comes back";
    ASSERT_EQ(first.NewRecord(), 0);
    EXPECT_EQ(Id(first), id) << "the last id issued is reused";
    ASSERT_EQ(second.NewRecord(), 0);
    EXPECT_EQ(Id(second), id + 1);
    first.Cancel();
    ASSERT_EQ(first.NewRecord(), 0);
    EXPECT_EQ(Id(first), id + 2) << "an id with a later one issued is not reused";
    first.Cancel();
    second.Cancel();

    // A new record during an edit cancels the edit first.
    ASSERT_EQ(first.SetRecordNo(2), 0);
    ASSERT_EQ(first.Edit(), 0);
    ASSERT_EQ(first.NewRecord(), 0);
    EXPECT_FALSE(first.IsRecordInUse(2));
    EXPECT_EQ(second.SetRecordNo(2), 0);
    EXPECT_EQ(second.Edit(), 0) << "unlocked";
    second.Cancel();
    first.Cancel();

    // Without the insert and modify rights.
    const int16_t mode = people->GetOpenMode();
    people->SetOpenMode(static_cast<int16_t>(mode & ~3));
    EXPECT_EQ(first.NewRecord(), -34);
    EXPECT_EQ(Message(session), "Permission to perform this operation not granted");
    EXPECT_EQ(first.GetState(), VlxAccessor::asBrowse);
    EXPECT_EQ(first.GetRecordNo(), 2);
    EXPECT_EQ(first.DuplicateRecord(), -34);
    EXPECT_EQ(first.Edit(), -160);
    people->SetOpenMode(mode);
}

TEST_F(AccessorEditing, AnEditedRecordIdMustBeFree)
{
    TVlxAccessor accessor(people, "ids");
    ASSERT_EQ(accessor.SetRecordNo(3), 0);
    const int32_t own = Id(accessor);
    ASSERT_EQ(accessor.SetRecordNo(2), 0);
    const int32_t before = Id(accessor);
    ASSERT_EQ(accessor.Edit(), 0);
    ASSERT_EQ(accessor.SetText(4, std::to_string(own), false), 0);
    EXPECT_EQ(accessor.Post(), -30);
    EXPECT_EQ(Message(session), "Records must be unique with respect to \"record id " + std::to_string(own) + "\"");
    accessor.Cancel();
    EXPECT_EQ(Id(accessor), before);

    // Its own id again, or one no record holds.
    for (const int32_t id : {before, own + 100}) {
        ASSERT_EQ(accessor.Edit(), 0);
        ASSERT_EQ(accessor.SetText(4, std::to_string(id), false), 0);
        EXPECT_EQ(accessor.Post(), 0) << Message(session);
        EXPECT_EQ(Id(accessor), id);
    }
}

TEST_F(AccessorEditing, ADuplicateCarriesTheValuesAndANewId)
{
    TVlxAccessor accessor(people, "test");
    ASSERT_EQ(accessor.SetRecordNo(6), 0);
    ASSERT_EQ(accessor.Edit(), 0);
    ASSERT_EQ(accessor.SetMemoString(kNote, "remember"), 0);
    ASSERT_EQ(accessor.Post(), 0) << Message(session);
    const int32_t id = Id(accessor);
    const std::string name = Name(accessor);

    ASSERT_EQ(accessor.DuplicateRecord(), 0) << Message(session);
    EXPECT_EQ(accessor.GetRecordNo(), 0);
    EXPECT_TRUE(accessor.IsBlobCached(kNote)) << "pending until Post";
    EXPECT_EQ(Name(accessor), name);
    EXPECT_NE(Id(accessor), id);
    ASSERT_EQ(accessor.Post(), 0) << Message(session);
    EXPECT_EQ(accessor.GetRecordNo(), 11);
    std::string memo;
    ASSERT_EQ(accessor.GetMemoString(kNote, memo, -1), 0);
    EXPECT_EQ(memo, "remember");
    EXPECT_EQ(Name(accessor), name);
}

TEST_F(AccessorEditing, DroppedIndexes)
{
    auto* table = dynamic_cast<TVlxTable*>(people);
    ASSERT_NE(table, nullptr);
    const int32_t low = Index("low", "Name");
    const int32_t byAge = Index("byAge", "Age");
    const int32_t byCity = Index("byCity", "City");
    TVlxAccessor* standard = session->GetAccessor(relationNo);
    TVlxAccessor cursor(people, "cursor");
    for (TVlxAccessor* accessor : {standard, &cursor}) {
        accessor->SetAccessPath(apIndex, byAge);
        ASSERT_EQ(accessor->MoveToPosition(3), Rows("ORDER BY age, rn")[2]);
    }
    // Another accessor than the session's keeps the index it reads by.
    EXPECT_EQ(table->DropIndex(byAge), -116);
    EXPECT_EQ(Message(session), "Index is in use");

    // The session's accessor lets it go and reads in physical order, on the
    // same record.
    cursor.SetAccessPath(apIndex, byCity);
    const int32_t recordNo = standard->GetRecordNo();
    ASSERT_EQ(table->DropIndex(byAge), 0) << Message(session);
    EXPECT_EQ(standard->GetAccessPath(), apPhysical);
    EXPECT_EQ(standard->GetRecordNo(), recordNo);
    EXPECT_EQ(standard->GetPosition(), recordNo);

    // A lower slot goes: the slots above move down, and the order stays.
    ASSERT_EQ(table->DropIndex(low), 0) << Message(session);
    EXPECT_EQ(cursor.GetIndexSlot(), byCity - 2);
    EXPECT_EQ(Forward(cursor), Rows("ORDER BY city, rn"));
}

TEST_F(AccessorEditing, DeletedRecords)
{
    TVlxAccessor mine(people, "mine");
    TVlxAccessor other(people, "other");
    const std::string tenth = [&] {
        other.SetRecordNo(10);
        return Name(other);
    }();

    // Another accessor deletes my record: I keep the number, which now
    // holds the moved record, and cannot delete it blindly.
    ASSERT_EQ(mine.SetRecordNo(3), 0);
    ASSERT_EQ(other.SetRecordNo(3), 0);
    ASSERT_EQ(other.Delete(), 0) << Message(session);
    EXPECT_EQ(mine.GetRecordNo(), 3);
    EXPECT_TRUE(mine.IsCurrentDeleted());
    EXPECT_EQ(Name(mine), tenth);
    EXPECT_EQ(mine.Delete(), -19);
    EXPECT_EQ(people->GetRecordCount(), 9);

    // Deleting through the accessor leaves it on the record that followed,
    // renumbered when it was the one moved into the gap.
    ASSERT_EQ(mine.SetRecordNo(8), 0);
    other.SetRecordNo(9);
    const std::string ninth = Name(other);
    ASSERT_EQ(mine.Delete(), 0) << Message(session);
    EXPECT_EQ(mine.GetRecordNo(), 8);
    EXPECT_EQ(Name(mine), ninth);
    EXPECT_FALSE(mine.IsCurrentDeleted());

    // The last record: the accessor goes to the one before.
    ASSERT_EQ(mine.Last(), 0);
    ASSERT_EQ(mine.Delete(), 0);
    EXPECT_EQ(mine.GetRecordNo(), 7);

    // Marks follow the renumbering.
    mine.GetMarks().Add(7);
    ASSERT_EQ(other.SetRecordNo(1), 0);
    ASSERT_EQ(other.Delete(), 0);
    EXPECT_EQ(mine.GetMarks().Get(0), 1) << "the record moved from 7 to 1";

    // The only record: unpositioned.
    while (people->GetRecordCount() > 1) {
        ASSERT_EQ(other.SetRecordNo(1), 0);
        ASSERT_EQ(other.Delete(), 0);
    }
    mine.SetAccessPath(apPhysical, 255);
    ASSERT_EQ(mine.First(), 0);
    ASSERT_EQ(mine.Delete(), 0);
    EXPECT_EQ(mine.GetRecordNo(), -1);
}

} // namespace

namespace {

TEST_F(AccessorEditing, PreparedRecordsAndCopiedStates)
{
    TVlxAccessor accessor(people, "test");
    TVlxAccessor reader(people, "reader");

    // A record image prepared in browse state, written as a new record and
    // over a stored one.
    accessor.ClearRecord(true);
    EXPECT_EQ(accessor.GetRecordNo(), 0);
    EXPECT_EQ(accessor.GetState(), VlxAccessor::asBrowse);
    EXPECT_GT(Id(accessor), 0) << "defaults include the AutoInc id";
    ASSERT_EQ(accessor.SetText(kName, "PREPARED", false), 0);
    ASSERT_EQ(accessor.SetMemoString(kNote, "with a memo"), 0);
    ASSERT_EQ(accessor.WriteNewRecord(), 0) << Message(session);
    EXPECT_EQ(accessor.GetRecordNo(), 11);
    ASSERT_EQ(reader.SetRecordNo(11), 0);
    EXPECT_EQ(Name(reader), "PREPARED");
    std::string memo;
    ASSERT_EQ(reader.GetMemoString(kNote, memo, -1), 0);
    EXPECT_EQ(memo, "with a memo");

    ASSERT_EQ(accessor.SetRecordNo(3), 0);
    ASSERT_EQ(accessor.SetText(kName, "REWRITTEN", false), 0);
    ASSERT_EQ(accessor.WriteRecord(3), 0) << Message(session);
    ASSERT_EQ(reader.SetRecordNo(3), 0);
    EXPECT_EQ(Name(reader), "REWRITTEN");
    EXPECT_EQ(accessor.WriteRecord(12), -19);
    EXPECT_TRUE(accessor.GetBlobData().empty());

    // Images exchanged and put back.
    std::vector<uint8_t> image(static_cast<size_t>(people->GetRecordSize()), 0);
    people->SetFieldText(image.data(), kName, false, "SWAPPED");
    std::vector<uint8_t> before = accessor.ExchangeRecordBuffer(image);
    EXPECT_EQ(Name(accessor), "SWAPPED");
    accessor.RestoreRecordBuffer(before);
    EXPECT_FALSE(accessor.IsLoaded());
    EXPECT_EQ(Name(accessor), "REWRITTEN");

    // States taken from another accessor: position and order, marks copied
    // or handed over.
    const int32_t byAge = Index("byAge", "Age");
    accessor.SetAccessPath(apIndex, byAge);
    ASSERT_EQ(accessor.SetRangeText(byAge, u"10", u',', u"50"), 0);
    ASSERT_EQ(accessor.First(), 0);
    accessor.GetMarks().Add(2);
    accessor.GetMarks().Add(5);
    TVlxAccessor copy(people, "copy");
    copy.CopyStateFrom(accessor, 0);
    EXPECT_EQ(copy.GetRecordNo(), accessor.GetRecordNo());
    EXPECT_EQ(copy.GetAccessPath(), apPhysical);
    copy.CopyStateFrom(accessor, 2);
    EXPECT_EQ(copy.GetIndexSlot(), byAge);
    EXPECT_TRUE(copy.HasRange());
    EXPECT_EQ(Forward(copy), Forward(accessor));
    EXPECT_EQ(copy.GetMarks().GetCount(), 2);
    copy.CopyStateFrom(accessor, 1);
    EXPECT_EQ(copy.GetMarks().GetCount(), 2);
    EXPECT_EQ(accessor.GetMarks().GetCount(), 0) << "handed over";
    EXPECT_EQ(copy.MoveBy(0), 0);
}

} // namespace
