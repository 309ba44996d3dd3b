// The accessor's views over a table of a few hundred records: physical,
// index and marked order, ranges and filters compared with the same rows
// ordered by sqlite3; positions and counts; the moves while a new record
// waits; saved states; keys found; the index a condition chooses.
#include "AccessorTestSupport.h"

#include "VlxBookmarkList.h"
#include "VlxIndexFile.h"
#include "VlxStack.h"

#include <functional>
#include <new>
#include <string>

using namespace accessortest;

namespace {

// Each test gets its own table of 300 records with three indexes. The slots are kept in members
// because the tests pass them on as access paths and range targets.
class AccessorMoves : public PeopleTest {
protected:
    void SetUp() override
    {
        PeopleTest::SetUp();
        Fill(300);
        byAge = Index("byAge", "Age");
        byCityAge = Index("byCityAge", "City, Age");
        byName = Index("byName", "Name");
    }

    int32_t byAge = -1, byCityAge = -1, byName = -1;
};

// The SQL orders end in rn because records with equal keys are expected in record number order;
// without that tie-break sqlite could return equal ages in another order and the comparison would
// be arbitrary.
TEST_F(AccessorMoves, OrdersAgreeWithSqlite)
{
    TVlxAccessor accessor(people, "test");
    const std::vector<int32_t> physical = Rows("ORDER BY rn");
    EXPECT_EQ(Forward(accessor), physical);
    // Backward is compared with the same list as Forward, so its result is in view order although
    // the walk runs from the end.
    EXPECT_EQ(Backward(accessor), physical);
    EXPECT_EQ(accessor.GetRecordCount(), 300);

    struct Case {
        int32_t* slot;
        const char* order;
    };
    for (const Case& c : {Case {&byAge, "ORDER BY age, rn"}, Case {&byCityAge, "ORDER BY city, age, rn"},
                          Case {&byName, "ORDER BY name, rn"}}) {
        accessor.SetAccessPath(apIndex, *c.slot);
        ASSERT_EQ(accessor.GetAccessPath(), apIndex);
        const std::vector<int32_t> expected = Rows(c.order);
        EXPECT_EQ(Forward(accessor), expected) << c.order;
        EXPECT_EQ(Backward(accessor), expected) << c.order;
        EXPECT_EQ(accessor.GetRecordCount(), 300);
        // Positions come from the index, lazily.
        ASSERT_EQ(accessor.MoveToPosition(120), expected[119]);
        // Positions count from 1 while the expected list counts from 0, so position 120 is
        // expected[119].
        EXPECT_EQ(accessor.GetPosition(), 120);
        // From position 120, record 290 is 170 steps away, but only 10 from the end of 300; the
        // following move to 280 is 10 steps from here and 20 from the end.
        EXPECT_EQ(accessor.MoveToPosition(290), expected[289]) << "from the last record";
        EXPECT_EQ(accessor.MoveToPosition(280), expected[279]) << "from here";
        // A position past the end is no error: it stops at the last record of the view.
        EXPECT_EQ(accessor.MoveToPosition(5000), expected.back());
    }
}

TEST_F(AccessorMoves, RangesAndFiltersAgreeWithSqlite)
{
    TVlxAccessor accessor(people, "test");
    accessor.SetAccessPath(apIndex, byAge);
    // Both bounds are inclusive, as the BETWEEN in the expected rows shows: ages 20 and 40 belong
    // to the range.
    ASSERT_EQ(accessor.SetRangeText(byAge, u"20", u',', u"40"), 0) << Message(session);
    EXPECT_TRUE(accessor.HasRange());
    const std::vector<int32_t> ranged = Rows("WHERE age BETWEEN 20 AND 40 ORDER BY age, rn");
    EXPECT_EQ(Forward(accessor), ranged);
    EXPECT_EQ(Backward(accessor), ranged);
    EXPECT_EQ(accessor.GetRecordCount(), static_cast<int32_t>(ranged.size()));
    // The end is that of the range, not of the table, so a position far too high gives the last
    // record with an age up to 40.
    EXPECT_EQ(accessor.MoveToPosition(100000), ranged.back());

    // A range of a compound index on its first field, and one bound only.
    accessor.SetAccessPath(apIndex, byCityAge);
    // The bounds name the city only, so the upper one takes in every OSLO record whatever its age;
    // a bound padded with a lowest age would lose most of them.
    ASSERT_EQ(accessor.SetRangeText(byCityAge, u"LIMA", u',', u"OSLO"), 0) << Message(session);
    EXPECT_EQ(Forward(accessor), Rows("WHERE city BETWEEN 'LIMA' AND 'OSLO' ORDER BY city, age, rn"));
    // The comma separates the key fields. The bound compares as a whole key: OSLO with age 29 is
    // out, OSLO with age 30 is in, and a city after OSLO passes with any age.
    ASSERT_EQ(accessor.SetRangeText(byCityAge, u"OSLO,30", u',', u""), 0);
    EXPECT_EQ(Backward(accessor),
              Rows("WHERE city > 'OSLO' OR (city = 'OSLO' AND age >= 30) "
                   "ORDER BY city, age, rn"));

    // A physical range is of record numbers; changing the path clears it.
    accessor.SetAccessPath(apPhysical, 255);
    EXPECT_FALSE(accessor.HasRange());
    // Slot 255 stands for physical order here, so the texts are read as record numbers: 10 to 20
    // gives eleven records. A text that is no number is refused with -46.
    ASSERT_EQ(accessor.SetRangeText(255, u"10", u',', u"20"), 0);
    EXPECT_EQ(Forward(accessor), Rows("WHERE rn BETWEEN 10 AND 20 ORDER BY rn"));
    EXPECT_EQ(accessor.SetRangeText(255, u"ten", u',', u"20"), -46);
    // The filtered rows below are taken from the whole table, so no range may remain.
    accessor.ClearRange();

    // A filter: the moves skip what it rejects, and the count visits.
    FunctionFilter thirds([&] { return Age(accessor) % 3 == 0; });
    // The filter reads the age through the accessor it is installed in, so a move must make each
    // candidate current before asking the filter about it.
    accessor.ExchangeFilter(&thirds);
    // The filter is installed once, before the loop: unlike a range, it survives a change of
    // access path.
    for (const auto& [slot, order] : {std::pair<int32_t, const char*> {255, "ORDER BY rn"},
                                      std::pair<int32_t, const char*> {byName, "ORDER BY name, rn"}}) {
        accessor.SetAccessPath(slot == 255 ? apPhysical : apIndex, slot);
        const std::vector<int32_t> expected = Rows(std::string("WHERE age % 3 = 0 ") + order);
        EXPECT_EQ(Forward(accessor), expected);
        EXPECT_EQ(Backward(accessor), expected);
        EXPECT_EQ(accessor.GetRecordCount(), static_cast<int32_t>(expected.size()));
    }
    // One that rejects everything, and one that fails.
    FunctionFilter none([] { return false; });
    accessor.ExchangeFilter(&none);
    // With no record passing, a move ends like one in an empty relation, with -19.
    EXPECT_EQ(accessor.First(), -19);
    EXPECT_EQ(accessor.Last(), -19);
    EXPECT_EQ(accessor.GetRecordCount(), 0);
    FunctionFilter failing([]() -> bool { RaiseEngineError(49, u"x"); });
    // Engine error 49 raised inside the filter comes out of the move as -49 instead of as an
    // exception.
    accessor.ExchangeFilter(&failing);
    EXPECT_EQ(accessor.First(), -49);
    // The exchange returns the filter installed before. Passing nullptr takes the local filter
    // out, as the accessor does not own it and must not use it after the test's scope ends.
    EXPECT_EQ(accessor.ExchangeFilter(nullptr), &failing);
}

// A filter that fails with something other than an engine error (here: out
// of memory) while a count or a move to a position walks the records under
// a read: the failure reaches the caller, and the read and the state the
// count saved on the session's stack come back all the same.
TEST_F(AccessorMoves, AFilterThatThrowsGivesTheReadAndTheSavedStateBack)
{
    TVlxAccessor accessor(people, "test");
    accessor.SetAccessPath(apIndex, byAge);
    int32_t calls = 0;
    int32_t failAt = 0;
    // Counts its calls and throws on exactly one of them. The count starts at 1, so a failAt of 0
    // would never throw.
    FunctionFilter failing([&]() -> bool {
        if (++calls == failAt)
            throw std::bad_alloc();
        return true;
    });
    // The move to a position counts the 300 records first, then walks from
    // the last record: its 20th record fails.
    struct Case {
        const char* name;
        int32_t failAt;
        std::function<void()> call;
    };
    for (const Case& c : {Case {"count", 40, [&] { accessor.GetRecordCount(); }},
                          Case {"position", 320, [&] { accessor.MoveToPosition(200); }}}) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same place, with no filter installed, so this move adds
        // nothing to the calls counted.
        ASSERT_EQ(accessor.MoveToPosition(3), Rows("ORDER BY age, rn")[2]);
        const int32_t recordNo = accessor.GetRecordNo();
        // The counter is reset after the positioning and before the filter goes in, so failAt is
        // relative to the call under test alone.
        calls = 0;
        failAt = c.failAt;
        accessor.ExchangeFilter(&failing);
        EXPECT_THROW(c.call(), std::bad_alloc);
        accessor.ExchangeFilter(nullptr);
        // Equal numbers show that the failure came where intended and that the filter was not
        // asked again while the exception unwound.
        EXPECT_EQ(calls, c.failAt);
        EXPECT_EQ(people->GetReadLockCount(), 0) << "the read stayed taken";
        EXPECT_TRUE(session->GetServices()->Stack().IsEmpty()) << "a saved state stayed on the stack";
        // Only the count promises to return to the record it began on; a move interrupted halfway
        // has no such position to check.
        if (std::string(c.name) == "count") {
            EXPECT_EQ(accessor.GetRecordNo(), recordNo);
        }
    }
}

