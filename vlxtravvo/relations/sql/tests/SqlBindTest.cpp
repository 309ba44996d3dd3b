// Binding and evaluation of value expressions and conditions over the
// fixture: resolved columns, typed literals, type rules, comparison modes,
// statement variables, ratings, and the errors with their arguments.
#include "SqlFixture.h"

#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxDate.h"

namespace {

// Binds SQL text over the fixture's tables and compares the outcome: result types, values, truths,
// ratings or the error raised. Binding needs no current record; evaluation reads the one the
// accessor stands on, so TruthOn and ValueOn bind, move the accessor, then evaluate. BindError
// stops after binding, so errors that show up only on evaluation need their own try block. Vectors
// from Truths and FilterTruths count from 0 and record numbers from 1, so element 2 belongs to
// record 3.
class SqlBindTest : public ::testing::Test, public TSqlFixture {
protected:
    // The engine error a bind raises: "code argument".
    std::string BindError(const std::string& text, bool condition = true, uint8_t options = 0)
    {
        try {
            if (condition)
                BindCondition(text, options);
            else
                BindExpression(text, options);
        } catch (const EVlxEngine& e) {
            // Code and argument are joined so that one string comparison checks both: an unknown
            // column zz gives "50 zz".
            return std::to_string(e.ErrorCode()) + " " + U8(e.Description());
        }
        return "no error";
    }

    // Evaluate lowers the ratings it is handed, so they start at kNoRating. The truth has three
    // values, and callers compare with sqlTrue or sqlFalse rather than treat it as a bool.
    uint8_t TruthOn(const std::string& text, int32_t record, uint8_t options = 0)
    {
        auto condition = BindCondition(text, options);
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        TSqlRatings ratings {kNoRating, kNoRating, kNoRating};
        uint8_t result = sqlUnknown;
        condition->Evaluate(ratings, result);
        return result;
    }

    TVlxVariant ValueOn(const std::string& text, int32_t record)
    {
        auto expression = BindExpression(text);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so work
        // only in void functions.
        EXPECT_EQ(ItemAccessor().SetRecordNo(record), 0);
        TVlxVariant value;
        expression->EvaluateValue(value);
        return value;
    }
};

// The numbers are picked so that the wrong grouping shows: 10 - 4 + 1 is 7 from the left but 5 as
// 10 - (4 + 1), and 8 / 4 * 2 is 4 from the left but 1 as 8 / (4 * 2).
TEST_F(SqlBindTest, ChainsRunFromLeftToRight)
{
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(IntColumn("a"));
    columns.push_back(IntColumn("b"));
    columns.push_back(IntColumn("c"));
    const int32_t abc = AddTable("Abc", std::move(columns));
    TVlxMemoryRelation& table = Table(abc);
    for (const auto& row :
         {std::vector<std::string> {"10", "4", "1"}, std::vector<std::string> {"8", "4", "2"}}) {
        std::vector<uint8_t> record = table.NewRecord();
        // Field columns count from 1 and the row's texts from 0, hence the offset.
        for (int32_t column = 1; column <= 3; ++column)
            table.SetFieldText(record.data(), column, false, row[static_cast<size_t>(column - 1)]);
        table.Append(std::move(record));
    }
    auto difference = BindExpression("a - b + c");
    auto quotient = BindExpression("a / b * c");
    // One binding serves any record: both expressions were bound before the accessor was placed,
    // and each now gets the record made for it.
    ASSERT_EQ(Host.Accessor(abc).SetRecordNo(1), 0);
    TVlxVariant value;
    difference->EvaluateValue(value);
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, 7);
    ASSERT_EQ(Host.Accessor(abc).SetRecordNo(2), 0);
    quotient->EvaluateValue(value);
    // "/" yields a float even for two integer columns; only DIV stays whole.
    EXPECT_EQ(value.Tag, vtFloat);
    EXPECT_DOUBLE_EQ(value.Float, 4.0);
}

