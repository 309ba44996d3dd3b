// Scanning helpers: blanks, numbers, tokens, identifiers, literals, link
// texts and the operand readers of code strings.
#include "VlxParse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SysUnicode.h"
#include "VlxMessages.h"

using namespace VlxParse;

TEST(ParseScanning, ReadDecimalConsumesEveryDigitButStopsGrowing)
{
    // Positions are 1-based and passed by reference; a reader leaves them at the first character
    // it has not consumed.
    int32_t position = 1;
    // The sixth digit is consumed but no longer added to the value: 12345 comes back, while the
    // position moves past all six digits to 7.
    EXPECT_EQ(ReadDecimal("123456", position), 12345);
    EXPECT_EQ(position, 7);
    position = 3;
    EXPECT_EQ(ReadDecimalStr("ab64999x", position), 64999);
    EXPECT_EQ(position, 8);
    position = 1;
    // Without a digit the result is 0 and the position stays, so only the position tells this case
    // from a real zero.
    EXPECT_EQ(ReadDecimal("x1", position), 0);
    EXPECT_EQ(position, 1);
}

TEST(ParseScanning, BlanksAndTokens)
{
    int32_t position = 1;
    SkipBlanks(" \t x", position);
    EXPECT_EQ(position, 4);
    position = 1;
    SkipBlanksWide(u"   ", position);
    EXPECT_EQ(position, 4);

    position = 1;
    // Two blanks and eleven characters are consumed, which leaves the position at the comma, 14.
    EXPECT_EQ(ReadToken("  Kunden.Name, x", 0, position), "Kunden.Name");
    EXPECT_EQ(position, 14);
    position = 1;
    // Trailing characters that are not identifier characters are dropped.
    EXPECT_EQ(ReadToken("abc.. ", 0, position), "abc");
    position = 1;
    EXPECT_EQ(ReadToken(" 'a b'c", 0, position), "a b");
    EXPECT_EQ(position, 6); // at the closing mark
    position = 1;
    // The second argument names one more character to accept inside a token; 0 adds none.
    EXPECT_EQ(ReadToken("a$b c", '$', position), "a$b");
    position = 1;
    EXPECT_EQ(ReadTokenWide(u" \"x y\"", 0, position), u"x y");
    position = 1;
    // The token has ten characters, so reading stops at the bracket in position 11.
    EXPECT_EQ(ReadTokenWide(u"T1.Col-2_x)", 0, position), u"T1.Col-2_x");
    EXPECT_EQ(position, 11);
}

TEST(ParseScanning, IdentifiersNumbersAndPaths)
{
    int32_t position = 1;
    EXPECT_EQ(ReadIdentWide(u"Name:=1", 0, position), u"Name");
    EXPECT_EQ(position, 5);
    position = 1;
    EXPECT_EQ(ReadIdentAfterBlanks(u"  a.b", u'.', position), u"a.b");
    position = 1;
    // Points, colons and the underscore are taken as part of the number, so a date with its time
    // arrives as one text of 16 characters; the plus sign ends it.
    EXPECT_EQ(ReadNumberWide(u"31.12.2008_12:30+1", position), u"31.12.2008_12:30");
    EXPECT_EQ(position, 17);
    position = 1;
    // A final point is given back: "1." is the number 1 and a point.
    EXPECT_EQ(ReadNumberWide(u"1.)", position), u"1");
    EXPECT_EQ(position, 2);
    position = 1;
    EXPECT_EQ(ReadPathWide(u" C:\\data\\kunden.dat x", position), u"C:\\data\\kunden.dat");
}

TEST(ParseScanning, ValidIdentifiers)
{
    EXPECT_TRUE(IsValidIdentifier(std::string(40, 'a')));
    EXPECT_FALSE(IsValidIdentifier(std::string(41, 'a')));
    EXPECT_FALSE(IsValidIdentifier(""));
    EXPECT_FALSE(IsValidIdentifier("1a"));
    EXPECT_FALSE(IsValidIdentifier("_a"));
    EXPECT_TRUE(IsValidIdentifier("a_1-b"));
    // The literal is split because b and e are hexadecimal digits and would otherwise be drawn
    // into the \xFC escape.
    EXPECT_TRUE(IsValidIdentifier("\xFC"
                                  "ber"));
    EXPECT_TRUE(IsValidIdentifier("\xC4nderung"));
    EXPECT_FALSE(IsValidIdentifier("a b"));
    EXPECT_FALSE(IsValidIdentifier("\xE9t\xE9")); // not one of the letters allowed first
}

