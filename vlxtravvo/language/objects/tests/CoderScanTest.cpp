// The token scanner, the bracket check, the record writers and the item
// lengths of the byte code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VlxCodeFormat.h"
#include "VlxCoder.h"
#include "VlxDate.h"
#include "VlxVariant.h"

namespace {

// The scanner and the writers of the compiler's base, without a compiler.
class TScanner : public TVlxCoder {
public:
    // The overrides are empty or return a fixed value and leave their output parameters alone. The
    // tests use only the inherited scanning, bracket and writer methods.
    void ReportCompileError(int32_t, const std::u16string&, int32_t, const std::u16string&) override {}
    int32_t FindExternalFunction(const std::string&) override { return -1; }
    int16_t CompileCondition() override { return 0; }
    int16_t CompileSimpleExpression() override { return 0; }
    int16_t CompileVariable() override { return 0; }
    bool SameCode(int32_t, const std::u16string&, const std::u16string&) override { return false; }
    int16_t Compile(int32_t, int16_t, int32_t&, const std::u16string&, TVlxTableSet&, std::string&,
                    TVlxTableSet&) override
    {
        return 0;
    }
    int32_t DefineVariable(int16_t, const std::u16string&, int16_t&, TVlxTableSet&) override { return 0; }
    void ParseVariableDefinition(int16_t, const std::u16string&, TSourceVarRec&) override {}
    int16_t CompileInSession(int32_t, int16_t, const std::u16string&, TVlxTableSet&, std::string&) override
    {
        return 0;
    }
    int16_t ParseKeyDescription(const std::u16string&, int16_t, TVlxKeyParts&, const TVlxTableSet&) override
    {
        return 0;
    }
    int16_t CompileKeyFields(const std::u16string&, int16_t, TVlxKeyDescription&) override { return 0; }
    int16_t CompileKeyFields10(const std::u16string&, int16_t, TVlxKeyDescription&) override { return 0; }
    void CodeToText(int32_t, const std::string&, std::u16string&, int32_t&, int32_t, int32_t) override {}
    void ReportRuntimeError(int32_t, const std::u16string&, bool, int32_t, int32_t, const std::string&,
                            int32_t) override
    {
    }
    int32_t GetResultClassId() override { return 0; }
};

struct Token {
    int Kind;
    std::u16string Text;
    // Compares kind and text together, so whole token lists can be checked with a single
    // EXPECT_EQ.
    bool operator==(const Token&) const = default;
};

// Lets GoogleTest print tokens when a list differs. Characters beyond ASCII become "?", so two
// different umlauts look alike in the message even though the comparison tells them apart.
std::ostream& operator<<(std::ostream& out, const Token& token)
{
    out << token.Kind << ":";
    for (char16_t c : token.Text)
        out << (c < 128 ? char(c) : '?');
    return out;
}

// Every token of a text up to its end; the last entry is the end token or
// the failing result as a negative kind.
std::vector<Token> Scan(const std::u16string& text)
{
    TScanner coder;
    std::vector<Token> tokens;
    // StartScan already reads the first token, which is why the loop stores a token before it
    // calls ScanToken. Text positions count from 1.
    int32_t result = coder.StartScan(text, 1, 0);
    // The limit keeps a scanner that stops advancing from hanging the test. Such a text would come
    // back as 50 entries without an end token.
    for (int i = 0; i < 50; ++i) {
        if (result != 0) {
            tokens.push_back({result, coder.ErrorText});
            break;
        }
        tokens.push_back({coder.TokenKind, coder.TokenText});
        // Tested after the token is stored, so that a successful list ends with the end token.
        if (coder.TokenKind == tkEnd)
            break;
        result = coder.ScanToken();
    }
    return tokens;
}

// The kinds of the tokens only.
std::vector<int> Kinds(const std::u16string& text)
{
    // A scan error still shows here, as a negative last kind, but its text is lost.
    std::vector<int> kinds;
    for (const Token& token : Scan(text))
        kinds.push_back(token.Kind);
    return kinds;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    // The unsigned type matters: a byte such as F8 would be negative as a signed char, and the
    // shift would then index outside the digits.
    for (unsigned char b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(CoderScan, TokensOfTheLanguage)
{
    using T = std::vector<Token>;
    // A doubled quote inside a quoted text stands for one quote, so 'a''b' yields a'b. Operators
    // carry only their kind and an empty text.
    EXPECT_EQ(
        Scan(u" x := 12 + 'a''b'"),
        (T {{tkWord, u"x"}, {253, u""}, {tkNumber, u"12"}, {'+', u""}, {tkString, u"a'b"}, {tkEnd, u""}}));
    EXPECT_EQ(Scan(u"\"it's\""), (T {{tkString, u"it's"}, {tkEnd, u""}}));
    // Two points end the text.
    EXPECT_EQ(Scan(u"a..b"), (T {{tkWord, u"a"}, {tkEnd, u""}}));
    EXPECT_EQ(Scan(u"a.b"), (T {{tkWord, u"a"}, {'.', u""}, {tkWord, u"b"}, {tkEnd, u""}}));
    // The same operator byte for every spelling, in any letter case.
    using K = std::vector<int>;
    // The closing 0 in these lists is the kind of the end token.
    EXPECT_EQ(Kinds(u"# >< <> und AND & Oder ODER MoD Div"),
              (K {131, 131, 131, 44, 44, 44, 92, 92, 153, 154, 0}));
    // The word "bis" shares 129 with "<=" in the next check, so later stages cannot tell the two
    // spellings apart.
    EXPECT_EQ(Kinds(u"von bis upto wie like ? | hat Enth\u00E4lt \u00C4hnlich similar in nicht"),
              (K {127, 129, 129, 135, 135, 135, 134, 134, 134, 136, 136, 138, 126, 0}));
    EXPECT_EQ(Kinds(u"< <= > >= = :"), (K {128, 129, 133, 132, 130, 58, 0}));
    EXPECT_EQ(Scan(u"$Name {Two words} @x"),
              (T {{tkName, u"Name"}, {tkName, u"Two words"}, {tkAt, u""}, {tkWord, u"x"}, {tkEnd, u""}}));
    // "${name}": the marker before a name in braces, as candidate keys write columns.
    EXPECT_EQ(Scan(u"${Two words},$x"),
              (T {{tkName, u"Two words"}, {VlxCode::opAnd, u""}, {tkName, u"x"}, {tkEnd, u""}}));
    // Identifiers take "-", digits and "_"; a number runs over ":", "." and "_".
    EXPECT_EQ(Scan(u"VLX-Path 31.12.2008_12:30 1.5."),
              (T {{tkWord, u"VLX-Path"},
                  {tkNumber, u"31.12.2008_12:30"},
                  {tkNumber, u"1.5"},
                  {'.', u""},
                  {tkEnd, u""}}));
    // A caret with a letter writes a control character: M is the 13th letter, and 13 is the
    // carriage return.
    EXPECT_EQ(Scan(u"^M"), (T {{tkString, std::u16string(1, u'\r')}, {tkEnd, u""}}));
}

// Tokens read before the error stay in the list. An unknown character is reported by itself, an
// unclosed string by the text from its opening quote on.
TEST(CoderScan, ScannerErrorsCarryTheirText)
{
    using T = std::vector<Token>;
    EXPECT_EQ(Scan(u"x ^"), (T {{tkWord, u"x"}, {-45, u"^"}}));
    EXPECT_EQ(Scan(u"{abc"), (T {{-45, u"<end of file>"}}));
    EXPECT_EQ(Scan(u"1 + 'abc"), (T {{tkNumber, u"1"}, {'+', u""}, {-41, u"'abc"}}));
    // Lower-case umlauts and the sharp s cannot start a token.
    EXPECT_EQ(Scan(u"\u00E4hnlich"), (T {{-45, u"\u00E4"}}));
    EXPECT_EQ(Scan(u"\u00DF"), (T {{-45, u"\u00DF"}}));
    EXPECT_EQ(Scan(u"%"), (T {{-45, u"%"}}));
}

TEST(CoderScan, BracketCheck)
{
    struct Case {
        const char16_t* Text;
        int32_t Result;
        // On success this is the place just after the closing bracket: the first text closes at
        // 12, so 13. On a mismatch it is the wrong bracket, and when the text runs out it is one
        // past the end.
        int32_t Position; // after the check
        // The closing mark that was missing, belonging to the innermost open bracket or quote.
        const char16_t* Expected;
    };
    const Case cases[] = {
        {u"(a(b)[c]{d})x", 0, 13, u""}, {u"(')' + \")\")z", 0, 12, u""},
        {u"(^))", 0, 5, u""}, // the caret hides the first ")"
        {u"(a]", 41, 3, u")"},          {u"(a", 41, 3, u")"},
        {u"([a)", 41, 4, u"]"},         {u"('abc)", 41, 7, u"'"},
    };
    for (const Case& c : cases) {
        TScanner coder;
        // The check starts on the opening bracket and moves this variable forward, so it has to be
        // set again for every row.
        int32_t position = 1;
        EXPECT_EQ(coder.MatchBrackets(std::u16string(c.Text), position), c.Result) << "case " << &c - cases;
        EXPECT_EQ(position, c.Position) << "case " << &c - cases;
        if (c.Result != 0) {
            EXPECT_EQ(coder.ErrorText, c.Expected) << "case " << &c - cases;
        }
    }
    TScanner coder;
    int32_t position = 3;
    // The overload for byte strings, started in the middle of the text: "[" is still open when ")"
    // arrives at position 5.
    EXPECT_EQ(coder.MatchBrackets(std::string("x ([)]"), position), 41);
    EXPECT_EQ(coder.ErrorText, u"]");
}

TEST(CoderScan, NumberLiterals)
{
    struct Case {
        const char16_t* Text;
        int32_t Result;
        // The shortest record that holds the number is chosen: one byte up to 255, two up to
        // 65535, eight beyond that. The low byte comes first, so 300, which is 0x012C, is written
        // as 2C 01.
        const char* Code;
    };
    const Case cases[] = {
        {u"12", 0, "44 0C"},
        {u"255", 0, "44 FF"},
        {u"256", 0, "43 00 01"},
        {u"300", 0, "43 2C 01"},
        {u"65535", 0, "43 FF FF"},
        {u"65536", 0, "42 00 00 01 00 00 00 00 00"},
        {u"70000", 0, "42 70 11 01 00 00 00 00 00"},
        {u"1.5", 0, "40 00 00 00 00 00 00 F8 3F"},
        {u"1.2.3.4", -41, ""},
        {u"99.99.2009", -158, ""},
        {u"25:99", -158, ""},
    };
    for (const Case& c : cases) {
        std::string code;
        EXPECT_EQ(TVlxCoder::EmitNumber(code, c.Text), c.Result) << "case " << &c - cases;
        if (c.Result == 0) {
            EXPECT_EQ(Hex(code), c.Code) << "case " << &c - cases;
        }
    }

    std::string code;
    ASSERT_EQ(TVlxCoder::EmitNumber(code, u"31.12.2008"), 0);
    int32_t packed;
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(uint8_t(code[0]), VlxCode::bcDate);
    // The four bytes follow a one-byte code and so may not be aligned for an int32_t. Copying them
    // avoids a misaligned read.
    std::memcpy(&packed, code.data() + 1, 4);
    EXPECT_EQ(packed, VlxDate::EncodeDate(2008, 12, 31));

    // The writers append to the string, so the earlier record must go before the sizes below can
    // hold.
    code.clear();
    ASSERT_EQ(TVlxCoder::EmitNumber(code, u"12:30"), 0);
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(uint8_t(code[0]), VlxCode::bcTime);
    // Positions count from 1, so 2 is the first byte after the code. 12:30 is 12 * 60 + 30 = 750
    // minutes.
    EXPECT_EQ(VlxCode::Int64(code, 2), 750 * VlxDate::TimeUnitsPerMinute);

    code.clear();
    ASSERT_EQ(TVlxCoder::EmitNumber(code, u"31.12.2008_12:30"), 0);
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(uint8_t(code[0]), VlxCode::bcTimeStamp);
    EXPECT_EQ(VlxCode::Int32(code, 2), VlxDate::EncodeDate(2008, 12, 31));
    // The milliseconds follow the four-byte date at position 6: 750 minutes of 60000 ms make
    // 45000000.
    EXPECT_EQ(VlxCode::Int32(code, 6), 45000000);
}

TEST(CoderScan, WritersAndItemLengths)
{
    std::string code;
    TVlxVariant text;
    VlxVariant::SetString(text, u"ab", false);
    ASSERT_TRUE(TVlxCoder::EmitLiteral(code, text));
    // The length 02 00 counts characters, not bytes. With two bytes for each character the record
    // takes 1 + 2 + 4 = 7 bytes.
    EXPECT_EQ(Hex(code), "41 02 00 61 00 62 00");
    EXPECT_EQ(VlxCode::HeadLength(code, 1), 7);
    EXPECT_EQ(VlxCode::HeadLength(code.substr(0, 6), 1), 0); // the code ends inside it
    TVlxVariant longText;
    VlxVariant::SetString(longText, std::u16string(65536, u'x'), false);
    std::string unchanged = "x";
    // 65536 is one more than the two-byte length can hold. The writer must refuse before it
    // appends anything, or a broken record would stay in the code.
    EXPECT_FALSE(TVlxCoder::EmitLiteral(unchanged, longText));
    EXPECT_EQ(unchanged, "x");

    code.clear();
    TVlxCoder::EmitWord(code, VlxCode::bcVariable, 8193);
    // 8193 is 0x2001, written low byte first.
    EXPECT_EQ(Hex(code), "FF 01 20");
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 3);

    // A record loop: its set carries the argument's length in byte 31.
    TVlxTableSet set {};
    set[0] = 2; // table 1
    set[VlxCode::kLoopLengthByte] = 2;
    code = std::string(1, char(VlxCode::bcCountRecs));
    TVlxCoder::EmitTableSet(code, set);
    code += "\x44\x01";
    // The head is the code byte and the 32 bytes of the set. The item adds the two-byte argument,
    // making 35, so a code cut to 34 bytes gives 0.
    EXPECT_EQ(VlxCode::HeadLength(code, 1), 33);
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 35);
    EXPECT_EQ(VlxCode::ItemLength(code.substr(0, 34), 1), 0);

    // NLoop: 250, the length, the argument, 0.
    code = std::string("\xD7\xFA\x03\xFF\x01\x00\x00", 7);
    EXPECT_EQ(VlxCode::HeadLength(code, 1), 3);
    // The argument FF 01 00 is itself a three-byte variable record, so the item is 3 + 3 and the
    // closing 0. The explicit size in the constructor is needed because the bytes contain zeros.
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 7);
    // A link path of one step: two (table, column) triples.
    code = std::string("\xFE\x01\x01\x02\x00\x02\x03\x00", 8);
    // Two bytes lead in and two triples of three bytes follow, which makes 8.
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 8);
    // A value list whose length runs past the code, or is negative.
    code = std::string("\xE0\x10\x00\x00\x00\x01", 6);
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 0);
    code = std::string("\xE0\xFF\xFF\xFF\xFF\x01", 6);
    // The four FF bytes read as -1. Returning 0 here matters to a caller that steps through the
    // code by item length, as a negative step would lead it backwards.
    EXPECT_EQ(VlxCode::ItemLength(code, 1), 0);
    EXPECT_EQ(VlxCode::HeadLength("+", 1), 1);
    // A position past the end also gives 0, so 0 has to be handled before stepping on.
    EXPECT_EQ(VlxCode::HeadLength("+", 2), 0);
}

} // namespace
