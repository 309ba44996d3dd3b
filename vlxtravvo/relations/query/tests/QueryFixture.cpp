// The query tests' fixture: engine tables and their sqlite3 mirror.
#include "QueryFixture.h"

#include "VlxAccessor.h"
#include "VlxCalculation.h"
#include "VlxColumnDefs.h"
#include "VlxDbContext.h"
#include "VlxFieldSpec.h"
#include "VlxIndexFile.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>

using namespace VlxServices;

namespace {

// Column order must match the MakeTable calls in the constructor, because the INSERT statements
// name no columns and the values land by position. The INTEGER columns also matter: SqlRow quotes
// its values, and sqlite3's column affinity turns '10' back into a number, so joins and ranges
// such as BETWEEN 2 AND 3 compare numerically.
const char* const kSchema = R"(
CREATE TABLE Customer(Id INTEGER, Name TEXT);
CREATE TABLE Orders(Id INTEGER, Cust INTEGER, Name TEXT);
CREATE TABLE Items(Id INTEGER, OrderNo INTEGER, Qty INTEGER);
CREATE TABLE Colors(Id TEXT);
)";

// Ids 1 to 4 equal the record numbers the rows get when inserted in this order, which tests that
// fix or mark records depend on. Customers 4 and 70000 have no orders, so they show up only in
// outer joins, and 70000 does not fit a 16-bit key.
const std::vector<std::vector<std::string>> kCustomers {
    {"1", "Ann"}, {"2", "Bob"}, {"3", "Cyd"}, {"4", "Dee"}, {"70000", "Big"}};
// Order 14 names customer 9, who does not exist, so it is the unmatched right row of right and
// full joins. The other five orders find a customer, which makes the inner join five rows long.
const std::vector<std::vector<std::string>> kOrders {{"10", "1", "a"}, {"11", "1", "b"}, {"12", "2", "c"},
                                                     {"13", "3", "d"}, {"14", "9", "e"}, {"15", "2", "f"}};
// Item 105 belongs to a missing order 99, and orders 11 and 14 have no items, so both sides of the
// Orders link have unmatched rows. The inner join of the three linked tables gives six rows.
const std::vector<std::vector<std::string>> kItems {
    {"100", "10", "1"}, {"101", "10", "2"}, {"102", "12", "3"}, {"103", "13", "4"},
    {"104", "13", "5"}, {"105", "99", "6"}, {"106", "15", "7"}};
const std::vector<std::vector<std::string>> kColors {{"red"}, {"green"}, {"blue"}};

// Turns {"1", "Ann"} into ('1', 'Ann'). An empty text would become '' here but NULL in Insert, so
// the shared rows contain none; otherwise the two databases would differ.
std::string SqlRow(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "'" : ", '") + value + "'";
    return "(" + text + ")";
}

} // namespace

