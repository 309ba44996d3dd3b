// The standard functions, CAST, CASE, PICK, the engine built-ins called
// from SQL and the aggregates' running state: values over the fixture (and
// against sqlite3 where the dialects agree), both renderings, the rendered
// text run as a filter, and the errors of binding.
#include "SqlFixture.h"

#include "EasyObjects.h"
#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxMemberAttributes.h"
#include "VlxDate.h"
#include "VlxSqlFunctions.h"

#include <cmath>

namespace {

// GoogleTest builds a new object of this class for each test, so tables that one test adds
// (Colors, Vals) are not there for the next. The registry of language classes lies outside the
// fixture, which is why UserAggregates removes its class by hand.
class SqlFunctionTest : public ::testing::Test, public TSqlFixture {
protected:
    // Binds the text, moves the Items accessor to the record and evaluates, in that order, because
    // column values are read from the record that is current at evaluation. The record check is an
    // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. Engine
    // errors pass through to the caller, and SumOverflowAndErrorTexts relies on that.
    TSqlValue ValueOn(const std::string& text, int32_t record)
    {
        auto expression = BindExpression(text);
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        TVlxVariant value;
        expression->EvaluateValue(value);
        return ToSqlValue(value);
    }

    // "code argument" of the engine error a bind raises.
    std::string BindError(const std::string& text)
    {
        // A bind that succeeds answers "no error", so a missing error shows up as a readable
        // mismatch in the caller's comparison. An unknown table, for example, gives "50 Nowhere".
        try {
            BindExpression(text);
        } catch (const EVlxEngine& e) {
            return std::to_string(e.ErrorCode()) + " " + U8(e.Description());
        }
        return "no error";
    }