TEST_F(SqlBindTest, ResultTypes)
{
    // A date less a date is a whole day count, but a time part on either side makes the difference
    // a float. Adding 1 keeps a date, adding 1.5 turns it into a date-time. Integer arithmetic
    // widens to 64 bits, while brackets alone leave the column's LongInt. String literals are
    // wide, so one of them widens the whole concatenation.
    const std::pair<const char*, uint8_t> cases[] = {
        {"born - born", ctLongInt},
        {"born + 1.5", ctDateTime},
        {"born + 1", ctDate},
        {"1.6.2009 - born", ctLongInt},
        {"10:30 - 9:00", ctFloat},
        {"10:30 + 5", ctTime},
        {"qty * 2", ctInt64},
        {"qty * price", ctFloat},
        {"qty / 2", ctFloat},
        {"qty DIV 2", ctInt64},
        {"price MOD 2", ctInt64},
        {"name + name", ctString},
        {"name + 'x'", ctWideString},
        {"'x' + name", ctWideString},
        {"qty + 1", ctInt64},
        {"price - qty", ctFloat},
        {"(qty)", ctLongInt},
        {"ok", ctBoolean},
        {"1.6.2009_10:00 - born", ctFloat},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(BindExpression(text)->ResultType, type) << text;

    TVlxVariant value = ValueOn("born + 1", 1);
    EXPECT_EQ(value.Tag, vtDate);
    // Dates are held as day numbers in Int. Record 1 has 4 March 2001 in born, so adding 1 gives 5
    // March.
    EXPECT_EQ(value.Int, VlxDate::DateToDayNumber(VlxDate::EncodeDate(2001, 3, 5)));
    value = ValueOn("born - 1.6.2009", 5);
    EXPECT_EQ(value.Tag, vtInteger);
    EXPECT_EQ(value.Int, 0);
}

TEST_F(SqlBindTest, TypeRulesAndNames)
{
    // Code 44 names a pair of types that do not combine, 42 the operator and the type it refuses,
    // 50 a name that was not found. The pair is not always in operand order: 1 + 'x' and 'x' + 1
    // both report HugeInt first.
    const std::pair<const char*, const char*> expressions[] = {
        {"1 + 'x'", "44 HugeInt->WideString"},
        {"'x' + 1", "44 HugeInt->WideString"},
        {"name - 1", "42 - & string"},
        {"'x' - name", "42 - & WideString"},
        {"born + 'x'", "44 Date->WideString"},
        {"price + 'x'", "44 Float->WideString"},
        {"10:30 + born", "44 Time->Date"},
        {"1.6.2009_10:00 + 'x'", "44 TimeStamp->WideString"},
        {"ok + 1", "44 Boolean->HugeInt"},
        {"NULL + 1", "44 NULL->HugeInt"},
        {"qty + NULL", "44 LongInt->NULL"},
        {"zz + 1", "50 zz"},
        {"Items.zz", "50 Items.zz"},
        {"Other.qty", "50 Other.qty"},
        {":p + 1", "50 p"},
    };
    for (const auto& [text, error] : expressions)
        EXPECT_EQ(BindError(text, false), error) << text;

    // Here the right side has to fit the left one, so 44 names the right type first: qty = name
    // gives "string->LongInt". A literal that cannot be read in the column's type is quoted in the
    // error instead, with 46 for numeric columns and 137 for dates. 1.5 fails against qty because
    // that column holds whole numbers.
    const std::pair<const char*, const char*> conditions[] = {
        {"ok = 'yes'", "44 \"yes\"->Boolean"},
        {"qty = 'abc'", "46 abc"},
        {"qty = 1.5", "46 1.5"},
        {"born = 'x'", "137 x"},
        {"qty = name", "44 string->LongInt"},
        {"born BETWEEN 1 AND 'x'", "137 x"},
        {"name = born", "44 Date->string"},
        {"price = 'x'", "46 x"},
    };
    for (const auto& [text, error] : conditions)
        EXPECT_EQ(BindError(text), error) << text;

    // Table qualifiers match regardless of case, and a bracketed name may carry the file
    // extension.
    EXPECT_EQ(BindError("Items.qty = 5 AND items.price > 1"), "no error");
    EXPECT_EQ(BindError("[Items.dat].qty = 5"), "no error");
}

TEST_F(SqlBindTest, LiteralsTakeTheComparedColumnsType)
{
    auto condition = BindCondition("ok = 'ja' OR ok = 'NEIN' OR ok = 'True' OR born = '1.6.2009'");
    std::vector<TVlxVariant> values;
    // Next links the OR members, and each has its comparison in the first factor of its first
    // term. Binding has replaced the literal's value by then, so the loop collects converted
    // values, not the quoted texts.
    for (TVlxSearchCondition* node = condition.get(); node; node = node->Next.get())
        values.push_back(node->FirstTerm->Factor->Right->SingleLiteral()->Value);
    EXPECT_EQ(values[0].Int, 1);
    EXPECT_EQ(values[1].Int, 0);
    EXPECT_EQ(values[2].Int, 1);
    EXPECT_EQ(values[3].Tag, vtDate);
    // The rendered text is made from the converted values, so 'ja' appears as 1 and 1.6.2009 with
    // padded day and month.
    EXPECT_EQ(U8(condition->GetLanguageText()),
              "${ok} = 1 OR ${ok} = 0 OR ${ok} = 1 OR ${born} = 01.06.2009");
    // The literal on the left reads in the column's type as well.
    EXPECT_EQ(TruthOn("'ja' = ok", 1), sqlTrue);

    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(EnumColumn("colour", {"red", "green", "blue"}));
    const int32_t paints = AddTable("Paints", std::move(columns));
    TVlxMemoryRelation& table = Table(paints);
    std::vector<uint8_t> record = table.NewRecord();
    table.SetFieldText(record.data(), 1, false, "green");
    table.Append(std::move(record));
    ASSERT_EQ(Host.Accessor(paints).SetRecordNo(1), 0);
    // Enum values count from 1 in the order of the definition, so 'green' and 2 are the same
    // value. That is why 0 is refused below, just like an undefined name.
    for (const char* text : {"colour = 'green'", "colour = 2", "colour IN ('red', 'green')"}) {
        auto c = BindCondition(text);
        EXPECT_TRUE(c->IsTrue()) << text;
    }
    EXPECT_EQ(BindError("colour = 0"), "50 0");
    EXPECT_EQ(BindError("colour = 'purple'"), "50 purple");
}

TEST_F(SqlBindTest, ComparisonModes)
{
    struct TCase {
        const char* Text;
        uint8_t Options;
        uint8_t Truth;
    };
    // Record 1's name starts with "An". Option 2 works in opposite directions: it makes "=" ignore
    // case, but makes LIKE and HAS respect it. Option 4 lets a trailing "*" in "=" match a prefix,
    // and option 8 makes "*" a wildcard in LIKE. The escape character 'n' does not occur in 'A*',
    // so the star keeps its effect.
    const TCase cases[] = {
        {"name = 'anna'", 0, sqlFalse},
        {"name = 'anna'", 1, sqlFalse},
        {"name = 'anna'", 2, sqlTrue},
        {"name = 'anna'", 3, sqlTrue},
        {"name = 'An*'", 0, sqlFalse},
        {"name = 'An*'", 4, sqlTrue},
        {"name = 'an*'", 6, sqlTrue},
        {"name = 'an*'", 4, sqlFalse},
        {"name LIKE 'a%'", 0, sqlTrue},
        {"name LIKE 'a%'", 2, sqlFalse},
        {"name LIKE 'A%'", 2, sqlTrue},
        {"name HAS 'nn'", 2, sqlTrue},
        {"name HAS 'NN'", 2, sqlFalse},
        {"name LIKE 'A*'", 8, sqlTrue},
        {"name LIKE 'A*' ESCAPE 'n'", 8, sqlTrue},
        {"name LIKE 'Ann'", 8, sqlFalse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruthOn(c.Text, 1, c.Options), c.Truth) << c.Text << " options " << int(c.Options);
}

TEST_F(SqlBindTest, LocaleNumbersWithTheFallback)
{
    // The separator is static and thus shared by all parsers, so each half of the test puts the
    // point back for whatever runs next.
    TSqlParser::SetLocaleDecimalSeparator(u',');
    TSqlParser parser;
    parser.Text = u"price > 2,5 AND price < 7,5";
    parser.LocalNumberFormat = true;
    auto condition = parser.ParseCondition(&Services);
    parser.ExpectEnd();
    condition->Bind({Services, Context(), sboLocaleFallback, nullptr});
    TSqlParser::SetLocaleDecimalSeparator(u'.');
    EXPECT_DOUBLE_EQ(condition->FirstTerm->Factor->Right->SingleLiteral()->Value.Float, 2.5);
    std::vector<uint8_t> truths = Truths(*condition);
    // The values sit where a literal cut off at the comma would show: 2.5 > 2 would be true here,
    // and 7.0 < 7 false in the next line.
    EXPECT_EQ(truths[0], sqlFalse); // 2.5
    EXPECT_EQ(truths[6], sqlTrue);  // 7.0
    // Without the fallback the text is no number.
    TSqlParser::SetLocaleDecimalSeparator(u',');
    TSqlParser strict;
    strict.Text = u"price > 2,5";
    strict.LocalNumberFormat = true;
    // Parsing accepts the number as text and stays outside the try block; the error belongs to
    // Bind.
    auto unbound = strict.ParseCondition(&Services);
    TSqlParser::SetLocaleDecimalSeparator(u'.');
    try {
        unbound->Bind({Services, Context(), 0, nullptr});
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 46);
        EXPECT_EQ(U8(e.Description()), "2,5");
    }
}

TEST_F(SqlBindTest, FailedComparisonsNameTheTypes)
{
    // Unlike qty = name, which binding refuses, a column inside an IN list binds and fails only
    // when values are compared. The message then names the value types with a two-way arrow.
    auto condition = BindCondition("qty IN (name)");
    ASSERT_EQ(ItemAccessor().SetRecordNo(1), 0);
    try {
        condition->IsTrue();
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 44);
        EXPECT_EQ(U8(e.Description()), "Integer<->String");
    }
    // The divisor is zero only once a record is read, so binding succeeds and evaluation raises
    // 178.
    auto division = BindExpression("qty DIV (qty - qty)");
    ASSERT_EQ(ItemAccessor().SetRecordNo(1), 0);
    TVlxVariant value;
    try {
        division->EvaluateValue(value);
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 178);
    }
}