// The checks here are EXPECT because gtest's fatal assertions cannot be used in a constructor. A
// failed step is reported and construction goes on, so the first failure in the log is the one to
// look at.
QueryFixture::QueryFixture()
{
    TVlxCalculation::RegisterFactory(1, nullptr);
    TVlxCondition::RegisterFactory(1, nullptr);
    auto owned = std::make_unique<TVlxLocalSession>();
    // The typed pointer is taken before the move, since owned is null afterwards.
    session = owned.get();
    std::unique_ptr<TVlxSession> base(std::move(owned));
    number = VlxSession::GetSessionList().Add(base);
    session->Connect(static_cast<uint16_t>(number));
    // The location must be set before the database is opened and the tables are created, so that
    // they lie in the test folder.
    session->SetLocation(folder.Path());
    EXPECT_EQ(session->OpenDatabase(), 0) << Message();
    context_ = std::make_unique<TVlxDbContext>(session);

    Customer = MakeTable(u"Customer", {{"Id", ftLongInt, 0}, {"Name", ftString, 20}});
    Orders = MakeTable(u"Orders", {{"Id", ftLongInt, 0}, {"Cust", ftLongInt, 0}, {"Name", ftString, 20}});
    Items = MakeTable(u"Items", {{"Id", ftLongInt, 0}, {"OrderNo", ftLongInt, 0}, {"Qty", ftLongInt, 0}});
    Colors = MakeTable(u"Colors", {{"Id", ftString, 10}});

    // Each ":memory:" connection has a database of its own, so no rows are shared between
    // fixtures.
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    std::string script = kSchema;
    // Inserts a row into the engine at once but only appends its INSERT to the script. Both sides
    // thus come from the same list, and sqlite3 runs the schema and the rows in one call at the
    // end.
    const auto fill
        = [&](int32_t relationNo, const char* table, const std::vector<std::vector<std::string>>& rows) {
              for (const auto& row : rows) {
                  EXPECT_GT(Insert(relationNo, row), 0) << Message();
                  script += std::string("INSERT INTO ") + table + " VALUES " + SqlRow(row) + ";\n";
              }
          };
    fill(Customer, "Customer", kCustomers);
    fill(Orders, "Orders", kOrders);
    fill(Items, "Items", kItems);
    fill(Colors, "Colors", kColors);
    EXPECT_EQ(sqlite3_exec(db_, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
}

// The context was built over the session, so it goes before the session is removed. The folder
// member is destroyed after this body, when the session has left the list.
QueryFixture::~QueryFixture()
{
    // Closing succeeds only with no statement left open, which is why Sqlite finalizes its
    // statement before it returns.
    sqlite3_close(db_);
    context_.reset();
    VlxSession::GetSessionList().Remove(number);
}

// The checks stream this text after the tested call, and gtest evaluates it only when the check
// fails.
std::string QueryFixture::Message()
{
    return session->GetServices()->GetErrorMessage();
}

int32_t QueryFixture::MakeTable(const std::u16string& name,
                                const std::vector<std::tuple<std::string, int16_t, int32_t>>& columns)
{
    std::vector<TVlxFieldSpec> specs;
    for (const auto& [columnName, type, size] : columns) {
        TVlxFieldSpec spec;
        // At most sizeof(spec.Name) - 1 characters are copied; strncpy fills the rest of that span
        // with zeros when the name is shorter.
        std::strncpy(spec.Name, columnName.c_str(), sizeof(spec.Name) - 1);
        spec.Type = type;
        spec.Size = size;
        specs.push_back(spec);
    }
    EXPECT_EQ(session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, specs, 100, 5, u"", 0), 0)
        << Message();
    const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
    // A failed open is reported but the number is still returned, so a caller that goes on to use
    // the table should check its own inserts, as the tests do.
    EXPECT_GT(n, 0) << Message();
    return n;
}

int32_t QueryFixture::Insert(int32_t relationNo, const std::vector<std::string>& values)
{
    TVlxRelation* table = session->GetRelation(relationNo);
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
    // The buffer is initialized before the fields are set, so columns beyond the end of values
    // keep what InitRecord gave them.
    table->InitRecord(record.data());
    // Columns count from 1, so values[0] goes to column 1.
    for (size_t i = 0; i < values.size(); ++i)
        table->SetFieldText(record.data(), static_cast<int32_t>(i + 1), values[i].empty(), values[i]);
    TVlxBlobDataList none;
    return table->InsertRecord(record.data(), none);
}

// The size and type come from the open relation, so the key always agrees with the column's
// definition. KeyOf(Orders, 2) is the key over Cust.
TVlxHeaderKeyDescription QueryFixture::KeyOf(int32_t relationNo, int32_t column)
{
    TVlxHeaderKeyDescription key {};
    TVlxRelation* relation = session->GetRelation(relationNo);
    VlxIndexFile::SetKeyField(key.data(), 1, static_cast<uint16_t>(column),
                              static_cast<uint16_t>(relation->GetColumnSize(column)),
                              static_cast<uint8_t>(relation->GetColumnType(column)));
    return key;
}

TVlxQueryLinkModel QueryFixture::Links(bool ordersOptional, bool itemsOptional)
{
    TVlxQueryLinkModel model;
    model.Root = Customer;
    // SetLink takes the detail first, then its master, the optional flag, the master's key and the
    // detail's key. Colors gets no link, so a plan that includes it forms a cross product.
    model.SetLink(Orders, {Customer, ordersOptional, KeyOf(Customer, 1), KeyOf(Orders, 2)});
    model.SetLink(Items, {Orders, itemsOptional, KeyOf(Orders, 1), KeyOf(Items, 2)});
    return model;
}

// Call this before building a plan, and again after the context has been cleared.
void QueryFixture::Bind(const std::vector<int32_t>& relations)
{
    for (int32_t n : relations)
        context_->Bind(n, session->GetAccessor(n));
}

TVlxRelationSet QueryFixture::SetOf(const std::vector<int32_t>& relations)
{
    TVlxRelationSet set {};
    for (int32_t n : relations)
        RelSetInclude(set, n);
    return set;
}

std::vector<TQueryRow> QueryFixture::Rows(TVlxQueryExecutionPlan& plan, const std::vector<int32_t>& relations)
{
    std::vector<TQueryRow> rows;
    // Starting with First lets the same plan be read more than once.
    plan.First();
    while (plan.Next() == 1) {
        TQueryRow row;
        for (int32_t n : relations) {
            IVlxAccessor* accessor = plan.GetAccessor(n);
            // The dash stays when the relation has no accessor or its accessor is not on a record,
            // as on the empty side of an outer join. It matches what Sqlite writes for NULL.
            std::string text = "-";
            if (accessor != nullptr && accessor->IsOnRecord())
                accessor->GetRelation()->GetFieldAsText(accessor->GetRecordBuffer(), 1, text);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<TQueryRow> QueryFixture::Sqlite(const std::string& query)
{
    std::vector<TQueryRow> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    // When preparing fails, sqlite3 leaves the statement null, so the loop is skipped and
    // finalizing does nothing.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        TQueryRow row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // sqlite3 converts integers to text here, which makes them comparable with the
            // engine's texts. The pointer lasts only until the next step, so the text is copied
            // into the row at once.
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "-");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// Orders rows as text, so "10" comes before "2". That is enough to give both sides one common
// order, and duplicates are kept, so a row yielded twice still fails a comparison.
std::vector<TQueryRow> QueryFixture::Sorted(std::vector<TQueryRow> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}
