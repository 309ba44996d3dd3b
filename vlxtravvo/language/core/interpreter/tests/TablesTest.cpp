// Expressions over the columns and link paths of relations, assignments to
// columns, aggregates fed record by record, and the column lists that
// tables run for calculated columns.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxFields.h"
#include "VlxLanguageTypes.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"

namespace {

// Evaluates expressions over two related tables, Orders pointing to People through the link column
// Buyer. SetUp fills both, and each test then places the accessors on a record, because columns,
// link paths and aggregates read whatever record is current. Assignments go the other way, from an
// expression into the current or the linked record. Aggregates need a fixed order: compile, reset,
// feed record by record, evaluate. The second fixture applies that order to a small table with a
// null value, to check each aggregate and the ways to reset them.
class Tables : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        people_ = AddTable("People",
                           [] {
                               std::vector<std::unique_ptr<TVlxColumnDef>> columns;
                               columns.push_back(RecordIdColumn("Id"));
                               columns.push_back(StringColumn("Name", 40));
                               columns.push_back(IntColumn("Age"));
                               columns.push_back(Int16Column("Small"));
                               return columns;
                           }(),
                           4, {{"sys_Inr", VlxKeyDescription({{1, 4, ftRecordId}}), true}});
        orders_ = AddTable("Orders", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(RecordIdColumn("No"));
            columns.push_back(LinkColumn("Buyer", "People"));
            columns.push_back(FloatColumn("Price"));
            return columns;
        }());
        // The link column was made with the table's name only; the number of its target is filled
        // in here, which is why People has to be added first. The cast relies on column 2 being
        // the link column.
        static_cast<TVlxAdlColumnDef*>(Table(orders_).GetColumnDef(2))->FirstRelationNo
            = static_cast<int16_t>(people_);
        // Ids and record numbers differ deliberately in the data: id 7 is record 1 and id 9 is
        // record 2. A test that mixed them up would fail.
        AddPerson(7, "Smith", 41);
        AddPerson(9, "Jones", 30);
        AddOrder(1, 9, 12.5);
        AddOrder(2, 7, 2.0);
        AddOrder(3, 99, 1.0); // a buyer that does not exist
    }

    void AddPerson(int32_t id, const std::string& name, int32_t age)
    {
        // Columns count from 1 in the order SetUp adds them. Small is not set, so it stays null in
        // each person, which the null tests rely on.
        TVlxMemoryRelation& table = Table(people_);
        std::vector<uint8_t> record = table.NewRecord();
        table.SetInt32(record, 1, id);
        table.SetString(record, 2, name);
        table.SetInt32(record, 3, age);
        table.Append(record);
    }

    void AddOrder(int32_t no, int32_t buyer, double price)
    {
        TVlxMemoryRelation& table = Table(orders_);
        std::vector<uint8_t> record = table.NewRecord();
        table.SetInt32(record, 1, no);
        const TVlxColumnDef* link = table.GetColumnDef(2);
        // The link and the float are written straight into the record bytes, so offset and size
        // must come from the column definition. For the float the null indicator must match too,
        // or the value would be read back with another layout.
        SetFieldLink(record.data(), link->GetOffset(), link->GetSize(), false, buyer, 4, false);
        const TVlxColumnDef* column = table.GetColumnDef(3);
        SetFieldFloat(record.data(), column->GetOffset(), column->GetSize(), false, price, 4,
                      column->HasNullIndicator());
        table.Append(record);
    }

    int32_t people_ = 0;
    int32_t orders_ = 0;
};

TEST_F(Tables, ScansOverLinkedTablesWithoutALinkModelAreRefusedCleanly)
{
    // Record scans whose argument reads another table walk the related
    // records through the host's link model; this host has none: refused
    // with 187, before any record is read or moved.
    Host.GetDefaultContext().SetCurrentRelation(static_cast<int16_t>(orders_));
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(2), 0);
    // Taken after the accessor is placed, so that the sum at the end shows just the reads the
    // scans cause.
    const int32_t reads = Host.Accessor(orders_).Reads + Host.Accessor(people_).Reads;
    const int16_t orders = static_cast<int16_t>(orders_);
    for (const char16_t* text : {u"CountRecs(Buyer.Age > 35)", u"Exists(People.Age > 35)",
                                 u"SumRecs(Price + People.Age)", u"LoopRecs(People.Age > 0)"})
        EXPECT_EQ(Result(text, emRun, orders), "error 187 This feature is not supported") << WideToUtf8(text);
    // Prices 12.5 and 2.0 pass and 1.0 does not, hence 2. The refused scans before it have not
    // disturbed the position.
    EXPECT_EQ(Result(u"CountRecs(Price > 1)", emRun, orders), "2") << "the current table alone is scanned";
    EXPECT_EQ(Host.Accessor(orders_).GetRecordNo(), 2);
    EXPECT_EQ(Host.Accessor(orders_).Reads + Host.Accessor(people_).Reads, reads + 4)
        << "only the scan of the current table read (three records and back)";
}