    // The reference side of ValuesAgreeWithSqlite. Its rows have to come in the order of the
    // engine's records, because the two lists of values are compared by position.
    TSqliteItems Sqlite;
};

// Int, Real and Str build expected values. Each sets Type together with the one member that holds
// a value of that type.
TSqlValue Int(int64_t value)
{
    TSqlValue v;
    v.Type = TSqlValue::Integer;
    v.Int = value;
    return v;
}

TSqlValue Real(double value)
{
    TSqlValue v;
    v.Type = TSqlValue::Float;
    v.Number = value;
    return v;
}

TSqlValue Str(const std::string& value)
{
    TSqlValue v;
    v.Type = TSqlValue::Text;
    v.Str = value;
    return v;
}

// A default-constructed value is the SQL NULL in the expected results below.
const TSqlValue Null;

TEST_F(SqlFunctionTest, ValuesAgreeWithSqlite)
{
    // The same computation written once for each dialect; the texts differ where function names,
    // argument forms or numbering differ.
    struct TCase {
        const char* Engine;
        const char* Sqlite;
    };
    // The weekday row converts between two numberings: strftime's %w counts Sunday as 0, the
    // engine counts Monday as 1 and Sunday as 7. Sunday becomes (0 + 6) % 7 + 1 = 7 and Monday (1
    // + 6) % 7 + 1 = 1. For Rechts, the negative start of substr counts from the end of the text.
    const TCase cases[] = {
        {"UPPER(name)", "upper(name)"},
        {"LOWER(city)", "lower(city)"},
        {"CHAR_LENGTH(name)", "length(name)"},
        {"LEN(remark)", "length(remark)"},
        {"SUBSTRING(name FROM 2 FOR 2)", "substr(name, 2, 2)"},
        {"SUBSTRING(name FROM 2)", "substr(name, 2)"},
        {"TRIM(LEADING 'A' FROM name)", "ltrim(name, 'A')"},
        {"TRIM(TRAILING 'a' FROM name)", "rtrim(name, 'a')"},
        {"TRIM(BOTH 'n' FROM city)", "trim(city, 'n')"},
        {"CEILING(price)", "ceil(price)"},
        {"FLOOR(price)", "floor(price)"},
        {"EXP(qty)", "exp(qty)"},
        {"SIN(price)", "sin(price)"},
        {"COS(price)", "cos(price)"},
        {"ARCTAN(price)", "atan(price)"},
        {"INT(price)", "CAST(price AS INTEGER)"},
        {"FRAC(price)", "price - CAST(price AS INTEGER)"},
        {"EXTRACT(YEAR FROM born)", "CAST(strftime('%Y', born) AS INTEGER)"},
        {"EXTRACT(MONTH FROM born)", "CAST(strftime('%m', born) AS INTEGER)"},
        {"EXTRACT(DAY FROM born)", "CAST(strftime('%d', born) AS INTEGER)"},
        {"EXTRACT(WEEKDAY FROM born)", "((CAST(strftime('%w', born) AS INTEGER) + 6) % 7) + 1"},
        {"CASE WHEN qty > 4 THEN 'big' WHEN qty > 0 THEN 'small' ELSE 'none' END",
         "CASE WHEN qty > 4 THEN 'big' WHEN qty > 0 THEN 'small' ELSE 'none' END"},
        {"CASE city WHEN 'Bonn' THEN 1 WHEN 'Koeln' THEN 2 END",
         "CASE city WHEN 'Bonn' THEN 1 WHEN 'Koeln' THEN 2 END"},
        {"Abs(price)", "abs(price)"},
        {"Pos('n', name)", "instr(name, 'n')"},
        {"LeftStr(name, 2)", "substr(name, 1, 2)"},
        {"Rechts(name, 2)", "substr(name, -2)"},
        {"Exchange(city, 'n', 'N')", "replace(city, 'n', 'N')"},
        {"Length(city) + 1", "length(city) + 1"},
    };
    for (const auto& c : cases) {
        // One bound tree serves all rows; Values steps through the records and evaluates it on
        // each.
        auto expression = BindExpression(c.Engine);
        const std::vector<TSqlValue> engine = Values(*expression);
        const std::vector<TSqlValue> reference = Sqlite.Values(c.Sqlite);
        // This has to be fatal: the loop below uses one index for both lists and would read past
        // the end of a shorter reference.
        ASSERT_EQ(engine.size(), reference.size()) << c.Engine;
        for (size_t i = 0; i < engine.size(); ++i)
            EXPECT_TRUE(SameValue(engine[i], reference[i]))
                << c.Engine << " row " << i + 1 << ": " << engine[i] << " vs " << reference[i];
    }
}

// The Parts' own answers, where sqlite says otherwise or has no such
// function.  Row 1: Anna, Bonn, qty 5, price 2.5, born 4.3.2001.
TEST_F(SqlFunctionTest, ValuesOnOneRecord)
{
    // Some rows pin down a rule. CEILING(qty / 2) is 3 because 5 / 2 keeps its fraction, 2.5. A
    // CASE with no matching branch and no ELSE is NULL, and a matching branch that yields NULL
    // gives NULL instead of going on to ELSE. FillStr pads on the right up to the width, so '7'
    // becomes '700'. Year * 100 + Month is 2001 * 100 + 3 = 200103. Dates and times are checked by
    // subtracting the equal literal, which leaves a plain 0.
    const std::pair<const char*, TSqlValue> cases[] = {
        {"SUBSTRING('abcdef' FROM 2 FOR 3)", Str("bcd")},
        {"SUBSTRING('abcdef' FROM 2)", Str("bcdef")},
        {"TRIM(BOTH 'x' FROM 'xxaxx')", Str("a")},
        {"TRIM('  a  ')", Str("a")},
        {"LOG(0)", Null},
        {"LOG(-1)", Null},
        {"LOG(1)", Real(0)},
        {"CEILING(qty / 2)", Real(3)},
        {"CAST('abcdef' AS CHAR(3))", Str("abc")},
        {"CAST(5 AS BOOLEAN)", Int(1)},
        {"CAST(0 AS BOOLEAN)", Int(0)},
        {"CAST(qty AS VARCHAR(10))", Str("5")},
        {"CAST('12' AS INTEGER) + 1", Int(13)},
        {"CAST(NULL AS INTEGER)", Null},
        {"CASE WHEN qty = 1 THEN 'x' END", Null},
        {"CASE WHEN qty = 5 THEN NULL ELSE 'b' END", Null},
        {"-CASE WHEN qty = 5 THEN 2 ELSE 3 END", Int(-2)},
        {"EXTRACT(WEEKDAYNAME FROM born)", Str("Sunday")},
        {"EXTRACT(HOUR FROM 12.06.2009_10:30:00)", Int(10)},
        {"EXTRACT(MINUTE FROM 12.06.2009_10:30:00)", Int(30)},
        {"CHAR_LENGTH('')", Int(0)},
        {"MAKEDATEX(2009, 6, 12) - 12.6.2009", Int(0)},
        {"MAKETIMEX(10, 30, 0, 0) - 10:30", Real(0)},
        // Engine built-ins.
        {"LTrim('  ab')", Str("ab")},
        {"RTrim('ab  ')", Str("ab")},
        {"Length('')", Int(0)},
        {"Day(NULL)", Null},
        {"Day(born)", Int(4)},
        {"Year(born) * 100 + Month(born)", Int(200103)},
        {"ASCII('A')", Int(65)},
        {"Chr(66)", Str("B")},
        {"Round(2.345, 2)", Real(2.35)},
        {"NTimes('ab', 3)", Str("ababab")},
        {"FillStr('7', '0', 3)", Str("700")},
        {"Str(qty)", Str("5")},
        {"WeekDayNo(born)", Int(7)},
    };
    for (const auto& [text, expected] : cases) {
        const TSqlValue value = ValueOn(text, 1);
        EXPECT_TRUE(SameValue(value, expected)) << text << ": " << value << " vs " << expected;
    }
}

TEST_F(SqlFunctionTest, ClockFunctions)
{
    // Read before the expressions are evaluated, as the lower bound for today. Midnight may pass
    // between this line and the evaluation, so the checks below also accept the following day.
    const int32_t before = VlxDate::DateToDayNumber(VlxDate::Today());
    for (const char* text : {"CURRENT_DATE", "Today"}) {
        auto expression = BindExpression(text);
        EXPECT_EQ(expression->ResultType, ctDate) << text;
        TVlxVariant value;
        expression->EvaluateValue(value);
        EXPECT_EQ(value.Tag, vtDate) << text;
        EXPECT_GE(value.Int, before) << text;
        EXPECT_LE(value.Int, before + 1) << text;
    }
    // The time of day changes from run to run, so the test checks the result type and not a value.
    auto now = BindExpression("CURRENT_TIME");
    EXPECT_EQ(now->ResultType, ctTime);
    auto stamp = BindExpression("CURRENT_TIMESTAMP");
    EXPECT_EQ(stamp->ResultType, ctDateTime);
    TVlxVariant value;
    stamp->EvaluateValue(value);
    EXPECT_EQ(value.Tag, vtTimeStamp);
    // A new GUID in registry form.
    auto guid = BindExpression("NewGuid");
    guid->EvaluateValue(value);
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(value.Text.size(), 38u);
}

// Parsing alone is enough for both renderings, so these texts can use names such as x, a and s
// without any table behind them. Str is the exception, handled inside the loop.
TEST_F(SqlFunctionTest, Renderings)
{
    // Text is what gets parsed, Sql what GetSqlText must print and Language what GetLanguageText
    // must print.
    struct TCase {
        const char* Text;
        const char* Sql;
        const char* Language;
    };
    // The SQL text is a normal form, not a copy of the input: a simple CASE becomes a searched
    // one, LEN becomes CHAR_LENGTH, DOUBLE becomes DECIMAL, and a TRIM without a character gets '
    // '. In the engine language each further WHEN nests in the last argument of Choice, and a
    // missing ELSE ends as NULL. SUBSTRING FROM 2 takes the last Length - 2 + 1 characters, so
    // 'abcdef' gives 6 - 2 + 1 = 5, 'bcdef'; FOR 3 then cuts that to 'bcd'.
    const TCase cases[] = {
        {"CASE x WHEN 1 THEN 'a' ELSE 'b' END", "CASE WHEN x = 1 THEN 'a' ELSE 'b' END",
         "Choice(Sel(${x} = 1), 'a', 'b')"},
        {"CASE WHEN a = 1 THEN 'x' WHEN a = 2 THEN 'it''s' END",
         "CASE WHEN a = 1 THEN 'x' WHEN a = 2 THEN 'it''s' END",
         "Choice(Sel(${a} = 1), 'x', Choice(Sel(${a} = 2), \"it's\", NULL))"},
        {"EXTRACT(WEEKDAYNAME FROM d)", "EXTRACT(WEEKDAYNAME FROM d)", "DayOfWeek(${d})"},
        {"EXTRACT(day FROM d)", "EXTRACT(DAY FROM d)", "DAY(${d})"},
        {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", "CombineDateTime(Today, Now)"},
        {"CURRENT_DATE", "CURRENT_DATE", "Today"},
        {"CEILING(x)", "CEILING(x)", "Ceil(${x})"},
        {"SUBSTRING(s FROM 2)", "SUBSTRING(s FROM 2)", "RightStr(${s}, Length(${s}) - 2 + 1)"},
        {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s FROM 2 FOR 3)",
         "LeftStr(RightStr(${s}, Length(${s}) - 2 + 1),3)"},
        {"TRIM(BOTH 'x' FROM s)", "TRIM(BOTH 'x' FROM s)", "LTrim(RTrim(${s}, 'x'), 'x')"},
        {"TRIM(s)", "TRIM(BOTH ' ' FROM s)", "LTrim(RTrim(${s}, ' '), ' ')"},
        {"TRIM(LEADING 'x' FROM s)", "TRIM(LEADING 'x' FROM s)", "LTrim(${s}, 'x')"},
        {"TRIM(TRAILING FROM s)", "TRIM(TRAILING ' ' FROM s)", "RTrim(${s}, ' ')"},
        {"COUNT(*)", "COUNT(*)", "COUNT(1)"},
        {"COUNT(x)", "COUNT(x)", "COUNT(${x})"},
        {"MAXN(x, 3)", "MAXN(x, 3)", "MAXN(${x}, 3)"},
        {"MINN(x, 4)", "MINN(x, 4)", "MINN(${x}, 4)"},
        {"AVG(x) + SUM(y)", "AVG(x) + SUM(y)", "AVG(${x}) + SUM(${y})"},
        {"LEN(s)", "CHAR_LENGTH(s)", "Length(${s})"},
        {"CAST(x AS VARCHAR(20))", "CAST(x AS VARCHAR(20))", "(${x} AS String)"},
        {"CAST(x AS DOUBLE)", "CAST(x AS DECIMAL)", "(${x} AS Real)"},
        {"MAKEDATEX(y, 6, 1)", "MAKEDATEX(y, 6, 1)", "MakeDate(${y},6,1)"},
        {"PICK(x FROM y = 1)", "PICK(x FROM y = 1)", "PICK(${x}, ${y} = 1)"},
        {"ASCII(s)", "ASCII(s)", "Asc(${s})"},
        {"Str(x)", "Str(x, 0, 0, '', '', '')", "Str(${x}, 0, 0, '', '', '')"},
        {"Today", "Today", "Today"},
        {"Rechts(s, 2)", "Rechts(s, 2)", "Rechts(${s}, 2)"},
    };
    for (const auto& c : cases) {
        auto expression = ParseSqlExpression(c.Text);
        // Str gets its missing arguments while binding; render it bound.
        if (std::string(c.Text) == "Str(x)") {
            // Binding needs a column that exists, so qty takes the place of x, and the expected
            // texts are written out here instead of being taken from the row.
            expression = BindExpression("Str(qty)");
            EXPECT_EQ(U8(expression->GetSqlText()), "Str(qty, 0, 0, '', '', '')");
            // Bound to a column that can hold NULL, the call keeps NULL.
            EXPECT_EQ(U8(expression->GetLanguageText()),
                      "Choice(Sel(IsUndef(${qty})), null, Str(${qty}, 0, 0, '', '', ''))");
            continue;
        }
        // Compared with c.Sql and not with c.Text, because printing normalizes. The last check of
        // the loop parses the printed text again, which shows that the normal form no longer
        // changes.
        EXPECT_EQ(U8(expression->GetSqlText()), c.Sql) << c.Text;
        EXPECT_EQ(U8(expression->GetLanguageText()), c.Language) << c.Text;
        // The SQL text reads back into the same text.
        EXPECT_EQ(U8(ParseSqlExpression(U8(expression->GetSqlText()))->GetSqlText()), c.Sql) << c.Text;
    }
}

// The engine-language text of each function is what a filter written in
// SQL runs: it selects the rows the SQL tree selects.
TEST_F(SqlFunctionTest, RenderedFiltersSelectTheSameRows)
{
    for (const char* text : {
             "UPPER(name) = 'ANNA'",
             "LOWER(name) = 'bert'",
             "CHAR_LENGTH(name) = 4",
             "EXTRACT(YEAR FROM born) = 2009",
             "EXTRACT(MONTH FROM born) = 6",
             "CEILING(price) = 3",
             "FLOOR(price) = 7",
             "SUBSTRING(name FROM 2 FOR 2) = 'nn'",
             "SUBSTRING(name FROM 2) = 'ert'",
             "TRIM(BOTH 'A' FROM name) = 'nna'",
             "Pos('n', name) = 2",
             "LeftStr(name, 2) = 'An'",
             "Day(born) = 1",
             "EXTRACT(WEEKDAY FROM born) = 7",
             "CURRENT_DATE > born",
             "INT(price) = 7",
             "Str(qty) = '5'",
             "ASCII(name) = 65",
             "TRIM(name) = 'Anna'",
             "Round(price, 0) = 10",
             "EXTRACT(WEEKDAYNAME FROM born) = 'Sunday'",
         }) {
        auto condition = BindCondition(text);
        // The SQL tree knows three truth values, a filter only selects a row or does not. False
        // and unknown therefore both become 0, so a comparison with NULL leaves its row out on
        // both sides.
        std::vector<uint8_t> selected;
        for (uint8_t truth : Truths(*condition))
            selected.push_back(truth == sqlTrue ? 1 : 0);
        // The language text is taken from the bound condition. Binding can add NULL guards, as
        // Renderings shows for Str(qty), and without them a filter could treat a NULL differently
        // from the tree.
        EXPECT_EQ(FilterTruths(condition->GetLanguageText()), selected)
            << text << " -> " << U8(condition->GetLanguageText());
    }
}

TEST_F(SqlFunctionTest, TypesAndBindErrors)
{
    auto varchar = BindExpression("CAST(name AS VARCHAR(20))");
    EXPECT_EQ(varchar->ResultType, ctString);
    // The pointer leads into the tree that varchar owns, so it is valid only while varchar lives.
    // A cast to the wrong function class gives null, which the ASSERT below catches before the
    // pointer is used.
    auto* cast = dynamic_cast<TSqlCastFunction*>(varchar->SingleFactor()->Function.get());
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->Target->SqlType, sdtVarChar);
    EXPECT_EQ(cast->Target->Size, 20);
    // A precision of 5 is not kept for TIME: the target ends up with 3, while the 4 of the next
    // text stays 4.
    auto time = ParseSqlExpression("CAST(x AS TIME(5))");
    EXPECT_EQ(dynamic_cast<TSqlCastFunction&>(*time->SingleFactor()->Function).Target->Precision, 3);
    auto time4 = ParseSqlExpression("CAST(x AS TIME(4) NOT NULL)");
    // A reference into the tree of time4, which therefore has to stay in scope for both checks.
    // This form of the cast throws std::bad_cast on a mismatch instead of giving null.
    auto& target4 = *dynamic_cast<TSqlCastFunction&>(*time4->SingleFactor()->Function).Target;
    EXPECT_EQ(target4.Precision, 4);
    EXPECT_FALSE(target4.Nullable);
    // The value names are stored as one text, joined by commas without the blanks of the input.
    auto enumType = ParseSqlExpression("CAST(x AS ENUM(red, green, blue))");
    EXPECT_EQ(dynamic_cast<TSqlCastFunction&>(*enumType->SingleFactor()->Function).Target->Extra,
              "red,green,blue");

