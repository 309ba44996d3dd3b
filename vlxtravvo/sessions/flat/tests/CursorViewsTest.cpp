// Cursor views through the flat interface: SQL filters with their flags and
// refusals, switching a filter on and off, posted records that enter or
// leave the filtered view, orders by index and access path, searches that
// mark records, stepping through and sorting the marks, full-text
// restrictions, renumbered records in the view lists, and the remote branch
// of these calls.
#include "FlatTestSupport.h"

#include "RemoteTestSupport.h"
#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "VlxCursor.h"
#include "VlxStack.h"
#include "VlxTable.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>

using namespace flattest;

namespace {

class CursorViews : public ItemsCursorTest {
protected:
    void SetUp() override
    {
        ItemsCursorTest::SetUp();
        for (const auto& [name, qty] : kRows)
            Insert(name, qty);
    }

    // The names of the view in its order, walked from the first record.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        if (VlxEng::First(cursor) != 1)
            return names;
        do
            names.push_back(Values(cursor).first);
        while (VlxEng::MoveBy(cursor, 1) == 0);
        return names;
    }

    std::vector<std::string> Filtered(const std::u16string& condition, int32_t flags)
    {
        EXPECT_EQ(VlxEng::SetFilter(cursor, condition.c_str(), flags), 0) << LastError(session);
        EXPECT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
        std::vector<std::string> names = Names();
        EXPECT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
        return names;
    }

    // The names of the marked-record list, stepped through from the start.
    std::vector<std::string> Marked()
    {
        std::vector<std::string> names;
        for (int32_t found = VlxEng::SeekMarkedRecord(cursor, 1, 1); found == 1;
             found = VlxEng::SeekMarkedRecord(cursor, 1, 0))
            names.push_back(Values(cursor).first);
        return names;
    }

    void Edit(const std::string& name, int32_t qty)
    {
        ASSERT_EQ(VlxEng::EditRecord(cursor), 0) << LastError(session);
        Put(cursor, name, qty);
        ASSERT_EQ(VlxEng::PostRecord(cursor), 0) << LastError(session);
    }

    std::string ErrorText() { return LastError(session); }

    static inline const std::vector<std::pair<std::string, int32_t>> kRows {
        {"anvil", 10}, {"Bolt", 20}, {"chisel", 30}, {"bolt", 40}, {"Bore", 5}, {"drill", 60}};
};

using List = std::vector<std::string>;

TEST_F(CursorViews, SqlFiltersWithFlagsAndRefusals)
{
    EXPECT_EQ(Filtered(u"Qty > 15", 1), (List {"Bolt", "chisel", "bolt", "drill"}));
    EXPECT_EQ(Filtered(u"Qty BETWEEN 10 AND 30 AND NOT (Name = 'Bolt')", 1), (List {"anvil", "chisel"}));

    // Case and prefix: 0x10 compares without case, 0x20 makes "*" a prefix.
    const std::vector<std::tuple<const char16_t*, int32_t, List>> cases {
        {u"Name = 'bolt'", 1, {"bolt"}},   {u"Name = 'bolt'", 0x11, {"Bolt", "bolt"}},
        {u"Name = 'bo*'", 0x21, {"bolt"}}, {u"Name = 'bo*'", 0x31, {"Bolt", "bolt", "Bore"}},
        {u"Name = 'bo*'", 1, {}},
    };
    for (const auto& [condition, flags, expected] : cases)
        EXPECT_EQ(Filtered(condition, flags), expected) << std::u16string(condition).size() << " " << flags;

    // An invalid condition answers -44, keeps the old filter and leaves its
    // reason in the session.
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty > 35", 1), 0);
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    for (const char16_t* bad : {u"Qty > 35 junk", u"Nothing = 1", u"Qty = 'x'", u"(Qty > "}) {
        EXPECT_EQ(VlxEng::SetFilter(cursor, bad, 1), -44);
        EXPECT_NE(ErrorText().substr(0, 2), "0 ") << "the reason is recorded";
    }
    EXPECT_EQ(Names(), (List {"bolt", "drill"}));
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 2);
    // A new filter while one is shown changes the view at once.
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 6), 6);
    EXPECT_EQ(VlxEng::SetFilter(cursor, u"Qty < 15", 1), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 2);
    EXPECT_EQ(Values(cursor).first, "anvil") << "the cursor went to a record of the new view";
    EXPECT_EQ(Names(), (List {"anvil", "Bore"}));

    // Switching off twice, and an empty condition lifting the filter.
    EXPECT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
    EXPECT_EQ(VlxEng::ActivateFilter(cursor, 0), -15);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 6);
    EXPECT_EQ(VlxEng::SetFilter(cursor, nullptr, 1), 0);
    EXPECT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 6);
    EXPECT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
    EXPECT_EQ(VlxEng::SetFilter(0, u"Qty > 1", 1), -101);
}

