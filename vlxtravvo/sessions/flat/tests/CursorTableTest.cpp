// Cursors through the flat interface as far as they stand on their
// relation: the 255 slots of the cursor table, a cursor whose opening
// raises, the column information, and cursors closed with their session.
#include "FlatTestSupport.h"

#include "SysExceptions.h"
#include "VlxCursor.h"
#include "VlxEngHandles.h"
#include "VlxLocalSession.h"

#include <future>

using namespace flattest;

namespace {

// The fixture stops at an open relation and opens no cursor, so each test starts with slot 1 free
// and can state the exact handles it expects.
class CursorTable : public FlatTest {
protected:
    void SetUp() override
    {
        session = OpenSession("inv");
        const TVlxTableDescriptor descriptor = Descriptor("Items");
        // The order of this list gives the column numbers 1 to 4 that the tests use; City carries
        // its permitted values in the last argument.
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Flag", ftChar),
                                                  Column("City", ftEnum, 0, "Paris,Rome"),
                                                  Column("Qty", ftLongInt)};
        ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                      columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
                  0)
            << LastError(session);
        relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
        ASSERT_GT(relation, 0) << LastError(session);
    }

    // The cursor table is shared by the whole process. Cursors left over from one test would take
    // the low slots and break the handle numbers expected by the next.
    void TearDown() override { VlxCursorTable::FreeAllCursors(); }

    int16_t session = 0;
    int16_t relation = 0;
};

// A cursor whose opening raises, as a damaged table might make it.
class RaisingCursor : public TVlxCursor {
public:
    using TVlxCursor::TVlxCursor;
    // It throws instead of returning an error code, so the opening is left by an exception after
    // the slot was chosen.
    int16_t Open() override { throw Exception("cannot read the table"); }
};

} // namespace

