/*
 * Exercises the kxUtils helpers: owning and locked object lists, a growing memory stream, output
 * string buffers, path, token and number texts, and strings stored on streams. Character positions
 * in texts are one-based, while list indexes and stream positions start at 0. Object lifetimes are
 * followed through a counter, and stored strings are read back in the order they were written,
 * since nothing on the stream tells one form from another.
 */
#include "SysExceptions.h"
#include "TStringList.h"
#include "kxUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace kxUtils;

namespace {

// The destructor overrides a virtual one, so a delete through a TObject pointer is counted too.
// The counter is a plain int, for use on one thread.
struct Counted : TObject {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

// Collects tokens until NextToken returns false; position starts at 1 and carries the scan from
// call to call.
std::vector<std::u16string> Tokens(const std::u16string& text, char16_t sep, char16_t quote)
{
    std::vector<std::u16string> r;
    int32_t position = 1;
    std::u16string token;
    while (NextToken(text, sep, quote, position, token))
        r.push_back(token);
    return r;
}

} // namespace

TEST(TkxObjectList, OwnershipFollowsTheFlag)
{
    Counted::alive = 0;
    {
        TkxObjectList list(true);
        auto* kept = new Counted;
        list.Add(new Counted);
        list.Add(kept);
        list.Add(nullptr);
        list.Insert(0, new Counted);
        EXPECT_EQ(Counted::alive, 3);
        // Extract gives the object back without freeing it, so kept outlives SetCount(0) and is
        // deleted by hand below.
        EXPECT_EQ(list.Extract(kept), kept);
        EXPECT_EQ(Counted::alive, 3);
        list.SetItem(0, new Counted); // the old one is freed
        EXPECT_EQ(Counted::alive, 3);
        // Growing pads with null: three slots are in use here, so 3 and 4 are new.
        list.SetCount(5);
        EXPECT_EQ(list.GetCount(), 5);
        EXPECT_EQ(list[4], nullptr);
        list.SetCount(0);
        EXPECT_EQ(Counted::alive, 1); // only the extracted one
        EXPECT_THROW(list.GetItem(0), EListError);
        delete kept;
        list.Add(new Counted);
        list.Add(new Counted);
        EXPECT_EQ(list.Remove(list[1]), 1);
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
    {
        TkxObjectList list(false);
        Counted c;
        list.Add(&c);
        // c lives on the stack, so a list that freed it here would corrupt memory.
        list.Clear();
        EXPECT_EQ(Counted::alive, 1);
    }
}

TEST(TkxSynchronizedObjectList, SharedBetweenThreads)
{
    TkxSynchronizedObjectList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                list.Add(new TObject);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(list.GetCount(), 400);
    // The check after this one runs on another thread because a re-entrant lock would let this
    // thread in again even if it were still held.
    EXPECT_THROW(list.GetItem(400), EListError);
    // The lock was released by the failed read.
    std::thread([&] { EXPECT_EQ(list.GetCount(), 400); }).join();
    TObject* first = list.GetItem(0);
    delete list.Extract(first);
    EXPECT_EQ(list.GetCount(), 399);
}

TEST(TkxMemoryStream, CapacityAndGaps)
{
    TkxMemoryStream s;
    EXPECT_EQ(s.Write("0123456789", 10), 10);
    EXPECT_EQ(s.Capacity(), 4096);
    EXPECT_EQ(s.GetSize(), 10);
    // Capacity is rounded up, here to 8192, and the smaller Reserve below does not shrink it.
    s.Reserve(4097);
    EXPECT_EQ(s.Capacity(), 8192);
    s.Reserve(10);
    EXPECT_EQ(s.Capacity(), 8192);
    // Seeking past the end is allowed, and a read there returns 0. The write at 20 then makes the
    // size 21 and fills bytes 10 to 19 with zeros.
    EXPECT_EQ(s.Seek(20, soBeginning), 20);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Write("x", 1), 1);
    EXPECT_EQ(s.GetSize(), 21);
    s.Seek(0, soBeginning);
    char buf[21];
    ASSERT_EQ(s.Read(buf, 21), 21);
    EXPECT_EQ(std::string(buf + 10, 11), std::string(10, '\0') + "x");
    // Cutting the stream pulls the position back from 21 to the new end.
    s.SetSize(5);
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_EQ(s.Seek(-1, soEnd), 4);
    s.Seek(-3, soBeginning);
    EXPECT_EQ(s.Write("y", 1), 0);
}

TEST(TkxOutString, BuffersCutAtTheirZero)
{
    TkxOutString out;
    EXPECT_EQ(out.GetString(), "");
    char* a = out.AnsiBuffer(10);
    std::memcpy(a, "abc\0zz", 6);
    EXPECT_EQ(out.GetString(), "abc");
    EXPECT_EQ(out.GetWideString(), u"abc");

    TkxOutString wide;
    char16_t* w = wide.WideBuffer(8);
    const char16_t text[] = u"\u00fcb\u4e2d";
    std::memcpy(w, text, sizeof text);
    EXPECT_EQ(wide.GetWideString(), u"\u00fcb\u4e2d");
    // The expected literal is split because a b right after the escape would be read as another
    // hex digit. The character with no ANSI form becomes a question mark.
    EXPECT_EQ(wide.GetString(),
              "\xfc"
              "b?");
}

TEST(kxUtils, ExpandRelativePath)
{
    struct Case {
        const char* base;
        const char* name;
        const char* expected;
    };
    // Each .. removes one part of the base and stops at the root: D:\a\b with ..\..\c loses b,
    // then a, and gives D:\c. Names with a drive, a share or a leading backslash ignore the base;
    // an empty name gives the base with a closing backslash.
    const Case cases[] = {
        {"D:\\db", "..\\x.dat", "D:\\x.dat"},
        {"D:\\db", ".\\t.dat", "D:\\db\\t.dat"},
        {"D:\\db\\", "t.dat", "D:\\db\\t.dat"},
        {"D:\\db", "", "D:\\db\\"},
        {"D:\\db\\", "", "D:\\db\\"},
        {"D:\\db", "E:\\y.dat", "E:\\y.dat"},
        {"D:\\db", "\\\\srv\\share\\y", "\\\\srv\\share\\y"},
        {"D:\\db", "\\y", "\\y"},
        {"D:\\a\\b", "..\\..\\c", "D:\\c"},
        {"\\tmp\\T\\db", "..\\x.dat", "\\tmp\\T\\x.dat"},
        {"\\tmp", "..\\..\\x", "\\x"},
        {"db", "..\\x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandRelativePath(c.base, c.name), c.expected) << c.base << " + " << c.name;
}

TEST(kxUtils, NextToken)
{
    // Blanks around tokens are dropped, and separators inside quotes do not split. An opening
    // bracket given as the quote is closed by its partner; other brackets stay plain text, as {z}
    // shows.
    EXPECT_EQ(Tokens(u" a, 'b,c' ,d", u',', u'\''), (std::vector<std::u16string> {u"a", u"b,c", u"d"}));
    EXPECT_EQ(Tokens(u"(a,b),c", u',', u'('), (std::vector<std::u16string> {u"a,b", u"c"}));
    EXPECT_EQ(Tokens(u"[x;y] ; {z}", u';', u'['), (std::vector<std::u16string> {u"x;y", u"{z}"}));
    EXPECT_EQ(Tokens(u"   \t ", u',', u'\''), std::vector<std::u16string> {});
    // A leading separator yields an empty token, a trailing one yields none.
    EXPECT_EQ(Tokens(u",b", u',', 0), (std::vector<std::u16string> {u"", u"b"}));
    EXPECT_EQ(Tokens(u"a,", u',', 0), (std::vector<std::u16string> {u"a"}));
    EXPECT_EQ(Tokens(u"'open, end", u',', u'\''), (std::vector<std::u16string> {u"open, end"}));

    int32_t position = 1;
    std::string token = "x";
    // The limit cuts the token, not the scan: position 8 is already past abcdef and its separator.
    EXPECT_TRUE(NextTokenShortStr("abcdef;g", ';', 0, position, token, 3));
    EXPECT_EQ(token, "abc");
    EXPECT_EQ(position, 8);
    EXPECT_TRUE(NextTokenStr("abcdef;g", ';', 0, position, token));
    EXPECT_EQ(token, "g");
    EXPECT_FALSE(NextTokenStr("abcdef;g", ';', 0, position, token));
    EXPECT_EQ(token, "");
}

TEST(kxUtils, SplitAndJoinTokens)
{
    TStringList list;
    SplitTokens(u"a, \"b c\" ,d", u',', u'"', list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "b c");
    // Tokens are quoted whether they need it or not; passing 0 leaves out the separator or the
    // quote.
    EXPECT_EQ(JoinTokens(list, u';', u'\''), u"'a';'b c';'d'");
    EXPECT_EQ(JoinTokens(list, 0, 0), u"ab cd");
}

TEST(kxUtils, FloatTexts)
{
    struct Case {
        double value;
        const char* text;
    };
    // Texts are plain decimals without an exponent: 1e-20 is too small for the digits kept and
    // becomes 0, while 1e300 * 1e10 overflows to infinity.
    const Case cases[] = {
        {1.5, "1.5"},
        {2, "2"},
        {1.0 / 3, "0.333333333333333"},
        {-1.0 / 3, "-0.333333333333333"},
        {0, "0"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {1e-20, "0"},
        {1234567890.125, "1234567890.125"},
        {1e16, "10000000000000000"},
        {-2.5e17, "-250000000000000000"},
        {1e300 * 1e10, "INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr15(c.value), c.text) << c.value;
    EXPECT_EQ(StrToFloatDot("1.25"), 1.25);
    EXPECT_EQ(StrToFloatDot(u" -3e2 "), -300);
    try {
        StrToFloatDot("1,5");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "1,5 is not a valid floating point number");
    }
}

TEST(kxUtils, StringsOnStreams)
{
    TkxMemoryStream s;
    WriteWideString(s, u"h\u00e9");
    WriteString(s, "ab");
    WriteString(s, "");
    WriteWideString16(s, u"xyz");
    WritePaddedWideString(s, u"abc", 8);
    // Counts are in characters, not bytes, and take four bytes, or two in the 16 and padded forms.
    // Padding to 8 characters takes 2 + 16 bytes whatever the text, so the reader must pass the
    // same width.
    EXPECT_EQ(s.GetSize(), (4 + 4) + (4 + 2) + 4 + (2 + 6) + (2 + 16));
    s.Seek(0, soBeginning);
    uint8_t head[8];
    s.ReadBuffer(head, 8);
    EXPECT_EQ(std::vector<uint8_t>(head, head + 8), (std::vector<uint8_t> {2, 0, 0, 0, 'h', 0, 0xE9, 0}));
    s.Seek(0, soBeginning);
    EXPECT_EQ(ReadWideString(s), u"h\u00e9");
    EXPECT_EQ(ReadString(s), "ab");
    EXPECT_EQ(ReadString(s), "");
    EXPECT_EQ(ReadWideString16(s), u"xyz");
    EXPECT_EQ(ReadPaddedWideString(s, 8), u"abc");
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    EXPECT_THROW(WritePaddedWideString(s, u"too long", 3), EkxPreconditionFailed);

    // A damaged count never allocates beyond the stream.
    TkxMemoryStream bad;
    // At two bytes a character, this count would overflow a 32-bit byte size.
    const int32_t huge = 0x7FFFFFF0;
    bad.Write(&huge, 4);
    bad.Seek(0, soBeginning);
    EXPECT_THROW(ReadWideString(bad), EReadError);
    bad.Seek(0, soBeginning);
    EXPECT_THROW(ReadString(bad), EReadError);
}

TEST(kxUtils, SmallRoutines)
{
    EXPECT_EQ(LastCharPos('.', "a.b.c"), 4);
    EXPECT_EQ(LastCharPos('x', "abc"), 0);
    for (int i = 0; i < 50; ++i) {
        const std::u16string s = RandomLowerString(3, 6);
        ASSERT_GE(s.size(), 3u);
        ASSERT_LE(s.size(), 6u);
        for (char16_t c : s)
            ASSERT_TRUE(c >= u'a' && c <= u'z');
    }
    EXPECT_EQ(UpCaseAsciiWide(u'q'), u'Q');
    EXPECT_EQ(UpCaseAsciiWide(u'\u00e9'), u'\u00e9');
    char16_t buf[8];
    EXPECT_EQ(WideStrLen(u"abc"), 3);
    WideStrLCopy(buf, u"abcdef", 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // The limit excludes the closing zero: 7 characters and the zero exactly fill buf.
    WideStrPLCopy(buf, u"hello world", 7);
    EXPECT_EQ(std::u16string(buf), u"hello w");
    WideStrCopy(buf, u"xy");
    EXPECT_EQ(std::u16string(buf), u"xy");
    // Characters are cut to their low byte, not converted: U+0141 becomes 0x41, an A.
    EXPECT_EQ(PWideCharToShortStr(u"a\u0141b", 2), "aA");
    EXPECT_EQ(NullGuid(), TGUID {});
    EXPECT_THROW(Precondition(false, "broken"), EkxPreconditionFailed);
    EXPECT_NO_THROW(Precondition(true, "fine"));
    TkxCriticalSection cs;
    cs.Enter();
    // The owning thread may enter again, and each entry needs its own Leave.
    EXPECT_TRUE(cs.TryEnter());
    cs.Leave();
    cs.Leave();
    EXPECT_FALSE(cs.OwnedByCurrentThread());
}
