// The transaction log: its bytes, the walk back in reverse with the old
// values, and a roll-back that stops half way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "CompoundTestSupport.h"
#include "FileWriteSeam.h"
#include "VlxCommon.h"
#include "VlxRedoLog.h"
#include "kxOSFileSystem.h"

namespace {

// A second, independent read of the file: it shows only what the log has already written, so
// entries still in memory are missing from the result. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log is given the table's name, Item.dat, and the tests find its file beside it as Item.tra.
// The file system is a member, so it outlives the logs that a test makes on its stack.
struct RedoLogFixture : ::testing::Test {
    CompoundTempDir dir;
    TkxOSFileSystem fs;
    std::string table = dir / "Item.dat";
};

TEST_F(RedoLogFixture, EntriesAreLaidOutWithTrailingLengths)
{
    // The second argument is the record size: three bytes here, matching the image "xyz" passed
    // below.
    TVlxRedoLog log(&fs, 3, false, table);
    log.CreateFile();
    log.LogInsert(0x0102);
    TVlxBlobDataList values(2);
    values[0].Column = 4;
    values[0].Data = "ab";
    values[1].Column = 0; // not logged
    log.LogDelete(9, "xyz", values);
    log.Write(); // the entries wait in memory until then
    // Each entry ends with the length of what stands before that length, its own four bytes not
    // counted: 1 + 4 = 5 for the insert, 1 + 4 + 3 = 8 for the delete, 1 + 4 + 2 = 7 for the
    // value. A walk from the end finds the start of an entry through it.
    const std::vector<uint8_t> expected
        = {0xB0, 0xC0, 0xD0, 0xE0, 0, 0,   0,   0,               // header
           0,    0x02, 0x01, 0,    0, 5,   0,   0,   0,          // insert
           2,    9,    0,    0,    0, 'x', 'y', 'z', 8, 0, 0, 0, // delete with its image
           3,    4,    0,    0,    0, 'a', 'b', 7,   0, 0, 0};   // 8-bit value of column 4
    EXPECT_EQ(FileBytes(dir / "Item.tra"), expected);
}

TEST_F(RedoLogFixture, EntriesWaitInMemoryUntilTheLogIsWrittenReadOrMarked)
{
    TVlxRedoLog log(&fs, 100, false, table);
    log.CreateFile();
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), 8u) << "the header is written at once";
    const std::string image(100, 'r');
    // One entry takes 109 bytes: kind 1, record number 4, image 100, trailing length 4.
    for (int32_t n = 1; n <= 10; ++n)
        log.LogDelete(n, image.data(), TVlxBlobDataList());
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), 8u);
    // The position counts entries in memory too: 1098 here, while the file still has its 8 header
    // bytes.
    EXPECT_EQ(log.Position(), 8 + 10 * 109);
    log.Write();
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), size_t(8 + 10 * 109));

    // Many entries are written in large pieces as they come; a walk back
    // or a mark reads and writes the log with every entry in it.
    for (int32_t n = 11; n <= 20000; ++n)
        log.LogDelete(n, image.data(), TVlxBlobDataList());
    // The whole log would be 2180008 bytes. A size above 1048576 but below that shows that pieces
    // went out without a call of Write, and that a tail is still held back.
    const size_t size = FileBytes(dir / "Item.tra").size();
    EXPECT_GT(size, size_t(1) << 20);
    EXPECT_LT(size, size_t(8 + 20000 * 109));
    log.MarkFlushed();
    EXPECT_EQ(log.FlushedLength(), 8 + 20000 * 109);
    log.LogInsert(20001);
    // The insert was logged after the mark and is still in memory, yet the walk has to meet it
    // first.
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.RecordNo(), 20001);
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.RecordNo(), 20000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.RecordBuffer()), 100), image);
    // The nine bytes of the last insert reached the file through the walk. Reading two entries
    // back does not shorten the file.
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), size_t(8 + 20000 * 109 + 9));
}

TEST_F(RedoLogFixture, TheWalkGoesBackInReverseWithTheOldValues)
{
    {
        // This log goes out of scope without Write; the second one below still has to find its
        // entries in the file.
        TVlxRedoLog log(&fs, 4, false, table);
        log.CreateFile();
        log.LogInsert(11);
        TVlxBlobDataList values(2);
        values[0] = {1, "memo text", u""};
        values[1] = {3, "", u"wide \u00e9"};
        log.LogModify(2, "MMMM", values);
        TVlxBlobDataList empty(1);
        empty[0] = {1, "", u""};
        log.LogDelete(5, "DDDD", empty);
    }
    TVlxRedoLog log(&fs, 4, false, table);
    ASSERT_EQ(log.Open(), 0);
    // Values are logged after the record they belong to, so the walk back meets them first. One
    // call gathers them and stops at the record's own entry.
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.Kind(), TVlxRedoLog::rkDelete);
    EXPECT_EQ(log.RecordNo(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.RecordBuffer()), 4), "DDDD");
    ASSERT_EQ(log.Values().size(), 1u);
    EXPECT_EQ(log.Values()[0].Data, "");
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.Kind(), TVlxRedoLog::rkModify);
    EXPECT_EQ(log.RecordNo(), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.RecordBuffer()), 4), "MMMM");
    // Two values were logged, but the list is indexed by column number less one: column 3 stands
    // at index 2, which makes three elements, with the unlogged column 2 between them.
    ASSERT_EQ(log.Values().size(), 3u);
    EXPECT_EQ(log.Values()[0].Data, "memo text");
    EXPECT_EQ(log.Values()[2].WideData, u"wide \u00e9");
    ASSERT_TRUE(log.ReadPrevious());
    EXPECT_EQ(log.Kind(), TVlxRedoLog::rkInsert);
    EXPECT_EQ(log.RecordNo(), 11);
    EXPECT_FALSE(log.ReadPrevious());
    log.Discard();
    EXPECT_FALSE(std::filesystem::exists(dir / "Item.tra"));
}

