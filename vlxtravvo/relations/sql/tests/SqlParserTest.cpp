/*
 * Parses short SQL conditions and expressions and inspects the trees they give, with no table or
 * binding involved. The trees are chains: Next on a condition leads to the operand after OR, Next
 * on a term to the factor after AND, and sums and products are chained the same way. Broken texts
 * are checked through the error they raise: its code, its argument and the column it points at.
 */
#include "SqlTestSupport.h"

namespace {

// The reference points into the parsed tree, so callers keep the expression in a local for as long
// as they use the factor.
TVlxSimpleFactor& Single(const TVlxExpression& expression)
{
    TVlxSimpleFactor* factor = expression.SingleFactor();
    EXPECT_NE(factor, nullptr);
    return *factor;
}

TEST(SqlParserTest, ChainsAndPrecedence)
{
    // AND binds tighter than OR: the first term holds a = 1 alone, and the operand after OR is a
    // condition of its own whose two factors are linked by Next.
    auto c = ParseSqlCondition("a = 1 OR b = 2 AND c = 3");
    ASSERT_EQ(c->FirstTerm->Next, nullptr);
    EXPECT_EQ(U8(c->FirstTerm->GetSqlText()), "a = 1");
    ASSERT_NE(c->Next, nullptr);
    ASSERT_NE(c->Next->FirstTerm->Next, nullptr);
    EXPECT_EQ(U8(c->Next->FirstTerm->Factor->GetSqlText()), "b = 2");
    EXPECT_EQ(U8(c->Next->FirstTerm->Next->Factor->GetSqlText()), "c = 3");

    // The BETWEEN bounds are expressions, so the second AND joins the term.
    c = ParseSqlCondition("x NOT BETWEEN 1 AND 5 AND y = 2");
    // The lower bound sits in Lower and the upper one in Right, where other comparisons keep their
    // right operand. The reference is valid only until c is assigned again.
    const TVlxBooleanFactor& between = *c->FirstTerm->Factor;
    EXPECT_EQ(between.Operator, scoBetween);
    EXPECT_TRUE(between.Negated);
    EXPECT_EQ(U8(between.Lower->GetSqlText()), "1");
    EXPECT_EQ(U8(between.Right->GetSqlText()), "5");
    ASSERT_NE(c->FirstTerm->Next, nullptr);
    EXPECT_EQ(U8(c->FirstTerm->Next->Factor->GetSqlText()), "y = 2");

    // IS NOT NULL has an operator code of its own, so Negated comes from the leading NOT alone.
    c = ParseSqlCondition("NOT x IS NOT NULL");
    EXPECT_TRUE(c->FirstTerm->Factor->Negated);
    EXPECT_EQ(c->FirstTerm->Factor->Operator, scoIsNotNull);

    c = ParseSqlCondition("x NOT IN (1, 2, 3)");
    EXPECT_TRUE(c->FirstTerm->Factor->Negated);
    EXPECT_EQ(c->FirstTerm->Factor->Operator, scoIn);
    EXPECT_EQ(c->FirstTerm->Factor->ValueSet->Count(), 3);

    c = ParseSqlCondition("NOT (a = 1)");
    EXPECT_TRUE(c->FirstTerm->Factor->Negated);
    ASSERT_NE(c->FirstTerm->Factor->Nested, nullptr);

    // NOT before the predicate and NOT before its operator cancel.
    c = ParseSqlCondition("NOT x NOT LIKE 'a%'");
    EXPECT_FALSE(c->FirstTerm->Factor->Negated);

    // The token <=> is a third spelling of "not equal" here, beside <> and !=.
    const std::pair<const char*, uint8_t> operators[] = {
        {"x = 1", scoEqual},      {"x <> 1", scoNotEqual},     {"x != 1", scoNotEqual},
        {"x <=> 1", scoNotEqual}, {"x < 1", scoLess},          {"x <= 1", scoLessEqual},
        {"x > 1", scoGreater},    {"x >= 1", scoGreaterEqual}, {"x LIKE 'a'", scoLike},
        {"x HAS 'a'", scoHas},    {"x IS NULL", scoIsNull},
    };
    for (const auto& [text, code] : operators)
        EXPECT_EQ(ParseSqlCondition(text)->FirstTerm->Factor->Operator, code) << text;
}

TEST(SqlParserTest, Expressions)
{
    // An operator is stored on the node to its left: a carries the minus (1) that joins it to b,
    // and b carries the plus (0) that joins it to c.
    auto e = ParseSqlExpression("a - b + c");
    EXPECT_EQ(e->Operator, 1);
    EXPECT_EQ(e->Next->Operator, 0);
    e = ParseSqlExpression("a * b / c DIV d MOD e");
    const TVlxTerm* t = e->FirstTerm.get();
    std::vector<uint8_t> ops;
    // The last factor has no Next and so no operator to collect: five factors give four codes, in
    // text order *, /, DIV, MOD.
    for (; t->Next; t = t->Next.get())
        ops.push_back(t->Operator);
    EXPECT_EQ(ops, (std::vector<uint8_t> {0, 1, 2, 3}));

    e = ParseSqlExpression("-x");
    EXPECT_EQ(Single(*e).Sign, 1);
    e = ParseSqlExpression("+(x || 'y')");
    // An explicit plus is recorded as 2, apart from minus as 1. Inside the brackets || gets code
    // 0, the same as +.
    EXPECT_EQ(Single(*e).Sign, 2);
    EXPECT_EQ(Single(*e).Kind, sfkSubExpression);
    EXPECT_EQ(Single(*e).SubExpression->Operator, 0);

    // A parenthesised sub-expression after a comparison operator is fine.
    EXPECT_NO_THROW(ParseSqlCondition("a = (b + 1)"));
    EXPECT_NO_THROW(ParseSqlCondition("2 = (a + 1)"));
}

TEST(SqlParserTest, LiteralTypes)
{
    struct TCase {
        const char* Text;
        uint8_t Kind;
        uint8_t Type;
        const char* LiteralText;
    };
    // The 64-bit maximum is still ctInt64, while a longer run of digits becomes ctFloat. Literals
    // keep their spelling without quotes, and a leading DATE, TIME or TIMESTAMP sets the type of
    // the string after it. A bracketed file path loses its directory and its .dat extension in
    // either case, so Item is left, but [my.database] stays whole.
    const TCase cases[] = {
        {"5", sfkLiteral, ctInt64, "5"},
        {"9223372036854775807", sfkLiteral, ctInt64, "9223372036854775807"},
        {"99999999999999999999", sfkLiteral, ctFloat, "99999999999999999999"},
        {"1.5", sfkLiteral, ctFloat, "1.5"},
        {"1e5", sfkLiteral, ctFloat, "1e5"},
        {"1.6.2009", sfkLiteral, ctDate, "1.6.2009"},
        {"10:30", sfkLiteral, ctTime, "10:30"},
        {"12.06.2009_10:30:00", sfkLiteral, ctDateTime, "12.06.2009_10:30:00"},
        {"'abc'", sfkLiteral, ctWideString, "abc"},
        {"TRUE", sfkLiteral, ctBoolean, "TRUE"},
        {"false", sfkLiteral, ctBoolean, "false"},
        {"NULL", sfkLiteral, ctNullLiteral, "NULL"},
        {"DATE '2009-06-12'", sfkLiteral, ctDate, "2009-06-12"},
        {"time '10:30'", sfkLiteral, ctTime, "10:30"},
        {"TIMESTAMP '1.6.2009_10:00'", sfkLiteral, ctDateTime, "1.6.2009_10:00"},
        {"col", sfkColumn, ctUnknown, "col"},
        {"\"Date\"", sfkColumn, ctUnknown, "Date"},
        {"$Name", sfkColumn, ctUnknown, "Name"},
        {"t.c", sfkColumn, ctUnknown, "t.c"},
        {"[c:\\data\\Item.dat].Name", sfkColumn, ctUnknown, "Item.Name"},
        {"[/data/Item.DAT].Name", sfkColumn, ctUnknown, "Item.Name"},
        {"[my.database].x", sfkColumn, ctUnknown, "my.database.x"},
        {"t.'quoted'", sfkColumn, ctUnknown, "t.quoted"},
    };
    for (const auto& c : cases) {
        auto e = ParseSqlExpression(c.Text);
        const TVlxSimpleFactor& f = Single(*e);
        EXPECT_EQ(f.Kind, c.Kind) << c.Text;
        EXPECT_EQ(f.ResultType, c.Type) << c.Text;
        EXPECT_EQ(U8(f.Text), c.LiteralText) << c.Text;
    }
    auto p = ParseSqlExpression(":limit");
    EXPECT_EQ(Single(*p).Kind, sfkParameter);
    EXPECT_EQ(Single(*p).ParameterName(), "limit");
}

TEST(SqlParserTest, LocalNumberFormat)
{
    // The separator belongs to the class, not to one parser, so it is put back to a point before
    // the checks; other tests parse numbers such as 1.5.
    TSqlParser::SetLocaleDecimalSeparator(u',');
    TSqlParser parser;
    parser.Text = u"x = 1,5";
    parser.LocalNumberFormat = true;
    auto c = parser.ParseCondition(nullptr);
    parser.ExpectEnd();
    TSqlParser::SetLocaleDecimalSeparator(u'.');
    const TVlxSimpleFactor& f = *c->FirstTerm->Factor->Right->SingleFactor();
    EXPECT_EQ(f.ResultType, ctFloat);
    EXPECT_EQ(U8(f.Text), "1,5");
}

TEST(SqlParserTest, EscapeCharacter)
{
    auto c = ParseSqlCondition("x LIKE 'a!%' ESCAPE '!'");
    EXPECT_EQ(c->FirstTerm->Factor->EscapeChar, u'!');
    // ESCAPE takes exactly one character. The argument quotes the keyword along with the string,
    // but column 21 is where '!!' begins, not ESCAPE at 14.
    const ESqlParser e = CatchSyntax([] { ParseSqlCondition("x LIKE 'a!%' ESCAPE '!!'"); });
    EXPECT_EQ(e.ErrorCode, 25);
    EXPECT_EQ(e.Argument, "ESCAPE '!!'");
    EXPECT_EQ(e.Column, 21);
    const auto u = CatchUnexpected([] { ParseSqlCondition("x LIKE 'a' ESCAPE x"); });
    EXPECT_EQ(u.Argument, "<string>");
}

TEST(SqlParserTest, SyntaxErrors)
{
    // Columns count from 1 and name the offending token, or the place just past the text when it
    // ends too soon: "x = " has four characters, so the error is at 5. A bracket that opens a
    // condition is read as a nested condition, which is why (a + 1) fails at its closing bracket
    // for want of a comparison.
    struct TCase {
        const char* Text;
        int16_t Code;
        std::string Argument;
        int32_t Column;
    };
    // Unexpected tokens name what was expected (code 56).
    const TCase cases[] = {
        {"(a + 1) = 2", 56, "=", 7},
        {"Date = 1", 56, "<string>", 6},
        {"x = ", 56, "<identifier>", 5},
        {"x = 1 AND", 56, "<identifier>", 10},
        {"x BETWEEN 1 OR 2", 56, "AND", 13},
        {"x IS 5", 56, "NULL", 6},
        {"x IN 1", 56, "(", 6},
        {"x IN (1, 2", 56, ")", 11},
        {"(x = 1", 56, ")", 7},
        {"x = (1 + 2", 56, ")", 11},
        {"x = )", 56, "<identifier>", 5},
        {"t. = 1", 56, "<name of table, index, column etc.>", 4},
        {"= 1", 56, "<identifier>", 1},
        {"x = 1.2.3.4", 41, "1.2.3.4", 5},
        {"x = 32.13.2009", 158, "32.13.2009", 5},
        {"x = 1.6.2009_25:99", 158, "1.6.2009_25:99", 5},
        {"x = 12e", 46, "12e", 5},
    };
    for (const auto& c : cases) {
        const ESqlParser e = CatchSyntax([&] { ParseSqlCondition(c.Text); });
        EXPECT_EQ(e.ErrorCode, c.Code) << c.Text;
        EXPECT_EQ(e.Argument, c.Argument) << c.Text;
        EXPECT_EQ(e.Column, c.Column) << c.Text;
    }
}

TEST(SqlParserTest, WholeTextOnlyWhereAsked)
{
    TSqlParser parser;
    parser.Text = u"x = 1 abc";
    // ParseCondition stops at the first token it cannot use and leaves it there; only ExpectEnd
    // turns the leftover abc into an error.
    auto c = parser.ParseCondition(nullptr);
    EXPECT_EQ(U8(c->GetSqlText()), "x = 1");
    const auto u = CatchUnexpected([&] { parser.ExpectEnd(); });
    EXPECT_EQ(u.Argument, "<end of statement>");
    EXPECT_EQ(u.FoundText, "abc");
    EXPECT_EQ(u.Column, 7);

    // CURRENT_DATE() leaves "(" unconsumed for the caller's next expectation;
    // so does any call of a function this build does not evaluate.
    EXPECT_THROW(ParseSqlExpression("x ("), EVlxSqlUnexpectedToken);
}

} // namespace