TEST_F(CursorViews, PostedRecordsEnterAndLeaveTheFilteredView)
{
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty > 15", 1), 0);
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    ASSERT_EQ(Names(), (List {"Bolt", "chisel", "bolt", "drill"}));

    // chisel leaves the view: the cursor goes to the next entry.
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 3), 3);
    Edit("chisel", 1);
    EXPECT_EQ(Values(cursor).first, "bolt");
    // The last entry leaves: the cursor goes to the previous one.
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 6), 6);
    Edit("drill", 2);
    EXPECT_EQ(Values(cursor).first, "bolt");
    // A record that still passes stays where it is.
    Edit("bolt", 45);
    EXPECT_EQ(Values(cursor), std::make_pair(std::string("bolt"), 45));
    EXPECT_EQ(Names(), (List {"Bolt", "bolt"}));

    // New records: one that does not pass stays out, one that does joins.
    Insert("file", 3);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 2);
    EXPECT_NE(Values(cursor).first, "file") << "the position was made valid";
    Insert("gouge", 70);
    EXPECT_EQ(Names(), (List {"Bolt", "bolt", "gouge"}));

    // An edit seen while the filter is off still changes the filtered list.
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 1), 1);
    Edit("anvil", 80);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 1) << "an unfiltered view keeps its record";
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"anvil", "Bolt", "bolt", "gouge"}));

    // With an order, an edited record moves to its place in the view.
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byQty", "Qty", 0, 0, nullptr), 0) << ErrorText();
    ASSERT_EQ(VlxEng::SetIndex(cursor, "byQty"), 0);
    EXPECT_EQ(Names(), (List {"Bolt", "bolt", "gouge", "anvil"}));
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 1), 1);
    Edit("anvil", 16);
    EXPECT_EQ(Names(), (List {"anvil", "Bolt", "bolt", "gouge"}));
}

