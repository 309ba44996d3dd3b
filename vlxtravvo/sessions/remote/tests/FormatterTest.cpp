// The wire encoding of message fields: what each writer puts down, byte for
// byte, and how the readers take replies that keep to the form and replies
// that do not.
#include "RemoteTestSupport.h"
#include "SysExceptions.h"
#include "VlxFormatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

std::string HexOf(TkxMemoryStream& stream)
{
    Msg bytes;
    // Both sides of a comparison become hex text through the same Msg code, so a mismatch prints
    // the bytes.
    bytes.Raw(std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize()));
    return bytes.Hex();
}

// A stream holding the bytes, positioned at its start.
void Load(TkxMemoryStream& stream, const Msg& bytes)
{
    // Emptying the stream first keeps bytes of an earlier, longer load from remaining behind the
    // new ones, where AtEnd and the range checks would count them.
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.Write(bytes.Bytes().data(), static_cast<int32_t>(bytes.Bytes().size()));
    stream.SetPosition(0);
}

void ExpectCannotRead(const std::function<void()>& read)
{
    try {
        read();
        // ADD_FAILURE records the failure without throwing, so the handler below does not take it
        // for the expected exception.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The text is compared too, so an Exception raised for another reason does not pass as a
        // refused read.
        EXPECT_EQ(e.Message(), "Cannot read");
    }
}

TEST(FormatterTest, WritersPutDownEachFormByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(TVlxFormatter&)> write;
        Msg expected;
    };
    // The zero in the middle shows that blocks and raw bytes are written by their count and do not
    // stop at a zero, as strings do.
    const uint8_t block[3] = {0xAA, 0x00, 0x55};
    // Numbers go out low byte first: -5 is 0xFFFB and gives FB FF. Counts take four bytes, and for
    // wide strings they count characters: three characters give a count of 3 followed by six
    // bytes. PChar and raw bytes have no count in front.
    const Case cases[] = {
        {"int16", [](TVlxFormatter& f) { f.WriteSmallInt(-5); }, Msg().Raw({0xFB, 0xFF})},
        {"int32", [](TVlxFormatter& f) { f.WriteInteger(0x12345678); }, Msg().Raw({0x78, 0x56, 0x34, 0x12})},
        {"string", [](TVlxFormatter& f) { f.WriteString("inv"); }, Msg().Raw({3, 0, 0, 0, 'i', 'n', 'v'})},
        {"empty string", [](TVlxFormatter& f) { f.WriteString(""); }, Msg().Raw({0, 0, 0, 0})},
        {"string ends at its zero", [](TVlxFormatter& f) { f.WriteString(std::string("ab\0cd", 5)); },
         Msg().Raw({2, 0, 0, 0, 'a', 'b'})},
        {"8-bit string keeps its bytes", [](TVlxFormatter& f) { f.WriteString("\xE9"); },
         Msg().Raw({1, 0, 0, 0, 0xE9})},
        {"wide string", [](TVlxFormatter& f) { f.WriteWideString(u"A\u00e9\u20ac"); },
         Msg().Raw({3, 0, 0, 0, 0x41, 0, 0xE9, 0, 0xAC, 0x20})},
        {"empty wide string", [](TVlxFormatter& f) { f.WriteWideString(u""); }, Msg().Raw({0, 0, 0, 0})},
        {"block", [&](TVlxFormatter& f) { f.WriteBlock(block, 3); }, Msg().Raw({3, 0, 0, 0, 0xAA, 0, 0x55})},
        {"empty block", [&](TVlxFormatter& f) { f.WriteBlock(block, 0); }, Msg().Raw({0, 0, 0, 0})},
        {"PChar", [](TVlxFormatter& f) { f.WritePChar("ab"); }, Msg().Raw({'a', 'b', 0})},
        {"empty PChar", [](TVlxFormatter& f) { f.WritePChar(""); }, Msg().Raw({0})},
        {"raw bytes", [&](TVlxFormatter& f) { f.WriteBuffer(block, 3); }, Msg().Raw({0xAA, 0, 0x55})},
        {"no raw bytes", [&](TVlxFormatter& f) { f.WriteBuffer(block, 0); }, Msg()},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so that the expected bytes are the whole content and a
        // failing case does not disturb the next.
        TkxMemoryStream stream;
        TVlxFormatter formatter(stream);
        c.write(formatter);
        EXPECT_EQ(HexOf(stream), c.expected.Hex()) << c.what;
    }
}

