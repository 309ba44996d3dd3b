// The compiler: the code both front ends write, names resolved against the
// session (variables, built-ins, tables, columns, link paths, Enum items),
// aggregates, the limits of the fixed-width fields, and compile errors with
// their positions.
#include <gtest/gtest.h>

#include <random>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxLanguageTypes.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"

namespace {

// Shared helpers that turn a compilation into one string, either the code in hex or "error" and
// the positive number, so that one table of cases can hold successes and failures side by side.
class Compiler : public ::testing::Test, public TLanguageFixture {
protected:
    // The code of a text, or the failure as "error <n>".
    std::string CodeOf(const std::u16string& text, int16_t currentTable = 0)
    {
        std::string code;
        const int16_t result = Compile(text, code, currentTable);
        if (result < 0)
            return "error " + std::to_string(-result);
        return Hex(code);
    }

    // The recursive-descent front end's code of a simple expression.
    std::string DescentCodeOf(const std::u16string& text, bool condition = false)
    {
        TVlxCoreCoder& coder = Coder();
        if (coder.StartDescent(text, 1, 0, 0) < 0)
            return "error scan";
        const int16_t result = condition ? coder.CompileCondition() : coder.CompileSimpleExpression();
        if (result < 0)
            return "error " + std::to_string(-result);
        // The descent stops at the first token it cannot use without calling that an error. The
        // position of the unread rest is therefore returned, or half-compiled text would pass as a
        // result.
        if (coder.TokenKind != tkEnd)
            return "stopped at " + std::to_string(coder.TokenStart);
        return Hex(coder.Code);
    }