TEST_F(AccessorMoves, AnEmptyRelationHasNoRecordToGoTo)
{
    ASSERT_EQ(people->EmptyTable(), 0);
    TVlxAccessor accessor(people, "test");
    // No marks are set, so the marked view is empty as well, and all three orders must answer
    // alike.
    for (uint8_t path : {apPhysical, apIndex, apMarked}) {
        accessor.SetAccessPath(path, path == apIndex ? byAge : 255);
        EXPECT_EQ(accessor.First(), -19);
        EXPECT_EQ(accessor.Last(), -19);
        EXPECT_EQ(accessor.Next(), -19);
        EXPECT_EQ(accessor.Prior(), -19);
        EXPECT_EQ(accessor.MoveBy(3), -19);
        EXPECT_EQ(accessor.GetRecordCount(), 0);
    }
}

TEST_F(AccessorMoves, MarkedRecords)
{
    TVlxAccessor accessor(people, "test");
    ASSERT_EQ(accessor.SetRecordNo(8), 0);
    for (int32_t n : {17, 5, 250})
        accessor.GetMarks().Add(n);
    // Record 8 is current but not marked, so switching to the marked order has to leave it.
    accessor.SetAccessPath(apMarked, 254);
    EXPECT_EQ(accessor.GetRecordNo(), 17) << "an unmarked record goes to the first mark";
    EXPECT_EQ(Forward(accessor), (std::vector<int32_t> {17, 5, 250}));
    EXPECT_EQ(accessor.GetRecordCount(), 3);
    // Positions in the marked view follow the order of marking: 17 is first, 5 second and 250
    // third.
    ASSERT_EQ(accessor.MoveToPosition(2), 5);
    EXPECT_EQ(accessor.GetPosition(), 2);
    // Going to an unmarked record by number succeeds even in the marked order; the record just has
    // no position there, and the next move starts from the first mark.
    ASSERT_EQ(accessor.SetRecordNo(9), 0);
    EXPECT_EQ(accessor.GetPosition(), -2) << "not marked";
    EXPECT_FALSE(accessor.IsCurrentValid());
    ASSERT_EQ(accessor.Next(), 0);
    EXPECT_EQ(accessor.GetRecordNo(), 17);
    ASSERT_EQ(accessor.SortMarks(""), 0);
    EXPECT_EQ(Forward(accessor), (std::vector<int32_t> {5, 17, 250}));
    // The minus sorts by falling age; marks of equal age stay in record number order.
    ASSERT_EQ(accessor.SortMarks("-Age"), 0) << Message(session);
    std::vector<int32_t> byAgeDown = Forward(accessor);
    EXPECT_EQ(byAgeDown, Rows("WHERE rn IN (5, 17, 250) ORDER BY age DESC, rn"));
}

