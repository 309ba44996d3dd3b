// Result sets over plan rows of engine tables: rows read back as sqlite3
// gives them, record numbers, column names, offsets, the refused
// operations, a failing calculation column, writes that go through to the
// target relation only, memo and blob values read through their source and
// written through the target, and row locks on the target's records.
#include "QueryFixture.h"

#include "VlxAccessor.h"

#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxResultSet.h"
#include "VlxTableColumns.h"
#include "VlxTemplates.h"
#include "VlxVariant.h"

#include <set>

namespace {

// A calculated column that fails with engine error 44.
class TFailingCalculation : public TVlxContextCalculation {
public:
    // Preparing and unpreparing do nothing, so the failure first appears when a row is calculated
    // and not while the result set is being opened.
    explicit TFailingCalculation(TVlxServices* services) : TVlxContextCalculation(services, u"fails") {}
    bool IsSql() const override { return false; }
    void Unprepare() override {}
    void Prepare(TVlxDbContext&) override {}
    // The engine error raised here is expected to come back from ReadRecord as the negative code
    // -44 and not as an exception.
    void Calculate(TVlxDbContext&, TVlxVariant&) override { RaiseEngineError(44, u"NOT YET IMPLEMENTED"); }
};

// A test calls Make, adds further columns if it needs them, and then opens the result set. Fill
// runs the plan and stores its rows; tests that need particular rows, or none, leave it out and
// use AddRow. The rows hold record numbers, and the column values are fetched from the source
// relations when a row is read.
class ResultSetTest : public QueryFixture {
protected:
    // A result set over Customer and Orders (left outer), Orders the target,
    // with the given columns of (relation, column) in order.
    std::unique_ptr<TVlxResultSet> Make(const std::vector<std::pair<int32_t, int32_t>>& columns,
                                        bool optional = true)
    {
        Bind({Customer, Orders});
        auto plan = std::make_unique<TVlxQueryExecutionPlan>(session->GetServices());
        // The join is optional unless a test says otherwise, the reverse of the default of Links,
        // so customers without orders are among the rows.
        plan->Build(Links(optional), &Context(), SetOf({Orders}));
        // The current relation of the context is the target: inserts, deletes and memo writes
        // through the result set go to it. It is set before the result set is constructed.
        Context().SetCurrentRelation(static_cast<int16_t>(Orders));
        auto result = std::make_unique<TVlxResultSet>(session, "answer", std::move(plan));
        // The order of the pairs gives the column numbers, counted from 1.
        for (const auto& [relationNo, column] : columns)
            AddSourceColumn(*result, relationNo, column);
        return result;
    }

    void AddSourceColumn(TVlxResultSet& result, int32_t relationNo, int32_t column)
    {
        // The definition is cloned because it is given a new origin and then handed over to the
        // result set, while the table keeps its own.
        std::unique_ptr<TVlxColumnDef> definition
            = session->GetRelation(relationNo)->GetColumnDef(column)->Clone();
        // The origin records the relation and column the value comes from; without it the result
        // set could not tell the Name of Customer from that of Orders.
        definition->SetOrigin(static_cast<uint16_t>(relationNo), static_cast<uint16_t>(column));
        result.AddColumn(std::move(definition),
                         std::make_unique<TVlxColumnOrigin>(TVlxColumnOrigin::okColumn));
    }

