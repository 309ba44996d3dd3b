/*
 * Loads one fixed set of twelve rows twice, into an in-memory sqlite table and into an in-memory
 * relation of the engine, so that a test can compare the answers of both. On the engine side a
 * text is parsed and bound first, and the bound object is then evaluated row by row; a filter in
 * the engine language is compiled once and run on each row instead. Results are in id order on
 * both sides, so index i belongs to the row with id i + 1. Evaluation moves the current record of
 * the shared accessor, which stays on the last row visited.
 */
#include "SqlFixture.h"

#include "SysFormat.h"
#include "SysNumbers.h"
#include "VlxColumnDefs.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDate.h"
#include "VlxFields.h"

#include <cmath>
#include <ostream>

namespace {

// Names and cities are ASCII; ordering rows keep one case, so that the
// engine's collation and sqlite's binary order agree.
const std::vector<TItemRow> kRows = {
    {1, "Anna", "Bonn", 5, 2.5, "2001-03-04", true, "first"},
    {2, "Bert", std::nullopt, 0, 10.0, "1999-12-31", false, std::nullopt},
    {3, "Carl", "Koeln", std::nullopt, 7.25, std::nullopt, true, "x_y"},
    {4, "Dora", "Bonn", -3, std::nullopt, "2010-06-01", std::nullopt, "a%b"},
    {5, "Emil", "Aachen", 12, 0.5, "2009-06-01", false, "Emil's"},
    {6, "Fritz", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {7, "Gina", "Bonn", 7, 7.0, "1980-01-15", true, "hello world"},
    {8, "Hans", "Dortmund", 100, 99.99, "2009-06-01", true, "x"},
    {9, "Ina", "Koeln", 5, 5.0, "1975-07-07", false, "Ina"},
    {10, "Jan", "Aachen", 2, std::nullopt, "2020-02-29", true, "abc"},
    {11, "Karl", "Essen", -1, -1.5, "1970-01-01", false, "ABC"},
    {12, "Lena", "bonn", 3, 3.0, "2000-01-01", std::nullopt, std::nullopt},
};

// An apostrophe inside the text is doubled, as an SQL literal needs: Emil's becomes 'Emil''s'.
// Without this the literal would end early and the whole insert script would fail.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted + "'";
}

// The callable runs only when there is a value, so it may take a plain T and need not handle NULL.
template <typename T, typename F> std::string SqlOrNull(const std::optional<T>& value, F&& text)
{
    return value ? text(*value) : std::string("NULL");
}

// "dd.mm.yyyy" of an ISO date.
std::string EngineDate(const std::string& iso)
{
    // Works by fixed positions, so month and day need their leading zeros: 2001-03-04 gives
    // 04.03.2001.
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::unique_ptr<TVlxColumnDef> Column(const std::string& name, int16_t type)
{
    return std::make_unique<TVlxColumnDef>(name, cdfNullIndicator, type);
}

} // namespace

const std::vector<TItemRow>& ItemRows()
{
    return kRows;
}

// The suffix "r" keeps a real apart from an integer in failure messages: 5 prints as 5 or 5r, and
// the text '5' in quotes.
std::ostream& operator<<(std::ostream& out, const TSqlValue& value)
{
    switch (value.Type) {
    case TSqlValue::Null:
        return out << "NULL";
    case TSqlValue::Integer:
        return out << value.Int;
    case TSqlValue::Float:
        return out << value.Number << "r";
    default:
        return out << "'" << value.Str << "'";
    }
}

// Unlike SQL equality, NULL equals NULL here, since the tests compare results and not conditions.
// A text never equals a number, but an integer and a real can match.
bool SameValue(const TSqlValue& a, const TSqlValue& b)
{
    if (a.Type == TSqlValue::Text || b.Type == TSqlValue::Text)
        return a.Type == b.Type && a.Str == b.Str;
    if (a.Type == TSqlValue::Null || b.Type == TSqlValue::Null)
        return a.Type == b.Type;
    const double x = a.Type == TSqlValue::Integer ? double(a.Int) : a.Number;
    const double y = b.Type == TSqlValue::Integer ? double(b.Int) : b.Number;
    // The tolerance is relative for large values and absolute below 1: for x = 99.99 it is about
    // 1e-7, for x = 0.5 it is 1e-9. It scales with the first argument only.
    return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

TSqlValue ToSqlValue(const TVlxVariant& value)
{
    TSqlValue result;
    switch (value.Tag) {
    // NULL needs no assignment, because a new TSqlValue starts as Null.
    case vtNull:
        break;
    case vtInteger:
        result.Type = TSqlValue::Integer;
        result.Int = value.Int;
        break;
    case vtFloat:
        result.Type = TSqlValue::Float;
        result.Number = value.Float;
        break;
    default:
        result.Type = TSqlValue::Text;
        result.Str = WideToUtf8(value.Text);
        break;
    }
    return result;
}

// ---------------------------------------------------------------- sqlite

TSqliteItems::TSqliteItems()
{
    // An in-memory database lives and dies with its connection, so each object fills its own copy.
    sqlite3_open(":memory:", &db_);
    std::string script = "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, city TEXT, qty INTEGER, "
                         "price REAL, born TEXT, ok INTEGER, remark TEXT);";
    // Booleans are stored as 1 and 0 because sqlite has no boolean type. Note goes into the column
    // remark.
    for (const auto& row : kRows) {
        script += "INSERT INTO t VALUES (" + std::to_string(row.Id) + ", " + Quote(row.Name) + ", "
            + SqlOrNull(row.City, Quote) + ", "
            + SqlOrNull(row.Qty, [](int32_t v) { return std::to_string(v); }) + ", "
            + SqlOrNull(row.Price, [](double v) { return FloatToStr(v); }) + ", " + SqlOrNull(row.Born, Quote)
            + ", " + SqlOrNull(row.Ok, [](bool v) { return std::string(v ? "1" : "0"); }) + ", "
            + SqlOrNull(row.Note, Quote) + ");";
    }
    char* error = nullptr;
    if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << error;
        // The message is allocated by sqlite and has to be released with its own free function.
        sqlite3_free(error);
    }
}

TSqliteItems::~TSqliteItems()
{
    // sqlite refuses to close a connection that still has open statements, so Values finalizes its
    // statement before it returns.
    sqlite3_close(db_);
}

std::vector<uint8_t> TSqliteItems::Truths(const std::string& condition)
{
    std::vector<uint8_t> truths;
    for (const TSqlValue& value : Values("(" + condition + ")")) {
        EXPECT_NE(value.Type, TSqlValue::Text) << condition;
        // NULL is tested first: its Int is 0, so it would otherwise count as false.
        truths.push_back(value.Type == TSqlValue::Null ? 2 : value.Int != 0 ? 1 : 0);
    }
    return truths;
}

std::vector<TSqlValue> TSqliteItems::Values(const std::string& expression)
{
    std::vector<TSqlValue> values;
    const std::string query = "SELECT " + expression + " FROM t ORDER BY id";
    sqlite3_stmt* statement = nullptr;
    // A statement that fails to prepare stays null, so this early return has nothing to finalize.
    // The caller gets an empty list along with the test failure.
    if (sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << query << ": " << sqlite3_errmsg(db_);
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        TSqlValue value;
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            value.Type = TSqlValue::Integer;
            value.Int = sqlite3_column_int64(statement, 0);
            break;
        case SQLITE_FLOAT:
            value.Type = TSqlValue::Float;
            value.Number = sqlite3_column_double(statement, 0);
            break;
        case SQLITE_TEXT:
            value.Type = TSqlValue::Text;
            // The text pointer is valid only until the next step or finalize, hence the copy into
            // a string.
            value.Str = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            break;
        default:
            break;
        }
        values.push_back(value);
    }
    sqlite3_finalize(statement);
    return values;
}