TEST(FormatterTest, WritersAppendAtThePositionAndGrowTheStream)
{
    TkxMemoryStream stream;
    // The reserve is smaller than what follows, so the long string has to make the stream grow
    // while the two bytes already written stay in place.
    stream.Reserve(8192);
    TVlxFormatter formatter(stream);
    formatter.WriteSmallInt(1);
    const std::string big(10000, 'x');
    formatter.WriteString(big);
    // This one is an ASSERT because the test goes on to read Memory()[6], which must exist.
    ASSERT_EQ(stream.GetSize(), 2 + 4 + 10000);
    // The content is 10006 bytes, which does not fit in 8192. The next multiple of 4096 is 12288.
    EXPECT_EQ(stream.Capacity(), 12288); // grown in steps of 4096
    // Offset 6 is the first character, after two bytes of int16 and four bytes of count.
    EXPECT_EQ(stream.Memory()[6], 'x');
}

TEST(FormatterTest, ReadersTakeFieldsInOrder)
{
    TkxMemoryStream stream;
    TVlxFormatter formatter(stream);
    Load(stream, Msg().I16(-2).I32(70000).Str("abc").WStr(u"\u00e9z").Block({9, 8}).Raw({1, 2, 3}));
    EXPECT_EQ(formatter.ReadSmallInt(), -2);
    EXPECT_EQ(formatter.ReadInteger(), 70000);
    char text[8];
    // The maximum leaves out the terminating zero, so a buffer of 8 is read with 7.
    formatter.ReadString(text, 7);
    EXPECT_STREQ(text, "abc");
    char16_t wide[8];
    formatter.ReadWideString(wide, 7);
    EXPECT_EQ(std::u16string(wide), u"\u00e9z");
    uint8_t block[4] = {};
    // A block shorter than the maximum is no failure: the return value is the number of bytes
    // stored, here 2 of at most 4.
    EXPECT_EQ(formatter.ReadBlock(block, 4), 2);
    EXPECT_EQ(block[1], 8);
    uint8_t raw[3];
    // Raw bytes have no count in the stream, so the reader must know how many to ask for.
    EXPECT_EQ(formatter.ReadBuffer(raw, 3), 3);
    EXPECT_EQ(raw[2], 3);
    EXPECT_TRUE(formatter.AtEnd());
}

