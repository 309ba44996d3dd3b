// The declaration parser: parameter lists, their records and their errors.
#include "EasyPars.h"

#include <gtest/gtest.h>

namespace {

// An EParser raised on the way passes straight through to the caller; ErrorOf is built on that.
std::vector<TEasyParameter> Parse(const std::string& text)
{
    // The element size must be that of TEasyParameter, because GetItem below fills one whole
    // record through the pointer it is given.
    TDynArray items(4, sizeof(TEasyParameter));
    TEasyParser parser;
    parser.SetSource(text);
    // Start makes the first token current, and the list parser carries on from that token.
    parser.Start();
    parser.ParseParameterList(items);
    std::vector<TEasyParameter> parameters(static_cast<size_t>(items.GetCount()));
    for (int32_t i = 0; i < items.GetCount(); ++i)
        items.GetItem(i, &parameters[static_cast<size_t>(i)]);
    return parameters;
}

// The code of the EParser a text raises; 0 when it parses.
int32_t ErrorOf(const std::string& text, std::string* errorText = nullptr)
{
    try {
        Parse(text);
    } catch (const EParser& e) {
        // Written only when a text fails, so a string handed in twice keeps the older text if the
        // second one parses.
        if (errorText)
            *errorText = e.Text();
        return e.Code();
    }
    return 0;
}

} // namespace

TEST(DeclarationParser, SectionsNamesAndReferences)
{
    // X and Y take the type of their common section; VAR marks only the section it stands before,
    // so they stay by value.
    const auto parameters = Parse("X, Y: Real; VAR N: Integer");
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(EasyParameterName(parameters[0]), "X");
    EXPECT_EQ(EasyParameterName(parameters[1]), "Y");
    EXPECT_EQ(EasyParameterName(parameters[2]), "N");
    EXPECT_EQ(parameters[0].Type, 2);
    EXPECT_EQ(parameters[1].Type, 2);
    EXPECT_EQ(parameters[2].Type, 1);
    EXPECT_EQ(parameters[0].ByReference, 0);
    EXPECT_EQ(parameters[1].ByReference, 0);
    EXPECT_EQ(parameters[2].ByReference, 1);
    EXPECT_EQ(parameters[0].DimensionCount, 0);
}

TEST(DeclarationParser, TypeNamesAndKeywordsInAnyCase)
{
    const auto parameters
        = Parse("a: number; var b: NUMBER; c: DateTime; d: object; e: string; f: time; g: date");
    ASSERT_EQ(parameters.size(), 7u);
    // The codes run from a to g; number shares code 2 with Real.
    const int16_t types[] = {2, 2, 6, 7, 3, 4, 5};
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(parameters[i].Type, types[i]) << i;
    EXPECT_EQ(parameters[1].ByReference, 1);
    EXPECT_EQ(parameters[2].ByReference, 0);
}

TEST(DeclarationParser, Dimensions)
{
    auto parameters = Parse("A: String[]");
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].DimensionCount, 1);
    // Empty brackets still count as one dimension, with -1 in place of a bound.
    EXPECT_EQ(parameters[0].Dimensions[0], -1);
    // The comma between two bounds is optional: both spellings give 3 and 4.
    for (const char* text : {"M: Integer[3, 4]", "M: Integer[3 4]"}) {
        parameters = Parse(text);
        ASSERT_EQ(parameters.size(), 1u) << text;
        EXPECT_EQ(parameters[0].DimensionCount, 2) << text;
        EXPECT_EQ(parameters[0].Dimensions[0], 3) << text;
        EXPECT_EQ(parameters[0].Dimensions[1], 4) << text;
    }
    parameters = Parse("M: Real[1 2 3 4 5 6 7 8 9 10]");
    EXPECT_EQ(parameters[0].DimensionCount, 10);
    EXPECT_EQ(parameters[0].Dimensions[9], 10);
}

TEST(DeclarationParser, NamesAreCutTo40Characters)
{
    const auto parameters = Parse(std::string(50, 'n') + ": Integer");
    EXPECT_EQ(EasyParameterName(parameters[0]), std::string(40, 'n'));
}