TEST_F(Tables, ColumnsOfTheCurrentRecord)
{
    ASSERT_EQ(Host.Accessor(people_).SetRecordNo(1), 0);
    EXPECT_EQ(Result(u"Name + '!'", emRun, static_cast<int16_t>(people_)), "Smith!");
    EXPECT_EQ(Result(u"Age * 2", emRun, static_cast<int16_t>(people_)), "82");
    // With no current relation each column names its table. No order has been selected, so Price
    // counts as 0 and the sum is Smith's 41.
    EXPECT_EQ(Result(u"People.Age + Orders.Price", emRun, 0), "41");
    // A column is not read while trying: its type's zero value and the warning.
    EXPECT_EQ(Result(u"Age * 2", emTrial, static_cast<int16_t>(people_)), "0 (not now)");
    // A null column reads as its zero value unless typing is strict.
    EXPECT_EQ(Result(u"Small", emRun, static_cast<int16_t>(people_)), "0");
    // The setting belongs to the solver, not to the call, so it is put back to 0 before anything
    // else is evaluated.
    Solver().StrictTypes = 1;
    EXPECT_EQ(Result(u"Small", emRun, static_cast<int16_t>(people_)), "NULL");
    Solver().StrictTypes = 0;
}

TEST_F(Tables, LinkPathsFollowTheRecordIds)
{
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(1), 0);
    // People is parked on record 1 while the link leads to record 2, so a linked read that failed
    // to restore the accessor would show.
    ASSERT_EQ(Host.Accessor(people_).SetRecordNo(1), 0);
    EXPECT_EQ(Result(u"Buyer.Name", emRun, static_cast<int16_t>(orders_)), "Jones");
    // Order 1 has buyer 9, Jones, aged 30; with the price of 12.5 that gives 42.5.
    EXPECT_EQ(Result(u"Buyer.Age + Price", emRun, static_cast<int16_t>(orders_)), "42.5");
    EXPECT_EQ(Host.Accessor(people_).GetRecordNo(), 1) << "the linked accessor is where it stood";
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(2), 0);
    EXPECT_EQ(Result(u"Buyer.Name", emRun, static_cast<int16_t>(orders_)), "Smith");
    // A missing record is no error: the zero value, or null when strict.
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(3), 0);
    EXPECT_EQ(Result(u"Buyer.Name", emRun, static_cast<int16_t>(orders_)), "");
    Solver().StrictTypes = 1;
    EXPECT_EQ(Result(u"Buyer.Name", emRun, static_cast<int16_t>(orders_)), "NULL");
    Solver().StrictTypes = 0;
    EXPECT_EQ(Result(u"Buyer.Name", emTrial, static_cast<int16_t>(orders_)), " (not now)");
}

TEST_F(Tables, FollowLinkPathHandsOutTheLastStep)
{
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(3), 0);
    // Each step is a relation number and a column number: Orders.Buyer, then People.Name.
    const TVlxLinkPath path {{static_cast<uint8_t>(orders_), 2}, {static_cast<uint8_t>(people_), 2}};
    int16_t column = 0;
    int16_t relation = 0;
    uint8_t key[4] = {};
    // Here a missing record is reported as -19; turning it into a zero value or null is left to
    // the evaluation of expressions. The relation and column of the last step are handed out even
    // so.
    EXPECT_EQ(Solver().FollowLinkPath(path, 1, key, column, relation), -19);
    EXPECT_EQ(relation, people_);
    EXPECT_EQ(column, 2);
    // The linked accessor's state is popped after the failed call just as after the successful
    // one. Leaving it out would let saved states pile up and the accessor stay off its place.
    Host.Accessor(people_).PopState();
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(1), 0);
    EXPECT_EQ(Solver().FollowLinkPath(path, 1, key, column, relation), 0);
    // The link value 9 is an id; the accessor ends on record number 2, where that id is stored.
    EXPECT_EQ(Host.Accessor(people_).GetRecordNo(), 2);
    Host.Accessor(people_).PopState();
}

