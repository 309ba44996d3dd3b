// Memo and blob block files over real files: layouts on disk, reuse of freed
// blocks, damaged files made byte by byte, a rewrite that fails part way,
// encryption and the OEM text of old levels.
#include "ByteFixtures.h"
#include "PageManagerSupport.h"
#include "VlxBlockFile.h"
#include "VlxCrypt.h"
#include "VlxPageMan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

constexpr int32_t MemoDamaged = TVlxBlockedBinaryFile::MemoDamaged;
constexpr int32_t BlobDamaged = TVlxBlockedBinaryFile::BlobDamaged;

// A block file laid out byte by byte: header, then blocks {next, payload}.
class FileImage {
public:
    // Bytes that are not set stay 0, so a block left out of the image has next 0 and, read as a
    // memo, an empty text.
    FileImage(int32_t blockSize, int64_t fileBytes) : blockSize_(blockSize), bytes_(size_t(fileBytes), '\0')
    {
    }
    // The size stored in the header is separate from blockSize_, which places the blocks of the
    // image. A test can thus store a size that no file could use.
    FileImage& Header(int32_t firstFree, int32_t count, int32_t blockSize)
    {
        Put32(bytes_, 0, firstFree);
        Put32(bytes_, 4, count);
        Put32(bytes_, 8, blockSize);
        return *this;
    }
    // A memo block: its text from offset 4 (a full block has no 0 byte).
    FileImage& Memo(int32_t n, int32_t next, const std::string& text)
    {
        const size_t at = size_t(n) * size_t(blockSize_);
        Put32(bytes_, at, next);
        bytes_.replace(at + 4, text.size(), text);
        return *this;
    }
    // Bytes at an offset of block n.
    FileImage& Bytes(int32_t n, int32_t offset, const std::string& bytes)
    {
        bytes_.replace(size_t(n) * size_t(blockSize_) + size_t(offset), bytes.size(), bytes);
        return *this;
    }
    // A first blob block: total length at offset 4.
    FileImage& Blob(int32_t n, int32_t next, int32_t length)
    {
        // Sets just the two length and link fields; the data of the value, from offset 8, has to
        // be added with Bytes.
        const size_t at = size_t(n) * size_t(blockSize_);
        Put32(bytes_, at, next);
        Put32(bytes_, at + 4, length);
        return *this;
    }
    void Save(const std::string& path) const
    {
        // The stream closes when the method returns, so the image is complete on disk before a
        // test opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes_.data(), std::streamsize(bytes_.size()));
    }

private:
    int32_t blockSize_;
    std::string bytes_;
};

// A directory file system whose reads fail from a byte position on, as a
// failing disk would.
class FailingReadFileSystem : public TkxOSFileSystem {
public:
    // A negative value turns the failures off.
    int64_t FailFrom = -1;
    int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count) override
    {
        // A read fails when its last byte lies at or beyond FailFrom, even if it starts before.
        // With 8192, a read of bytes 0..8191 still succeeds.
        if (FailFrom >= 0 && position + count > FailFrom)
            return -1;
        return TkxOSFileSystem::ReadAt(handle, buffer, position, count);
    }
};

class BlockFiles : public testing::Test {
protected:
    // Members are destroyed in reverse order: the page manager, then the file system, then the
    // directory. The storages made below refer to the first two, so block files belong in the test
    // body, where they go first.
    PageTempDir dir;
    FailingReadFileSystem fs;
    TVlxPageManager manager;

    BlockFiles()
    {
        fs.SetRootDir(dir.Path());
        manager.IncreaseCacheLimit(4096);
    }