TEST_F(CursorViews, OrdersByIndexAndAccessPath)
{
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byQty", "-Qty", 0, 0, nullptr), 0) << ErrorText();
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byName", "Name", 0, 0, nullptr), 0) << ErrorText();
    const List physical {"anvil", "Bolt", "chisel", "bolt", "Bore", "drill"};
    const List byQty {"drill", "bolt", "chisel", "Bolt", "anvil", "Bore"};

    EXPECT_EQ(VlxEng::SetIndex(cursor, "byQty"), 0);
    EXPECT_EQ(Names(), byQty);
    EXPECT_EQ(VlxEng::SetIndex(cursor, "BYQTY"), 0) << "names without case; the same order does nothing";
    EXPECT_EQ(VlxEng::SetIndex(cursor, "missing"), -16);
    EXPECT_EQ(Names(), byQty) << "a missing index changes nothing";
    EXPECT_EQ(VlxEng::RefreshCursor(cursor, 0), 0);
    EXPECT_EQ(Names(), byQty) << "a refresh keeps the index chosen by name";
    EXPECT_EQ(VlxEng::SetIndex(cursor, ""), 0);
    EXPECT_EQ(Names(), physical);

    // A filter shown in an order is sorted by it.
    EXPECT_EQ(VlxEng::SetIndex(cursor, "byQty"), 0);
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty < 35", 1), 0);
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"chisel", "Bolt", "anvil", "Bore"}));
    ASSERT_EQ(VlxEng::SetIndex(cursor, "byName"), 0);
    EXPECT_EQ(Names(), (List {"anvil", "Bolt", "Bore", "chisel"}));
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
    EXPECT_EQ(Names(), (List {"anvil", "Bolt", "bolt", "Bore", "chisel", "drill"}))
        << "equal keys by record number";

    // Access paths by name.
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "Markierung", 0), -15);
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "nowhere", 0), -15);
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "nummer", 0), 0);
    EXPECT_EQ(Names(), physical);
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "byQty", 0), 0);
    EXPECT_EQ(Names(), byQty);
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "", 0), 0);
    EXPECT_EQ(Names(), physical);

    // Key search through an index from a record buffer.
    const TVlxFieldSpec name = Spec(cursor, "Name");
    std::vector<uint8_t> probe(static_cast<size_t>(VlxEng::GetRecordSize(cursor)), 0);
    const auto size = static_cast<int32_t>(probe.size());
    auto find = [&](const std::string& text, uint8_t& partial) {
        SetFieldString(probe.data(), name.Offset, name.ByteSize, false, text, 5, HasNullByte(name));
        return VlxEng::FindKey(cursor, "byName", probe.data(), size, &partial);
    };
    uint8_t partial = 1;
    EXPECT_EQ(find("chisel", partial), 3);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(find("chis", partial), 0) << "only an equal key counts";
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 3) << "nothing found: the cursor stays";
    partial = 0;
    EXPECT_EQ(find("chis", partial), 3);
    EXPECT_EQ(partial, 0) << "the key found is not the one searched";
    EXPECT_EQ(VlxEng::FindKey(cursor, "missing", probe.data(), size, &partial), -16);
    EXPECT_EQ(VlxEng::SetIndex(-3, "byQty"), -101);
    EXPECT_EQ(VlxEng::SetAccessPath(999, "", 0), -101);
}

// The caller's progress routine throws in the middle of a search: the
// exception reaches the caller, and the search gives back what it took (the
// table's read, which kept other sessions from writing; the walker's state
// saved on the session's stack). The next search marks as usual.
TEST_F(CursorViews, ASearchWhoseProgressThrowsGivesItsReadBack)
{
    auto* items = dynamic_cast<TVlxTable*>(VlxCursorTable::GetCursor(cursor)->GetRelation());
    ASSERT_NE(items, nullptr);
    const int16_t second = NewSession();
    ASSERT_EQ(VlxEng::OpenDatabase(second, folder.c_str(), u"", u"", 0, 0), 0) << LastError(second);
    const int32_t otherRelation = VlxEng::OpenRelation(second, u"Items", u"", 15, 1, 0);
    ASSERT_GT(otherRelation, 0) << LastError(second);
    const int32_t otherCursor = VlxEng::OpenCursor(otherRelation, "other");
    ASSERT_GT(otherCursor, 0) << LastError(second);
    auto* other = dynamic_cast<TVlxTable*>(VlxCursorTable::GetCursor(otherCursor)->GetRelation());
    ASSERT_NE(other, nullptr);

    const VlxEng::TVlxSearchProgress failing = [](int32_t done, int32_t) -> int32_t {
        if (done == 3)
            throw std::runtime_error("stopped");
        return 0;
    };
    EXPECT_THROW(VlxEng::SearchRecords(cursor, u"${Qty} > 15", 1, failing), std::runtime_error);
    EXPECT_EQ(items->GetReadLockCount(), 0) << "the search kept its read";
    EXPECT_TRUE(items->GetServices()->Stack().IsEmpty()) << "the walker's saved state stayed on the stack";
    items->ReleaseIdleLock(items->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);
    ASSERT_EQ(other->TryBeginWrite(), 0) << LastError(second);
    other->EndWrite();
    other->ReleaseIdleLock(other->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);

    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} > 15", 1, nullptr), 4);
    EXPECT_EQ(Marked(), (List {"Bolt", "chisel", "bolt", "drill"}));
}

