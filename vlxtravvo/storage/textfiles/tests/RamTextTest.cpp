// The in-memory text, line lists and the memory buffer.
#include <gtest/gtest.h>

#include <fstream>

#include "CompoundTestSupport.h"
#include "VlxRamFile.h"
#include "VlxRamText.h"
#include "VlxTextLines.h"

namespace {

// Checks the in-memory text, the line lists built on it, and the RAM file and buffer calls.
// RamText is shared by the whole process, so the tests that use it begin by resetting it or by
// filling it through RamTextFromLines, which resets it. Expected texts are cut to RamTextLength
// because the buffer is longer than its content.
TEST(RamText, ReadsAppendsAndGrows)
{
    RamTextReset();
    RamTextAppend(u"x");
    std::u16string text;
    RamTextRead(text, 5);
    EXPECT_EQ(text, u"x");
    EXPECT_TRUE(RamTextEof());
    RamTextRead(text, 1);
    EXPECT_EQ(RamTextStatus, 2);

    RamTextReset();
    const size_t capacity = RamText.Text.size();
    RamTextAppend(std::u16string(capacity + 1, u'a'));
    EXPECT_EQ(RamText.Text.size(), capacity + 1 + 255);
    EXPECT_EQ(RamTextLength(), static_cast<int32_t>(capacity + 1));
    RamTextReset();
    EXPECT_EQ(RamTextLength(), 0);
}

TEST(RamText, ReadLineKeepsALoneCrWithItsNextCharacter)
{
    RamTextReset();
    RamTextAppend(u"one\r\ntw\ro\r\nlast");
    // Appending does not move the read position; the rewind sets it to 1 and the status to 0.
    RamTextRewind();
    std::u16string line;
    EXPECT_EQ(RamTextReadLine(line, 1000), 0);
    EXPECT_EQ(line, u"one");
    EXPECT_EQ(RamTextReadLine(line, 1000), 0);
    EXPECT_EQ(line, u"tw\ro");
    EXPECT_EQ(RamTextReadLine(line, 1000), 2); // no line end, but no error
    EXPECT_EQ(line, u"last");
    EXPECT_EQ(RamTextStatus, 0);
    // The result is 2 as for "last", so only the status tells a line without an end from a read
    // past the end.
    EXPECT_EQ(RamTextReadLine(line, 1000), 2);
    EXPECT_EQ(RamTextStatus, 2);
}

TEST(RamText, ReplaceAndClipboard)
{
    RamTextReset();
    RamTextAppend(u"a <b> a");
    // The search text is matched unencoded, while the replacement is stored encoded.
    EXPECT_EQ(RamTextReplace(u"<b>", u"<i>", true), 0);
    EXPECT_EQ(RamText.Text.substr(0, static_cast<size_t>(RamTextLength())), u"a &lt;i&gt; a");
    EXPECT_EQ(RamTextReplace(u"zz", u"", false), 1);
    RamTextToClipboard();
    // Emptying the text in between proves that what is compared next came from the clipboard.
    RamTextReset();
    RamTextFromClipboard();
    EXPECT_EQ(RamText.Text.substr(0, static_cast<size_t>(RamTextLength())), u"a &lt;i&gt; a");
    EXPECT_EQ(RamText.Mode, 2);
    EXPECT_TRUE(IsRamTextName("ramText"));
}

TEST(TextLines, SplitJoinAndTheInMemoryText)
{
    // One run longer than the limit: 255 characters, then the remaining 45.
    TTextLines lines = SplitTextLines(std::string(300, 'x'));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text.size(), 255u);
    EXPECT_EQ(lines[0].Kind, 2);
    EXPECT_EQ(lines[1].Text.size(), 45u);
    EXPECT_EQ(lines[1].Kind, 2);

    lines = SplitTextLines("ab  \r\ncd\nef");
    ASSERT_EQ(lines.size(), 3u);
    // The lone LF after "cd" comes back as CR LF, and the blanks after "ab" survive because
    // joining does not trim.
    EXPECT_EQ(JoinTextLines(lines), "ab  \r\ncd\r\nef");
    lines.push_back({"gh  ", 1});
    RamTextFromLines(lines); // trailing blanks of kind-0 lines only
    EXPECT_EQ(RamText.Text.substr(0, static_cast<size_t>(RamTextLength())), u"ab\r\ncd\r\nefgh   ");
    // The kinds are not all kept on the way back: "ef" and "gh" with its blanks had no line end
    // between them, so four lines return as three.
    const TTextLines back = RamTextToLines();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].Text, "efgh   ");
    EXPECT_EQ(WriteTextFile("RAMTEXT", "1\r\n2"), 0);
    // "1", CR, LF and "2" make 4 characters.
    EXPECT_EQ(RamTextLength(), 4);
}

TEST(RamFile, ReadsLinesWithAWidth)
{
    CompoundTempDir dir;
    // With width 10 a line breaks at a blank where there is one, so "hello" has kind 1. A word
    // without blanks is cut after 9 characters as kind 2. The last line has kind 0 even without a
    // line end, which differs from SplitTextLines.
    const struct {
        std::string text;
        std::vector<std::pair<std::string, int>> lines;
    } cases[] = {
        {"hello world", {{"hello", 1}, {"world", 0}}},
        {"abcdefghijkl", {{"abcdefghi", 2}, {"jkl", 0}}},
        {"ab\r\ncd\r\n", {{"ab", 0}, {"cd", 0}}},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "t.txt", std::ios::binary) << c.text;
        TTextLines lines;
        ASSERT_EQ(ReadTextLines(dir / "t.txt", lines, 10), 0);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Text, c.lines[i].first) << c.text;
            EXPECT_EQ(lines[i].Kind, c.lines[i].second) << c.text;
        }
    }
    TTextLines none;
    // A file that cannot be loaded gives 37.
    EXPECT_EQ(ReadTextLines(dir / "missing.txt", none, 128), 37);
}

TEST(RamFile, BufferReadsWhatWasWrittenAndStopsAtItsEnd)
{
    CompoundTempDir dir;
    // The name given here is the one the buffer is saved under by RamFileFree(true) below.
    RamBufferAllocate(12, dir / "save.bin");
    RamBufferWriteString("abc");
    EXPECT_EQ(RamIOResult, 0);
    // "abc" takes 7 of the 12 bytes, so the 7 characters of this string no longer fit in the
    // remaining 5.
    RamBufferWriteString("toolong");
    EXPECT_EQ(RamIOResult, 2);
    RamFileFree(true);
    RamFileLoad(dir / "save.bin");
    ASSERT_EQ(RamIOResult, 0);
    // The size shows that the refused write left nothing in the saved file.
    EXPECT_EQ(RamFile.Data.size(), 7u);
    EXPECT_EQ(RamBufferReadString(), "abc");
    RamFileFree(false);
}

} // namespace