    // The result type often follows the argument: SUM is ctInt64 over the integer qty and ctFloat
    // over price, and UPPER is ctString for a column but ctWideString for a literal. AVG is
    // ctFloat even over integers, since a mean can have a fraction.
    const std::pair<const char*, int> types[] = {
        {"SUM(qty)", ctInt64},
        {"SUM(price)", ctFloat},
        {"AVG(qty)", ctFloat},
        {"COUNT(*)", ctLongInt},
        {"MAX(name)", ctString},
        {"UPPER(name)", ctString},
        {"UPPER('x')", ctWideString},
        {"INT(price)", ctInt64},
        {"MAKEDATEX(1, 2, 3)", ctDate},
        {"CURRENT_TIME", ctTime},
        {"Day(born)", ctInt64},
        {"LTrim(name)", ctWideString},
        {"EXTRACT(WEEKDAYNAME FROM born)", ctString},
    };
    for (const auto& [text, type] : types)
        EXPECT_EQ(BindExpression(text)->ResultType, type) << text;

    try {
        BindExpression("CAST(qty AS LONGVARCHAR)");
        // Reached when the bind raises nothing; without this line the test would then pass
        // silently.
        ADD_FAILURE() << "no error";
    } catch (const ESqlCommand& e) {
        EXPECT_EQ(e.ErrorCode(), 44);
        EXPECT_EQ(U8(e.Description()), "LongInt->Memo");
    }
    // The first result sets the type of the CASE, here an integer, and later results must convert
    // to it. The description names the source type first and then the target.
    EXPECT_EQ(BindError("CASE WHEN qty = 1 THEN 1 ELSE born END"), "44 Date->HugeInt");
    EXPECT_EQ(BindError("CurrentRecordId(Nowhere)"), "50 Nowhere");
    EXPECT_EQ(BindError("Day(name)"), "44 String->DateTime");