// ---------------------------------------------------------------- engine

TSqlFixture::TSqlFixture()
{
    // The order here fixes the column numbers, counted from 1, that the set calls below use: id is
    // 1, remark is 8. A column inserted in the middle shifts those numbers.
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(IntColumn("id"));
    columns.push_back(StringColumn("name", 20));
    columns.push_back(StringColumn("city", 20));
    columns.push_back(IntColumn("qty"));
    columns.push_back(FloatColumn("price"));
    columns.push_back(DateColumn("born"));
    columns.push_back(Column("ok", ftBoolean));
    columns.push_back(StringColumn("remark", 20));
    Items = AddTable("Items", std::move(columns));
    TVlxMemoryRelation& table = Table(Items);
    for (const auto& row : kRows) {
        std::vector<uint8_t> record = table.NewRecord();
        // NULL is passed as a flag with an empty text, so an empty string and NULL remain
        // different inputs. A nonzero result fails the test and names the column.
        auto set = [&](int32_t column, const std::optional<std::string>& text) {
            EXPECT_EQ(table.SetFieldText(record.data(), column, !text, text.value_or("")), 0) << column;
        };
        set(1, std::to_string(row.Id));
        set(2, row.Name);
        set(3, row.City);
        set(4, row.Qty ? std::optional(std::to_string(*row.Qty)) : std::nullopt);
        set(5, row.Price ? std::optional(FloatToStr(*row.Price)) : std::nullopt);
        set(6, row.Born ? std::optional(EngineDate(*row.Born)) : std::nullopt);
        set(7, row.Ok ? std::optional(std::string(*row.Ok ? "True" : "False")) : std::nullopt);
        set(8, row.Note);
        table.Append(std::move(record));
    }
}