    std::vector<TQueryRow> Read(TVlxResultSet& result)
    {
        std::vector<TQueryRow> rows;
        std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
        // Row numbers start at 1, and the end is reported as a negative code, so the loop stops at
        // the first number that is not positive. An empty result gives no rows.
        for (int32_t n = result.FirstRecordNo(); n > 0; n = result.NextRecordNo(n)) {
            EXPECT_EQ(result.ReadRecord(n, record.data()), 0);
            TQueryRow row;
            for (int32_t column = 1; column <= result.GetColumnCount(); ++column) {
                std::string text;
                // GetFieldAsText returns false for a field without a value, which becomes a dash
                // as in the fixture's Rows.
                row.push_back(result.GetFieldAsText(record.data(), column, text) ? text : "-");
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(ResultSetTest, RowsReadBackAsSqlite)
{
    auto result = Make({{Customer, 2}, {Orders, 1}, {Orders, 3}});
    result->Fill();
    ASSERT_EQ(result->Open(1), 0);
    // The result row has no null indicators, so the missing order of customers 4 and 70000 reads
    // as 0 and an empty text. COALESCE gives the sqlite3 rows the same form.
    EXPECT_EQ(Sorted(Read(*result)),
              Sorted(Sqlite("SELECT c.Name, COALESCE(o.Id, 0), COALESCE(o.Name, '') FROM Customer c"
                            " LEFT JOIN Orders o ON o.Cust = c.Id")));
    EXPECT_EQ(result->GetLevel(), 5);
    EXPECT_EQ(result->GetTableName(), "answer");
    EXPECT_EQ(result->GetColumnOriginName(1), "Customer.Name");
    std::string table, column;
    // The call is passed on to the source: column 2 of the result is column 1 of Orders, and both
    // must return the same code.
    EXPECT_EQ(result->GetColumnOrigin(2, table, column),
              session->GetRelation(Orders)->GetColumnOrigin(1, table, column));
    // The result has three columns, so 9 is out of range and gives -10.
    EXPECT_EQ(result->GetColumnOrigin(9, table, column), -10);
}

TEST_F(ResultSetTest, RecordNumbersAndEmptyResults)
{
    auto result = Make({{Orders, 1}});
    // Fill is left out, so the result opens with its columns but without rows.
    ASSERT_EQ(result->Open(1), 0);
    EXPECT_EQ(result->GetRecordCount(), 0);
    // -19 stands for no such row. It is returned for an empty result as well as for a step past
    // either end below.
    EXPECT_EQ(result->FirstRecordNo(), -19);
    EXPECT_EQ(result->LastRecordNo(), -19);
    EXPECT_EQ(result->EmptyTable(), 0);
    // A row is a list of record numbers in the context's relation order. Row numbers are merely
    // positions in the result, so the three rows become 1, 2 and 3 in the order they are added.
    for (int32_t n : {1, 2, 3})
        result->AddRow({n, 0});
    EXPECT_EQ(result->FirstRecordNo(), 1);
    EXPECT_EQ(result->LastRecordNo(), 3);
    EXPECT_EQ(result->NextRecordNo(2), 3);
    EXPECT_EQ(result->NextRecordNo(3), -19);
    EXPECT_EQ(result->PriorRecordNo(1), -19);
    EXPECT_EQ(result->PriorRecordNo(2), 1);
}

TEST_F(ResultSetTest, ColumnsLieBackToBackAndResolveByNumberOrName)
{
    auto result = Make({{Orders, 1}, {Customer, 2}, {Orders, 3}});
    // This clone gets no SetOrigin call, and it is added as a calculation, so column 4 is a second
    // column called Name that belongs to no source relation.
    auto calculated = session->GetRelation(Orders)->GetColumnDef(3)->Clone();
    result->AddColumn(std::move(calculated),
                      std::make_unique<TVlxColumnOrigin>(TVlxColumnOrigin::okCalculation));
    ASSERT_EQ(result->Open(1), 0);
    // Each column must begin where the previous one ends, and the record must end with the last
    // column. There is no room between them for padding or null indicators.
    int32_t offset = 0;
    for (int32_t column = 1; column <= 4; ++column) {
        EXPECT_EQ(result->GetColumnDef(column)->GetOffset(), offset);
        offset += result->GetColumnDef(column)->GetSize();
    }
    EXPECT_EQ(result->GetRecordSize(), offset);

    struct Case {
        std::string text;
        int32_t column;
    };
    // A number counts from 1 with or without the dollar sign, and 0, 5 and negative numbers are
    // refused for these four columns. Names ignore case. A bare name takes the first match, so
    // "name" is column 2 although 3 and 4 are also called Name. A relation in front selects among
    // source columns, while "Colors.Name" matches no source and falls to the calculated column 4.
    const std::vector<Case> cases {{"$2", 2},
                                   {"2", 2},
                                   {"5", -10},
                                   {"0", -10},
                                   {"$0", -10},
                                   {"", -10},
                                   {"name", 2},
                                   {"ORDERS.name", 3},
                                   {"customer.Name", 2},
                                   {"Colors.Name", 4},
                                   {"Orders.Nope", -10},
                                   {"-999999", -10}};
    for (const Case& c : cases)
        EXPECT_EQ(result->ResolveColumn(c.text), c.column) << c.text;
}

TEST_F(ResultSetTest, UnsupportedOperationsRaise117)
{
    auto result = Make({{Orders, 1}});
    ASSERT_EQ(result->Open(1), 0);
    std::u16string text;
    // The calls are wrapped so that the loop can run them one at a time and catch the exception of
    // each.
    const std::vector<std::function<void()>> calls {
        [&] { result->OpenIndex(0, "x"); },
        [&] { result->CloseIndex(0); },
        [&] { result->DiscardChanges(); },
        [&] { result->AssignAutoInc(nullptr); },
        [&] { result->RegisterAutoInc(nullptr); },
        [&] { result->GetRecordIndication(1, text); },
        [&] { result->SearchFulltextIndex(u"", u"", 0, 0, nullptr); },
        [&] { result->GetUserCount(); },
        [&] { result->TryBeginRead(); },
        [&] { result->Resync(0, 0, 0, 0); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // ADD_FAILURE lets the loop go on to the remaining calls, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << "no exception";
        } catch (const EVlxEngine& error) {
            EXPECT_EQ(error.ErrorCode(), 117);
        }
    }
}

TEST_F(ResultSetTest, FailingCalculationNullsItsColumnOnly)
{
    auto result = Make({{Orders, 1}});
    auto calculated = session->GetRelation(Orders)->GetColumnDef(2)->Clone();
    result->AddColumn(
        std::move(calculated),
        std::make_unique<TVlxColumnOrigin>(TVlxColumnOrigin::okCalculation,
                                           std::make_unique<TFailingCalculation>(session->GetServices())));
    // This column stands after the failing one, to show that reading does not stop at the error.
    AddSourceColumn(*result, Orders, 3);
    result->Fill();
    ASSERT_EQ(result->Open(1), 0);
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    // The error code is returned, yet the buffer is filled as far as possible. Row 1 is customer 1
    // with order 10.
    EXPECT_EQ(result->ReadRecord(1, record.data()), -44);
    std::string text;
    EXPECT_TRUE(result->GetFieldAsText(record.data(), 1, text));
    EXPECT_EQ(text, "10");
    // Null in a column without a null indicator: zero.
    EXPECT_TRUE(result->GetFieldAsText(record.data(), 2, text));
    EXPECT_EQ(text, "0");
    EXPECT_TRUE(result->GetFieldAsText(record.data(), 3, text));
    EXPECT_EQ(text, "a");
}

TEST_F(ResultSetTest, WritesGoToTheTargetOnly)
{
    auto result = Make({{Customer, 2}, {Orders, 1}, {Orders, 2}});
    result->Fill();
    ASSERT_EQ(result->Open(7), 0);
    // Seven rows: five orders with their customer, and two customers without orders.
    const int32_t rows = result->GetRecordCount();
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    ASSERT_EQ(result->InitRecord(record.data()), 0);
    // Column 1 comes from Customer, which is not the target, so this text must be dropped on
    // insert.
    ASSERT_EQ(result->SetFieldText(record.data(), 1, false, "Zed"), 0);
    ASSERT_EQ(result->SetFieldText(record.data(), 2, false, "99"), 0);
    ASSERT_EQ(result->SetFieldText(record.data(), 3, false, "4"), 0);
    TVlxBlobDataList none;
    // InsertRecord returns the row number in the result set and not the record number in Orders:
    // the new row is appended as row 8.
    EXPECT_EQ(result->InsertRecord(record.data(), none), rows + 1) << Message();
    EXPECT_EQ(session->GetRelation(Customer)->GetRecordCount(), 5);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Customer WHERE Name = 'Zed'"), (std::vector<TQueryRow> {{"0"}}));

    // The new row reads the new order; deleting a row drops it.
    std::string text;
    ASSERT_EQ(result->ReadRecord(rows + 1, record.data()), 0);
    EXPECT_TRUE(result->GetFieldAsText(record.data(), 2, text));
    EXPECT_EQ(text, "99");
    // Counted after the insert, so the delete has to bring it down by one again and leave the
    // original orders in place.
    const int32_t orders = session->GetRelation(Orders)->GetRecordCount();
    EXPECT_GE(result->DeleteRecord(record.data(), rows + 1), 0) << Message();
    EXPECT_EQ(session->GetRelation(Orders)->GetRecordCount(), orders - 1);
    EXPECT_EQ(result->GetRecordCount(), rows);
}

TEST_F(ResultSetTest, EmptyTableDeletesFromTheHighestRecordDown)
{
    // Adds a seventh order so that record 7 exists. It goes to the engine only; sqlite3 still has
    // six orders.
    ASSERT_GT(Insert(Orders, {"16", "4", "g"}), 0);
    auto result = Make({{Orders, 1}});
    ASSERT_EQ(result->Open(7), 0);
    // Rows of Orders' records 7, 2 and 5.
    Context().SetRelationOrder({static_cast<uint8_t>(Orders), static_cast<uint8_t>(Customer)});
    // The rows are added out of order on purpose. Deleting a record renumbers others, as the
    // gapless loop below relies on, so deleting record 2 first could make 5 or 7 point to a
    // different order. Working from 7 down to 2 avoids that.
    for (int32_t n : {7, 2, 5})
        result->AddRow({n, 0});
    std::set<std::string> expected;
    for (const auto& row : Sqlite("SELECT Id FROM Orders"))
        expected.insert(row[0]);
    // Records 7, 2 and 5 hold the orders 16, 11 and 14. The set read from sqlite3 never contained
    // 16, so erasing it changes nothing, and 10, 12, 13 and 15 remain.
    for (const char* gone : {"16", "11", "14"})
        expected.erase(gone);
    EXPECT_GE(result->EmptyTable(), 0) << Message();
    EXPECT_EQ(result->GetRecordCount(), 0);
    TVlxRelation* orders = session->GetRelation(Orders);
    std::set<std::string> left;
    std::vector<uint8_t> record(static_cast<size_t>(orders->GetRecordSize()));
    // The remaining records are numbered from 1 to the count without gaps. They are collected in a
    // set because deleting may have changed their order.
    for (int32_t n = 1; n <= orders->GetRecordCount(); ++n) {
        ASSERT_EQ(orders->ReadRecord(n, record.data()), 0);
        std::string text;
        orders->GetFieldAsText(record.data(), 1, text);
        left.insert(text);
    }
    EXPECT_EQ(left, expected);
}

// Memo and blob values read through their source relation, written through
// the target; record locks of rows go to the target's records.
TEST_F(ResultSetTest, LargeValuesAndLocksGoThroughToTheirRelations)
{
    const int32_t notes
        = MakeTable(u"Notes", {{"Cust", ftLongInt, 0}, {"Text", ftMemo, 0}, {"Pic", ftBlob, 0}});
    TVlxRelation* table = session->GetRelation(notes);
    // The pictures are C strings of two bytes and one byte, and these lengths are checked again
    // when the blobs are read back.
    for (const auto& [cust, text, pic] :
         {std::tuple {"2", "about Bob", "\x01\x02"}, std::tuple {"3", "about Cyd", "\x03"}}) {
        std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
        table->InitRecord(record.data());
        table->SetFieldText(record.data(), 1, false, cust);
        // Large values are not set in the record buffer. They travel beside it as a list of column
        // number and data, and the insert stores them with the record.
        TVlxBlobDataList pending {{2, text, u""}, {3, pic, u""}};
        ASSERT_GT(table->InsertRecord(record.data(), pending), 0) << Message();
    }
    Bind({Customer, notes});
    TVlxQueryLinkModel model;
    model.Root = Customer;
    // The join is not optional, so only customers 2 and 3, who have notes, give rows.
    model.SetLink(notes, {Customer, false, KeyOf(Customer, 1), KeyOf(notes, 1)});
    auto plan = std::make_unique<TVlxQueryExecutionPlan>(session->GetServices());
    plan->Build(model, &Context(), SetOf({notes}));
    // Notes becomes the target, so the memo write and the locks below go to it and not to
    // Customer.
    Context().SetCurrentRelation(static_cast<int16_t>(notes));
    TVlxResultSet result(session, "notes", std::move(plan));
    AddSourceColumn(result, Customer, 2);
    AddSourceColumn(result, notes, 2);
    AddSourceColumn(result, notes, 3);
    result.Fill();
    ASSERT_EQ(result.Open(7), 0);
    ASSERT_EQ(result.GetRecordCount(), 2);
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    std::set<std::string> read;
    for (int32_t row = 1; row <= 2; ++row) {
        ASSERT_EQ(result.ReadRecord(row, record.data()), 0);
        std::string name, text, pic;
        result.GetFieldAsText(record.data(), 1, name);
        // The row buffer holds just a reference for a memo or blob. The value is read in a second
        // step from the column number and this reference, which belongs to the source table.
        const int32_t memo = result.GetBlobRef(record.data(), 2);
        const int32_t blob = result.GetBlobRef(record.data(), 3);
        // Both texts, "about Bob" and "about Cyd", are nine characters long.
        EXPECT_EQ(result.GetMemoLength(2, memo), 9);
        EXPECT_EQ(result.ReadMemo(2, memo, text, 1, 100), 0);
        EXPECT_EQ(result.ReadBlob(3, blob, pic), 0);
        EXPECT_EQ(result.GetBlobSize(3, blob), static_cast<int32_t>(pic.size()));
        read.insert(name + ":" + text + ":" + std::to_string(pic.size()));
    }
    EXPECT_EQ(read, (std::set<std::string> {"Bob:about Bob:2", "Cyd:about Cyd:1"}));

    // A memo written through the result set lands in the target's file.
    ASSERT_EQ(result.ReadRecord(1, record.data()), 0);
    // The write replaces the reference in the row buffer, so the check that follows takes it from
    // there again. It reads directly through Notes to show that the text is stored in the table.
    ASSERT_GE(result.WriteMemo(record.data(), 2, "rewritten"), 0) << Message();
    std::string text;
    ASSERT_EQ(table->ReadMemo(2, result.GetBlobRef(record.data(), 2), text, 1, 100), 0);
    EXPECT_EQ(text, "rewritten");

    // A row's lock is its target record's: another accessor of Notes cannot
    // edit that record while the row is locked.
    const int32_t target = result.GetRowRecordNo(1);
    TVlxAccessor other(table, "other");
    ASSERT_EQ(other.SetRecordNo(target), 0);
    // Editing takes the record's lock for this accessor, and the result set is then refused with
    // -105 until the edit is cancelled.
    ASSERT_EQ(other.Edit(), 0) << Message();
    EXPECT_EQ(result.LockRecord(1, nullptr), -105);
    other.Cancel();
    EXPECT_EQ(result.LockRecord(1, nullptr), 0) << Message();
    EXPECT_EQ(result.UnlockRecord(1), 0);
}

TEST_F(ResultSetTest, MoreThanSixteenRelationsAreRefused)
{
    std::vector<int32_t> relations {Customer, Orders, Items, Colors};
    // Thirteen more tables, Ta to Tm, bring the total to 17, one more than the limit.
    for (int32_t n = 0; n < 13; ++n)
        relations.push_back(MakeTable(u"T" + std::u16string(1, char16_t(u'a' + n)), {{"Id", ftLongInt, 0}}));
    Bind(relations);
    auto plan = std::make_unique<TVlxQueryExecutionPlan>(session->GetServices());
    // Building a plan over 17 relations is still accepted. The refusal comes from Fill, with the
    // same code 117 as the unsupported operations.
    plan->Build(TVlxQueryLinkModel(), &Context(), SetOf(relations));
    TVlxResultSet result(session, "wide", std::move(plan));
    try {
        result.Fill();
        FAIL() << "no exception";
    } catch (const EVlxEngine& error) {
        EXPECT_EQ(error.ErrorCode(), 117);
    }
}

} // namespace