    // From here on the errors come from the parser, so no binding is involved.
    const ESqlParser fortnight = CatchSyntax([] { ParseSqlExpression("EXTRACT(fortnight FROM d)"); });
    EXPECT_EQ(fortnight.ErrorCode, 50);
    EXPECT_EQ(fortnight.Argument, "fortnight");
    // CURRENT_DATE takes no parentheses: "(" is left for the caller.
    EXPECT_THROW(ParseSqlExpression("CURRENT_DATE()"), EVlxSqlUnexpectedToken);
    const auto unexpected = CatchUnexpected([] { ParseSqlExpression("SUBSTRING(s FROM 1 2)"); });
    // Argument names the token the parser expected, FOR, and not the 2 it found.
    EXPECT_EQ(unexpected.Argument, "FOR");
    EXPECT_THROW(ParseSqlExpression("CAST(x AS NUMBERS)"), EVlxSqlUnexpectedToken);
    EXPECT_THROW(ParseSqlExpression("CASE WHEN a = 1 THEN 2"), EVlxSqlUnexpectedToken);
}

// The SQL text keeps the table's name, while the engine-language text holds the number under which
// the table is open. That number belongs to the current context, so the name is what a stored text
// can be bound by again.
TEST_F(SqlFunctionTest, CurrentRecordIdNamesAnOpenTable)
{
    auto expression = BindExpression("CurrentRecordId(Items)");
    EXPECT_EQ(U8(expression->GetSqlText()), "CurrentRecordId(Items)");
    EXPECT_EQ(U8(expression->GetLanguageText()), "CurrentRecordId(" + std::to_string(Items) + ")");
    EXPECT_EQ(expression->ResultType, ctInt64);
    // A copy binds again to the same table.
    auto copy = expression->Clone();
    copy->Bind({Services, Context(), 0, nullptr});
    EXPECT_EQ(U8(copy->GetSqlText()), "CurrentRecordId(Items)");
    EXPECT_EQ(U8(copy->GetLanguageText()), "CurrentRecordId(" + std::to_string(Items) + ")");
    // The last record id used for the table.
    TVlxVariant value;
    copy->EvaluateValue(value);
    EXPECT_EQ(value.Tag, vtInteger);
}

