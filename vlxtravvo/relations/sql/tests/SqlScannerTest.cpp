/*
 * Checks how TSqlParser cuts text into tokens, where it reports errors and what its static name
 * and type tables answer. Scan sets the text and the mode flags, starts the parser and collects
 * tokens until sqEndOfStatement; ScanError takes the same path for text that must fail and hands
 * back the caught ESqlParser. Messages that depend on grammar rather than on single tokens come
 * from ParseSqlCondition instead. The decimal separator is a static setting shared by all parsers,
 * so a test that changes it does so through TLocaleSeparator.
 */
#include "SqlTestSupport.h"

namespace {

struct TToken {
    TSqlToken Kind;
    std::string Text;
    // Compares kind and text together, so a token with the right text but the wrong kind still
    // fails.
    bool operator==(const TToken&) const = default;
};

// Lets a failed comparison print readable tokens. It has to stay in the namespace of TToken, where
// the test library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const TToken& token)
{
    return out << "{" << static_cast<int>(token.Kind) << " \"" << token.Text << "\"}";
}

std::vector<TToken> Scan(const std::string& text, bool localNumbers = false, bool questionMarks = false)
{
    TSqlParser parser;
    parser.Text = W(text);
    parser.LocalNumberFormat = localNumbers;
    parser.QuestionMarkParameters = questionMarks;
    // Start already reads the first token, which is why the loop looks at Token before any
    // NextToken. The text and both flags must therefore be set before this call.
    parser.Start(nullptr);
    std::vector<TToken> tokens;
    while (parser.Token != sqEndOfStatement) {
        tokens.push_back({parser.Token, U8(parser.TokenText)});
        parser.NextToken();
    }
    EXPECT_TRUE(parser.TokenText.empty());
    return tokens;
}

ESqlParser ScanError(const std::string& text, bool questionMarks = false)
{
    return CatchSyntax([&] { Scan(text, false, questionMarks); });
}

// Restores the engine's decimal separator setting.
struct TLocaleSeparator {
    explicit TLocaleSeparator(char16_t separator) { TSqlParser::SetLocaleDecimalSeparator(separator); }
    // Writes a full stop rather than the former separator, so an inner guard would also end the
    // effect of an outer one.
    ~TLocaleSeparator() { TSqlParser::SetLocaleDecimalSeparator(u'.'); }
};

TEST(SqlScannerTest, TokenTable)
{
    struct TCase {
        const char* Text;
        std::vector<TToken> Tokens;
    };
    const TCase cases[] = {
        {"select SELECT Select", {{sqSelect, "select"}, {sqSelect, "SELECT"}, {sqSelect, "Select"}}},
        {"Äpfel strasse straße",
         {{sqIdentifier, "Äpfel"}, {sqIdentifier, "strasse"}, {sqIdentifier, "straße"}}},
        {"a-b", {{sqIdentifier, "a-b"}}},
        {"a - b", {{sqIdentifier, "a"}, {sqMinus, "-"}, {sqIdentifier, "b"}}},
        {"'It''s'", {{sqString, "It's"}}},
        {"\"a\"\"b\"", {{sqName, "a\"b"}}},
        {"[a[[b]", {{sqName, "a[b"}}},
        {"$abc [abc] \"abc\"", {{sqName, "abc"}, {sqName, "abc"}, {sqName, "abc"}}},
        {"$", {{sqName, ""}}},
        {"$ x", {{sqName, ""}, {sqIdentifier, "x"}}},
        {"12.5 1.6.2009 10:30 12.06.2009_10:30:00",
         {{sqNumber, "12.5"},
          {sqNumber, "1.6.2009"},
          {sqNumber, "10:30"},
          {sqNumber, "12.06.2009_10:30:00"}}},
        {"2009-06-12",
         {{sqNumber, "2009"}, {sqMinus, "-"}, {sqNumber, "06"}, {sqMinus, "-"}, {sqNumber, "12"}}},
        {"1e5 1E-5 2e+3", {{sqNumber, "1e5"}, {sqNumber, "1E-5"}, {sqNumber, "2e+3"}}},
        {"12east", {{sqNumber, "12e"}, {sqIdentifier, "ast"}}},
        {"<> != <=> <= >= < > = !",
         {{sqNotEqual, "<>"},
          {sqNotEqual, "!="},
          {sqNotEqual, "<=>"},
          {sqLessEqual, "<="},
          {sqGreaterEqual, ">="},
          {sqLess, "<"},
          {sqGreater, ">"},
          {sqEqual, "="},
          {sqExclamation, "!"}}},
        {"( ) * + , . ; /",
         {{sqOpenParen, "("},
          {sqCloseParen, ")"},
          {sqStar, "*"},
          {sqPlus, "+"},
          {sqComma, ","},
          {sqDot, "."},
          {sqSemicolon, ";"},
          {sqSlash, "/"}}},
        {"a || b", {{sqIdentifier, "a"}, {sqPlus, "||"}, {sqIdentifier, "b"}}},
        {":x1 :Äb", {{sqParameter, "x1"}, {sqParameter, "Äb"}}},
        {"a -- comment\n b", {{sqIdentifier, "a"}, {sqIdentifier, "b"}}},
        {"a // comment\r\nb", {{sqIdentifier, "a"}, {sqIdentifier, "b"}}},
        {"a /* c */ b", {{sqIdentifier, "a"}, {sqIdentifier, "b"}}},
        {"a /*/ still comment */ c", {{sqIdentifier, "a"}, {sqIdentifier, "c"}}},
        {"a /* runs to the end", {{sqIdentifier, "a"}}},
        {"NUMERIC numeric ASCENDING DESCENDING",
         {{sqNull, "NUMERIC"}, {sqNull, "numeric"}, {sqAsc, "ASCENDING"}, {sqDesc, "DESCENDING"}}},
        {"'open to the end", {{sqString, "open to the end"}}},
        {"[a]b", {{sqName, "a"}, {sqIdentifier, "b"}}},
        {" \t\r\n ", {}},
        {"1,5", {{sqNumber, "1"}, {sqComma, ","}, {sqNumber, "5"}}},
        {"CREATE DELETE Date", {{sqCreate, "CREATE"}, {sqDelete, "DELETE"}, {sqIdentifier, "Date"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.Text), c.Tokens) << c.Text;
}

TEST(SqlScannerTest, QuestionMarksAndLocalNumbers)
{
    // Question marks have no names of their own, so they are numbered from 1 in the order they
    // appear.
    EXPECT_EQ(Scan("? = ?", false, true),
              (std::vector<TToken> {{sqParameter, "Param1"}, {sqEqual, "="}, {sqParameter, "Param2"}}));
    {
        TLocaleSeparator comma(u',');
        EXPECT_EQ(Scan("1,5 + 2", true),
                  (std::vector<TToken> {{sqNumber, "1,5"}, {sqPlus, "+"}, {sqNumber, "2"}}));
        // The separator is still a comma here, but without LocalNumberFormat it is ignored, and
        // the text falls into 1, the comma and 5.
        EXPECT_EQ(Scan("1,5", false).size(), 3u);
    }
}

TEST(SqlScannerTest, IllegalTokens)
{
    struct TCase {
        const char* Text;
        bool QuestionMarks;
        std::string Argument;
        int32_t Row;
        int32_t Column;
    };
    // Rows and columns count from 1. For a bad parameter the position is that of the colon, while
    // the argument is what follows it: ":1" reports "1" at column 5, and a colon at the very end
    // reports an empty argument. Each parameter style is refused while the other is in force. In
    // [a]] the first bracket ends the name, leaving the second as a stray token at column 4. The
    // letter ß may continue an identifier, as in straße, but not start one, and it is reported as
    // the single byte DF.
    const TCase cases[] = {
        {"a = ?", false, "?", 1, 5},     {"a = :1", false, "1", 1, 5},   {"a = :", false, "", 1, 5},
        {"a = :x", true, ":", 1, 5},     {"[a]]", false, "]", 1, 4},     {"ßx", false, "\xDF", 1, 1},
        {"a |5", false, "|", 1, 3},      {"a\n  # b", false, "#", 2, 3}, {"a\r\nb = @", false, "@", 2, 5},
        {"x = 1 & 2", false, "&", 1, 7},
    };
    for (const auto& c : cases) {
        const ESqlParser e = ScanError(c.Text, c.QuestionMarks);
        EXPECT_EQ(e.ErrorCode, 45) << c.Text;
        EXPECT_EQ(e.Argument, c.Argument) << c.Text;
        EXPECT_EQ(e.Row, c.Row) << c.Text;
        EXPECT_EQ(e.Column, c.Column) << c.Text;
        EXPECT_EQ(e.LineColumn, c.Column) << c.Text;
    }
}

TEST(SqlScannerTest, MessagesCountLineFeedsOnly)
{
    // The pair \r\n advances the row once, and the column starts again after it: two blanks, then
    // y at 3, = at 5 and # at 7. LineText holds only the row with the error, without its line
    // break.
    const ESqlParser e = ScanError("x = 1 AND\r\n  y = #");
    EXPECT_EQ(e.Message(), "SQL syntax error at row 2, column 7: The token \"#\" is not allowed here");
    EXPECT_EQ(e.LineText, "  y = #");

    // An opening parenthesis at the start of a predicate is read as a nested condition, so after a
    // + 1 a comparison must follow. The closing parenthesis at column 7 is found instead.
    const auto u = CatchUnexpected([] { ParseSqlCondition("x = 1 AND\n(a + 1) = 2"); });
    EXPECT_EQ(u.Message(), "\"=\" expected at row 2, column 7.\r\n\")\" found");
    EXPECT_EQ(u.ErrorCode, 56);
    EXPECT_EQ(u.Argument, "=");
    EXPECT_EQ(u.FoundText, ")");
    EXPECT_EQ(u.LineText, "(a + 1) = 2");

    // At the end of the text the position is one past the last character, column 4 for three
    // characters, and the found text is empty.
    const auto end = CatchUnexpected([] { ParseSqlCondition("x ="); });
    EXPECT_EQ(end.Message(), "\"<identifier>\" expected at row 1, column 4.\r\n\"\" found");
}

TEST(SqlScannerTest, Vocabulary)
{
    // Several spellings can share a kind, but a kind has one name: ASCENDING scans as sqAsc and is
    // named ASC, and <> is named !=.
    EXPECT_EQ(TSqlParser::TokenName(sqAsc), "ASC");
    EXPECT_EQ(TSqlParser::TokenName(sqNull), "NULL");
    EXPECT_EQ(TSqlParser::TokenName(sqParameter), ":");
    EXPECT_EQ(TSqlParser::TokenName(sqName), "<name of table, index, column etc.>");
    EXPECT_EQ(TSqlParser::TokenName(sqEndOfStatement), "<end of statement>");
    EXPECT_EQ(TSqlParser::TokenName(sqNotEqual), "!=");
    EXPECT_EQ(TSqlParser::TokenName(sqWhere), "WHERE");

    // Lookup ignores case and accepts aliases, so a name need not survive the round trip: Real is
    // found as sdtDecimal, whose name is DECIMAL. An unknown name gives sdtNone.
    EXPECT_EQ(TSqlParser::FindDataType("varchar"), sdtVarChar);
    EXPECT_EQ(TSqlParser::FindDataType("Real"), sdtDecimal);
    EXPECT_EQ(TSqlParser::FindDataType("text"), sdtNone);
    EXPECT_EQ(TSqlParser::DataTypeName(sdtDecimal), "DECIMAL");
    EXPECT_EQ(TSqlParser::DataTypeName(0), "");
    // Each pair is an SQL type and the column type expected for it. The mapping cannot be
    // reversed, since 14 and 15 both give 18, and 0 and 22 both give 255.
    const std::pair<uint8_t, uint8_t> types[]
        = {{0, 255}, {1, 16},  {2, 2},   {3, 4},   {4, 3},  {5, 1},   {6, 1},   {7, 13},
           {8, 6},   {9, 17},  {10, 5},  {11, 9},  {12, 7}, {13, 11}, {14, 18}, {15, 18},
           {16, 19}, {17, 20}, {18, 10}, {19, 12}, {20, 8}, {21, 21}, {22, 255}};
    for (const auto& [sqlType, columnType] : types)
        EXPECT_EQ(TSqlParser::SqlTypeToColumnType(sqlType), columnType) << int(sqlType);

    EXPECT_EQ(TSqlParser::FindStdFunction("current_timestamp"), 50);
    EXPECT_EQ(TSqlParser::FindStdFunction("Substring"), 31);
    // The whole name has to match; a known name with a letter added gives 0, the answer for no
    // function.
    EXPECT_EQ(TSqlParser::FindStdFunction("Upperx"), 0);
    EXPECT_EQ(TSqlParser::StdFunctionArgCount(29), 7);
    EXPECT_EQ(TSqlParser::StdFunctionArgCount(48), 0);

    EXPECT_EQ(VlxSqlVocabulary::ColumnTypeName(255), "NULL");
    EXPECT_EQ(VlxSqlVocabulary::ColumnTypeName(1), "string");
    EXPECT_EQ(VlxSqlVocabulary::ColumnTypeName(20), "HugeInt");
    EXPECT_EQ(VlxSqlVocabulary::ColumnTypeName(17), "TimeStamp");

    // Every token kind but the ones the scanner never makes has a name.
    int32_t named = 0;
    for (int32_t kind = 0; kind < kSqlTokenCount; ++kind)
        named += TSqlParser::TokenName(static_cast<TSqlToken>(kind)).empty() ? 0 : 1;
    // Counts the kinds from 0 up to kSqlTokenCount that have a name, so a kind added in that range
    // without one makes the total fall short.
    EXPECT_EQ(named, kSqlTokenCount);
}

} // namespace