TEST_F(Tables, AssignmentsToColumns)
{
    Solver().RunFlag = 1;
    ASSERT_EQ(Host.Accessor(people_).SetRecordNo(2), 0);
    EXPECT_EQ(Result(u"Age := Age + 1", emRun, static_cast<int16_t>(people_)), "31");
    // Reads the column back, to show that the assignment reached the record buffer and did not
    // merely return 31.
    EXPECT_EQ(Result(u"Age", emRun, static_cast<int16_t>(people_)), "31");
    EXPECT_EQ(Result(u"Age := 'x'", emRun, static_cast<int16_t>(people_)),
              "error 44 Type mismatch: String -> LongInt");
    // A value that does not fit its column is an error, never a cut value.
    EXPECT_EQ(Result(u"Small := 70000", emRun, static_cast<int16_t>(people_)),
              "error 43 The value is outside the allowed range");
    // Through a link path the linked record is changed and written.
    ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(1), 0);
    EXPECT_EQ(Result(u"Buyer.Age := 50", emRun, static_cast<int16_t>(orders_)), "50");
    // Buyer 9 is record 2 of People. The stored bytes are checked rather than the accessor's
    // buffer, which proves the record was written.
    EXPECT_EQ(Table(people_).GetInt32(Table(people_).RawRecord(2).data(), 3), 50);
}

TEST_F(Tables, AssignColumnsRunsAListOfColumnAssignments)
{
    ASSERT_EQ(Host.Accessor(people_).SetRecordNo(1), 0);
    std::string code;
    // The list is compiled like a call on the table name, and both "=" and ":=" assign in it.
    ASSERT_EQ(Compile(u"People(Age = 3, Name := 'X')", code), 0);
    int16_t error = 0;
    // The same code runs twice with a different last argument; the column values are checked only
    // after the second run.
    Solver().AssignColumns(code, false, error, true);
    EXPECT_EQ(error, 0) << Message();
    Solver().AssignColumns(code, false, error, false);
    EXPECT_EQ(error, 0) << Message();
    EXPECT_EQ(Result(u"Name", emRun, static_cast<int16_t>(people_)), "X");
    EXPECT_EQ(Result(u"Age", emRun, static_cast<int16_t>(people_)), "3");
    // The missing operator does not stop the compiler. It is found when the list is run, as error
    // 54.
    ASSERT_EQ(Compile(u"People(Age 3)", code), 0);
    Solver().AssignColumns(code, false, error, false);
    EXPECT_EQ(error, 54);
}

TEST_F(Tables, AggregatesAreFedRecordByRecord)
{
    std::string code;
    ASSERT_EQ(
        Compile(u"Sum(Price) + Count(Price) * 100 + Max(Price) * 1000", code, static_cast<int16_t>(orders_)),
        0);
    const TVlxTableSet changed = VlxServices::RelSetOf(orders_);
    // The reset comes after compiling and before feeding, so the aggregates of this code start
    // empty.
    Solver().ResetAggregates(0, changed, false);
    for (int32_t record = 1; record <= 3; ++record) {
        // UpdateAggregates is given only the set of changed tables and takes the values from the
        // current record, so the accessor must move first.
        ASSERT_EQ(Host.Accessor(orders_).SetRecordNo(record), 0);
        ASSERT_EQ(Solver().UpdateAggregates(changed), 0);
    }
    TVlxVariant value;
    uint16_t level = 0;
    // Evaluation starts at position 1 and gets the variable by reference. It is therefore set to 1
    // again before the next code is evaluated.
    int32_t position = 1;
    ASSERT_EQ(Solver().Evaluate(0, code, level, value, emRun, position), 0);
    EXPECT_DOUBLE_EQ(VlxVariant::AsFloat(value), 15.5 + 300 + 12500);
    // Count of a column that is null in every record stays 0.
    std::string count;
    // Both persons leave Small null, so two records are fed and neither is counted.
    ASSERT_EQ(Compile(u"Count(Small)", count, static_cast<int16_t>(people_)), 0);
    const TVlxTableSet people = VlxServices::RelSetOf(people_);
    Solver().ResetAggregates(0, people, false);
    for (int32_t record = 1; record <= 2; ++record) {
        ASSERT_EQ(Host.Accessor(people_).SetRecordNo(record), 0);
        ASSERT_EQ(Solver().UpdateAggregates(people), 0);
    }
    position = 1;
    ASSERT_EQ(Solver().Evaluate(0, count, level, value, emRun, position), 0);
    EXPECT_EQ(value.Int, 0);
}

} // namespace