TEST_F(SqlBindTest, RatingsTellWhichRelationDecided)
{
    // A negative rating means true. A condition that is not true gives the number of the relation
    // it depended on, or kNoRating when, as in 1 = 2, no relation took part.
    auto never = BindCondition("1 = 2");
    EXPECT_EQ(never->Rate(), kNoRating);
    auto always = BindCondition("1 = 1");
    EXPECT_EQ(always->Rate(), -1);
    auto onItems = BindCondition("qty > 100");
    ASSERT_EQ(ItemAccessor().SetRecordNo(1), 0);
    EXPECT_EQ(onItems->Rate(), 0);
    auto unknown = BindCondition("qty > 100");
    ASSERT_EQ(ItemAccessor().SetRecordNo(3), 0);
    // qty is NULL in record 3, and an unknown result is rated like a false one.
    EXPECT_EQ(unknown->Rate(), 0);
    EXPECT_FALSE(unknown->IsTrue());
}

TEST_F(SqlBindTest, StatementVariables)
{
    TVlxSqlVariable outer("limit");
    outer.SetColumnDef(IntColumn("limit"));
    VlxVariant::SetInteger(outer.Value, false, 5);
    auto condition = ParseSqlCondition("qty = limit");
    int32_t asked = 0;
    // The lookup is called for names that are not columns: qty resolves against Items, so only
    // limit is asked for and the count stays at 1. Returning false reports the name as not found.
    TSqlBinding binding {Services, Context(), 0,
                         [&](TVlxSimpleFactor&, const std::string& name, TVlxSqlVariable*& variable) {
                             ++asked;
                             variable = name == "limit" ? &outer : nullptr;
                             return variable != nullptr;
                         }};
    condition->Bind(binding);
    EXPECT_EQ(asked, 1);
    std::vector<uint8_t> truths = Truths(*condition);
    EXPECT_EQ(truths[0], sqlTrue);
    EXPECT_EQ(truths[8], sqlTrue);
    EXPECT_EQ(truths[1], sqlFalse);
    // The engine-language text has no name for a variable and leaves the braces empty, while the
    // SQL text keeps it.
    EXPECT_EQ(U8(condition->GetLanguageText()), "${qty} = ${}");
    EXPECT_EQ(U8(condition->GetSqlText()), "qty = limit");

    // A variable without a value has none to give.
    VlxVariant::Clear(outer.Value);
    // The bound tree refers to the variable itself and not to a copy of its value, so clearing it
    // takes effect without a new Bind. The variable must therefore outlive the condition.
    try {
        Truths(*condition);
        ADD_FAILURE();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 161);
        EXPECT_EQ(U8(e.Description()), ":limit");
    }

    // Columns moved into a sub-query become variables bound by name.
    auto moved = ParseSqlExpression("qty + 1");
    moved->ColumnsToVariables();
    // qty is a column of Items, yet after the conversion it is looked up as a variable only, so
    // binding without a lookup fails. The same tree can be bound again afterwards, and 41 + 1
    // shows that the value comes from the variable.
    EXPECT_THROW(moved->Bind({Services, Context(), 0, nullptr}), EVlxEngine);
    VlxVariant::SetInteger(outer.Value, false, 41);
    moved->Bind(
        {Services, Context(), 0, [&](TVlxSimpleFactor&, const std::string& name, TVlxSqlVariable*& variable) {
             variable = name == "qty" ? &outer : nullptr;
             return variable != nullptr;
         }});
    TVlxVariant value;
    moved->EvaluateValue(value);
    EXPECT_EQ(value.Int, 42);
}