// Str of an Enum column writes the value's name.
TEST_F(SqlFunctionTest, StrOfAnEnumColumn)
{
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(EnumColumn("color", {"red", "green"}));
    // The column definitions are moved into the new table, so the vector is not to be used
    // afterwards. The returned number is the key for Table and Host.Accessor.
    const int32_t colors = AddTable("Colors", std::move(columns));
    std::vector<uint8_t> record = Table(colors).NewRecord();
    // Fields count from 1, and the flag before the text marks the field as NULL.
    Table(colors).SetFieldText(record.data(), 1, false, "green");
    Table(colors).Append(std::move(record));
    auto expression = BindExpression("Str(color) + '!'");
    // The column belongs to Colors, so this table's accessor has to be positioned; ValueOn would
    // move the one of Items.
    ASSERT_EQ(Host.Accessor(colors).SetRecordNo(1), 0);
    TVlxVariant value;
    expression->EvaluateValue(value);
    EXPECT_EQ(U8(value.Text), "green!");
    EXPECT_EQ(U8(expression->GetSqlText()), "Str(color, 0, 0, '', '', '') + '!'");
}

// Aggregates keep a running state over the records a caller steps through.
TEST_F(SqlFunctionTest, AggregateState)
{
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    // The null indicator lets v hold NULL, which the second record below needs.
    columns.push_back(std::make_unique<TVlxColumnDef>("v", cdfNullIndicator, ctLongInt));
    const int32_t values = AddTable("Vals", std::move(columns));
    TVlxMemoryRelation& table = Table(values);
    // An empty text stands for NULL: *v == 0 sets the NULL flag, so the records hold 3, NULL and
    // 5.
    for (const char* v : {"3", "", "5"}) {
        std::vector<uint8_t> record = table.NewRecord();
        table.SetFieldText(record.data(), 1, *v == 0, v);
        table.Append(std::move(record));
    }
    // The NULL record is skipped except by COUNT(*). SUM is 3 + 5 = 8, COUNT(v) is 2, and AVG is 8
    // / 2 = 4, not 8 / 3; COUNT(*) counts all 3 records.
    const std::pair<const char*, TSqlValue> cases[] = {
        {"AVG(v)", Real(4)},  {"SUM(v)", Int(8)}, {"COUNT(v)", Int(2)},
        {"COUNT(*)", Int(3)}, {"MAX(v)", Int(5)}, {"MIN(v)", Int(3)},
    };
    for (const auto& [text, expected] : cases) {
        auto expression = BindExpression(text);
        // Starts the running state afresh. Evaluating straight after it, before any update, gives
        // the result over an empty set of records.
        expression->ResetAggregates();
        TVlxVariant value;
        expression->EvaluateValue(value);
        // Over no values: NULL, COUNT 0.
        const TSqlValue none = ToSqlValue(value);
        // rfind with position 0 is a prefix test, so it matches both COUNT(v) and COUNT(*).
        if (std::string(text).rfind("COUNT", 0) == 0)
            EXPECT_TRUE(SameValue(none, Int(0))) << text << ": " << none;
        else
            EXPECT_TRUE(SameValue(none, Null)) << text << ": " << none;
        for (int32_t record = 1; record <= 3; ++record) {
            // UpdateAggregates takes its argument from the current record, so the accessor has to
            // be moved before each call.
            ASSERT_EQ(Host.Accessor(values).SetRecordNo(record), 0);
            expression->UpdateAggregates();
        }
        expression->EvaluateValue(value);
        EXPECT_TRUE(SameValue(ToSqlValue(value), expected)) << text << ": " << ToSqlValue(value);
        EXPECT_TRUE(expression->IsAggregate()) << text;
    }
    // Aggregates without an SQL value: the expression has no value.
    auto first = BindExpression("FIRST(v)");
    TVlxVariant value;
    try {
        first->EvaluateValue(value);
        ADD_FAILURE() << "FIRST has a value";
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 161);
    }
}