TEST(DeclarationParser, SyntaxErrors)
{
    std::string text;
    // A semicolon promises another section, so a list that ends after it is an error.
    EXPECT_EQ(ErrorOf("X: Real;"), 102);
    EXPECT_EQ(ErrorOf("X: Foo", &text), 50);
    EXPECT_EQ(text, "Foo");
    // Eleven bounds are one more than the ten accepted in the Dimensions test.
    EXPECT_EQ(ErrorOf("M: Integer[1 2 3 4 5 6 7 8 9 10 11]"), 102);
    EXPECT_EQ(ErrorOf("VAR"), 102);
    EXPECT_EQ(ErrorOf("X Real"), 102);
    EXPECT_EQ(ErrorOf(": Real"), 102);
    EXPECT_EQ(ErrorOf("X: Real[1"), 102);
    EXPECT_EQ(ErrorOf("X: 'Real"), 102);
    // Both sections are complete, yet the stray character after them is still reported, with a
    // code of its own.
    EXPECT_EQ(ErrorOf("X: Real; Y: Integer ~", &text), 45);
    EXPECT_EQ(text, "~");
}

TEST(DeclarationParser, ErrorsCarryTheirPosition)
{
    try {
        Parse("A: Integer;\tB: Unknown");
        FAIL();
    } catch (const EParser& e) {
        EXPECT_EQ(e.Code(), 50);
        EXPECT_EQ(e.Line(), 0);
        // The column counts towards the end of the offending word, not its start, so a marker
        // placed there follows "Unknown".
        EXPECT_EQ(e.Column(), 22);
        EXPECT_EQ(e.LineText(), "A: Integer;  B: Unknown"); // a tab counts as two blanks
        EXPECT_STREQ(e.what(), "Unknown identifier \"Unknown\"");
    }
}

TEST(DeclarationParser, RecordsBeforeAnErrorStay)
{
    TDynArray items(4, sizeof(TEasyParameter));
    TEasyParser parser;
    parser.SetSource("A: Integer; B: Nope");
    parser.Start();
    EXPECT_THROW(parser.ParseParameterList(items), EParser);
    // Records are added as they are parsed: A is in the array before Nope fails, so the array must
    // not be taken for empty after an exception.
    EXPECT_EQ(items.GetCount(), 1);
}

TEST(DeclarationParser, Tokens)
{
    TEasyParser parser;
    // Two points open a comment that runs to the line end, the pair \r\n gives a single etLineEnd,
    // and the point in 1.5 belongs to the number.
    parser.SetSource("PROZEDUR x <= <> := 'a b' 1.5 .. comment\r\n.");
    ASSERT_TRUE(parser.Start());
    std::vector<uint8_t> tokens {parser.Token()};
    // The loop stores each token after reading it, so the closing etEnd is part of the list.
    while (parser.Token() != etEnd) {
        parser.NextToken();
        tokens.push_back(parser.Token());
    }
    const std::vector<uint8_t> expected
        = {etProcedure, etIdentifier, etLessEqual, etNotEqual, etAssign, etString,
           etNumber,    etComment,    etLineEnd,   etPoint,    etEnd};
    EXPECT_EQ(tokens, expected);

    TEasyParser empty;
    empty.SetSource("");
    EXPECT_FALSE(empty.Start());
    EXPECT_EQ(empty.Token(), etEnd);
}

TEST(DeclarationParser, ValidNames)
{
    EXPECT_TRUE(EasyPars::IsValidName("Number"));
    EXPECT_TRUE(EasyPars::IsValidName("\xE4nderung"));
    EXPECT_FALSE(EasyPars::IsValidName(""));
    EXPECT_FALSE(EasyPars::IsValidName("1x"));
    // The parser cuts a longer name to 40 characters, whereas this check refuses it.
    EXPECT_FALSE(EasyPars::IsValidName(std::string(41, 'x')));
    EXPECT_FALSE(EasyPars::IsValidName("a.b"));
}