    // The order of the columns is part of the expected codes: "B9 01 03 00" is table 1, column 3,
    // which is Price. Tests that spell out table 1 must add this table first.
    int32_t People()
    {
        return AddTable("People", [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(StringColumn("Name", 40));
            columns.push_back(IntColumn("Age"));
            columns.push_back(FloatColumn("Price"));
            columns.push_back(EnumColumn("Colour", {"red", "green", "blue"}));
            return columns;
        }());
    }
};

TEST_F(Compiler, LiteralsAndOperatorsAsTheFormatFixesThem)
{
    // Integers take the narrowest form that holds them: 255 is one byte after 44, 300 is two bytes
    // with the low one first (2C 01), and 65536 needs eight bytes after 42. No variable exists in
    // this test, so "x in" and "x:=" already fail at the "x", and "12a" is the number 12 followed
    // by the unknown word "a".
    struct Case {
        const char16_t* Text;
        const char* Code;
    } cases[] = {
        {u"300", "43 2C 01"},
        {u"70000", "42 70 11 01 00 00 00 00 00"},
        {u"12", "44 0C"},
        {u"255", "44 FF"},
        {u"65535", "43 FF FF"},
        {u"65536", "42 00 00 01 00 00 00 00 00"},
        {u"#", "83"},
        {u"><", "83"},
        {u"<>", "83"},
        {u"und", "2C"},
        {u"and", "2C"},
        {u"&", "2C"},
        {u"ODER", "5C"},
        {u"NICHT", "7E"},
        {u"x in", "error 50"},
        {u"1.5", "40 00 00 00 00 00 00 F8 3F"},
        {u"^M", "41 01 00 0D 00"},
        {u"'it''s'", "41 04 00 69 00 74 00 27 00 73 00"},
        {u"\"it's\"", "41 04 00 69 00 74 00 27 00 73 00"},
        {u"31.12.2008", "5F 9F B1 0F 00"},
        {u"31.12.2008_12:30", "60 9F B1 0F 00 40 A5 AE 02"},
        {u"NULL", "3F"},
        {u"Ja + nein", "44 01 2B 44 00"},
        {u"1 <= 2", "44 01 81 44 02"},
        {u"1 >= 2", "44 01 84 44 02"},
        {u"1 mod 2 div 3", "44 01 99 44 02 9A 44 03"},
        {u"1 as Real", "44 01 BA 02 00"},
        {u"1:10", "5E 00 24 65 C7 09 00 00 00"},
        {u"x:=", "error 50"},
        {u"1.2.3.4", "error 41"},
        {u"12a", "error 50"},
        {u"1 + 1 .. junk", "44 01 2B 44 01"},
        {u"DateStr(Today)", "C8 05 28 CF 21 29"},
        {u"'a' | 'b'", "41 01 00 61 00 86 41 01 00 62 00"},
        {u"'a' ? 'b'", "41 01 00 61 00 87 41 01 00 62 00"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the text is
    // printed to tell which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.Text), c.Code) << WideToUtf8(c.Text);
}

TEST_F(Compiler, OutputFormatsAndDateLiterals)
{
    // The number of a variable is given out at run time, so the expected code is built from it: FF
    // and two bytes, low byte first.
    const int32_t x = Services.Variables().CreateSingle("x", false, ltInteger);
    const std::string variable = "FF " + Hex(std::string {char(x), char(x >> 8)});
    EXPECT_EQ(CodeOf(u"x :10F."), variable + " 3A 44 0A 46 2E") << "a width with its suffixes";
    EXPECT_EQ(CodeOf(u"x L 8"), variable + " 59 44 08");
    EXPECT_EQ(CodeOf(u"x R 300"), variable + " 5A 43 2C 01");
    EXPECT_EQ(CodeOf(u"x :y"), "error 50") << "a colon without digits is copied";
    // D'…' is a time stamp written as days with fraction.
    std::string code;
    ASSERT_EQ(Compile(u"D'31.12.2008_12:00'", code), 0);
    // One tag byte and an eight-byte real. Real takes a position that counts from 1, so 2 below is
    // the byte after the tag.
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(static_cast<uint8_t>(code[0]), VlxCode::bcReal);
    EXPECT_DOUBLE_EQ(VlxCode::Real(code, 2), 733773.5);
    // The text of the error is the content of the literal, without the letter and the quotes.
    EXPECT_EQ(CodeOf(u"D'99.99.2009'"), "error 137");
    EXPECT_EQ(Services.ErrorText(), "99.99.2009");
}

// Holds only for texts without "and", "or" and Choice: the descent adds skip lengths after the
// first two and ends a Choice differently, as the tests for these show.
TEST_F(Compiler, BothFrontEndsWriteTheSameCodeForExpressions)
{
    TVlxVariables& variables = Services.Variables();
    variables.CreateSingle("x", false, ltInteger);
    const char16_t* texts[] = {
        u"1 + 2 * 3",    u"x * (x - 1) / 2", u"'a' + 'b'",      u"-x mod 7",   u"DateStr(Today)",
        u"Str(x, 2, 3)", u"x[2, 1]",         u"31.12.2008 - 1", u"x := x + 1",
    };
    for (const char16_t* text : texts)
        EXPECT_EQ(DescentCodeOf(text), CodeOf(text)) << WideToUtf8(text);
}

// In the first case FC 05 00 counts the five bytes 44 02 80 44 03 behind it. In the second, 08
// covers the eight bytes from "not" to the closing bracket.
TEST_F(Compiler, DescentWritesSkipLengthsAfterAndAndOr)
{
    // 44 252 len: the right operand's length; 92 likewise.
    EXPECT_EQ(DescentCodeOf(u"1 = 1 and 2 < 3", true), "44 01 82 44 01 2C FC 05 00 44 02 80 44 03");
    EXPECT_EQ(DescentCodeOf(u"1 or not (2 > 3)", true), "44 01 5C FC 08 00 7E 28 44 02 85 44 03 29");
    EXPECT_EQ(DescentCodeOf(u"2 in [1, 2]", true), "44 02 8A E0 05 00 00 00 44 01 2C 44 02");
    EXPECT_EQ(DescentCodeOf(u"2 from 1 upto 3", true), "44 02 7F 44 01 81 44 03");
    // Unlike the transcoder, this front end checks structure: "from" needs its "upto", and "in"
    // needs a "[" and not a round bracket.
    EXPECT_EQ(DescentCodeOf(u"2 from 1", true), "error 25");
    EXPECT_EQ(DescentCodeOf(u"2 in (1)", true), "error 56");
    // Error 56 carries the token that was expected, so the text tells a missing separator from a
    // missing closing bracket.
    EXPECT_EQ(DescentCodeOf(u"Str(1 2)"), "error 56");
    EXPECT_EQ(Services.ErrorText(), ",");
    EXPECT_EQ(DescentCodeOf(u"Str(1"), "error 56");
    EXPECT_EQ(Services.ErrorText(), ")");
    EXPECT_EQ(DescentCodeOf(u"(1"), "error 56");
    EXPECT_EQ(DescentCodeOf(u"1 +"), "error 41");
    EXPECT_EQ(DescentCodeOf(u"'a'.b"), "error 56");
}

TEST_F(Compiler, TheTranscoderCompilesInListsOnTheirOwn)
{
    EXPECT_EQ(CodeOf(u"2 in [1, 2]"), "44 02 8A E0 05 00 00 00 44 01 2C 44 02");
    // Here the brackets become the plain bytes 5B and 5D, while after "in" they vanish into E0 and
    // a four-byte length, 5 for "1, 2".
    EXPECT_EQ(CodeOf(u"[1]"), "5B 44 01 5D") << "a bracket after no \"in\" is copied";
    // The round bracket inside is never closed, so the search for the matching "]" fails before
    // any of the list is compiled.
    EXPECT_EQ(CodeOf(u"2 in [1, (2]"), "error 56");
}

TEST_F(Compiler, WordsAndTheOrdersOfStrictAndLooseTyping)
{
    TVlxVariables& variables = Services.Variables();
    const int32_t day = variables.CreateSingle("Day", false, ltInteger);
    ASSERT_GT(day, 0);
    // Loose typing: the reserved word wins, strict typing: the variable.
    EXPECT_EQ(CodeOf(u"Day"), "C8 01");
    // The switch belongs to the solver and is read when a word is resolved, so the same text gives
    // other code from here on. It is set back below because the later checks expect loose typing.
    Solver().StrictTypes = 1;
    EXPECT_EQ(CodeOf(u"Day"), "FF " + Hex(std::string(1, char(day)) + std::string(1, char(day >> 8))));
    Solver().StrictTypes = 0;
    EXPECT_EQ(CodeOf(u"Nosuch"), "error 50");
    EXPECT_EQ(Message(), "Unknown identifier \"Nosuch\"");
    EXPECT_EQ(CodeOf(u"1 as Foo"), "error 164");
    EXPECT_EQ(Message(), "\"Foo\" is not a known type for variables and parameters");
}

TEST_F(Compiler, ColumnsLinkPathsAndTables)
{
    // People is added before Orders so that the tables have the numbers 1 and 2 found in the
    // expected codes.
    const int32_t people = People();
    const int32_t orders = AddTable("Orders", [] {
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        columns.push_back(RecordIdColumn("Id"));
        columns.push_back(LinkColumn("Buyer", "People"));
        columns.push_back(IntColumn("Age"));
        return columns;
    }());
    // The column is created with the name of its target only; a path through it needs the number
    // of the table, which is filled in here. Column 2 is Buyer.
    static_cast<TVlxAdlColumnDef*>(Table(orders).GetColumnDef(2))->FirstRelationNo
        = static_cast<int16_t>(people);
    EXPECT_EQ(CodeOf(u"Name", people), "B9 01 01 00");
    EXPECT_EQ(CodeOf(u"Name"), "B9 01 01 00") << "found in exactly one table of the set";
    EXPECT_EQ(CodeOf(u"People.Price * 2"), "B9 01 03 00 2A 44 02");
    EXPECT_EQ(CodeOf(u"$People"), "45 01");
    EXPECT_EQ(CodeOf(u"People(Age)"), "45 01 28 B9 01 02 00 29") << "the table is current inside";
    // FE, then the number of steps (1), the link column as table 2 column 2, and the column
    // reached as table 1 column 1. Naming the table in front, as in the next line, starts the same
    // path without a current table.
    EXPECT_EQ(CodeOf(u"Buyer.Name", orders), "FE 01 02 02 00 01 01 00");
    EXPECT_EQ(CodeOf(u"Orders.Buyer.Age"), "FE 01 02 02 00 01 02 00");
    // Age exists in both tables: ambiguous unless qualified.
    EXPECT_EQ(CodeOf(u"Age"), "error 174");
    EXPECT_EQ(
        Message(),
        "The identifier \"Age\" is ambigous. Please prefix field names by the table and add a dollar sign ($) "
        "to differentiate between fields and variables or procedures");
    // The current table is searched before the others, so a name that is ambiguous without one is
    // found here.
    EXPECT_EQ(CodeOf(u"Age", orders), "B9 02 03 00");
    // Age is no link column, so nothing may follow it; the error text is the whole path. An
    // unknown column behind a valid link is a different error, 14.
    EXPECT_EQ(CodeOf(u"Orders.Age.Name"), "error 25");
    EXPECT_EQ(Services.ErrorText(), "Orders.Age.Name");
    EXPECT_EQ(CodeOf(u"Orders.Buyer.Nosuch"), "error 14");
    // An Enum item after its column is its number.
    EXPECT_EQ(CodeOf(u"Colour = green", people), "B9 01 04 00 82 44 02");
    // The tables the code reads.
    TVlxTableSet tables {};
    std::string code;
    ASSERT_EQ(Coder().CompileInSession(0, orders, u"Buyer.Name + 'x'", tables, code), 0);
    // Both ends of the link count as read: Orders holds the link and People the column behind it.
    EXPECT_TRUE(VlxServices::RelSetContains(tables, people));
    EXPECT_TRUE(VlxServices::RelSetContains(tables, orders));
}

TEST_F(Compiler, AColumnWrittenWithDollarWinsOverAVariable)
{
    const int32_t people = People();
    const int32_t variable = Services.Variables().CreateSingle("Name", false, ltString);
    // Even with People as the current table, the bare name is the variable. The "$" turns the
    // order round, with or without braces.
    EXPECT_EQ(CodeOf(u"Name", people), "FF " + Hex(std::string {char(variable), char(variable >> 8)}));
    EXPECT_EQ(CodeOf(u"$Name", people), "B9 01 01 00");
    EXPECT_EQ(CodeOf(u"${Name}", people), "B9 01 01 00");
}

TEST_F(Compiler, ALinkPathOfSixteenStepsIsTooLong)
{
    // A table linking to itself: each step follows the link again.
    const int32_t chain = AddTable("Chain", [] {
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        columns.push_back(RecordIdColumn("Id"));
        columns.push_back(LinkColumn("Next", "Chain"));
        return columns;
    }());
    static_cast<TVlxAdlColumnDef*>(Table(chain).GetColumnDef(2))->FirstRelationNo
        = static_cast<int16_t>(chain);
    // One "Next" here and 14 from the loop make 15 steps, the most a path may have; ".Id" is the
    // column at its end and no step.
    std::u16string path = u"Next";
    for (int i = 0; i < 14; ++i)
        path += u".Next";
    std::string code;
    ASSERT_EQ(Compile(path + u".Id", code, chain), 0) << "fifteen steps";
    // The byte after the tag holds the number of steps.
    EXPECT_EQ(static_cast<uint8_t>(code[1]), 15);
    EXPECT_EQ(Compile(path + u".Next.Id", code, chain), -60) << "sixteen steps";
}

TEST_F(Compiler, AggregatesAreStatisticVariablesKeyedByTheirArgument)
{
    const int32_t people = People();
    std::string code;
    ASSERT_EQ(Compile(u"Sum(Price) + Sum(Price)", code, static_cast<int16_t>(people)), 0);
    // Two variables of three bytes each with the one-byte "+" between them make seven, so the
    // second one starts at offset 4.
    ASSERT_EQ(code.size(), 7u);
    EXPECT_EQ(code.substr(0, 3), code.substr(4, 3)) << "the same aggregate is one statistic";
    const int32_t index = VlxCode::Word(code, 2);
    TVlxVariables& variables = Services.Variables();
    EXPECT_TRUE(variables.IsStatistic(index));
    // The name of a statistic is itself code: a prefix, one byte for the number in square
    // brackets, and the compiled argument. This is why equal aggregates meet in one variable and
    // why Sum[5] below, with 05 in that byte, is a separate one.
    EXPECT_EQ(Hex(variables.GetVariable(index)->Name), "E3 04 00 B9 01 03 00");
    EXPECT_EQ(variables.GetType(index), ltReal);
    EXPECT_TRUE(VlxServices::RelSetContains(variables.GetRelationSet(index), people));
    // Avg needs a numeric argument and refuses the string column, while Count accepts it.
    EXPECT_EQ(Compile(u"Avg(Name)", code, static_cast<int16_t>(people)), -139);
    EXPECT_EQ(Compile(u"Count(Name)", code, static_cast<int16_t>(people)), 0);
    EXPECT_EQ(Compile(u"Sum[5](Age)", code, static_cast<int16_t>(people)), 0);
    EXPECT_EQ(Hex(variables.GetVariable(VlxCode::Word(code, 2))->Name), "E3 04 05 B9 01 02 00");
    EXPECT_EQ(Compile(u"Sum[5(Age)", code, static_cast<int16_t>(people)), -56);
    // An empty argument and a missing one give the same error.
    EXPECT_EQ(Compile(u"Sum()", code, static_cast<int16_t>(people)), -177);
    EXPECT_EQ(Compile(u"Sum", code, static_cast<int16_t>(people)), -177);
}

TEST_F(Compiler, StatementsWithACompiledArgument)
{
    const int32_t x = Services.Variables().CreateSingle("x", false, ltInteger);
    const std::string variable = Hex(std::string {char(x), char(x >> 8)});
    // NLoop: 215 250 length, the argument, 0.
    EXPECT_EQ(CodeOf(u"NLoop(x, 3, x)"), "D7 FA 0A FF " + variable + " 2C 44 03 2C FF " + variable + " 00");
    // Choice: entries are positions in the argument; the last one the
    // length plus 1, and a 0 byte follows.
    EXPECT_EQ(CodeOf(u"Choice(x, 'a', 1)"),
              "D5 03 00 05 00 0B 00 0D 00 FF " + variable + " 2C 41 01 00 61 00 2C 44 01 00");
    // The descent writes the same argument without the closing 0 byte, and its last entry is 12,
    // the plain length.
    EXPECT_EQ(DescentCodeOf(u"Choice(x, 'a', 1)"),
              "D5 03 00 05 00 0B 00 0C 00 FF " + variable + " 2C 41 01 00 61 00 2C 44 01");
    EXPECT_EQ(CodeOf(u"Choice(x)"), "error 177");
    // The argument of Print is kept as source text and not compiled: 06 is its length in
    // characters, and the blank after the comma survives.
    EXPECT_EQ(CodeOf(u"Print(x, 'y')"), "D2 06 78 2C 20 27 79 27");
    EXPECT_EQ(CodeOf(u"ExecMacro(Mod1, 2)"), "error 20");
    // Without a check installed every module is refused with 20, as the line above shows. An
    // accepted name is written as a string literal.
    Coder().ModuleCheck = [](const std::string& name) { return name == "Mod1"; };
    EXPECT_EQ(CodeOf(u"ExecMacro(Mod1, 2)"), "DC 28 41 04 00 4D 00 6F 00 64 00 31 00 2C 44 02 29");
    EXPECT_EQ(CodeOf(u"NLoop(x, 3"), "error 41");
}

TEST_F(Compiler, RecordLoopsKeepTheirTablesAndTheLengthInTheSet)
{
    const int32_t people = People();
    std::string code;
    ASSERT_EQ(Compile(u"CountRecs(Age > 3)S", code, static_cast<int16_t>(people)), 0);
    ASSERT_EQ(static_cast<uint8_t>(code[0]), VlxCode::bcCountRecs);
    const std::string argument = Bytes("B9 01 02 00 85 44 03");
    // The table set behind the tag has 32 bytes. Its last byte, at offset 32 of the code, holds
    // the length of the argument, 7 here, so the argument starts at 33.
    EXPECT_EQ(static_cast<uint8_t>(code[1 + 31]), argument.size());
    // The first byte of the set covers the lowest table numbers, one bit each; table 1 gives the
    // value 2.
    EXPECT_EQ(static_cast<uint8_t>(code[1]), 1 << people);
    EXPECT_EQ(code.substr(33, argument.size()), argument);
    EXPECT_EQ(static_cast<uint8_t>(code.back()), VlxCode::bcLoopSuffix) << "the lone S after the loop";
}

TEST_F(Compiler, FixedWidthLengthFieldsThatCannotHoldTheCodeAreErrors)
{
    // NLoop's length is one byte: an argument over 255 bytes is refused.
    Services.Variables().CreateSingle("x", false, ltInteger);
    // Each ", 300" compiles to four bytes, so the loop adds 360, well past the 255 that a one-byte
    // length can hold.
    std::u16string body = u"NLoop(x, 1";
    for (int i = 0; i < 90; ++i)
        body += u", 300";
    std::string code;
    EXPECT_EQ(Compile(body + u")", code), -60);
    // A record loop's argument length shares a byte with tables 248 to 255.
    std::u16string loop = u"CountRecs(1";
    for (int i = 0; i < 90; ++i)
        loop += u" + 300";
    EXPECT_EQ(Compile(loop + u")", code), -60);
    // A string of more than 65535 units has no 16-bit count.
    EXPECT_EQ(Compile(u"'" + std::u16string(70000, u'a') + u"'", code), -60);
}

TEST_F(Compiler, ErrorsCarryTheirPositionInTheText)
{
    // A character that is not allowed is reported where it stands, as "^" at 5 and "{" at 1. What
    // was read before it failed is reported behind its end: 11 for "Nosuch" and for the date of
    // ten characters, 5 for the open string.
    struct Case {
        const char16_t* Text;
        int16_t Result;
        int32_t Position;
        const char* Message;
    } cases[] = {
        {u"1 + Nosuch", -50, 11, "Unknown identifier \"Nosuch\""},
        {u"'abc", -41, 5, "Expression not complete"},
        {u"(1 + (2)", -41, 9, "Expression not complete"},
        {u"1 + ^", -45, 5, "The token \"^\" is not allowed here"},
        {u"{abc", -45, 1, "The token \"<end of file>\" is not allowed here"},
        {u"1 ` 2", -45, 3, "The token \"`\" is not allowed here"},
        {u"1.2.3.4", -41, 8, "Expression not complete"},
        {u"99.99.2009", -158, 11, "\"99.99.2009\" is not a valid timestamp"},
    };
    for (const Case& c : cases) {
        std::string code;
        EXPECT_EQ(Compile(c.Text, code), c.Result) << WideToUtf8(c.Text);
        // The position and the source text are kept by the services object, so they must be read
        // before the next round compiles another text.
        EXPECT_EQ(Services.SourcePosition(), c.Position) << WideToUtf8(c.Text);
        EXPECT_EQ(Message(), c.Message) << WideToUtf8(c.Text);
        EXPECT_EQ(Services.SourceText(), WideToAnsi(c.Text));
    }
}

TEST_F(Compiler, CodeTurnsBackIntoTextForMessages)
{
    const int32_t people = People();
    const int32_t x = Services.Variables().CreateSingle("x", false, ltInteger);
    (void)x;
    // The way back does not restore the spelling. Columns come out with "$" and their table, a tab
    // in a string becomes a blank, and "and" becomes a comma, because both are the byte 2C in the
    // code.
    struct Case {
        const char16_t* Text;
        const char* Back;
    } cases[] = {
        {u"1+2*x", "1 + 2 * x"},
        {u"'a\tb' = Name", "'a b'=$People.Name"},
        {u"x := Str(x;2)", "x:=Str (x;2)"},
        {u"x > 1 and not (x < 3) or x in [1, 2]", "x>1, not (x<3) or x in [1, 2]"},
        {u"Upper('x')", "('x')"},
        {u"People.Price as Integer", "$People.Price as Integer"},
        {u"Sum(Price)", "Sum($People.Price)"},
        {u"31.12.2008", "2008-12-31"},
    };
    for (const Case& c : cases) {
        std::string code;
        ASSERT_EQ(Compile(c.Text, code, static_cast<int16_t>(people)), 0) << WideToUtf8(c.Text);
        std::u16string text;
        int32_t position = 0;
        Coder().CodeToText(0, code, text, position, 0, 1);
        EXPECT_EQ(WideToAnsi(text), c.Back) << WideToUtf8(c.Text);
    }
    // A column whose table is gone.
    std::string code;
    ASSERT_EQ(Compile(u"Name", code, static_cast<int16_t>(people)), 0);
    // The second byte of a column's code is its table number, and no table 9 exists in this
    // session. Messages must still be written for such code, so a placeholder appears instead of
    // an error.
    code[1] = 9;
    std::u16string text;
    int32_t position = 0;
    Coder().CodeToText(0, code, text, position, 0, 1);
    EXPECT_EQ(WideToAnsi(text), "<unknown field>");
    // The text position of a code position.
    ASSERT_EQ(Compile(u"1 + 2 * 3", code), 0);
    // The code is 44 01 2B 44 02 2A 44 03, so position 6 is the "*". The text written before it,
    // "1 + 2", has five characters.
    Coder().CodeToText(0, code, text, position, 6, 1);
    EXPECT_EQ(position, 5) << "\"1 + 2\" is written when the walk reaches \"*\"";
}

TEST_F(Compiler, VariableDefinitions)
{
    TSourceVarRec record;
    // The type is not written in the definition; it comes from the value that the expression
    // gives, here the integer 42.
    Coder().ParseVariableDefinition(0, u"Total = 2 * 21", record);
    EXPECT_EQ(record.Error, 0);
    EXPECT_EQ(record.Name, "Total");
    EXPECT_EQ(record.Type, ltInteger);
    EXPECT_EQ(record.Value.Int, 42);
    int16_t error = 0;
    TVlxTableSet tables {};
    const int32_t index = Coder().DefineVariable(0, u"Total = 2 * 21", error, tables);
    ASSERT_GT(index, 0);
    EXPECT_EQ(error, 0);
    TVlxVariant value;
    Services.Variables().GetValue(index, value);
    EXPECT_EQ(value.Int, 42);
    // A dangling operator compiles (the transcoder checks no grammar) and
    // fails when the definition is evaluated: nothing is created.
    const int32_t highest = Services.Variables().HighestIndex();
    EXPECT_EQ(Coder().DefineVariable(0, u"Other = 1 +", error, tables), 0);
    // The error comes back positive through the reference, while the index 0 says that nothing was
    // defined.
    EXPECT_EQ(error, 41);
    // An error found while evaluating quotes the text made from the code, not the definition, so
    // the position counts in "1 + ".
    EXPECT_EQ(Services.SourceText(), "1 + ");
    EXPECT_EQ(Services.SourcePosition(), 4);
    EXPECT_EQ(Services.Variables().HighestIndex(), highest);
    // A compile error inside the definition is reported with its position
    // in the whole definition.
    EXPECT_EQ(Coder().DefineVariable(0, u"Other = 1 + Nosuch", error, tables), 0);
    EXPECT_EQ(error, 50);
    EXPECT_EQ(Services.SourceText(), "Other = 1 + Nosuch");
    // "Other = 1 + Nosuch" has 18 characters, and 19 is the place just behind the unknown word,
    // counted from the start of the definition and not of the expression.
    EXPECT_EQ(Services.SourcePosition(), 19);
    // A definition without "=" is refused with its own error.
    Coder().ParseVariableDefinition(0, u"Other 1", record);
    EXPECT_EQ(record.Error, 54);
}

TEST_F(Compiler, SameCode)
{
    // The compiled code is compared, not the text: blanks vanish and "und" and "&" give the same
    // byte. Operands in another order give other code, even where the value would be equal.
    EXPECT_TRUE(Coder().SameCode(0, u"1+2", u" 1 + 2 "));
    EXPECT_TRUE(Coder().SameCode(0, u"1 und 2", u"1 & 2"));
    EXPECT_FALSE(Coder().SameCode(0, u"1+2", u"2+1"));
}

TEST_F(Compiler, RandomTextsNeverThrowAndAnswerZeroOrAnError)
{
    People();
    Services.Variables().CreateSingle("x", false, ltInteger);
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(4711);
    // Besides all kinds of brackets, quotes and operators, the letters spell the names and
    // keywords known to the session, so that some texts get past the first word.
    const std::u16string alphabet
        = u"()[]{}'\"^$@:=<>#&|?.,;+-*/\\~!_ 0123456789xNameAgePriceSumChoiceNLoopin";
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string code;
        int16_t result = 0;
        ASSERT_NO_THROW(result = Compile(text, code)) << WideToUtf8(text);
        EXPECT_LE(result, 0);
        // The descent may only go on when the first token could be read. Its result is not checked
        // here, only that nothing is thrown.
        if (Coder().StartDescent(text, 1, 0, 0) >= 0) {
            ASSERT_NO_THROW(Coder().CompileCondition()) << WideToUtf8(text);
        }
    }
}

TEST_F(Compiler, KeyDescriptions)
{
    const int32_t people = People();
    TVlxKeyParts parts;
    ASSERT_EQ(Coder().ParseKeyDescription(u"-Name, +Age", static_cast<int16_t>(people), parts,
                                          VlxServices::RelSetOf(people)),
              0);
    ASSERT_EQ(parts.Parts.size(), 2u);
    // A leading "-" sets the top bit of the column number: 0x8000 + 1 for Name. A leading "+"
    // leaves the number as it is.
    EXPECT_EQ(parts.Parts[0].Column, 0x8001);
    EXPECT_EQ(parts.Parts[0].Length, 40);
    EXPECT_EQ(parts.Parts[1].Column, 2);
    EXPECT_EQ(parts.Parts[1].ColumnType, ftLongInt);
    // A width after the colon shortens the part but cannot lengthen it: 80 is cut to the 40 of the
    // column. A width of 1 also gives the full 40.
    const struct {
        const char16_t* Text;
        int16_t Length;
    } lengths[] = {{u"Name:10", 10}, {u"Name:80", 40}, {u"Name:1", 40}};
    for (const auto& c : lengths) {
        ASSERT_EQ(Coder().ParseKeyDescription(c.Text, static_cast<int16_t>(people), parts,
                                              VlxServices::RelSetOf(people)),
                  0);
        EXPECT_EQ(parts.Parts[0].Length, c.Length) << WideToUtf8(c.Text);
    }
    TVlxKeyDescription fields {};
    ASSERT_EQ(Coder().CompileKeyFields(u"-Name:10, Age", static_cast<int16_t>(people), fields), 0);
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(fields.data(), 1), 0x8001);
    EXPECT_EQ(VlxIndexFile::KeyFieldLength(fields.data(), 1), 10);
    EXPECT_EQ(VlxIndexFile::KeyFieldType(fields.data(), 1), ftString);
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(fields.data(), 2), 2);
    // Column 0 marks the end of the parts, so a reader can stop there without a count.
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(fields.data(), 3), 0);
    EXPECT_EQ(Coder().CompileKeyFields(u"", static_cast<int16_t>(people), fields), -41);
    // An expression must stand in brackets to be a key part, as in the last case of this test.
    EXPECT_EQ(Coder().CompileKeyFields(u"Age + 1", static_cast<int16_t>(people), fields), -98);
    EXPECT_EQ(Message(), "Invalid index definition \"Age + 1\"");
    // More parts than the level allows.
    std::u16string many = u"Age";
    for (int i = 0; i < 256; ++i)
        many += u", Age";
    // One "Age" and 256 more make 257 parts, too many here; CompileKeyFields10 below already
    // refuses 11.
    EXPECT_EQ(Coder().CompileKeyFields(many, static_cast<int16_t>(people), fields), -61);
    std::u16string eleven = u"Age";
    for (int i = 0; i < 10; ++i)
        eleven += u", Age";
    EXPECT_EQ(Coder().CompileKeyFields10(eleven, static_cast<int16_t>(people), fields), -61);
    // An expression key with its length.
    ASSERT_EQ(Coder().CompileKeyFields(u"(Name + 'x'):20", static_cast<int16_t>(people), fields), 0);
    // An expression has no column of its own and is marked with 0xFFFF. Its length is the number
    // after the colon, and element 10 of the description holds the length of the whole text, ":20"
    // included.
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(fields.data(), 1), 0xFFFF);
    EXPECT_EQ(VlxIndexFile::KeyFieldLength(fields.data(), 1), 20);
    EXPECT_EQ(fields[10], std::string("(Name + 'x'):20").size());
}