// A sum past the 64-bit range is the overflow error, and every error of the
// tree carries a message text.
TEST_F(SqlFunctionTest, SumOverflowAndErrorTexts)
{
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(std::make_unique<TVlxColumnDef>("v", cdfNullIndicator, ctLongInt));
    const int32_t values = AddTable("Vals", std::move(columns));
    TVlxMemoryRelation& table = Table(values);
    for (const char* v : {"3", "5"}) {
        std::vector<uint8_t> record = table.NewRecord();
        table.SetFieldText(record.data(), 1, false, v);
        table.Append(std::move(record));
    }
    // The constant is 7 below the largest 64-bit integer. Each operand still fits, 3 more giving
    // ...5803 and 5 more ...5805 against a limit of ...5807, so it is the running sum that
    // overflows and not the addition inside the argument.
    auto sum = BindExpression("SUM(v + 9223372036854775800)");
    sum->ResetAggregates();
    ASSERT_EQ(Host.Accessor(values).SetRecordNo(1), 0);
    // The first update stands outside the try block because it has to succeed: one operand alone
    // is within the range.
    sum->UpdateAggregates();
    ASSERT_EQ(Host.Accessor(values).SetRecordNo(2), 0);
    try {
        // The overflow is raised while the second record is added, not later when the sum is
        // evaluated.
        sum->UpdateAggregates();
        ADD_FAILURE() << "the sum overflows";
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 43);
        EXPECT_EQ(U8(e.Description()), "The value is outside the allowed range");
    }
    // The smallest 64-bit integer has no positive counterpart, so negating it overflows, and on
    // record 1 qty adds 5 to the largest one. The blank inside '1 2' makes the CAST fail, whereas
    // blanks around a number are accepted, as the checks after the loop show.
    const std::pair<const char*, std::string> errors[] = {
        {"-(-9223372036854775807 - 1)", "43 The value is outside the allowed range"},
        {"9223372036854775807 + qty", "43 The value is outside the allowed range"},
        {"FLOOR(-1e300)", "43 The value is outside the allowed range"},
        {"CAST('1 2' AS INTEGER)", "44 String->Integer"},
        {"FillStr('a', 'a', 8000000) + FillStr('a', 'a', 8000000)", "99 Not enough memory"},
    };
    for (const auto& [text, expected] : errors) {
        std::string answer = "no error";
        try {
            ValueOn(text, 1);
        } catch (const EVlxEngine& e) {
            answer = std::to_string(e.ErrorCode()) + " " + U8(e.Description());
        }
        EXPECT_EQ(answer, expected) << text;
    }
    EXPECT_TRUE(SameValue(ValueOn("CAST(' 12 ' AS INTEGER)", 1), Int(12)));
    EXPECT_TRUE(SameValue(ValueOn("CAST(' -2.5  ' AS FLOAT)", 1), Real(-2.5)));
    // The lowest result that still fits: -2147483647.5 rounds down to -2147483648, the smallest
    // 32-bit integer. FLOOR(-1e300) above lies outside that range and is refused.
    EXPECT_TRUE(SameValue(ValueOn("FLOOR(-2147483647.5)", 1), Real(-2147483648.0)));
}