    // The result is a bare pointer that must go straight to a block file, which takes ownership.
    // Without a file system argument the storage uses fs, so FailFrom acts on it.
    TVlxClientStorage* Storage(const std::string& name, TkxFileSystem* fileSystem = nullptr)
    {
        auto* storage = new TVlxClientStorage(manager, fileSystem ? fileSystem : &fs, 1);
        storage->FileName = name;
        return storage;
    }
    // The file is closed and opened again after creation, so a test starts from what Open makes of
    // the file and not from the state CreateFile left in the object.
    std::unique_ptr<TVlxMemoFile> NewMemo(const std::string& name, int16_t level = 5)
    {
        auto memo = std::make_unique<TVlxMemoFile>(Storage(name));
        memo->Level = level;
        EXPECT_EQ(memo->CreateFile(), 0);
        memo->Close();
        EXPECT_EQ(memo->Open(false, false), 0);
        return memo;
    }
    std::unique_ptr<TVlxBlobFile> NewBlob(const std::string& name, int32_t blockSize = 512)
    {
        auto blob = std::make_unique<TVlxBlobFile>(Storage(name));
        // The size has to be set before CreateFile, which stores it in the header.
        blob->SetBlockSize(blockSize);
        EXPECT_EQ(blob->CreateFile(), 0);
        blob->Close();
        EXPECT_EQ(blob->Open(false, false), 0);
        return blob;
    }
    template <typename File> std::unique_ptr<File> OpenExisting(const std::string& name)
    {
        auto file = std::make_unique<File>(Storage(name));
        file->Level = 5;
        // Open answers 0 even when the header is bad. Tests of damaged files rely on this and ask
        // IsDamaged afterwards.
        EXPECT_EQ(file->Open(false, false), 0);
        return file;
    }
    std::string Disk(const std::string& name)
    {
        // Reads the directory's file directly, past the page manager, so tests that look at stored
        // values call Flush first.
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string DiskBlock(const std::string& disk, int32_t n, int32_t blockSize)
    {
        // A file that ends before block n makes substr throw.
        return disk.substr(size_t(n) * size_t(blockSize), size_t(blockSize));
    }
};

// The blocks of the free chain, in order, from the file's block table.
std::vector<int32_t> FreeChain(TVlxBlockedBinaryFile& file)
{
    std::vector<TVlxBlockTableEntry> entries;
    int32_t count = 0, firstFree = 0;
    EXPECT_EQ(file.ReadBlockTable(entries, count, firstFree), 0);
    std::vector<int32_t> chain;
    // The chain ends at the first number outside 1..count, normally count + 1, the next block to
    // append. The size bound stops a cycle, which then shows as count + 1 entries. Block n is
    // entry n - 1.
    for (int32_t n = firstFree; n >= 1 && n <= count && chain.size() <= size_t(count);
         n = entries[size_t(n - 1)].Next)
        chain.push_back(n);
    return chain;
}

// The blocks of a memo chain, from the file's block table.
std::vector<int32_t> MemoChain(TVlxBlockedBinaryFile& file, int32_t first)
{
    std::vector<TVlxBlockTableEntry> entries;
    int32_t count = 0, firstFree = 0;
    EXPECT_EQ(file.ReadBlockTable(entries, count, firstFree), 0);
    std::vector<int32_t> chain;
    for (int32_t n = first; n >= 1 && n <= count && chain.size() <= size_t(count);
         n = entries[size_t(n - 1)].Next) {
        chain.push_back(n);
        // A block with the text's end closes the chain whatever its next pointer holds.
        if (entries[size_t(n - 1)].EndsChain)
            break;
    }
    return chain;
}

TEST_F(BlockFiles, NewMemoFileHoldsItsHeaderInClear)
{
    auto memo = NewMemo("t.mmo");
    const std::string disk = Disk("t.mmo");
    ASSERT_GE(disk.size(), 12u);
    // The bytes are first free 1, count 0 and block size 256 in little-endian order. The explicit
    // length 12 is needed because the literal contains zeros.
    EXPECT_EQ(disk.substr(0, 12), std::string("\x01\0\0\0\0\0\0\0\0\x01\0\0", 12));
    EXPECT_EQ(memo->GetBlockSize(), 256);
    EXPECT_EQ(memo->GetFirstFree(), 1);
    EXPECT_EQ(memo->GetBlockCount(), 0);
    EXPECT_FALSE(memo->IsDamaged());
}

TEST_F(BlockFiles, MemoTextLayoutAndLineEnds)
{
    auto memo = NewMemo("t.mmo");
    const std::string full(252, 'x');
    EXPECT_EQ(memo->WriteString(0, full), 1);
    // The first text took blocks 1 and 2, so this one starts at 3.
    EXPECT_EQ(memo->WriteString(0, "a\r\nb\nc"), 3);
    memo->Flush();
    const std::string disk = Disk("t.mmo");
    // 252 characters fill block 1; block 2 holds only the terminating 0.
    EXPECT_EQ(Le32(disk, 256), 2);
    EXPECT_EQ(DiskBlock(disk, 1, 256).substr(4), full);
    EXPECT_EQ(Le32(disk, 512), -1);
    EXPECT_EQ(disk[512 + 4], '\0');
    EXPECT_EQ(Le32(disk, 768), -1);
    // Both the CR LF and the lone LF are stored as one CR.
    EXPECT_EQ(DiskBlock(disk, 3, 256).substr(4, 6), std::string("a\rb\rc\0", 6));

    std::string text;
    EXPECT_EQ(memo->ReadString(1, text), 0);
    EXPECT_EQ(text, full);
    EXPECT_EQ(memo->ReadString(3, text), 0);
    EXPECT_EQ(text, "a\r\nb\r\nc");
    EXPECT_EQ(memo->GetMemoLength(3), 7);
    EXPECT_EQ(memo->GetMemoLength(1), 252);
    EXPECT_EQ(memo->ReadText(3, text, true, -1), 0);
    EXPECT_EQ(text, "a b c");
    // A line end that does not fit the limit whole is left out.
    EXPECT_EQ(memo->ReadText(3, text, false, 2), 0);
    EXPECT_EQ(text, "a");

    // An empty text gives block 0 and still frees the old chain.
    EXPECT_EQ(memo->WriteString(3, ""), 0);
    // The freed block 3 heads the free chain, in place of block 4, the next one to append.
    EXPECT_EQ(memo->GetFirstFree(), 3);
    EXPECT_EQ(memo->ReadString(0, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(BlockFiles, BlobValuesAcrossDataAreas)
{
    auto blob = NewBlob("t.blb");
    // Data areas of 504 bytes in a first block, then 508.
    const struct {
        int32_t length, blocks;
    } cases[] = {{1, 1}, {504, 1}, {505, 2}, {1012, 2}, {1013, 3}};
    std::vector<std::pair<int32_t, std::string>> stored;
    // Values are laid end to end, so each starts at the count so far plus 1: blocks 1, 2, 3, 5 and
    // 7, with 9 blocks in the end.
    int32_t expectedCount = 0;
    for (const auto& c : cases) {
        std::string value(size_t(c.length), '\0');
        // The pattern depends on position and length, so data taken from a wrong block or from
        // another value does not compare equal.
        for (int32_t i = 0; i < c.length; ++i)
            value[size_t(i)] = char(i * 7 + c.length);
        const int32_t first = blob->WriteString(0, value);
        EXPECT_EQ(first, expectedCount + 1) << c.length;
        expectedCount += c.blocks;
        EXPECT_EQ(blob->GetBlockCount(), expectedCount) << c.length;
        stored.emplace_back(first, value);
    }
    // Reading starts after the last write, so a value that had overwritten an earlier one would
    // show here.
    for (const auto& [first, value] : stored) {
        std::string back;
        EXPECT_EQ(blob->ReadString(first, back), 0);
        EXPECT_EQ(back, value);
        EXPECT_EQ(blob->GetBlobSize(first), int32_t(value.size()));
        // The type word is the value's first two bytes, low byte first, or 0 for a value shorter
        // than that. For length 504 the bytes are 0xF8 and 0xFF, giving 0xFFF8.
        const int32_t word = value.size() < 2 ? 0 : uint8_t(value[0]) | uint8_t(value[1]) << 8;
        EXPECT_EQ(blob->GetBlobTypeWord(first), word);
    }
    EXPECT_EQ(blob->WriteString(0, ""), 0);
    blob->Flush();
    const std::string disk = Disk("t.blb");
    EXPECT_EQ(Le32(disk, 8), 512);
    EXPECT_EQ(Le32(disk, 3 * 512 + 4), 505); // first block of the 505-byte value
    EXPECT_EQ(Le32(disk, 3 * 512), 4);
    EXPECT_EQ(Le32(disk, 4 * 512), -1);
}

TEST_F(BlockFiles, FreedBlocksAreReusedHeadFirstThenTheFileGrows)
{
    auto blob = NewBlob("t.blb");
    const int32_t a = blob->WriteString(0, std::string(600, 'a')); // blocks 1, 2
    const int32_t b = blob->WriteString(0, "b");                   // block 3
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 3);
    EXPECT_EQ(blob->DeleteChain(a), 0);
    EXPECT_EQ(blob->GetFirstFree(), 1);
    // Three blocks: both freed blocks, head first, then one appended.
    const std::string c(1300, 'c');
    // 1300 bytes are 504 + 508 + 288. They go to blocks 1, 2 and 4, because block 3 still holds
    // "b".
    EXPECT_EQ(blob->WriteString(0, c), 1);
    EXPECT_EQ(blob->GetBlockCount(), 4);
    std::vector<TVlxBlockTableEntry> entries;
    int32_t count = 0, firstFree = 0;
    ASSERT_EQ(blob->ReadBlockTable(entries, count, firstFree), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(entries[0].Next, 2);
    EXPECT_EQ(entries[1].Next, 4);
    EXPECT_EQ(entries[3].Next, -1);
    EXPECT_EQ(entries[0].Length, 1300);
    // Entry 2 is block 3, whose length of 1 shows that "b" was left alone.
    EXPECT_EQ(entries[2].Length, 1);
    std::string back;
    EXPECT_EQ(blob->ReadString(1, back), 0);
    EXPECT_EQ(back, c);

    // A rewrite puts the new value in other blocks and frees the old chain.
    EXPECT_EQ(blob->WriteString(1, "d"), 5);
    // The old chain 1 -> 2 -> 4 was still in use while "d" was written, which is why "d" went to
    // block 5 and not to block 1.
    EXPECT_EQ(FreeChain(*blob), (std::vector<int32_t> {1, 2, 4}));
    EXPECT_EQ(blob->ReadString(5, back), 0);
    EXPECT_EQ(back, "d");
}

TEST_F(BlockFiles, MemoRewriteKeepsBothValuesApart)
{
    auto memo = NewMemo("t.mmo");
    const int32_t a = memo->WriteString(0, std::string(300, 'a')); // 1, 2
    ASSERT_EQ(a, 1);
    const int32_t b = memo->WriteString(a, "new");
    // The old value is freed after the new one is written, so its blocks 1 and 2 cannot be reused
    // yet and the new text lands in block 3.
    EXPECT_EQ(b, 3);
    EXPECT_EQ(FreeChain(*memo), (std::vector<int32_t> {1, 2}));
    EXPECT_EQ(MemoChain(*memo, b), std::vector<int32_t> {3});
    std::string text;
    EXPECT_EQ(memo->ReadString(b, text), 0);
    EXPECT_EQ(text, "new");
}

// A stored size of 0 stands for 4096. The other cases sit at the limits: 65768 is the largest size
// accepted, 65769 is one too many, and 8 and -1 are below the minimum of 12.
TEST_F(BlockFiles, BlobBlockSizeFromTheHeader)
{
    const struct {
        int32_t stored, opened;
        bool damaged;
    } cases[] = {{0, 4096, false},     {4096, 4096, false}, {65768, 65768, false},
                 {65769, 65769, true}, {-1, -1, true},      {8, 8, true}};
    for (const auto& c : cases) {
        const std::string name = "s" + std::to_string(c.stored) + ".blb";
        // The image is large enough for block 1 to lie inside the file at the largest size. A
        // first free block beyond the end would mark the file damaged by itself and hide what is
        // tested here.
        FileImage(512, 3 * 65536).Header(1, 0, c.stored).Save(dir / name);
        auto blob = OpenExisting<TVlxBlobFile>(name);
        EXPECT_EQ(blob->GetBlockSize(), c.opened) << c.stored;
        EXPECT_EQ(blob->IsDamaged(), c.damaged) << c.stored;
        // With an unusable block size reads are refused as well as writes, unlike damage that lies
        // just in the free chain.
        if (c.damaged) {
            std::string back;
            EXPECT_EQ(blob->WriteString(0, "x"), BlobDamaged);
            EXPECT_EQ(blob->ReadString(1, back), BlobDamaged);
        }
    }
    // A value spread over blocks of the default size.
    auto blob = OpenExisting<TVlxBlobFile>("s0.blb");
    // At 4096 bytes per block the value takes 4088 bytes in the first block and 912 in a second.
    const std::string value(5000, 'v');
    EXPECT_EQ(blob->WriteString(0, value), 1);
    std::string back;
    EXPECT_EQ(blob->ReadString(1, back), 0);
    EXPECT_EQ(back, value);
}

TEST_F(BlockFiles, FirstFreeBeyondTheEndRefusesWritesOnly)
{
    // 8192 bytes hold 32 memo blocks and 16 blob blocks.
    FileImage(256, 8192).Header(40, 1, 256).Memo(1, -1, std::string("hello\0", 6)).Save(dir / "t.mmo");
    FileImage(512, 8192).Header(17, 1, 512).Blob(1, -1, 3).Bytes(1, 8, "abc").Save(dir / "t.blb");
    // First free 40 and 17 lie past even the position right behind the last block, which would be
    // 32 and 16.
    auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
    auto blob = OpenExisting<TVlxBlobFile>("t.blb");
    EXPECT_TRUE(memo->IsDamaged());
    EXPECT_TRUE(blob->IsDamaged());
    std::string text;
    // Reading follows the value's own chain and does not need the free chain, so it still works on
    // a file marked damaged.
    EXPECT_EQ(memo->ReadString(1, text), 0);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(blob->ReadString(1, text), 0);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(memo->WriteString(0, "x"), MemoDamaged);
    EXPECT_EQ(memo->WriteString(1, "x"), MemoDamaged);
    EXPECT_EQ(blob->WriteData(0, "x", 1), BlobDamaged);
    // The refused writes left the header's count as it was.
    EXPECT_EQ(memo->GetBlockCount(), 1);
}

TEST_F(BlockFiles, FileAtTheLargestBlockNumberCannotGrow)
{
    // A sparse file of 2^28 memo blocks whose free chain is exhausted.
    FileImage(256, 8192).Header(268435455, 268435454, 256).Save(dir / "big.mmo");
    // This lengthens the file to 2^36 bytes without writing them. The cast keeps the product from
    // overflowing 32 bits.
    if (truncate((dir / "big.mmo").c_str(), int64_t(268435456) * 256) != 0)
        GTEST_SKIP() << "no sparse file of 64 GiB here";
    auto memo = OpenExisting<TVlxMemoFile>("big.mmo");
    EXPECT_FALSE(memo->IsDamaged());
    // The count is already MaxBlockNo and the first free block is count + 1, so nothing can be
    // reused and one more block would need number 268435455.
    EXPECT_EQ(memo->WriteString(0, "x"), TVlxBlockedBinaryFile::FileTooLarge);
    // A refused write changes neither count nor first free block.
    EXPECT_EQ(memo->GetBlockCount(), 268435454);
    EXPECT_EQ(memo->GetFirstFree(), 268435455);
}

TEST_F(BlockFiles, BrokenMemoChainsAreFoundPromptly)
{
    const std::string fullX(252, 'x');
    // The texts fill their blocks without an end byte, so a walk has to follow the next pointers.
    // First free 5 is count + 1, a sound and empty free chain, so opening finds no damage.
    FileImage(256, 8192)
        .Header(5, 4, 256)
        .Memo(1, 2, fullX) // 1 -> 2 -> 1: a cycle
        .Memo(2, 1, fullX)
        .Memo(3, 99, fullX)         // a link beyond the block count
        .Memo(4, 0x10000000, fullX) // a link to block 0
        .Save(dir / "t.mmo");
    for (int32_t first : {1, 3, 4, 7, -1}) {
        // Opened anew for each case because the damage flag stays set once a walk has failed.
        // Blocks 7 and -1 are bad as first blocks, with no link involved.
        auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
        ASSERT_FALSE(memo->IsDamaged());
        std::string text;
        EXPECT_EQ(memo->ReadString(first, text), MemoDamaged) << first;
        EXPECT_TRUE(memo->IsDamaged()) << first;
        EXPECT_EQ(memo->GetMemoLength(first), MemoDamaged) << first;
        EXPECT_EQ(memo->DeleteChain(first), MemoDamaged) << first;
        // The free chain is sound, so it is the flag set by the failed read that refuses this
        // write.
        EXPECT_EQ(memo->WriteString(0, "x"), MemoDamaged) << first;
    }
}

TEST_F(BlockFiles, ChainsRunningPastTheEndOfAFileCutShortAreDamaged)
{
    const std::string text(20000, 'm');
    // Kept outside the block so that it outlives the memo object. The blob's value starts at block
    // 1 too, so the loop uses this number for both files.
    int32_t first = 0;
    {
        auto memo = NewMemo("t.mmo");
        first = memo->WriteString(0, text);
        ASSERT_EQ(first, 1);
        memo->Flush();
    }
    {
        auto blob = NewBlob("t.blb");
        ASSERT_EQ(blob->WriteData(0, text.data(), int32_t(text.size())), 1);
        blob->Flush();
    }
    // Cut inside a late block, inside the second block and at its start.
    for (int64_t cut : {20000, 600, 512}) {
        // The cuts go from long to short because the same files are shortened again in each round.
        // The header survives every cut and still counts 80 memo blocks, so the end of the file
        // has to limit the chain.
        ASSERT_EQ(truncate((dir / "t.mmo").c_str(), cut), 0);
        ASSERT_EQ(truncate((dir / "t.blb").c_str(), cut), 0);
        auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
        std::string read;
        EXPECT_EQ(memo->ReadString(first, read), MemoDamaged) << cut;
        // The string is cleared first and filled on success, so the blocks read before the break
        // do not appear as a partial value.
        EXPECT_TRUE(read.empty()) << cut;
        EXPECT_EQ(memo->GetMemoLength(first), MemoDamaged) << cut;
        auto blob = OpenExisting<TVlxBlobFile>("t.blb");
        EXPECT_EQ(blob->ReadString(first, read), BlobDamaged) << cut;
        EXPECT_TRUE(read.empty()) << cut;
    }
}

TEST_F(BlockFiles, BrokenBlobChainsAreFoundPromptly)
{
    // Lengths of 600 exceed the 504 bytes of a first block, so the link must be followed. Block 5
    // claims 2540 bytes, while five blocks hold 504 + 4 * 508 = 2536.
    FileImage(512, 8192)
        .Header(6, 5, 512)
        .Blob(1, 1, 600)         // a chain into itself
        .Blob(2, 77, 600)        // a link beyond the block count
        .Blob(3, -1, 0x7FFFFFF0) // a length far beyond the file
        .Blob(4, -1, -5)         // a negative length
        .Blob(5, 1, 5 * 508)     // longer than every block of the file
        .Save(dir / "t.blb");
    for (int32_t first : {1, 2, 3, 4, 5, 9}) {
        auto blob = OpenExisting<TVlxBlobFile>("t.blb");
        ASSERT_FALSE(blob->IsDamaged());
        std::string bytes;
        EXPECT_EQ(blob->ReadString(first, bytes), BlobDamaged) << first;
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(blob->IsDamaged()) << first;
        EXPECT_EQ(blob->DeleteChain(first), BlobDamaged) << first;
    }
    auto blob = OpenExisting<TVlxBlobFile>("t.blb");
    // The size query checks the length field too and does not hand out a size the file cannot
    // hold.
    EXPECT_EQ(blob->GetBlobSize(3), BlobDamaged);
    EXPECT_EQ(blob->GetBlobSize(4), BlobDamaged);
}

TEST_F(BlockFiles, BrokenFreeChainFailsTheWriteAndKeepsTheOldValue)
{
    FileImage(256, 8192)
        .Header(2, 3, 256)
        .Memo(1, -1, std::string("old\0", 4))
        .Memo(2, 3, "")
        .Memo(3, -1, "") // a freed block must not end with -1
        .Save(dir / "t.mmo");
    auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
    // 600 characters need three blocks. Block 2 is written, then block 3 turns out to end the free
    // chain with -1. The code is BlobDamaged even though this is a memo file.
    EXPECT_EQ(memo->WriteString(1, std::string(600, 'n')), BlobDamaged);
    EXPECT_TRUE(memo->IsDamaged());
    std::string text;
    // The old chain is freed after a complete write, so block 1 still holds the value.
    EXPECT_EQ(memo->ReadString(1, text), 0);
    EXPECT_EQ(text, "old");
    // Block 2, written and then given back, heads the free chain again.
    EXPECT_EQ(memo->GetFirstFree(), 2);
    EXPECT_EQ(FreeChain(*memo), (std::vector<int32_t> {2}));
}

TEST_F(BlockFiles, RewriteThatFailsPartWayKeepsTheOldValue)
{
    // Value "old" in block 1; blocks 2..41 freed; blocks 32 and up lie in
    // the file's second 8192 bytes.
    {
        auto memo = NewMemo("t.mmo");
        ASSERT_EQ(memo->WriteString(0, "old"), 1);
        // 39 full blocks and one with 10 characters make 40, numbers 2..41.
        const int32_t big = memo->WriteString(0, std::string(39 * 252 + 10, 'b'));
        ASSERT_EQ(big, 2);
        ASSERT_EQ(memo->GetBlockCount(), 41);
        ASSERT_EQ(memo->DeleteChain(big), 0);
        memo->Flush();
    }
    // Set after the first object is gone, so the file is prepared without failures. The header and
    // blocks 0..31 stay readable.
    fs.FailFrom = 8192;
    {
        auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
        // 35 full blocks and one for the end byte would use blocks 2..37. The write gets through
        // block 31 and fails at block 32, at byte 8192.
        EXPECT_EQ(memo->WriteString(1, std::string(35 * 252, 'n')), TVlxBlockedBinaryFile::ReadFailure);
        std::string text;
        EXPECT_EQ(memo->ReadString(1, text), 0);
        EXPECT_EQ(text, "old");
        // The blocks written so far have gone back to the free chain, which starts at 2 as before.
        EXPECT_EQ(memo->GetFirstFree(), 2);
        memo->Flush();
    }
    // Reads work again, and a fresh object shows the state that the failed rewrite left on disk.
    fs.FailFrom = -1;
    auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
    std::string text;
    EXPECT_EQ(memo->ReadString(1, text), 0);
    EXPECT_EQ(text, "old");
    // Every block is either in the value or free, never both.
    const std::vector<int32_t> value = MemoChain(*memo, 1);
    const std::vector<int32_t> free = FreeChain(*memo);
    EXPECT_EQ(value, std::vector<int32_t> {1});
    std::set<int32_t> all(free.begin(), free.end());
    // Equal sizes mean that no block is in the free chain twice.
    EXPECT_EQ(all.size(), free.size());
    all.insert(value.begin(), value.end());
    // 41 distinct numbers with lowest 1 and highest 41 are exactly blocks 1..41. A lost block, or
    // one both free and in the value, would make the set smaller.
    EXPECT_EQ(all.size(), 41u);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 41);
}

TEST_F(BlockFiles, EncipheredBlocksAndClearHeader)
{
    auto cipher = VlxCrypt::CreateEncryption(temBlowfish, u"pass word");
    ASSERT_TRUE(cipher);
    const std::string value = "secret memo text";
    {
        auto memo = std::make_unique<TVlxMemoFile>(Storage("t.mmo"));
        memo->Level = 5;
        // The file keeps a bare pointer, so the cipher must outlive it; it is declared before both
        // memo objects. It is set before CreateFile and again on the second object before Open.
        memo->SetEncryption(cipher.get());
        ASSERT_EQ(memo->CreateFile(), 0);
        memo->Close();
        ASSERT_EQ(memo->Open(false, false), 0);
        ASSERT_EQ(memo->WriteString(0, value), 1);
        memo->Flush();
    }
    const std::string disk = Disk("t.mmo");
    EXPECT_EQ(disk.substr(0, 12), std::string("\x02\0\0\0\x01\0\0\0\0\x01\0\0", 12));
    std::string block = DiskBlock(disk, 1, 256);
    EXPECT_EQ(block.find("secret"), std::string::npos);
    // A separate cipher object with the same password decrypts block 1 alone, so a block is
    // enciphered whole and does not depend on other blocks.
    VlxCrypt::CreateEncryption(temBlowfish, u"pass word")->Decrypt(block.data(), 256);
    EXPECT_EQ(Le32(block, 0), -1);
    EXPECT_EQ(block.substr(4, value.size() + 1), value + '\0');

    auto memo = std::make_unique<TVlxMemoFile>(Storage("t.mmo"));
    memo->Level = 5;
    memo->SetEncryption(cipher.get());
    ASSERT_EQ(memo->Open(true, false), 0);
    std::string text;
    EXPECT_EQ(memo->ReadString(1, text), 0);
    EXPECT_EQ(text, value);
}

TEST_F(BlockFiles, OldLevelsKeepMemoTextInOem)
{
    const struct {
        int16_t level;
        char stored;
    } cases[] = {{1, '\x82'}, {2, '\xE9'}};
    for (const auto& c : cases) {
        const std::string name = "l" + std::to_string(c.level) + ".mmo";
        auto memo = NewMemo(name, c.level);
        ASSERT_EQ(memo->WriteString(0, "caf\xE9"), 1);
        memo->Flush();
        // Level 1 stores the last letter as 0x82, its OEM code, and level 2 keeps 0xE9. The
        // std::string around "caf" matters: adding a char to the bare literal would move a
        // pointer.
        EXPECT_EQ(Disk(name).substr(256 + 4, 5), std::string("caf") + c.stored + '\0') << c.level;
        std::string text;
        EXPECT_EQ(memo->ReadString(1, text), 0);
        EXPECT_EQ(text, "caf\xE9");
    }
}

TEST_F(BlockFiles, BlockTableOfMemoFileAndShortFile)
{
    auto memo = NewMemo("t.mmo");
    // 252 characters fill block 1 and the other 8 go to block 2 with the end byte.
    ASSERT_EQ(memo->WriteString(0, std::string(260, 'q')), 1);
    std::vector<TVlxBlockTableEntry> entries;
    int32_t count = 0, firstFree = 0;
    ASSERT_EQ(memo->ReadBlockTable(entries, count, firstFree), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(firstFree, 3);
    EXPECT_EQ(entries[0].Next, 2);
    // Block 1 is full and has no end byte, so the text goes on in block 2.
    EXPECT_FALSE(entries[0].EndsChain);
    EXPECT_EQ(entries[0].Length, -1);
    EXPECT_TRUE(entries[1].EndsChain);

    // A header counting 40 blocks over a file of 32.
    FileImage(256, 8192).Header(41, 40, 256).Save(dir / "short.mmo");
    auto shortFile = OpenExisting<TVlxMemoFile>("short.mmo");
    EXPECT_EQ(shortFile->ReadBlockTable(entries, count, firstFree), 1);
    // 8192 bytes hold 32 blocks, and without the header block 31 remain. The vector from the first
    // call is replaced, not added to.
    EXPECT_EQ(count, 31);
    EXPECT_EQ(entries.size(), 31u);
}

TEST_F(BlockFiles, FreeChainEndingFarBeyondTheCountStillLinksTheChain)
{
    // Block 2 is the only freed block; its next (50) only marks the end.
    FileImage(256, 8192)
        .Header(2, 2, 256)
        .Memo(1, -1, std::string("one\0", 4))
        .Memo(2, 50, "")
        .Save(dir / "t.mmo");
    auto memo = OpenExisting<TVlxMemoFile>("t.mmo");
    const std::string text(400, 't');
    // 400 characters need two blocks: freed block 2 is reused and block 3 is appended.
    ASSERT_EQ(memo->WriteString(0, text), 2);
    EXPECT_EQ(memo->GetBlockCount(), 3);
    // Block 2 must now link to 3. Had the 50 from its time as a freed block been kept, the text
    // would break off there.
    EXPECT_EQ(MemoChain(*memo, 2), (std::vector<int32_t> {2, 3}));
    std::string back;
    EXPECT_EQ(memo->ReadString(2, back), 0);
    EXPECT_EQ(back, text);
}

TEST_F(BlockFiles, EmptyDiscardAndResyncReloadTheHeader)
{
    auto memo = NewMemo("t.mmo");
    ASSERT_EQ(memo->WriteString(0, "kept"), 1);
    memo->Flush();
    // Not flushed, so the file on disk still has the header with one block, which DiscardChanges
    // goes back to.
    ASSERT_EQ(memo->WriteString(0, "dropped"), 2);
    EXPECT_EQ(memo->DiscardChanges(), 0);
    EXPECT_EQ(memo->GetBlockCount(), 1);
    EXPECT_EQ(memo->GetFirstFree(), 2);
    // The dropped value's block 2 is handed out again.
    EXPECT_EQ(memo->WriteString(0, "again"), 2);

    // 9000 characters take 36 blocks, 3..38, and push the file past 8192 bytes. The size check
    // after Empty can then tell a shortened file from one whose header alone was reset.
    ASSERT_EQ(memo->WriteString(0, std::string(9000, 'e')), 3);
    memo->Flush();
    EXPECT_GT(Disk("t.mmo").size(), 8192u);
    EXPECT_EQ(memo->Empty(), 0);
    EXPECT_EQ(memo->GetFirstFree(), 1);
    EXPECT_EQ(memo->GetBlockCount(), 0);
    EXPECT_EQ(memo->WriteString(0, "again"), 1);
    memo->Flush();
    EXPECT_EQ(Disk("t.mmo").size(), 8192u);
    EXPECT_EQ(memo->Resync(), 0);
    EXPECT_EQ(memo->GetBlockCount(), 1);
}

TEST_F(BlockFiles, ResyncFollowsAChangedBlockSize)
{
    auto blob = NewBlob("t.blb");
    // 1500 bytes are 504 + 508 + 488, so blocks 1..3 are used and the first free block is 4.
    ASSERT_EQ(blob->WriteString(0, std::string(1500, 'r')), 1);
    blob->Flush();
    // The file made again elsewhere with blocks of 1024 bytes.
    {
        // Opening for both input and output keeps the contents; output alone would empty the file.
        std::fstream file(dir / "t.blb", std::ios::binary | std::ios::in | std::ios::out);
        // Offset 8 is the block size field. First free block and count before it stay as they
        // were, so the next value starts at block 4.
        file.seekp(8);
        file.write("\0\x04\0\0", 4);
    }
    EXPECT_EQ(blob->Resync(), 0);
    EXPECT_EQ(blob->GetBlockSize(), 1024);
    const std::string value(2000, 'n');
    // At 1024 bytes per block the value needs 1016 + 984 bytes, two blocks. Block 4 now starts at
    // byte 4096, behind the old data.
    EXPECT_EQ(blob->WriteString(0, value), 4);
    std::string back;
    EXPECT_EQ(blob->ReadString(4, back), 0);
    EXPECT_EQ(back, value);
    // Block 1 at the new size starts inside the old value: its length field
    // holds value bytes.
    EXPECT_EQ(blob->ReadString(1, back), BlobDamaged);
}

TEST_F(BlockFiles, ValuesInsideACompoundFile)
{
    // Declared before the blob files, whose storages use it, so it is destroyed after them.
    std::unique_ptr<TkxFileSystem> compound = MakeFileSystem(FileSystemKind::Compound, dir.Path());
    const std::string value(700, 'w');
    {
        TVlxBlobFile blob(Storage("t.blb", compound.get()));
        ASSERT_EQ(blob.CreateFile(), 0);
        blob.Close();
        ASSERT_EQ(blob.Open(false, false), 0);
        ASSERT_EQ(blob.WriteString(0, value), 1);
        blob.Flush();
    }
    // A second object with its own storage opens the file read-only, so the value has to come from
    // what the first one flushed.
    TVlxBlobFile blob(Storage("t.blb", compound.get()));
    ASSERT_EQ(blob.Open(true, false), 0);
    std::string back;
    EXPECT_EQ(blob.ReadString(1, back), 0);
    EXPECT_EQ(back, value);
}

} // namespace