// The filter path renders the condition as engine-language text; the
// engine language makes comparisons with NULL false, so a negated
// comparison selects the NULL rows that the SQL tree finds unknown.
TEST_F(SqlBindTest, FilterPathAndDirectPathUnderNot)
{
    auto condition = BindCondition("NOT (qty = 5)");
    const std::vector<uint8_t> direct = Truths(*condition);
    const std::vector<uint8_t> filter = FilterTruths(condition->GetLanguageText());
    EXPECT_EQ(direct[2], sqlUnknown); // qty NULL
    EXPECT_EQ(filter[2], 1);
    EXPECT_EQ(direct[0], sqlFalse); // qty 5
    EXPECT_EQ(filter[0], 0);

    // The null-safe equality that Simplify makes runs on both paths.
    auto folded = ParseSqlCondition("qty = price OR (qty IS NULL AND price IS NULL)");
    folded->Simplify();
    folded->Bind({Services, Context(), 1, nullptr});
    // The whole OR has collapsed into one comparison, which is true when both sides are equal or
    // both are NULL.
    ASSERT_EQ(folded->FirstTerm->Factor->Operator, scoEqualOrBothNull);
    const std::vector<uint8_t> expected {0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1};
    std::vector<uint8_t> selected;
    // False and unknown both become 0, since the filter path knows only selected and not selected.
    for (uint8_t truth : Truths(*folded))
        selected.push_back(truth == sqlTrue ? 1 : 0);
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(FilterTruths(folded->GetLanguageText()), expected) << U8(folded->GetLanguageText());
}

TEST_F(SqlBindTest, CopiesKeepTheirBinding)
{
    auto condition = BindCondition("qty BETWEEN 1 AND 5 AND name LIKE '%a%'");
    auto copy = condition->Clone();
    // The copy is evaluated without a Bind of its own, so it must carry the resolved columns and
    // converted literals with it.
    EXPECT_EQ(Truths(*copy), Truths(*condition));
    EXPECT_EQ(copy->GetSqlText(), condition->GetSqlText());
}

} // namespace