// A language class with "Reset" and a "Calculate" function serves as an
// aggregate; SQL parses its calls and writes them back, and only the engine
// language computes them.
TEST_F(SqlFunctionTest, UserAggregates)
{
    // A minimal class: it inherits the constructors and adds only the creation of a plain object.
    // It computes nothing itself, as the test needs just its declarations.
    class TAggregateClass : public TEasyObjectClass {
    public:
        using TEasyObjectClass::TEasyObjectClass;
        TEasyObject* CreateObject(int16_t sessionNumber, int32_t classId) override
        {
            // The constructor takes the class id first, the reverse of this method's parameter
            // order. Both are integers, so the compiler would not reject swapped arguments.
            return new TEasyObject(classId, sessionNumber);
        }
    };
    // Calculate declares two parameters, X and Y. Calls of Spread with one or two arguments parse,
    // and the call with three further down is refused.
    const TMemberDeclaration rows[] = {{1, "Reset", "Reset", "", 0, 1, "", ""},
                                       {2, "Calculate", "Calculate", "X: Real; Y: Real", 1, 0, "Real", ""}};
    std::vector<TMemberAttributes> members;
    ASSERT_EQ(VlxMembers::ReadMemberDeclarations(rows, 2, members), 0);
    // Registration has to come before any text with Spread is parsed, because that is how the
    // parser comes to know the name as an aggregate. The registry takes over the class object and
    // answers with a positive id.
    const int32_t classId
        = Vlx02::RegisterClassIfNew(std::make_unique<TAggregateClass>("Spread", "", std::move(members)));
    ASSERT_GT(classId, 0);
    for (const auto& [text, sql, language] :
         {std::tuple("Spread(price)", "Spread(price)", "Spread(${price})"),
          std::tuple("Spread(price, qty) + 1", "Spread(price, qty) + 1", "Spread(${price}, ${qty}) + 1")}) {
        auto expression = BindExpression(text);
        EXPECT_EQ(U8(expression->GetSqlText()), sql);
        EXPECT_EQ(U8(expression->GetLanguageText()), language);
        EXPECT_TRUE(expression->IsAggregate()) << text;
        // The checks look at the first factor, not at the whole expression, because the second
        // text adds 1 to the call.
        EXPECT_EQ(expression->FirstTerm->Factor->ResultType, ctFloat) << text;
        auto& call = dynamic_cast<TVlxSimpleFactor&>(*expression->FirstTerm->Factor);
        EXPECT_NE(dynamic_cast<TSqlUserAggregate*>(call.Function.get()), nullptr) << text;
        TVlxVariant value;
        // The call parses, binds and prints, but evaluating it in the SQL tree is an engine error.
        EXPECT_THROW(expression->EvaluateValue(value), EVlxEngine) << text;
    }
    EXPECT_THROW(ParseSqlExpression("Spread(price, qty, id)"), EVlxSqlUnexpectedToken);
    // Takes the name out of the shared registry again, so that later tests do not find Spread as
    // an aggregate.
    Vlx02::UnregisterClass("Spread");
}

