// The language's file handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "CompoundTestSupport.h"
#include "VlxCommon.h"
#include "VlxEasyFile.h"
#include "VlxRamText.h"

namespace {

// Exercises the handle-based file calls of VlxEasyFile: numbering and reuse of handles, encodings,
// line reading, and handle 255 for the in-memory text. Failures are expected as engine exceptions,
// which this helper turns into their code, with 0 for no exception; other exception types pass
// through and fail the test. The fixture gives each test a directory and closes the handles
// afterwards, because the handle table outlives a single test.
int32_t EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVlxEngine& e) {
        return e.ErrorCode();
    }
    return 0;
}

struct EasyFileFixture : ::testing::Test {
    // Runs before the fixture's members are destroyed, so the files are closed while dir still
    // exists. The tests that expect exact handle numbers also need the table emptied between
    // tests.
    void TearDown() override { VlxEasyFile::CloseAll(); }
    CompoundTempDir dir;
};

TEST_F(EasyFileFixture, HandlesStartAtOneAndSkip255)
{
    std::vector<int32_t> handles;
    // 256 opens give handles 1 to 254, then 256 and 257, because 255 is passed over.
    for (int i = 0; i < 256; ++i)
        handles.push_back(VlxEasyFile::Open(dir / ("f" + std::to_string(i)), 0, 0));
    EXPECT_EQ(handles[0], 1);
    EXPECT_EQ(handles[253], 254);
    EXPECT_EQ(handles[254], 256);
    // The count is taken from 100 and may go negative, here to -156.
    EXPECT_EQ(VlxEasyFile::FreeHandles(), 100 - 256);
    VlxEasyFile::Close(1);
    // Closing a handle twice, or closing 0, is reported as code 37.
    EXPECT_EQ(EngineCode([] { VlxEasyFile::Close(1); }), 37);
    EXPECT_EQ(EngineCode([] { VlxEasyFile::Close(0); }), 37);
    EXPECT_EQ(VlxEasyFile::Open(dir / "next", 0, 0), 258); // no reuse below 1000 entries
}

TEST_F(EasyFileFixture, EntriesAreReusedFrom1000On)
{
    std::ofstream(dir / "same") << "x";
    // The last of these handles is 1001, not 1000, again because 255 is left out. Opening one file
    // repeatedly for reading spares creating 1000 files.
    for (int i = 0; i < 1000; ++i)
        VlxEasyFile::Open(dir / "same", 0, 1);
    VlxEasyFile::Close(500);
    EXPECT_EQ(VlxEasyFile::Open(dir / "same", 0, 1), 500);
    EXPECT_EQ(VlxEasyFile::Open(dir / "same", 0, 1), 1002); // 1000 files and the entry of 255
}

TEST_F(EasyFileFixture, EncodingsRoundTrip)
{
    // Each row is written, compared byte by byte on disk, then read back through the same
    // encoding. The explicit length 4 in the last row is needed because a plain literal would end
    // at its first zero byte.
    const struct {
        uint8_t encoding;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {0, u"Ab\u00e9", "Ab\xe9"},
        {1, u"\u00e9", "\x82"}, // through the OEM table
        {2, u"\u00e9", "\xe9"},
        {3, u"Ab", std::string("A\0b\0", 4)},
    };
    for (const auto& c : cases) {
        const std::string name = dir / "enc.txt";
        int32_t h = VlxEasyFile::Open(name, c.encoding, 0);
        VlxEasyFile::Write(h, c.text);
        VlxEasyFile::Close(h);
        std::ifstream in(name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << int(c.encoding);
        EXPECT_EQ(VlxEasyFile::FileSize(name), static_cast<int64_t>(c.bytes.size()));
        h = VlxEasyFile::Open(name, c.encoding, 1);
        // A count of 0 reads the whole text here, and the end is reached right after it.
        EXPECT_EQ(VlxEasyFile::Read(h, 0), c.text) << int(c.encoding);
        EXPECT_TRUE(VlxEasyFile::Eof(h));
        VlxEasyFile::Close(h);
    }
    EXPECT_EQ(VlxEasyFile::FileSize(dir / "none"), -1);
}

TEST_F(EasyFileFixture, ReadLineKeepsTheCharacterAfterALoneCr)
{
    const std::string name = dir / "lines.txt";
    // The literal is split because "\x1a" followed directly by "c" would be read as one longer hex
    // escape. The file holds 9 bytes.
    std::ofstream(name, std::ios::binary) << "a\rx\r\nb\n\x1a"
                                             "c";
    const int32_t h = VlxEasyFile::Open(name, 0, 1);
    // The lone CR ends the first line, and "x" must not be lost as if it were the second half of
    // CR LF. Character 26 does not show up in the last line.
    EXPECT_EQ(VlxEasyFile::ReadLine(h), u"a");
    EXPECT_EQ(VlxEasyFile::ReadLine(h), u"x");
    EXPECT_EQ(VlxEasyFile::ReadLine(h), u"b");
    EXPECT_EQ(VlxEasyFile::ReadLine(h), u"c");
    EXPECT_TRUE(VlxEasyFile::Eof(h));
    VlxEasyFile::Close(h);
    const int32_t appended = VlxEasyFile::Open(name, 0, 2);
    VlxEasyFile::WriteLn(appended, u"z");
    VlxEasyFile::Close(appended);
    // The 9 bytes from before plus "z" and CR LF.
    EXPECT_EQ(VlxEasyFile::FileSize(name), 12);
    // Opening for reading in a directory that does not exist raises code 1.
    EXPECT_EQ(EngineCode([&] { VlxEasyFile::Open(dir / "no/such", 0, 1); }), 1);
}

TEST_F(EasyFileFixture, Handle255IsTheInMemoryText)
{
    // Leaves known content behind, so the length of 0 below proves that opening emptied it.
    RamTextReset();
    RamTextAppend(u"old");
    EXPECT_EQ(VlxEasyFile::Open("ramtext", 0, 2), 255); // append empties it like a rewrite
    EXPECT_EQ(RamTextLength(), 0);
    VlxEasyFile::WriteLn(255, u"one");
    VlxEasyFile::Write(255, u"two");
    VlxEasyFile::Close(255);
    // "one" with CR LF is 5 characters, and "two" adds 3.
    EXPECT_EQ(VlxEasyFile::FileSize("RAMTEXT"), 8);
    EXPECT_EQ(VlxEasyFile::Open("RamText", 0, 1), 255);
    EXPECT_EQ(VlxEasyFile::ReadLine(255), u"one");
    EXPECT_EQ(VlxEasyFile::ReadLine(255), u"two");
    EXPECT_TRUE(VlxEasyFile::Eof(255));
    // Reading on after the end raises code 2, the same value RamTextStatus takes there.
    EXPECT_EQ(EngineCode([] { VlxEasyFile::ReadLine(255); }), 2);
    EXPECT_EQ(EngineCode([] { VlxEasyFile::Eof(255, true); }), 37); // as a file handle
}

} // namespace