// A field longer than the maximum is stored cut and consumed whole: the next
// field is read from where it starts (a server that keeps to the maxima sees
// no difference).
TEST(FormatterTest, OverlongFieldsAreCutAndTheNextFieldStillReads)
{
    TkxMemoryStream stream;
    TVlxFormatter formatter(stream);
    Load(stream,
         Msg().Str("abcdef").I16(7).WStr(u"wxyz").I16(8).Block(Pattern(10)).I16(9).Str("gone").I16(10));
    // The question marks make sure that the zero found after the text was written by ReadString
    // and was not there before.
    char text[4] = {'?', '?', '?', '?'};
    // Three of six characters are stored, with the zero in text[3], and the other three are
    // skipped. Were they left in the stream, the next read would give bytes of the string instead
    // of 7.
    formatter.ReadString(text, 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(formatter.ReadSmallInt(), 7);
    char16_t wide[3];
    formatter.ReadWideString(wide, 2);
    EXPECT_EQ(std::u16string(wide), u"wx");
    EXPECT_EQ(formatter.ReadSmallInt(), 8);
    std::vector<uint8_t> block(4);
    EXPECT_EQ(formatter.ReadBlock(block.data(), 4), 4);
    EXPECT_EQ(block, Pattern(4));
    EXPECT_EQ(formatter.ReadSmallInt(), 9);
    char none[1] = {'?'};
    formatter.ReadString(none, 0); // only the terminator
    EXPECT_EQ(none[0], '\0');
    EXPECT_EQ(formatter.ReadSmallInt(), 10);
}

TEST(FormatterTest, FieldsRunningPastTheReplyCannotBeRead)
{
    struct Case {
        const char* what;
        Msg reply;
        std::function<void(TVlxFormatter&)> read;
    };
    // The buffers are larger than the replies and the maxima fit them, so what stops each read is
    // the end of the reply.
    char text[300];
    char16_t wide[300];
    uint8_t block[300];
    // A count is held against the bytes left even when the maximum is 0 and nothing would be
    // stored. The wide count 2 needs four bytes and finds three. The count 0x40000001 doubles to
    // 0x80000002, beyond an int32, so a reader that multiplied in 32 bits would see a negative
    // size.
    const Case cases[] = {
        {"int16 at the end", Msg().Raw({1}), [](TVlxFormatter& f) { f.ReadSmallInt(); }},
        {"int32 at the end", Msg().Raw({1, 2, 3}), [](TVlxFormatter& f) { f.ReadInteger(); }},
        {"string count beyond the reply", Msg().I32(5).Raw({'a', 'b'}),
         [&](TVlxFormatter& f) { f.ReadString(text, 299); }},
        {"negative string count", Msg().I32(-1).Raw({'a'}),
         [&](TVlxFormatter& f) { f.ReadString(text, 299); }},
        {"huge string count", Msg().I32(0x7FFFFFFF), [&](TVlxFormatter& f) { f.ReadString(text, 0); }},
        {"wide count counts characters", Msg().I32(2).Raw({'a', 0, 'b'}),
         [&](TVlxFormatter& f) { f.ReadWideString(wide, 299); }},
        {"wide count that overflows in bytes", Msg().I32(0x40000001).Raw({0, 0}),
         [&](TVlxFormatter& f) { f.ReadWideString(wide, 0); }},
        {"block beyond the reply", Msg().I32(200).Raw({1}),
         [&](TVlxFormatter& f) { f.ReadBlock(block, 300); }},
        {"count cut short", Msg().Raw({5, 0}), [&](TVlxFormatter& f) { f.ReadBlock(block, 300); }},
        {"raw bytes beyond the reply", Msg().Raw({1, 2}), [&](TVlxFormatter& f) { f.ReadBuffer(block, 3); }},
    };
    for (const Case& c : cases) {
        // The check itself sits in a helper shared by all cases, so the trace is what names the
        // failing one.
        SCOPED_TRACE(c.what);
        TkxMemoryStream stream;
        TVlxFormatter formatter(stream);
        Load(stream, c.reply);
        ExpectCannotRead([&] { c.read(formatter); });
    }
}

TEST(FormatterTest, NothingToReadIsNoFailure)
{
    TkxMemoryStream stream;
    TVlxFormatter formatter(stream);
    uint8_t byte = 0x5A;
    // The stream is still empty here: a count of zero or below returns 0 before the end of the
    // stream matters, and the byte keeps its value.
    EXPECT_EQ(formatter.ReadBuffer(&byte, 0), 0);
    EXPECT_EQ(formatter.ReadBuffer(&byte, -4), 0);
    EXPECT_EQ(byte, 0x5A);
    // Two zero counts, the first for the string and the second for the block. The string still
    // stores its terminator, while the block leaves its target alone.
    Load(stream, Msg().I32(0).I32(0));
    char text[1] = {'?'};
    formatter.ReadString(text, 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(formatter.ReadBlock(&byte, 1), 0);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_TRUE(formatter.AtEnd());
}

} // namespace
