/*
 * Covers the string helpers for searching, replacing, trimming, swapping and padding, then counted
 * wide strings in raw buffers, heap blocks and GUIDs. Positions are counted from 1, and 0 usually
 * reports that nothing was found. Many of the helpers change their argument in place, so the tests
 * work on named variables and compare them after the call. Heap strings and blocks are handed back
 * through their dispose routines, which also clear the caller's pointer.
 */
#include "VlxStrUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StrRoutines, Positions)
{
    EXPECT_EQ(CharPosEx('b', "abcabc", 1), 2);
    EXPECT_EQ(CharPosEx('b', "abcabc", 3), 5);
    EXPECT_EQ(CharPosEx('x', "abc", 1), 0);
    // A start beyond the end finds nothing and is no error.
    EXPECT_EQ(CharPosEx('a', "abc", 9), 0);
    EXPECT_EQ(WideCharPosEx(u'\u00FC', u"a\u00FCb", 1), 2);
    // This variant answers the length plus one when the character is missing, here 3 + 1 = 4.
    EXPECT_EQ(CharPosFrom('x', "abc", 1), 4);
    EXPECT_EQ(CharPosFrom('c', "abc", 2), 3);
    EXPECT_EQ(StrPosEx("bc", "abcabc", 3), 5);
    EXPECT_EQ(StrPosEx("zz", "abcabc", 1), 0);
    // An empty search text counts as not found.
    EXPECT_EQ(StrPosEx("", "abc", 1), 0);
    EXPECT_EQ(NextDotPos("a.b.c", 3), 4);
    EXPECT_EQ(NextDotPos("abc", 1), 0);
    EXPECT_EQ(CountChar('a', "banana"), 3);
    EXPECT_TRUE(CharInShortStr('t', "abcdefghijklmnopqrst"));
    EXPECT_FALSE(CharInShortStr('u', "abcdefghijklmnopqrstu")); // 21st character
}

TEST(StrRoutines, ReplaceTrimSwap)
{
    std::string s = "a-b-c";
    ReplaceChar(s, '-', '+');
    EXPECT_EQ(s, "a+b+c");
    std::u16string w = u"aXbXc";
    ReplaceCharWide(w, u'X', u'\u00FC');
    EXPECT_EQ(w, u"a\u00FCb\u00FCc");

    std::u16string all = u"one two one";
    WideReplaceAll(all, u"one", u"1");
    EXPECT_EQ(all, u"1 two 1");
    // An empty search text leaves the string as it is.
    WideReplaceAll(all, u"", u"x");
    EXPECT_EQ(all, u"1 two 1");
    std::u16string grow = u"aa";
    // Inserted text is not searched again, so each a is doubled once and the call ends.
    WideReplaceAll(grow, u"a", u"aa");
    EXPECT_EQ(grow, u"aaaa");

    std::string t = "00120";
    TrimLeftCharShort(t, '0');
    EXPECT_EQ(t, "120");
    TrimRightCharShort(t, '0');
    EXPECT_EQ(t, "12");
    // A string made up of the trimmed character alone becomes empty.
    std::string zeros = "000";
    TrimLeftCharShort(zeros, '0');
    EXPECT_EQ(zeros, "");
    std::u16string wt = u"  x  ";
    TrimLeftCharWide(wt, u' ');
    TrimRightCharWide(wt, u' ');
    EXPECT_EQ(wt, u"x");

    std::string caret = "Smith^John";
    SwapCaretParts(caret);
    EXPECT_EQ(caret, "John^Smith");
    std::string plain = "Smith";
    // Without a caret nothing changes.
    SwapCaretPartsShort(plain);
    EXPECT_EQ(plain, "Smith");
    std::u16string wc = u"a^b^c";
    // The split is at the first caret: a goes behind b^c, whose own caret stays.
    SwapCaretPartsWide(wc);
    EXPECT_EQ(wc, u"b^c^a");
}

TEST(StrRoutines, VisibleWidthAndPadding)
{
    // The control character has no visible width. The literal is in two parts because the hex
    // escape would otherwise take in the letters c and d as well.
    const std::string text = "ab\x01"
                             "cd";
    EXPECT_EQ(VisibleLength(text), 4);
    std::string cut = text;
    // Two visible characters remain, and the control character right after them is kept.
    CutToVisibleWidth(cut, 2);
    EXPECT_EQ(cut, "ab\x01");
    EXPECT_EQ(PadRightShortStr(text, 6, '.'),
              "ab\x01"
              "cd..");
    EXPECT_EQ(PadLeftShortStr("abc", 5, ' '), "  abc");
    // Too long a text loses its right end, even when padding goes on the left.
    EXPECT_EQ(PadLeftShortStr("abcdef", 3, ' '), "abc");
    EXPECT_EQ(PadRightStr("abc", 5, '*'), "abc**");
    EXPECT_EQ(PadRightStr("abcdef", 2, '*'), "ab");
    EXPECT_EQ(PadLeftStr("7", 3, '0'), "007");
    // A negative width is treated as zero.
    EXPECT_EQ(PadLeftStr("abc", -1, '0'), "");
}

