/*
 * Drives the typed field setters and getters against raw byte buffers and compares both the values
 * read back and the exact bytes stored. A call passes the buffer, the field's offset and width, a
 * null flag (setters only), the value, a level number, and an option flag saying whether the last
 * byte of the field marks a present value. Most tests write first and read second on the same
 * buffer, so each expectation depends on the writes before it. The damaged-length test instead
 * plants length bytes by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VlxFields.h"

namespace {

// A record with a guard area around the field so writes outside it show.
struct Record {
    // Four guard bytes go on each side of the field, so a width of 2 gives 10 bytes with the field
    // at indexes 4 and 5. The field bytes start as 0xEE too, until a setter writes them.
    explicit Record(int32_t width) : bytes(static_cast<size_t>(width) + 8, 0xEE) {}
    void* Data() { return bytes.data(); }
    uint8_t* Field() { return bytes.data() + 4; }
    int32_t Offset() const { return 4; }
    // The width must be the one the record was built with, since the rear guard is looked up at 4
    // + width.
    bool GuardsIntact(int32_t width) const
    {
        for (int i = 0; i < 4; ++i)
            if (bytes[i] != 0xEE || bytes[4 + width + i] != 0xEE)
                return false;
        return true;
    }
    std::vector<uint8_t> bytes;
};

} // namespace

// The length prefix grows from one byte to two once the one-byte form would leave room for 256
// characters, more than a byte can count. With the option, width 258 would hold 258 - 1 - 1 = 256,
// so it takes two length bytes and holds 255.
TEST(VlxFields, StringLengthFormsByWidth)
{
    const struct {
        int32_t width;
        bool option;
        bool longForm;
    } cases[] = {
        {257, true, false},  // length 255 with value-present byte
        {256, false, false}, // length 255 without
        {258, true, true},   // length 256 with
        {257, false, true},  // length 256 without
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VlxFields::UsesLongStringForm(c.width, c.option), c.longForm) << c.width;
        Record r(c.width);
        // Longer than any field below, so each write has to cut the text at the field's capacity.
        std::string text(300, 'x');
        SetFieldString(r.Data(), r.Offset(), c.width, false, text, 3, c.option);
        EXPECT_TRUE(r.GuardsIntact(c.width)) << c.width;
        // Width minus present byte minus length prefix comes to 255 in all four cases, for example
        // 257 - 1 - 1 and 257 - 0 - 2.
        int32_t fits = c.width - (c.option ? 1 : 0) - (c.longForm ? 2 : 1);
        if (c.longForm) {
            // The two-byte length is stored low byte first.
            EXPECT_EQ(r.Field()[0] | (r.Field()[1] << 8), fits) << c.width;
        } else {
            EXPECT_EQ(r.Field()[0], fits) << c.width;
        }
        std::string back;
        EXPECT_TRUE(GetFieldString(r.Data(), r.Offset(), c.width, back, 3, c.option));
        EXPECT_EQ(back, std::string(static_cast<size_t>(fits), 'x')) << c.width;
        if (c.option) {
            EXPECT_EQ(r.Field()[c.width - 1], 1);
        }
    }
}

// Width 11 is one length byte, nine characters and the present byte. The first write is cut to
// "abcdefghi"; the second replaces only the length and the first three characters, so "defghi"
// stays behind them. Readers must therefore go by the length and not by the bytes that follow.
TEST(VlxFields, ShorterTextKeepsOldBytesBehindIt)
{
    Record r(11);
    SetFieldString(r.Data(), r.Offset(), 11, false, "abcdefghij-too-long", 3, true);
    SetFieldString(r.Data(), r.Offset(), 11, false, "xyz", 3, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.Field()), 11), std::string("\x03xyzdefghi\x01", 11));
    std::string back;
    GetFieldString(r.Data(), r.Offset(), 11, back, 3, true);
    EXPECT_EQ(back, "xyz");
}

// A field with room for one character has no length byte: the character itself sits at index 0,
// and a zero byte there means empty text.
TEST(VlxFields, OneCharacterStrings)
{
    Record r(2);
    SetFieldString(r.Data(), r.Offset(), 2, false, "", 3, true);
    EXPECT_EQ(r.Field()[0], 0);
    // The old content shows that the getter overwrites its output even when the stored text is
    // empty.
    std::string back = "old";
    EXPECT_TRUE(GetFieldString(r.Data(), r.Offset(), 2, back, 3, true));
    EXPECT_EQ(back, "");
    // Without a present byte there is nowhere to record the null, so the character is stored
    // although the null flag is set.
    SetFieldString(r.Data(), r.Offset(), 1, true, "QR", 3, false);
    EXPECT_EQ(r.Field()[0], 'Q');
    GetFieldString(r.Data(), r.Offset(), 1, back, 3, false);
    EXPECT_EQ(back, "Q");
}

// A stored length beyond the capacity is cut to it on reading: 200 becomes 6 - 1 - 1 = 4, and
// 0xFFFF becomes 300 - 2 - 1 = 297.
TEST(VlxFields, DamagedLengthsStayInsideTheField)
{
    Record r(6);
    r.Field()[0] = 200; // short form in a field of 4 characters
    std::string text;
    GetFieldString(r.Data(), r.Offset(), 6, text, 3, true);
    EXPECT_EQ(text.size(), 4u);
    Record l(300);
    l.Field()[0] = 0xFF;
    l.Field()[1] = 0xFF;
    GetFieldString(l.Data(), l.Offset(), 300, text, 3, true);
    EXPECT_EQ(text.size(), 297u);
    // For wide text the limit is in characters: 9 - 2 - 1 leaves 6 bytes, so 0x7FFF is cut to 3.
    Record w(9);
    w.Field()[0] = 0xFF;
    w.Field()[1] = 0x7F;
    std::u16string wide;
    GetFieldWideString(w.Data(), w.Offset(), 9, wide, 3, true);
    EXPECT_EQ(wide.size(), 3u);
}

// At level 1 characters are converted to the OEM code page on writing and back on reading; at
// level 2 they are stored unconverted. The text starts at index 1, behind the length byte.
TEST(VlxFields, OemCharactersBelowLevelTwo)
{
    Record r(5);
    const std::string umlaut = "\xFC"; // ü in Windows-1252; 0x81 in code page 850
    SetFieldString(r.Data(), r.Offset(), 5, false, umlaut + "b", 1, true);
    EXPECT_EQ(r.Field()[1], 0x81);
    std::string back;
    GetFieldString(r.Data(), r.Offset(), 5, back, 1, true);
    EXPECT_EQ(back, umlaut + "b");
    SetFieldString(r.Data(), r.Offset(), 5, false, umlaut, 2, true);
    EXPECT_EQ(r.Field()[1], 0xFC);

    // A char field has no length byte, so the converted character is at index 0.
    Record c(2);
    SetFieldChar(c.Data(), c.Offset(), 2, false, '\xFC', 1, true);
    EXPECT_EQ(c.Field()[0], 0x81);
    char ch = 0;
    EXPECT_TRUE(GetFieldChar(c.Data(), c.Offset(), 2, ch, 1, true));
    EXPECT_EQ(ch, '\xFC');
    // For a null char only the return value tells: the getter returns false but still hands out
    // the stored character, where the integer getter gives 0.
    SetFieldChar(c.Data(), c.Offset(), 2, true, 'a', 3, true);
    EXPECT_FALSE(GetFieldChar(c.Data(), c.Offset(), 2, ch, 3, true));
    EXPECT_EQ(ch, 'a');
}

// Level 1 stores floats as a six-byte real, level 2 as an eight-byte double; the present byte
// makes the widths 7 and 9.
TEST(VlxFields, FloatsAsDoubleAndAsSixByteReal)
{
    Record r(7);
    SetFieldFloat(r.Data(), r.Offset(), 7, false, 1.5, 1, true);
    // 1.5 is 1.1 in binary. The first byte is the exponent biased by 129, here 0x81 for 2^0; the
    // leading 1 is implied, and the remaining half is bit 6 of the last byte, 0x40. The top bit of
    // that byte is the sign.
    EXPECT_EQ(std::vector<uint8_t>(r.Field(), r.Field() + 7),
              (std::vector<uint8_t> {0x81, 0, 0, 0, 0, 0x40, 1}));
    EXPECT_TRUE(r.GuardsIntact(7));
    const double values[] = {1.5, -2.25, 0, 1e30, -3.0e-20, 1234567.875, 0.1};
    for (double v : values) {
        double back = -1;
        SetFieldFloat(r.Data(), r.Offset(), 7, false, v, 1, true);
        EXPECT_TRUE(GetFieldFloat(r.Data(), r.Offset(), 7, back, 1, true));
        // The tolerance is relative because the six-byte form keeps only 39 fraction bits, a step
        // of about 1.8e-12. For the value 0 it shrinks to 0, so zero must come back exactly.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-11) << v;
    }
    // Values outside the exponent range do not wrap: too small becomes 0, too large takes the
    // highest exponent byte, 255.
    uint8_t tiny[6];
    VlxFields::DoubleToReal48(1e-40, tiny);
    EXPECT_EQ(VlxFields::Real48ToDouble(tiny), 0);
    uint8_t huge[6];
    VlxFields::DoubleToReal48(1e300, huge);
    EXPECT_EQ(huge[0], 255);

    Record d(9);
    SetFieldFloat(d.Data(), d.Offset(), 9, false, 0.1, 2, true);
    double back = 0;
    EXPECT_TRUE(GetFieldFloat(d.Data(), d.Offset(), 9, back, 2, true));
    // Exact equality holds here because the double is stored with all its bits.
    EXPECT_EQ(back, 0.1);
    EXPECT_TRUE(d.GuardsIntact(9));
}

// With the option set, the last byte alone decides null: 0 for null, 1 for a value. A null integer
// or float reads as 0 whatever the value bytes hold.
TEST(VlxFields, ValuePresentByteDecidesNull)
{
    Record r(5);
    SetFieldInteger(r.Data(), r.Offset(), 5, true, 42, 3, true);
    EXPECT_EQ(r.Field()[0], 42); // the value bytes are written all the same
    EXPECT_EQ(r.Field()[4], 0);
    int32_t i = -1;
    EXPECT_FALSE(GetFieldInteger(r.Data(), r.Offset(), 5, i, 3, true));
    EXPECT_EQ(i, 0);
    // Reading the same bytes without the option skips the present byte, so the 42 written under
    // the null flag appears.
    EXPECT_TRUE(GetFieldInteger(r.Data(), r.Offset(), 5, i, 3, false));
    EXPECT_EQ(i, 42);

    Record f(9);
    SetFieldFloat(f.Data(), f.Offset(), 9, true, 2.5, 3, true);
    double x = 1;
    EXPECT_FALSE(GetFieldFloat(f.Data(), f.Offset(), 9, x, 3, true));
    EXPECT_EQ(x, 0);

    Record s(3);
    SetFieldSmallInt(s.Data(), s.Offset(), 3, false, -2, 3, true);
    int16_t si = 0;
    EXPECT_TRUE(GetFieldSmallInt(s.Data(), s.Offset(), 3, si, 3, true));
    EXPECT_EQ(si, -2);

    Record b(9);
    // Chosen outside the 32-bit range, so a cut to four bytes would show.
    SetFieldInt64(b.Data(), b.Offset(), 9, false, -5000000000LL, 3, true);
    int64_t big = 0;
    EXPECT_TRUE(GetFieldInt64(b.Data(), b.Offset(), 9, big, 3, true));
    EXPECT_EQ(big, -5000000000LL);
    EXPECT_TRUE(b.GuardsIntact(9));
}

// Here zero itself stands for null. The enum has no present byte, and a link of width 4 has no
// room for one even with the option set.
TEST(VlxFields, EnumsAndLinksAreNullByZero)
{
    Record e(1);
    SetFieldByte(e.Data(), e.Offset(), 1, false, 0, 3, false);
    uint8_t v = 9;
    EXPECT_FALSE(GetFieldEnum(e.Data(), e.Offset(), 1, v, 3, false));
    SetFieldByte(e.Data(), e.Offset(), 1, false, 7, 3, false);
    EXPECT_TRUE(GetFieldEnum(e.Data(), e.Offset(), 1, v, 3, false));
    EXPECT_EQ(v, 7);

    Record l(4);
    // The null flag makes the setter store id 0 instead of 77.
    SetFieldLink(l.Data(), l.Offset(), 4, true, 77, 3, true);
    int32_t id = -1;
    EXPECT_FALSE(GetFieldLink(l.Data(), l.Offset(), 4, id, 3, true));
    EXPECT_EQ(id, 0);
    // The same zero bytes count as a value when the option is off, so for links the option decides
    // whether 0 means null.
    EXPECT_TRUE(GetFieldLink(l.Data(), l.Offset(), 4, id, 3, false));
    SetFieldLink(l.Data(), l.Offset(), 4, false, 77, 3, true);
    EXPECT_TRUE(GetFieldLink(l.Data(), l.Offset(), 4, id, 3, true));
    EXPECT_EQ(id, 77);
    EXPECT_TRUE(l.GuardsIntact(4));
}

// The value's width, without the present byte, sets the precision: two bytes keep whole minutes
// (10:30 is 37800000 ms), four keep milliseconds, eight keep the full time value.
TEST(VlxFields, TimesByFieldWidth)
{
    int64_t time = VlxDate::MilliSecondsToTime(VlxDate::EncodeTimeChecked(10, 30, 15, 250));
    const struct {
        int32_t width;
        int32_t expectMs;
    } cases[] = {{2, 37800000}, {3, 37800000}, {4, 37815250}, {5, 37815250}, {8, 37815250}, {9, 37815250}};
    for (const auto& c : cases) {
        Record r(c.width);
        // The odd widths are the even ones plus a present byte.
        bool option = c.width % 2 == 1;
        // The extra 7 is finer than a millisecond: only widths 8 and 9 bring it back.
        SetFieldTime(r.Data(), r.Offset(), c.width, false, time + 7, 3, option);
        EXPECT_TRUE(r.GuardsIntact(c.width));
        int64_t back = 0;
        EXPECT_TRUE(GetFieldTime(r.Data(), r.Offset(), c.width, back, 3, option));
        int64_t expected = c.width >= 8 ? time + 7 : VlxDate::MilliSecondsToTime(c.expectMs);
        EXPECT_EQ(back, expected) << c.width;
    }
    Record r(2);
    SetFieldTime(r.Data(), r.Offset(), 2, false, time, 3, false);
    // Minutes since midnight, low byte first: 10 * 60 + 30 = 630.
    EXPECT_EQ(r.Field()[0] | (r.Field()[1] << 8), 630);
}

TEST(VlxFields, TimeStampsGuidsAndWideStrings)
{
    Record t(8);
    TVlxTimeStamp stamp {VlxDate::EncodeDate(2009, 6, 12), 37230500}, back {};
    SetFieldTimeStamp(t.Data(), t.Offset(), 8, false, stamp, 3, false);
    EXPECT_TRUE(GetFieldTimeStamp(t.Data(), t.Offset(), 8, back, 3, false));
    EXPECT_EQ(back, stamp);
    // Without a present byte an all-zero stamp reads as null.
    SetFieldTimeStamp(t.Data(), t.Offset(), 8, false, {0, 0}, 3, false);
    EXPECT_FALSE(GetFieldTimeStamp(t.Data(), t.Offset(), 8, back, 3, false));
    Record tn(9);
    SetFieldTimeStamp(tn.Data(), tn.Offset(), 9, true, stamp, 3, true);
    EXPECT_FALSE(GetFieldTimeStamp(tn.Data(), tn.Offset(), 9, back, 3, true));
    // A null stamp is told by the return value only; the output still holds the stamp, unlike the
    // GUID below, which reads as all zeros.
    EXPECT_EQ(back, stamp);

    Record g(17);
    TGUID guid {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}}, gb;
    SetFieldGuid(g.Data(), g.Offset(), 17, false, guid, 3, true);
    // The first three GUID parts are stored low byte first, the last eight bytes in their given
    // order, then the present byte.
    EXPECT_EQ(std::vector<uint8_t>(g.Field(), g.Field() + 17),
              (std::vector<uint8_t> {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16, 1}));
    EXPECT_TRUE(GetFieldGuid(g.Data(), g.Offset(), 17, gb, 3, true));
    EXPECT_EQ(gb, guid);
    SetFieldGuid(g.Data(), g.Offset(), 17, true, guid, 3, true);
    EXPECT_FALSE(GetFieldGuid(g.Data(), g.Offset(), 17, gb, 3, true));
    EXPECT_EQ(gb, TGUID {});

    Record w(9);
    SetFieldWideString(w.Data(), w.Offset(), 9, false, u"\u00e4bcdef", 3, true);
    EXPECT_TRUE(w.GuardsIntact(9));
    // The length counts characters, not bytes: 9 - 2 - 1 = 6 bytes hold 3.
    EXPECT_EQ(w.Field()[0], 3);
    std::u16string wide;
    EXPECT_TRUE(GetFieldWideString(w.Data(), w.Offset(), 9, wide, 3, true));
    EXPECT_EQ(wide, u"\u00e4bc");
    SetFieldWideString(w.Data(), w.Offset(), 8, false, u"abcdef", 3, false);
    GetFieldWideString(w.Data(), w.Offset(), 8, wide, 3, false);
    EXPECT_EQ(wide, u"abc");
}