TEST_F(RedoLogFixture, AnInterruptedRollBackIsFinishedLater)
{
    {
        TVlxRedoLog log(&fs, 1, false, table);
        log.CreateFile();
        for (int32_t n = 1; n <= 3; ++n)
            log.LogInsert(n);
    }
    {
        TVlxRedoLog log(&fs, 1, false, table);
        ASSERT_EQ(log.Open(), 0);
        ASSERT_TRUE(log.ReadPrevious());
        EXPECT_EQ(log.RecordNo(), 3);
        // The cut falls at the start of the entry last read, so the log shrinks from 8 + 3 * 9 =
        // 35 bytes to 26 and the next walk begins at record 2. Cutting after each undone entry
        // keeps it from being undone twice.
        log.CutBack(); // record 3 undone, then the roll-back fails
    }
    TVlxRedoLog log(&fs, 1, false, table);
    ASSERT_EQ(log.Open(), 0);
    std::vector<int32_t> rest;
    while (log.ReadPrevious())
        rest.push_back(log.RecordNo());
    EXPECT_EQ(rest, (std::vector<int32_t> {2, 1}));
}

TEST_F(RedoLogFixture, TheFlushedMarkStandsInTheHeaderAndCutsTheLogBack)
{
    {
        TVlxRedoLog log(&fs, 1, false, table);
        log.CreateFile();
        EXPECT_EQ(log.FlushedLength(), 0);
        log.LogInsert(1);
        log.LogInsert(2);
        // The mark is the log's length at this moment: 8 + 2 * 9 = 26. The third insert then
        // brings the file to 35 bytes without moving the mark.
        log.MarkFlushed(); // the table flushed its files here
        EXPECT_EQ(log.FlushedLength(), 26);
        log.LogInsert(3);
    }
    const std::vector<uint8_t> bytes = FileBytes(dir / "Item.tra");
    ASSERT_EQ(bytes.size(), 35u);
    // Bytes 4 to 7 hold the flushed length, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t> {0xB0, 0xC0, 0xD0, 0xE0, 26, 0, 0, 0}));

    TVlxRedoLog log(&fs, 1, false, table);
    ASSERT_EQ(log.Open(), 0);
    EXPECT_EQ(log.FlushedLength(), 26);
    // Cutting at the mark drops record 3, logged after the flush, and the walk starts from the new
    // end.
    log.CutAt(log.FlushedLength());
    std::vector<int32_t> rest;
    while (log.ReadPrevious())
        rest.push_back(log.RecordNo());
    EXPECT_EQ(rest, (std::vector<int32_t> {2, 1}));
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), 26u);
    log.CutAt(0);
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), 8u) << "the header stays";
}

// Entries still in memory that a cut takes away never reach the file.
TEST_F(RedoLogFixture, ACutWritesOnlyTheEntriesInMemoryBeforeIt)
{
    TVlxRedoLog log(&fs, 1, false, table);
    log.CreateFile();
    log.LogInsert(1);
    log.LogInsert(2);
    log.Write(); // 26 bytes in the file
    for (int32_t n = 3; n <= 5; ++n)
        log.LogInsert(n);
    int64_t writes = FileWriteSeam::Count();
    // Entries 3 to 5 wait in memory at 26, 35 and 44. A cut at 35 keeps only the first of them, so
    // a single write of nine bytes gives the file its final size.
    log.CutAt(35);
    EXPECT_EQ(FileWriteSeam::Count() - writes, 1) << "the entry kept, where the file then ends";
    const std::vector<uint8_t> bytes = FileBytes(dir / "Item.tra");
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 26, bytes.end()),
              (std::vector<uint8_t> {0, 3, 0, 0, 0, 5, 0, 0, 0}));

    log.LogInsert(4);
    writes = FileWriteSeam::Count();
    // This cut takes away entry 4, still in memory, and entry 3, already in the file; nothing is
    // left to write but the new size, which counts as one write.
    log.CutAt(26);
    EXPECT_EQ(FileWriteSeam::Count() - writes, 1) << "only the size";
    EXPECT_EQ(FileBytes(dir / "Item.tra").size(), 26u);
    std::vector<int32_t> rest;
    while (log.ReadPrevious())
        rest.push_back(log.RecordNo());
    EXPECT_EQ(rest, (std::vector<int32_t> {2, 1}));
}

TEST_F(RedoLogFixture, ForeignOrDamagedLogsAreNotWalked)
{
    // The length is passed explicitly because the bytes contain zeros. The temporary stream closes
    // at the end of the statement, before the log opens the file.
    std::ofstream(dir / "Item.tra", std::ios::binary).write("\x01\x02\x03\x04\0\0\0\0", 8);
    TVlxRedoLog other(&fs, 1, false, table);
    EXPECT_EQ(other.Open(), -1);
    TVlxRedoLog missing(&fs, 1, false, dir / "None.dat");
    EXPECT_LT(missing.Open(), 0);

    // A length that points before the entries.
    std::ofstream(dir / "Item.tra", std::ios::binary)
        .write("\xB0\xC0\xD0\xE0\0\0\0\0\0\0\0\0\0\x50\0\0\0", 17);
    TVlxRedoLog damaged(&fs, 1, false, table);
    // Open accepts the file because its header is right; the bad length shows only when the walk
    // uses it. 0x50 is 80, and 17 - 4 - 80 lies far before the first entry at 8.
    ASSERT_EQ(damaged.Open(), 0);
    try {
        damaged.ReadPrevious();
        ADD_FAILURE() << "a damaged log was walked";
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
    }
}

} // namespace