namespace {

// Every aggregate over the values 1, null, 2 (with the shades a, b, c).
class Aggregates : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        table_ = AddTable("Vals", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(IntColumn("N"));
            columns.push_back(StringColumn("Shade", 5));
            return columns;
        }());
        const char* shades[] = {"a", "b", "c"};
        // The 0 is a filler that never reaches the table: the loop skips index 1, and record 2
        // keeps a null N beside its shade "b".
        const int32_t values[] = {1, 0, 2};
        for (int32_t i = 0; i < 3; ++i) {
            TVlxMemoryRelation& table = Table(table_);
            std::vector<uint8_t> record = table.NewRecord();
            if (i != 1)
                table.SetInt32(record, 1, values[i]); // the second stays null
            table.SetString(record, 2, shades[i]);
            table.Append(record);
        }
        own_ = VlxServices::RelSetOf(table_);
    }

    // Feeds every record to the aggregates.
    void Feed()
    {
        for (int32_t record = 1; record <= 3; ++record) {
            // A failed ASSERT leaves only Feed, not the test that called it, which goes on to its
            // own checks.
            ASSERT_EQ(Host.Accessor(table_).SetRecordNo(record), 0);
            ASSERT_EQ(Solver().UpdateAggregates(own_), 0) << Message();
        }
    }

    std::string ValueOf(const std::string& code)
    {
        TVlxVariant value;
        uint16_t level = 0;
        int32_t position = 1;
        // A failure is returned as text, so it appears in the comparison with the expected value
        // instead of passing unnoticed.
        if (Solver().Evaluate(0, code, level, value, emRun, position) != 0)
            return "error " + Message();
        return VlxVariant::IsNull(value) ? "NULL" : VlxVariant::ToStr(value);
    }

    int32_t table_ = 0;
    TVlxTableSet own_ {};
};

TEST_F(Aggregates, EachAggregateOverValuesWithANull)
{
    // Nulls are left out: Avg is 3 / 2 = 1.5 and not 3 / 3, and Count(N) is 2 where Count(Shade)
    // is 3. The number in MaxN[2] and MinN[2] picks the second largest and the second smallest
    // value, so over 1 and 2 they give 1 and 2.
    struct Case {
        const char16_t* Text;
        const char* Result;
    } cases[] = {
        {u"First(N)", "1"},   {u"Last(N)", "2"},      {u"Pick(N, Shade = 'a')", "1"},
        {u"Sum(N)", "3"},     {u"Max(N)", "2"},       {u"Min(N)", "1"},
        {u"Count(N)", "2"},   {u"Avg(N)", "1.5"},     {u"ZSum(N)", "3"},
        {u"ZCount(N)", "2"},  {u"Count(Shade)", "3"}, {u"MaxN[2](N)", "1"},
        {u"MinN[2](N)", "2"}, {u"Sum(N * 10)", "30"},
    };
    // Reset and feeding take no code, so all expressions are compiled beforehand and share a
    // single pass over the records.
    std::vector<std::string> codes;
    for (const Case& c : cases) {
        std::string code;
        ASSERT_EQ(Compile(c.Text, code, static_cast<int16_t>(table_)), 0) << WideToUtf8(c.Text) << Message();
        codes.push_back(code);
    }
    Solver().ResetAggregates(0, own_, false);
    Feed();
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(ValueOf(codes[i]), cases[i].Result) << WideToUtf8(cases[i].Text);
}

TEST_F(Aggregates, ResetsByTablesByLevelAndSubtotals)
{
    std::string sum, levelled, subtotal;
    ASSERT_EQ(Compile(u"Sum(N)", sum, static_cast<int16_t>(table_)), 0);
    // The number in brackets puts this sum on level 5, while the plain one has no level.
    ASSERT_EQ(Compile(u"Sum[5](N)", levelled, static_cast<int16_t>(table_)), 0);
    ASSERT_EQ(Compile(u"ZSum(N)", subtotal, static_cast<int16_t>(table_)), 0);
    Solver().ResetAggregates(0, own_, false);
    Feed();
    // Level 5 resets only the aggregate of that level.
    Solver().ResetAggregates(5, TVlxTableSet {}, false);
    // A sum that was reset reads as 0, not as null.
    EXPECT_EQ(ValueOf(levelled), "0");
    EXPECT_EQ(ValueOf(sum), "3");
    // Subtotals reset only ZSum and ZCount, over every table.
    Solver().ResetAggregates(0, TVlxTableSet {}, true);
    EXPECT_EQ(ValueOf(subtotal), "0");
    EXPECT_EQ(ValueOf(sum), "3");
    // A set without the table leaves its aggregates alone; a set with it
    // resets them all.
    Solver().ResetAggregates(0, VlxServices::RelSetOf(table_ + 1), false);
    // The table set names a number other than this table's, so the sum of 1 and 2 survives.
    EXPECT_EQ(ValueOf(sum), "3");
    Solver().ResetAggregates(0, own_, false);
    EXPECT_EQ(ValueOf(sum), "0");
    // Feeding again starts from nothing.
    Feed();
    // Without the reset just before, a second feed would have brought the sum to 6.
    EXPECT_EQ(ValueOf(sum), "3");
    EXPECT_EQ(ValueOf(levelled), "3");
}

} // namespace