TEST_F(CursorViews, SearchesMarkStepAndSortRecords)
{
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byName", "Name", 0, 0, nullptr), 0) << ErrorText();
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} > 15", 1, nullptr), 4);
    EXPECT_EQ(Marked(), (List {"Bolt", "chisel", "bolt", "drill"}));
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} > 35", 1, nullptr), 2) << "no record twice";
    EXPECT_EQ(Marked(), (List {"Bolt", "chisel", "bolt", "drill"}));
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} >= 30 AND ${Qty} <= 40", 3, nullptr), 2);
    EXPECT_EQ(Marked(), (List {"Bolt", "drill"}));
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} < 25", 2, nullptr), 3) << "toggled";
    EXPECT_EQ(Marked(), (List {"anvil", "Bore", "drill"}));
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Name} = 'BO*'", 0x32, nullptr), 3);
    EXPECT_EQ(Marked(), (List {"anvil", "Bolt", "bolt", "drill"}));

    // Backwards from the end, and past the last mark: the cursor stays.
    ASSERT_EQ(VlxEng::SeekMarkedRecord(cursor, -1, 1), 1);
    EXPECT_EQ(Values(cursor).first, "drill");
    ASSERT_EQ(VlxEng::SeekMarkedRecord(cursor, -1, 0), 1);
    EXPECT_EQ(Values(cursor).first, "bolt");
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 6), 6);
    EXPECT_EQ(VlxEng::SeekMarkedRecord(cursor, 1, 0), -11);
    EXPECT_EQ(VlxEng::GetRecordNo(cursor), 6);

    // Moving to the first match, and refusals.
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} = 30", 5, nullptr), 1);
    EXPECT_EQ(Values(cursor).first, "chisel");
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} = 99", 5, nullptr), 0);
    EXPECT_EQ(Values(cursor).first, "chisel");
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} = ", 1, nullptr), -44);
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Nothing} = 1", 1, nullptr), -44);

    // Sorted marks shown as the view ("Markierung"), then given back.
    EXPECT_EQ(VlxEng::SortMarkedRecords(cursor, "byName"), 0);
    EXPECT_EQ(VlxEng::SortMarkedRecords(cursor, "nope"), -16);
    ASSERT_EQ(VlxEng::SetAccessPath(cursor, "Markierung", 1), 0);
    EXPECT_EQ(Names(), (List {"anvil", "Bolt", "bolt", "drill"}));
    EXPECT_EQ(VlxEng::SortMarkedRecords(cursor, "-${Name}"), 0) << "a definition text sorts too";
    EXPECT_EQ(Names(), (List {"drill", "Bolt", "bolt", "anvil"}));
    // A search in a marked view looks only at its records.
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} < 100", 1, nullptr), 4);
    ASSERT_EQ(VlxEng::SetAccessPath(cursor, "Nummer", 1), 0);
    EXPECT_EQ(VlxEng::GetRecordCount(cursor), 6);
    EXPECT_EQ(Marked().size(), 4U) << "the marks went back to the marked-record list";

    // The progress callback can stop a search.
    int32_t calls = 0;
    const int32_t found = VlxEng::SearchRecords(cursor, u"${Qty} > 0", 1, [&](int32_t done, int32_t total) {
        ++calls;
        EXPECT_EQ(total, 6);
        return static_cast<int16_t>(done >= 2 ? 1 : 0);
    });
    EXPECT_EQ(found, 2);
    EXPECT_EQ(calls, 2);
    int16_t number = 0;
    char text[256] = {};
    VlxEng::GetLastError(session, &number, text, 255);
    EXPECT_EQ(number, -114);

    // Only a match inside the cursor's view counts for a move.
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty > 35", 1), 0);
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} = 30", 5, nullptr), 0);
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} > 5", 5, nullptr), 1);
    EXPECT_EQ(Values(cursor).first, "bolt");
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
}

// A detail view built from a condition, as a dataset builds one for a
// master that is no table: searched, sorted and shown as the marked
// records, again for each master record.
TEST_F(CursorViews, MarkedViewsBuiltFromConditionsOneAfterAnother)
{
    ASSERT_EQ(VlxEng::CreateIndex(relation, "byName", "Name", 0, 0, nullptr), 0) << ErrorText();
    auto show = [&](const char16_t* condition) {
        EXPECT_EQ(VlxEng::SetAccessPath(cursor, "Nummer", 0), 0);
        EXPECT_GE(VlxEng::SearchRecords(cursor, condition, 1, nullptr), 0);
        EXPECT_EQ(VlxEng::SortMarkedRecords(cursor, "${Name}"), 0);
        EXPECT_EQ(VlxEng::SetAccessPath(cursor, "Markierung", 1), 0);
        return Names();
    };
    EXPECT_EQ(show(u"${Qty} < 25"), (List {"anvil", "Bolt", "Bore"}));
    EXPECT_EQ(show(u"${Qty} > 25"), (List {"bolt", "chisel", "drill"}));
    EXPECT_EQ(show(u"${Qty} = 99"), List {});
    EXPECT_EQ(VlxEng::First(cursor), -11);
}