TEST(ParseLiterals, KindsAndErrors)
{
    // Tag is compared for failing texts too: an error leaves the value vtEmpty. The smallest
    // 64-bit integer is still vtInteger, while 9223372036854775808, one above the largest, turns
    // into vtFloat.
    struct Case {
        const char16_t* Text;
        int32_t Result;
        uint16_t Tag;
    } const cases[] = {
        {u"12", 0, vtInteger},
        {u"-9223372036854775808", 0, vtInteger},
        {u"9223372036854775808", 0, vtFloat},
        {u"1.5", 0, vtFloat},
        {u"1.2.2009", 0, vtDate},
        {u"10:30", 0, vtTime},
        {u"31.12.2008_12:30", 0, vtTimeStamp},
        {u"1.2.3.4", -41, vtEmpty},
        {u"99.99.2009", -158, vtEmpty},
        {u"25:99", -158, vtEmpty},
        {u"1.2_x", -158, vtEmpty},
        {u"abc", -46, vtEmpty},
        {u"", -46, vtEmpty},
    };
    for (const Case& c : cases) {
        TVlxVariant value;
        EXPECT_EQ(ParseLiteral(c.Text, value), c.Result) << WideToUtf8(c.Text);
        EXPECT_EQ(value.Tag, c.Tag) << WideToUtf8(c.Text);
    }
    TVlxVariant value;
    ASSERT_EQ(ParseLiteral(u"1.2.2009", value), 0);
    // The day comes first, so 1.2.2009 is the first of February; a date keeps its day number in
    // Int.
    EXPECT_EQ(value.Int, VlxDate::DateToDayNumber(VlxDate::EncodeDate(2009, 2, 1)));
    ASSERT_EQ(ParseLiteral(u"31.12.2008_12:30", value), 0);
    // The time part is in milliseconds since midnight: 12.5 hours * 3600 * 1000 = 45000000.
    EXPECT_EQ(VlxVariant::AsTimeStamp(value),
              VlxDate::MakeTimeStamp(VlxDate::EncodeDate(2008, 12, 31), 45000000));
    EXPECT_EQ(FormatEngineMessage(158, {"99.99.2009"}), "\"99.99.2009\" is not a valid timestamp");
}

TEST(ParseLiterals, AsNumbers)
{
    double real = 0;
    int64_t integer = 0;
    // The result tells which output to read: 1 means integer, 0 means real, and a negative value
    // is an error code.
    EXPECT_EQ(ParseLiteralFloat(u"12", real, integer), 1);
    EXPECT_EQ(integer, 12);
    EXPECT_EQ(ParseLiteralFloat(u"1.5", real, integer), 0);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(ParseLiteralFloat(u"1.2.2009", real, integer), 0);
    EXPECT_EQ(real, VlxDate::DateToDayNumber(VlxDate::EncodeDate(2009, 2, 1)));
    EXPECT_EQ(ParseLiteralFloat(u"12:00", real, integer), 0);
    // A time is converted to a fraction of a day, so noon gives 0.5.
    EXPECT_EQ(real, 0.5);
    EXPECT_EQ(ParseLiteralFloat(u"x", real, integer), -46);
    EXPECT_EQ(ParseLiteralFloat(u"1.2.3.4", real, integer), -41);
}

TEST(ParseLinks, FormatAndParse)
{
    EXPECT_EQ(FormatLinkSpec("Orders", "CustNo", "Customers", "Id"), " Orders[CustNo]= Customers[Id]");
    std::string table, column;
    // The first argument picks the side of the equals sign. On side 2 the dollar sign before the
    // table name is dropped, and the column list comes back as one text, comma included.
    EXPECT_EQ(ParseLinkSpec(1, " Orders[CustNo]= $Customers[Id, Name]", table, column), 0);
    EXPECT_EQ(table, "Orders");
    EXPECT_EQ(column, "CustNo");
    EXPECT_EQ(ParseLinkSpec(2, " Orders[CustNo]= $Customers[Id, Name]", table, column), 0);
    EXPECT_EQ(table, "Customers");
    EXPECT_EQ(column, "Id, Name");
    // The link without its equals sign fails with -1; the one whose second side has no brackets
    // fails with -2.
    EXPECT_EQ(ParseLinkSpec(1, "Orders[CustNo] Customers[Id]", table, column), -1);
    EXPECT_EQ(ParseLinkSpec(2, "Orders[CustNo]= Customers", table, column), -2);
}

namespace {

// Building the string byte by byte allows zero bytes inside it, where a plain literal would be cut
// at the first one.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string code;
    for (int b : bytes)
        code += static_cast<char>(b);
    return code;
}

} // namespace