TEST_F(Compiler, KeyDescriptionsOverTheLevelsKeyLimit)
{
    // Below level 4 a key may hold 512 bytes.
    const int32_t old = AddTable(
        "Old",
        [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(StringColumn("A", 200));
            columns.push_back(StringColumn("B", 200));
            columns.push_back(StringColumn("C", 200));
            return columns;
        }(),
        3);
    TVlxKeyDescription fields {};
    // Two columns of 200 stay below the limit of 512 bytes; the third brings the key to at least
    // 600, which is refused with 11.
    EXPECT_EQ(Coder().CompileKeyFields(u"A, B", static_cast<int16_t>(old), fields), 0);
    EXPECT_EQ(Coder().CompileKeyFields(u"A, B, C", static_cast<int16_t>(old), fields), -11);
    // Level 5 writes expression keys with "@".
    const int32_t level5 = AddTable(
        "New",
        [] {
            std::vector<std::unique_ptr<TVlxColumnDef>> columns;
            columns.push_back(FloatColumn("Price"));
            return columns;
        }(),
        5);
    // The same expression differs only by the "@": without it a table of this level answers 56.
    EXPECT_EQ(Coder().CompileKeyFields(u"(Price * 2)", static_cast<int16_t>(level5), fields), -56);
    EXPECT_EQ(Coder().CompileKeyFields(u"(@Price * 2)", static_cast<int16_t>(level5), fields), 0);
    // No width is given, so the length follows from the result of the expression, eight bytes for
    // a real.
    EXPECT_EQ(VlxIndexFile::KeyFieldLength(fields.data(), 1), 8);
}

} // namespace