// The caller owns the result. It is bound to this fixture's services and context, so it should not
// outlive the fixture.
std::unique_ptr<TVlxSearchCondition> TSqlFixture::BindCondition(const std::string& text, uint8_t options)
{
    auto condition = ParseSqlCondition(text);
    condition->Bind({Services, Context(), options, nullptr});
    return condition;
}

std::unique_ptr<TVlxExpression> TSqlFixture::BindExpression(const std::string& text, uint8_t options)
{
    auto expression = ParseSqlExpression(text);
    expression->Bind({Services, Context(), options, nullptr});
    return expression;
}

std::vector<uint8_t> TSqlFixture::Truths(TVlxSearchCondition& condition)
{
    std::vector<uint8_t> truths;
    // Record numbers start at 1 and rows were appended in id order, so the record number equals
    // the id.
    for (int32_t record = 1; record <= static_cast<int32_t>(kRows.size()); ++record) {
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        // Ratings and result are set anew for each row, so nothing carries over from the row
        // before; a result that Evaluate leaves untouched counts as unknown.
        TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
        uint8_t result = sqlUnknown;
        condition.Evaluate(ratings, result);
        truths.push_back(result);
    }
    return truths;
}

std::vector<TSqlValue> TSqlFixture::Values(TVlxExpression& expression)
{
    std::vector<TSqlValue> values;
    for (int32_t record = 1; record <= static_cast<int32_t>(kRows.size()); ++record) {
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        TVlxVariant value;
        expression.EvaluateValue(value);
        values.push_back(ToSqlValue(value));
    }
    return values;
}

// The result has two values only, unlike that of Truths. For NOT (qty < 100), row 3 has no
// quantity: the comparison is false, NOT makes it true, and the row yields 1.
std::vector<uint8_t> TSqlFixture::FilterTruths(const std::u16string& languageText, bool expectNoErrors)
{
    // A filter compiles and runs with strict typing: a NULL column stays
    // NULL, and a comparison with it is false.
    std::vector<uint8_t> truths;
    // The setting belongs to the shared solver and must cover both compiling and running. The old
    // value is put back at the end, so leave the loop with break and not with return.
    const uint8_t strict = Solver().SetStrictTypes(1);
    std::string code;
    const int16_t compiled = Compile(languageText, code, static_cast<int16_t>(Items));
    if (expectNoErrors) {
        EXPECT_EQ(compiled, 0) << WideToUtf8(languageText) << ": " << Message();
    }
    // A failed compile skips the loop altogether, which leaves the result empty.
    for (int32_t record = 1; compiled == 0 && record <= static_cast<int32_t>(kRows.size()); ++record) {
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        // Each record gets a new copy of the compiled code and zeroed level and error, so one run
        // cannot affect the next.
        std::string run = code;
        uint16_t level = 0;
        int16_t error = 0;
        const bool selected = Solver().EvaluateCondition(Items, run, level, error, emRun);
        if (error != 0) {
            if (expectNoErrors)
                ADD_FAILURE() << WideToUtf8(languageText) << " on record " << record << ": error " << error;
            // Results already gathered are dropped: an error on record 5 discards the first four,
            // so a caller sees either all twelve rows or none.
            truths.clear();
            break;
        }
        truths.push_back(selected ? 1 : 0);
    }
    Solver().SetStrictTypes(strict);
    return truths;
}