TEST_F(AccessorMoves, TheNewRecordOfAnInsertionIsAPlaceInTheView)
{
    TVlxAccessor accessor(people, "test");
    // Number 0 is the new record and exists only while an insertion is pending, whereas -1 is
    // accepted at any time and means no position.
    EXPECT_EQ(accessor.SetRecordNo(0), -19) << "no insertion";
    EXPECT_EQ(accessor.SetRecordNo(301), -19);
    ASSERT_EQ(accessor.SetRecordNo(-1), 0);
    EXPECT_EQ(accessor.GetRecordNo(), -1);

    for (uint8_t path : {apPhysical, apIndex}) {
        accessor.SetAccessPath(path, path == apIndex ? byAge : 255);
        ASSERT_EQ(accessor.NewRecord(), 0) << Message(session);
        EXPECT_EQ(accessor.GetRecordNo(), 0);
        EXPECT_EQ(accessor.Next(), -19);
        EXPECT_EQ(accessor.GetRecordNo(), 0);
        // The new record lies behind the last stored one of the view, so going back from it
        // reaches the final record of the current order: 300 physically, the highest age by the
        // index.
        ASSERT_EQ(accessor.Prior(), 0);
        const std::vector<int32_t> order = path == apIndex ? Rows("ORDER BY age, rn") : Rows("ORDER BY rn");
        EXPECT_EQ(accessor.GetRecordNo(), order.back());
        // Off the end of the stored records comes back to the new one.
        EXPECT_EQ(accessor.Next(), -19);
        EXPECT_EQ(accessor.GetRecordNo(), 0);
        // Moving to a stored record does not end the insertion, so number 0 can still be reached
        // afterwards.
        ASSERT_EQ(accessor.SetRecordNo(order[0]), 0);
        ASSERT_EQ(accessor.SetRecordNo(0), 0);
        EXPECT_EQ(accessor.GetRecordNo(), 0);
        // Ends the insertion before the next pass changes the access path and starts another.
        accessor.Cancel();
    }
}