TEST(ParseOperands, IntegerLiteralsByTag)
{
    int32_t error = 0, position = 1;
    EXPECT_EQ(ReadIntOperand(Bytes({'D', 12}), position, error), 12);
    EXPECT_EQ(position, 3);
    position = 1;
    // The low byte comes first: 0x2C + 0x01 * 256 = 44 + 256 = 300. The x behind it is not
    // touched.
    EXPECT_EQ(ReadIntOperand(Bytes({'C', 0x2C, 0x01, 'x'}), position, error), 300);
    EXPECT_EQ(position, 4);
    position = 1;
    // Tag B is followed by eight bytes, low byte first: 112 + 17 * 256 + 1 * 65536 = 70000.
    EXPECT_EQ(ReadIntOperand(Bytes({'B', 0x70, 0x11, 1, 0, 0, 0, 0, 0}), position, error), 70000);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(error, 0);

    position = 1;
    EXPECT_EQ(ReadIntOperand(Bytes({'X', 1}), position, error), 0);
    EXPECT_EQ(error, 55);
    // A tag whose value bytes run out gives error 41 and leaves the position at the tag, unlike
    // the unknown tag above with 55.
    for (const std::string& code : {Bytes({'D'}), Bytes({'C', 1}), Bytes({'B', 1, 2, 3})}) {
        error = 0;
        position = 1;
        EXPECT_EQ(ReadIntOperand(code, position, error), 0);
        EXPECT_EQ(error, 41);
        EXPECT_EQ(position, 1);
    }
}

TEST(ParseOperands, FixedWidthReadersStopAtTheEnd)
{
    std::string code;
    AppendInt32Operand(code, -5);
    const double half = 0.5;
    // The eight bytes are appended as they lie in memory on the machine running the test.
    code.append(reinterpret_cast<const char*>(&half), 8);
    code += Bytes({0x34, 0x12, 0x07, 0xAA, 0x02, 0x01});
    int32_t error = 0, position = 1;
    EXPECT_EQ(ReadInt32Operand(code, position, error), -5);
    EXPECT_EQ(ReadFloatOperand(code, position, error), 0.5);
    EXPECT_EQ(ReadWordOperand(code, position, error), 0x1234);
    EXPECT_EQ(ReadByteOperand(code, position, error), 7);
    uint8_t byte = 0;
    uint16_t word = 0;
    // ReadRefOperand steps over a tag byte first, so it starts one position back, on the byte
    // ReadByteOperand has just read. Then follow 0xAA and the word 0x02 0x01, which is 0x0102.
    int32_t refAt = position - 1; // the reference's tag is the 0x07 byte
    ReadRefOperand(code, refAt, byte, word, error);
    EXPECT_EQ(byte, 0xAA);
    EXPECT_EQ(word, 0x0102);
    EXPECT_EQ(refAt, static_cast<int32_t>(code.size()) + 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadByteOperand(code, refAt, error), 0);
    EXPECT_EQ(error, 41);

    error = 0;
    position = 1;
    // Seven bytes are too few for a timestamp; the position must not move.
    ReadTimeStampOperand(Bytes({1, 2, 3, 4, 5, 6, 7}), position, error);
    EXPECT_EQ(error, 41);
    EXPECT_EQ(position, 1);
}

TEST(ParseOperands, Strings)
{
    std::string code;
    // Three encodings follow each other: text behind a 32-bit length, text behind a one-byte
    // length, and 16-bit characters closed by a 16-bit zero.
    AppendStrOperand(code, "abc");
    code += Bytes({2, 'x', 'y'});
    code += Bytes({'h', 0, 'i', 0, 0, 0});
    int32_t error = 0, position = 1;
    EXPECT_EQ(ReadStrOperand(code, position, error), "abc");
    EXPECT_EQ(ReadShortStrOperand(code, position, error), "xy");
    EXPECT_EQ(ReadWideZOperand(code, position, error), u"hi");
    EXPECT_EQ(position, static_cast<int32_t>(code.size()) + 1);
    EXPECT_EQ(error, 0);

    // This overwrites the length in front of "abc", so it now claims 1000 characters.
    PutInt32Operand(code, 1000, 1);
    position = 1;
    // A length past the end of the code is refused, not read.
    EXPECT_EQ(ReadStrOperand(code, position, error), "");
    EXPECT_EQ(error, 41);
    EXPECT_EQ(position, 1);
    std::string negative;
    AppendInt32Operand(negative, -1);
    error = 0;
    // The position is still 1 here, because the failed read before it did not move it.
    EXPECT_EQ(ReadStrOperand(negative, position, error), "");
    EXPECT_EQ(error, 41);
    error = 0;
    position = 1;
    EXPECT_EQ(ReadShortStrOperand(Bytes({5, 'a'}), position, error), "");
    EXPECT_EQ(error, 41);
    error = 0;
    position = 1;
    // After the first 16-bit character only a single byte is left, so no closing zero can be
    // found.
    EXPECT_EQ(ReadWideZOperand(Bytes({'a', 0, 'b'}), position, error), u"");
    EXPECT_EQ(error, 41);
}