TEST_F(SqlFunctionTest, CopiesAndVisits)
{
    // The texts place a column of table a in a condition, a result, a FROM part or a plain
    // argument, so that copying and renaming have to reach each kind of child.
    for (const char* text :
         {"CASE WHEN a.x = 1 THEN a.y ELSE b.z END", "PICK(a.x FROM a.y = 1)", "CAST(a.x AS CHAR(4))",
          "SUBSTRING(a.s FROM 2 FOR 3)", "Exchange(a.s, 'x', b.t)"}) {
        auto expression = ParseSqlExpression(text);
        auto copy = expression->Clone();
        EXPECT_EQ(U8(copy->GetSqlText()), U8(expression->GetSqlText())) << text;
        // Renaming works on the copy alone. No "a." may remain in it, and no "c." may appear in
        // the original, which would happen if the two trees shared a node.
        copy->RenameTable("a", "c");
        EXPECT_EQ(U8(copy->GetSqlText()).find("a."), std::string::npos) << text;
        EXPECT_EQ(U8(expression->GetSqlText()).find("c."), std::string::npos) << text;
    }
    // The table names of a CASE are those of its results.
    EXPECT_EQ(ParseSqlExpression("CASE WHEN a.x = 1 THEN b.y ELSE c.z END")->GetTableNames(), "b,c");
    // Two functions of the same arguments differ by their kind.
    EXPECT_FALSE(ParseSqlExpression("MAX(x)")->IsEqual(*ParseSqlExpression("MIN(x)")));
    // Function names compare without regard to case.
    EXPECT_TRUE(ParseSqlExpression("MAX(x)")->IsEqual(*ParseSqlExpression("max(x)")));
}

} // namespace