TEST_F(AccessorMoves, SavedStatesComeBack)
{
    TVlxAccessor accessor(people, "test");
    accessor.SetAccessPath(apIndex, byAge);
    ASSERT_EQ(accessor.SetRangeText(byAge, u"10", u',', u"30"), 0);
    ASSERT_EQ(accessor.MoveToPosition(4), Rows("WHERE age BETWEEN 10 AND 30 ORDER BY age, rn")[3]);
    const int32_t recordNo = accessor.GetRecordNo();
    const int32_t position = accessor.GetPosition();
    accessor.GetMarks().Add(3);
    // Accepts every record, so the expected rows need no extra condition; only the pointer is
    // compared later.
    FunctionFilter all([] { return true; });
    accessor.ExchangeFilter(&all);

    // Everything changed up to PopState, meaning path, range and position, must be undone. The
    // mark on record 4 is added in between to show that it stays.
    accessor.PushState();
    accessor.SetAccessPath(apPhysical, 255);
    ASSERT_EQ(accessor.Last(), 0);
    accessor.GetMarks().Add(4);
    accessor.PopState();

    EXPECT_EQ(accessor.GetRecordNo(), recordNo);
    EXPECT_EQ(accessor.GetPosition(), position);
    EXPECT_EQ(accessor.GetAccessPath(), apIndex);
    EXPECT_EQ(accessor.GetIndexSlot(), byAge);
    EXPECT_TRUE(accessor.HasRange());
    EXPECT_FALSE(accessor.IsLoaded()) << "read again on next use";
    EXPECT_EQ(accessor.GetMarks().GetCount(), 2) << "marks are not saved";
    EXPECT_EQ(accessor.GetFilter(), &all);
    // Moving on to the fifth record of the range shows that the restored order and bounds really
    // drive the moves, not just the getters.
    ASSERT_EQ(accessor.Next(), 0);
    EXPECT_EQ(accessor.GetRecordNo(), Rows("WHERE age BETWEEN 10 AND 30 ORDER BY age, rn")[4]);
}