// A program that ends with a cursor open, started as a server starts: the
// cursor closes while the program's objects end, before its session's
// tables go.
TEST(CursorTableExit, AProgramThatEndsWithACursorOpenClosesItBeforeItsTables)
{
    // The child runs this test alone in a fresh process, so that nothing
    // made by other tests hides the order in which the program's objects
    // end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In this style the child runs the test again from its start, so these lines are executed in
    // both processes and each has its own folder.
    TempDir dir;
    const std::string folder = dir / "inv";
    std::filesystem::create_directories(folder);
    // The codes 3, 4 and 5 tell which step of the setup failed, and _Exit leaves at once without
    // ending static objects. Only std::exit(0) at the end runs their destructors with the cursor
    // still open; a crash there would change the exit status and fail the test.
    EXPECT_EXIT(
        {
            VlxEng::InitializeUnit();
            const int16_t session = VlxEng::CreateSession("");
            if (session <= 0 || VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, 0) != 0)
                std::_Exit(3);
            const TVlxTableDescriptor descriptor = Descriptor("Items");
            const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20)};
            if (VlxEng::CreateTable(session, &descriptor, u"", 1, columns.data(), 0, nullptr, 0, nullptr, 0,
                                    nullptr)
                != 0)
                std::_Exit(4);
            const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
            if (relation <= 0 || VlxEng::OpenCursor(relation, "left open") <= 0)
                std::_Exit(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The handle is the slot number, counted from 1 to 255, so the test can predict each one.
TEST_F(CursorTable, TwoHundredFiftyFiveSlotsTakenLowestFirst)
{
    std::vector<int16_t> handles;
    for (int32_t i = 0; i < 255; ++i) {
        const int16_t cursor = VlxEng::OpenCursor(relation, "c");
        ASSERT_EQ(cursor, i + 1);
        handles.push_back(cursor);
    }
    // With all 255 slots taken the next opening answers -2 and takes nothing.
    EXPECT_EQ(VlxEng::OpenCursor(relation, "one more"), -2);
    // Slot 200 is closed before slot 7, yet 7 is given out first below. That shows the choice goes
    // by the lowest number and not by the order of closing.
    EXPECT_EQ(VlxEng::CloseCursor(200), 0);
    EXPECT_EQ(VlxEng::CloseCursor(7), 0);
    EXPECT_EQ(VlxEng::CloseCursor(7), -101) << "a closed slot";
    EXPECT_EQ(VlxEng::GetColumnCount(7), -101);
    EXPECT_EQ(VlxEng::OpenCursor(relation, "again"), 7) << "the lowest free slot";
    EXPECT_EQ(VlxEng::OpenCursor(relation, "again"), 200);
    EXPECT_EQ(VlxEng::OpenCursor(relation + 9, "bad relation"), -17);
    // Deleting the session closes its cursors.
    EXPECT_EQ(VlxEng::DeleteSession(session), 0);
    EXPECT_TRUE(VlxCursorTable::SessionCursors(session).empty());
    for (int16_t cursor : {1, 7, 255})
        EXPECT_EQ(VlxEng::CheckCursorHandle(cursor), VlxEng::kInvalid) << cursor;
}

TEST_F(CursorTable, ACursorWhoseOpeningRaisesLeavesItsSlotFree)
{
    TVlxLocalSession* local = VlxEng::LocalSession(session);
    // The cursor takes the relation's number without the part above 256 that the flat handle
    // carries.
    const auto relationNo = static_cast<int16_t>(relation % 256);
    // The table is called directly, with a function that makes the cursor for the handle it is
    // given, so that the failing class can be put in and its exception arrives here.
    EXPECT_THROW(VlxCursorTable::OpenCursor([&](int16_t handle) {
                     return std::make_unique<RaisingCursor>(handle, "bad", relationNo, local);
                 }),
                 Exception);
    EXPECT_FALSE(VlxCursorTable::IsValidHandle(1)) << "the half-open cursor is gone";
    // The lock is free: another thread takes the slot at once.
    auto other = std::async(std::launch::async, [&] { return VlxEng::OpenCursor(relation, "next"); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Handle 1 shows that the failed opening gave its slot back.
    EXPECT_EQ(other.get(), 1);
}

// Column numbers start at 1, and the functions report a bad column in different ways: -10 from the
// type and the description, 0 from the lookups by name or value.
TEST_F(CursorTable, ColumnInformation)
{
    const int16_t cursor = VlxEng::OpenCursor(relation, "Items");
    ASSERT_EQ(cursor, 1);
    EXPECT_EQ(VlxEng::GetCursorRelation(cursor), relation);
    EXPECT_EQ(VlxEng::GetTableLevel(cursor), 5);
    EXPECT_EQ(VlxEng::CanModify(cursor), 1);
    EXPECT_EQ(VlxEng::GetColumnCount(cursor), 4);
    EXPECT_EQ(VlxEng::GetColumnType(cursor, 2), ftChar);
    EXPECT_EQ(VlxEng::GetColumnType(cursor, 5), -10);
    EXPECT_GT(VlxEng::GetRecordSize(cursor), 20);

    TVlxFieldSpec spec;
    // The description differs from GetColumnType, which gives ftChar for the same column 2.
    ASSERT_EQ(VlxEng::GetColumnSpec(cursor, 2, &spec), 0);
    EXPECT_STREQ(spec.Name, "Flag");
    EXPECT_EQ(spec.Number, 2);
    EXPECT_EQ(spec.Type, ftString) << "a Char column is described as String of size 1";
    EXPECT_EQ(spec.Size, 1);
    ASSERT_EQ(VlxEng::GetColumnSpec(cursor, 3, &spec), 0);
    EXPECT_STREQ(spec.TypeDetails, "Paris,Rome");
    // The number 99 is a marker: if a refused call wrote to the structure, it would be gone.
    spec.Number = 99;
    EXPECT_EQ(VlxEng::GetColumnSpec(cursor, 0, &spec), -10);
    EXPECT_EQ(VlxEng::GetColumnSpec(cursor, 5, &spec), -10);
    EXPECT_EQ(spec.Number, 99) << "left untouched";

    // The cases show the lookup's rules: "qty" finds Qty whatever the case, a name with the table
    // in front is not found, and digits count as a column number if it exists, so "3" gives 3 and
    // "99" gives 0.
    struct Case {
        const char* name;
        int16_t column;
    } names[] = {{"Name", 1}, {"qty", 4}, {"Items.Name", 0}, {"Missing", 0}, {"3", 3}, {"99", 0}, {"", 0}};
    for (const Case& c : names)
        EXPECT_EQ(VlxEng::GetColumnNo(cursor, c.name), c.column) << c.name;
    EXPECT_EQ(VlxEng::GetColumnNo(cursor, (std::string("Name") + std::string(60, ' ')).c_str()), 0);

    // Ordinals follow the list "Paris,Rome" from 1, so Rome is 2, and 0 is left free to mean no
    // such value.
    EXPECT_EQ(VlxEng::GetEnumOrdinal(cursor, 3, "Rome"), 2);
    EXPECT_EQ(VlxEng::GetEnumOrdinal(cursor, 3, "Oslo"), 0);
    EXPECT_EQ(VlxEng::GetEnumOrdinal(cursor, 3, "\x01"), 1) << "a code below 16 is the ordinal itself";
    EXPECT_EQ(VlxEng::GetEnumOrdinal(cursor, 1, "Rome"), 0) << "no Enum column";

    // A table opened without write rights cannot be modified.
    ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
    ASSERT_EQ(VlxEng::CloseRelation(relation), 0);
    const int16_t readOnly = VlxEng::OpenRelation(session, u"Items", u"", 0, 1, 0);
    ASSERT_GT(readOnly, 0);
    const int16_t reader = VlxEng::OpenCursor(readOnly, "reader");
    EXPECT_EQ(VlxEng::CanModify(reader), 0);
    // The reader is still open here on purpose, and its handle must be invalid afterwards.
    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
    EXPECT_EQ(VlxEng::GetColumnCount(reader), -101) << "closing the database closes its cursors";
}
