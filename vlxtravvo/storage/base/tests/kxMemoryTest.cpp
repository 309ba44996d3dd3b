/*
 * Pins the byte layouts that TkxMemory uses in a raw buffer: little-endian numbers, GUIDs,
 * six-byte reals and several string forms. Values are written, often compared byte by byte, and
 * read back, so the same mistake in a writer and its reader would still show. The last test
 * follows one block from allocation through copying and growing to release.
 */
#include "kxMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(TkxMemory, LittleEndianValues)
{
    // Odd offsets such as 1, 7 and 11 show that values need no alignment.
    std::vector<uint8_t> b(64, 0xEE);
    TkxMemory::WriteInteger(b.data(), 1, 0x01020304);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 5), (std::vector<uint8_t> {4, 3, 2, 1}));
    EXPECT_EQ(TkxMemory::ReadInteger(b.data(), 1), 0x01020304);
    TkxMemory::WriteWord(b.data(), 7, 0xBEEF);
    EXPECT_EQ(b[7], 0xEF);
    EXPECT_EQ(TkxMemory::ReadWord(b.data(), 7), 0xBEEF);
    TkxMemory::WriteInt64(b.data(), 11, -2);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 11, b.begin() + 19),
              (std::vector<uint8_t> {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(TkxMemory::ReadInt64(b.data(), 11), -2);
    // 2.5 is 1.25 times 2, stored as 0x4004000000000000, so its two non-zero bytes come last.
    TkxMemory::WriteDouble(b.data(), 21, 2.5);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 21, b.begin() + 29),
              (std::vector<uint8_t> {0, 0, 0, 0, 0, 0, 4, 0x40}));
    EXPECT_EQ(TkxMemory::ReadDouble(b.data(), 21), 2.5);
    TkxMemory::WriteBoolean(b.data(), 30, true);
    EXPECT_TRUE(TkxMemory::ReadBoolean(b.data(), 30));
    TGUID g {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    TkxMemory::WriteGuid(b.data(), 40, g);
    EXPECT_EQ(b[40], 0x44);
    EXPECT_EQ(b[44], 0x66);
    // The trailing eight bytes of a GUID keep their order and end at 40 + 15.
    EXPECT_EQ(b[55], 8);
    EXPECT_EQ(TkxMemory::ReadGuid(b.data(), 40), g);
}

TEST(TkxMemory, Real48)
{
    std::vector<uint8_t> b(8, 0);
    TReal48 r;
    ASSERT_TRUE(DoubleToReal48(1.5, r));
    // Byte 0 is the exponent plus 129; the top bit of byte 5 is the sign, with the fraction below
    // it. So 1.5 gives 0x81 and 0x40, and -2 gives 0x82 and 0x80.
    EXPECT_EQ(r, (TReal48 {0x81, 0, 0, 0, 0, 0x40}));
    TkxMemory::WriteReal48(b.data(), 1, r);
    EXPECT_EQ(TkxMemory::ReadReal48(b.data(), 1), 1.5);
    for (double v : {0.0, 1.0, -1.0, 0.1, 123456.789, -3.25e-20, 1.7e38}) {
        ASSERT_TRUE(DoubleToReal48(v, r)) << v;
        // For 0.0 the tolerance is zero, so the result must be exact.
        EXPECT_NEAR(Real48ToDouble(r), v, std::abs(v) * 1e-11) << v;
    }
    ASSERT_TRUE(DoubleToReal48(-2, r));
    EXPECT_EQ(r, (TReal48 {0x82, 0, 0, 0, 0, 0x80}));
    // A value too small for the format becomes zero and succeeds; one too large fails.
    ASSERT_TRUE(DoubleToReal48(1e-45, r));
    EXPECT_EQ(r, (TReal48 {}));
    EXPECT_FALSE(DoubleToReal48(1e40, r));
}

TEST(TkxMemory, Strings)
{
    std::vector<uint8_t> b(400, 0xAA);
    // -1 sets no limit, but the single length byte still caps the text at 255.
    TkxMemory::WriteShortString(b.data(), 0, std::string(300, 'x'), -1);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[255], 'x');
    EXPECT_EQ(b[256], 0xAA); // bytes after the text are not touched
    EXPECT_EQ(TkxMemory::ReadShortString(b.data(), 0), std::string(255, 'x'));
    TkxMemory::WriteShortString(b.data(), 0, "hello", 3);
    EXPECT_EQ(TkxMemory::ReadShortString(b.data(), 0), "hel");
    b[10] = 0;
    EXPECT_EQ(TkxMemory::ReadShortString(b.data(), 10), "");

    TkxMemory::WriteLongString(b.data(), 20, "abc");
    EXPECT_EQ(b[20], 3);
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(TkxMemory::ReadLongString(b.data(), 20), "abc");

    TkxMemory::WriteWideString(b.data(), 30, u"h\u00e9llo", 2);
    EXPECT_EQ(TkxMemory::ReadWideString(b.data(), 30), u"h\u00e9");
    TkxMemory::WriteWideString(b.data(), 30, u"h\u00e9llo");
    EXPECT_EQ(TkxMemory::ReadWideString(b.data(), 30), u"h\u00e9llo");

    // Offset 54 still holds an x from the 255-character write, so abcd comes back only if a zero
    // is written after the cut text.
    TkxMemory::WritePChar(b.data(), 50, 4, "abcdef");
    EXPECT_EQ(TkxMemory::ReadPChar(b.data(), 50), "abcd");
    TkxMemory::WritePChar(b.data(), 50, 40, "xy");
    EXPECT_EQ(TkxMemory::ReadPChar(b.data(), 50), "xy");

    const char16_t wide[] = u"zz\u20acq";
    std::memcpy(b.data() + 100, wide, sizeof wide);
    // This offset counts characters, not bytes: 2 skips both z's.
    EXPECT_EQ(TkxMemory::ReadPWideChar(b.data() + 100, 2), u"\u20acq");
}

TEST(TkxMemory, BlocksAndCopies)
{
    TkxMemory::Block block = TkxMemory::Allocate(16, true);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(block[i], 0);
    TkxMemory::CopyFromString("hello", 1, 3, block, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 2, 3), "ell");
    // Moves "ell" from 2..4 to 3..5; a plain forward byte copy would give "eeee".
    TkxMemory::Copy(block, 2, 3, block, 3); // overlapping copy
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 2, 4), "eell");
    TkxMemory::Reallocate(block, 4096);
    EXPECT_EQ(block[5], 'l');
    TkxMemory::Deallocate(block);
    EXPECT_EQ(block, nullptr);
}