TEST_F(AccessorMoves, KeysAreFoundInTheView)
{
    TVlxAccessor accessor(people, "test");
    TVlxIndexFile* index = people->GetIndex(byName);
    // The key is built in the index's own format by KeyFromText, so the buffer must have the size
    // this index asks for.
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    ASSERT_EQ(people->KeyFromText(byName, u"N111", key.data(), u',', 1), 0);
    bool exact = true;
    // The flag works both ways: true on entry demands an equal key, and on return it tells whether
    // the key found was equal. It is therefore set again before each search.
    EXPECT_EQ(accessor.FindKey(byName, key.data(), exact), Rows("WHERE name = 'N111'")[0]);

    // Not there: the next key, and whether it was equal.
    ASSERT_EQ(accessor.SetRecordNo(7), 0);
    ASSERT_EQ(people->KeyFromText(byName, u"N112", key.data(), u',', 1), 0);
    exact = true;
    // No equal key gives 0, not a negative code. The search returns a record number without moving
    // the accessor.
    EXPECT_EQ(accessor.FindKey(byName, key.data(), exact), 0);
    EXPECT_EQ(accessor.GetRecordNo(), 7) << "the position stays";
    exact = false;
    EXPECT_EQ(accessor.FindKey(byName, key.data(), exact), Rows("WHERE name > 'N112' ORDER BY name")[0]);
    EXPECT_FALSE(exact);

    // Keys outside the view are passed over.
    accessor.SetAccessPath(apIndex, byName);
    // The key still holds N112, which lies below the range, so the search has to run on to the
    // first name from N500 up.
    ASSERT_EQ(accessor.SetRangeText(byName, u"N500", u',', u"N999"), 0);
    exact = false;
    EXPECT_EQ(accessor.FindKey(byName, key.data(), exact), Rows("WHERE name >= 'N500' ORDER BY name")[0]);
}

TEST_F(AccessorMoves, AConditionChoosesTheIndexThatNarrowsItBest)
{
    // A second index on the same field narrows the condition equally well, which forces a choice
    // between the two slots.
    const int32_t byAgeAgain = Index("byAgeAgain", "Age");
    TVlxAccessor accessor(people, "test");
    accessor.OptimizeRange(u"Age = 30");
    EXPECT_EQ(accessor.GetAccessPath(), apIndex);
    EXPECT_EQ(accessor.GetIndexSlot(), byAge) << "the lower of two equal slots";
    EXPECT_NE(byAgeAgain, byAge);
    EXPECT_TRUE(accessor.HasRange());
    EXPECT_EQ(Forward(accessor), Rows("WHERE age = 30 ORDER BY age, rn"));

    // Nothing narrows: the previous order, without a range.
    accessor.SetAccessPath(apPhysical, 255);
    // An inequality leaves ages on both sides of 30, which no single range of the index can
    // express.
    accessor.OptimizeRange(u"Age <> 30");
    EXPECT_EQ(accessor.GetAccessPath(), apPhysical);
    EXPECT_FALSE(accessor.HasRange());

    // A text inequality narrows only without case-sensitive comparisons.
    accessor.OptimizeRange(u"Name >= 'N900'");
    EXPECT_EQ(accessor.GetAccessPath(), apPhysical);
    session->GetServices()->CompareFlags = 0;
    accessor.OptimizeRange(u"Name >= 'N900'");
    // The flag can be put back before the rows are read, because the range was already set when
    // the condition was optimized.
    session->GetServices()->CompareFlags = 1;
    EXPECT_EQ(accessor.GetIndexSlot(), byName);
    EXPECT_EQ(Forward(accessor), Rows("WHERE name >= 'N900' ORDER BY name, rn"));
}

} // namespace