TEST_F(CursorViews, FulltextRestrictions)
{
    ASSERT_EQ(CreateDictionary(session, "WordsDict"), 0);
    ASSERT_EQ(VlxEng::CreateFulltextIndex(relation, "words", "Name", "WordsDict", nullptr), 0) << ErrorText();

    EXPECT_GE(VlxEng::SetFulltextFilter(cursor, "words", u"bolt", 1), 0) << ErrorText();
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"Bolt", "bolt"}));
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);

    // A filter narrowed by the full-text hits; a refresh keeps both.
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty > 25", 1), 0);
    EXPECT_GE(VlxEng::SetFulltextFilter(cursor, "", u"bolt", 6), 0) << ErrorText();
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"bolt"}));
    Insert("bolt", 90);
    EXPECT_EQ(VlxEng::RefreshCursor(cursor, 0), 0);
    EXPECT_EQ(Names(), (List {"bolt", "bolt"}));
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);

    // A name that is no full-text index of the table searches the first.
    EXPECT_GE(VlxEng::SetFulltextFilter(cursor, "other", u"drill", 1), 0) << ErrorText();
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"drill"}));
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);

    // The search record names its index table, which must be open.
    TVlxFulltextSearchRecord record;
    VlxEngRecords::SetText(record.IndexTable, u"WordsDict");
    VlxEngRecords::SetText(record.SearchText, u"anvil");
    EXPECT_GE(VlxEng::FulltextSearch(cursor, &record, 0, nullptr), 0) << ErrorText();
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0);
    EXPECT_EQ(Names(), (List {"anvil"}));
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 0), 0);
    record = TVlxFulltextSearchRecord();
    VlxEngRecords::SetText(record.IndexTable, u"Absent");
    VlxEngRecords::SetText(record.SearchText, u"drill");
    EXPECT_EQ(VlxEng::FulltextSearch(cursor, &record, 0, nullptr), -17);
    EXPECT_EQ(VlxEng::FulltextSearch(0, &record, 0, nullptr), -101);
    EXPECT_EQ(VlxEng::SetFulltextFilter(0, "", u"x", 1), -101);
}

TEST_F(CursorViews, DeletionsRenumberTheViewLists)
{
    std::vector<std::array<int32_t, 4>> reported;
    ASSERT_EQ(VlxEng::SetCursorCallback(cursor,
                                        [&](int32_t s, int32_t c, int32_t a, int32_t b) {
                                            reported.push_back({s, c, a, b});
                                        }),
              0);
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty > 15", 1), 0);
    TVlxCursor* local = VlxCursorTable::GetCursor(cursor);
    local->GetReserveList().Add(6);
    ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 2), 2);
    ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0) << ErrorText();
    // Record 6 (drill) now bears number 2.
    const TVlxBookmarkList& filtered = local->GetFilterList();
    std::vector<int32_t> numbers;
    for (int32_t i = filtered.FirstIndex(); i >= 0; i = filtered.NextIndex(i))
        numbers.push_back(filtered.Get(i));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t> {2, 3, 4}));
    EXPECT_EQ(local->GetReserveList().IndexOf(6), -1);
    EXPECT_GE(local->GetReserveList().IndexOf(2), 0);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_EQ(reported[0], (std::array<int32_t, 4> {session, cursor, 2, 6}));
}