TEST(WideShortStr, CountedFormsInUnalignedBuffers)
{
    // The array is aligned, so one byte further on is certain to be an odd address.
    alignas(4) uint8_t buffer[64] = {};
    uint8_t* odd = buffer + 1; // record buffers need not be aligned
    WideStrToWideShortStr(odd, u"h\u00E9llo", 100);
    // The buffer starts with a 16-bit count, low byte first, and the characters follow from byte
    // 2.
    EXPECT_EQ(WideShortStrLen(odd), 5);
    EXPECT_EQ(odd[0], 5);
    EXPECT_EQ(odd[2], 'h');
    EXPECT_EQ(WideShortStrToWideStr(odd), u"h\u00E9llo");
    EXPECT_EQ(WideShortStrToWideStr(nullptr), u"");

    uint8_t copy[64] = {};
    WideShortStrCopy(copy, odd);
    EXPECT_EQ(WideShortStrToWideStr(copy), u"h\u00E9llo");
    // The limit counts characters, not bytes.
    WideShortStrLCopy(copy, odd, 2);
    EXPECT_EQ(WideShortStrToWideStr(copy), u"h\u00E9");

    WideStrToWideShortStr(copy, u"abcdef", 3);
    EXPECT_EQ(WideShortStrToWideStr(copy), u"abc");
    PWideCharToWideShortStr(copy, u"xyz", 10);
    EXPECT_EQ(WideShortStrToWideStr(copy), u"xyz");

    // Three characters and the terminating zero need four units.
    char16_t out[4];
    WideStrToWideShortStr(copy, u"abcdef", 100);
    WideShortStrToPWideChar(out, copy, 3);
    EXPECT_EQ(std::u16string(out), u"abc");

    WideStrToWideShortStr(copy, u"last^first", 100);
    SwapCaretPartsWideShortStr(copy);
    EXPECT_EQ(WideShortStrToWideStr(copy), u"first^last");

    // The first word holds the number of entries that follow, so 20 is at position 2.
    const uint16_t words[] = {3, 10, 20, 30};
    EXPECT_EQ(WordIndexOf(20, words), 2);
    EXPECT_EQ(WordIndexOf(40, words), 0);
}

TEST(HeapBlocks, ShortStringCopiesAndBlocks)
{
    // A short string holds at most 255 characters, and the rest is dropped.
    std::string* s = NewShortStr(std::string(300, 'x'));
    EXPECT_EQ(s->size(), 255u);
    DisposeShortStr(s);
    EXPECT_EQ(s, nullptr);
    // The copy starts at character 2, counted from 1, and takes three characters.
    s = NewShortStrCopy("abcdef", 2, 3);
    EXPECT_EQ(*s, "bcd");
    DisposeShortStr(s);
    // A start behind the end still gives a string, an empty one, which has to be disposed of too.
    s = NewShortStrCopy("abc", 5, 3);
    EXPECT_EQ(*s, "");
    DisposeShortStr(s);

    void* block = AllocBlock(16);
    ASSERT_NE(block, nullptr);
    // The last byte is looked at because a new block must be zeroed throughout.
    EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0);
    FreeBlock(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(MemAvail(), 2147483646);
    EXPECT_EQ(StackAvail(), 30000);
}

TEST(Guid, FieldOrder)
{
    uint8_t a[16] = {};
    uint8_t b[16] = {};
    EXPECT_EQ(CompareGuids(a, b), 0);
    // Little-endian first field: byte 3 is the most significant.
    a[0] = 0xFF;
    b[3] = 0x01;
    // Read as numbers the first fields are 255 and 16777216, so a is smaller although its first
    // byte is larger.
    EXPECT_EQ(CompareGuids(a, b), -1);
    std::memset(a, 0, 16);
    std::memset(b, 0, 16);
    a[10] = 0xFF; // bytes compare from 15 down to 10
    b[15] = 0x01;
    EXPECT_EQ(CompareGuids(a, b), -1);
    EXPECT_EQ(CompareGuids(b, a), 1);
    std::memset(a, 0, 16);
    std::memset(b, 0, 16);
    a[9] = 1; // 16-bit field at bytes 8-9 before bytes 10-15
    b[15] = 0xFF;
    EXPECT_EQ(CompareGuids(a, b), 1);
}

TEST(StrRoutines, GuidRegistryForm)
{
    TGUID guid;
    guid.D1 = 0x0123ABCD;
    guid.D2 = 0x4567;
    guid.D3 = 0x89EF;
    const uint8_t tail[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // These eight bytes are printed in memory order, the first two as the fourth group, unlike the
    // numeric fields before them.
    std::memcpy(guid.D4, tail, 8);
    EXPECT_EQ(GuidToText(guid), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(GuidToText(TGUID()), "{00000000-0000-0000-0000-000000000000}");

    TGUID read;
    // Hex digits are read in either case.
    ASSERT_TRUE(TextToGuid("{0123abcd-4567-89ef-FEDC-ba9876543210}", read));
    EXPECT_EQ(read, guid);
    // The faults are an empty text, missing braces, a missing dash, a letter that is no hex digit,
    // a wrong separator and a trailing blank.
    for (const char* bad :
         {"", "0123ABCD-4567-89EF-FEDC-BA9876543210", "{0123ABCD-4567-89EF-FEDCBA9876543210}",
          "{0123ABCD-4567-89EF-FEDC-BA987654321G}", "{0123ABCD+4567-89EF-FEDC-BA9876543210}",
          "{0123ABCD-4567-89EF-FEDC-BA9876543210} "}) {
        // A preset value shows that a failed parse leaves the target untouched.
        TGUID kept = guid;
        EXPECT_FALSE(TextToGuid(bad, kept)) << bad;
        EXPECT_EQ(kept, guid) << bad;
    }
}

} // namespace