// The remote branch: each call goes to the server with its code.
TEST_F(FlatTest, ViewCallsOfRemoteCursorsGoToTheServer)
{
    SocketFolder folder;
    TestServerProcess server {folder.ServerSocket("local")};
    ASSERT_TRUE(server.Ready());
    server.Reply(Msg::Reply(1).I16(2));
    const int16_t session = NewSession("inv@local");
    ASSERT_GT(session, 0);
    const int32_t cursor = session * 256 + 5;
    server.Reply(Msg::Reply(3108).I16(-16));
    EXPECT_EQ(VlxEng::SetIndex(cursor, "byQty"), -16);
    server.Reply(Msg::Reply(3050).I16(0));
    EXPECT_EQ(VlxEng::SetAccessPath(cursor, "Markierung", 1), 0);
    server.Reply(Msg::Reply(3109).I16(-44));
    EXPECT_EQ(VlxEng::SetFilter(cursor, u"Qty >", 1), -44);
    server.Reply(Msg::Reply(3100).I16(-15));
    EXPECT_EQ(VlxEng::ActivateFilter(cursor, 0), -15);
    server.Reply(Msg::Reply(3023).I32(7));
    EXPECT_EQ(VlxEng::SearchRecords(cursor, u"${Qty} > 1", 1, nullptr), 7);
    server.Reply(Msg::Reply(3042).I32(1));
    EXPECT_EQ(VlxEng::SeekMarkedRecord(cursor, 1, 1), 1);
    server.Reply(Msg::Reply(3112).I16(0));
    EXPECT_EQ(VlxEng::SortMarkedRecords(cursor, "byName"), 0);
    server.Reply(Msg::Reply(3037).I16(3));
    EXPECT_EQ(VlxEng::SetFulltextFilter(cursor, "words", u"bolt", 1), 3);
    TVlxFulltextSearchRecord record;
    server.Reply(Msg::Reply(3072).I32(2));
    EXPECT_EQ(VlxEng::FulltextSearch(cursor, &record, 1, nullptr), 2);
    std::vector<int> codes;
    for (const std::string& hex : server.Requests())
        if (hex.size() >= 8)
            codes.push_back(std::stoi(hex.substr(6, 2) + hex.substr(4, 2), nullptr, 16));
    EXPECT_EQ(codes, (std::vector<int> {1, 3108, 3050, 3109, 3100, 3023, 3042, 3112, 3037, 3072}));
    VlxEng::DeleteSession(session);
}

} // namespace

TEST_F(CursorViews, ATableOpenedOrClosedBetweenTwoConditionsNamingItIsSeen)
{
    ASSERT_EQ(CreateItems(session, "Tools"), 0) << LastError(session);
    ASSERT_EQ(CreateItems(session, "Parts"), 0) << LastError(session);
    const List all {"anvil", "Bolt", "chisel", "bolt", "Bore", "drill"};
    // The engine language reads a table's name as its number when compiled;
    // a filter's FindTable asks for it when run.
    auto search = [&](const std::u16string& condition) {
        return VlxEng::SearchRecords(cursor, condition.c_str(), 1, VlxEng::TVlxSearchProgress {});
    };
    auto expectNamed = [&](const std::u16string& name, int16_t number) {
        const std::u16string found = u"FindTable('" + name + u"') = " + Utf8ToWide(std::to_string(number));
        EXPECT_EQ(Filtered(found, 1), all) << number;
        EXPECT_EQ(search(name + u" = " + Utf8ToWide(std::to_string(number))), number > 0 ? 6 : -44) << number;
    };
    expectNamed(u"Tools", 0);
    const int16_t tools = VlxEng::OpenRelation(session, u"Tools", u"", 15, 1, 0);
    ASSERT_EQ(tools, 2) << LastError(session);
    expectNamed(u"Tools", tools);
    expectNamed(u"tools", tools);
    // Closed: the name is free; its number goes to another table.
    ASSERT_EQ(VlxEng::CloseRelation(tools), 0);
    expectNamed(u"Tools", 0);
    const int16_t parts = VlxEng::OpenRelation(session, u"Parts", u"", 15, 1, 0);
    ASSERT_EQ(parts, tools) << LastError(session);
    expectNamed(u"Parts", parts);
    expectNamed(u"Tools", 0);
    // Opened again under the next number.
    ASSERT_EQ(VlxEng::OpenRelation(session, u"Tools", u"", 15, 1, 0), 3) << LastError(session);
    expectNamed(u"Tools", 3);
    EXPECT_EQ(search(u"Tools = 2"), 0);
}
