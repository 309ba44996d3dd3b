// Blob files at every block size the format allows (12 to 65768 bytes), over
// both kinds of file system: values of every shape read back, block n lies at
// n * block size, and a file of another program that is not padded to whole
// cache blocks reads and grows. Sizes beyond the format are refused.
#include "ByteFixtures.h"
#include "PageManagerSupport.h"
#include "VlxBlockFile.h"
#include "VlxPageMan.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A value whose every byte tells where it stands.
std::string Value(size_t length, int seed)
{
    std::string value(length, '\0');
    for (size_t i = 0; i < length; ++i)
        value[i] = char((i * 131 + size_t(seed) * 7) % 251);
    return value;
}

class BlobBlockSizes : public testing::TestWithParam<std::tuple<FileSystemKind, int32_t>> {
protected:
    PageTempDir dir;
    std::unique_ptr<TkxFileSystem> fs = MakeFileSystem(std::get<0>(GetParam()), dir.Path());
    TVlxPageManager manager;
    const int32_t blockSize = std::get<1>(GetParam());

    BlobBlockSizes() { manager.IncreaseCacheLimit(8192); }

    std::unique_ptr<TVlxBlobFile> Blob()
    {
        auto* storage = new TVlxClientStorage(manager, fs.get(), 1);
        storage->FileName = "t.blb";
        auto blob = std::make_unique<TVlxBlobFile>(storage);
        blob->Level = 5;
        return blob;
    }

    void ExpectValues(TVlxBlobFile& blob, const std::vector<std::pair<int32_t, std::string>>& values)
    {
        for (const auto& [first, value] : values) {
            std::string back;
            ASSERT_EQ(blob.ReadString(first, back), 0) << first;
            EXPECT_EQ(back, value) << "value at block " << first;
            EXPECT_EQ(blob.GetBlobSize(first), int32_t(value.size()));
        }
    }
};

TEST_P(BlobBlockSizes, ValuesRoundTripAndBlocksLieAtTheirOffsets)
{
    const size_t size = size_t(blockSize);
    // One byte, exactly the first data area, one byte more, several blocks,
    // and a value far larger than a cache block.
    const std::vector<size_t> lengths = {1, size - 8, size - 7, 3 * size + 5, 70000};
    std::vector<std::pair<int32_t, std::string>> values;
    {
        auto blob = Blob();
        blob->SetBlockSize(blockSize);
        ASSERT_EQ(blob->CreateFile(), 0);
        blob->Close();
        ASSERT_EQ(blob->Open(false, false), 0);
        ASSERT_FALSE(blob->IsDamaged());
        for (size_t i = 0; i < lengths.size(); ++i) {
            const std::string value = Value(lengths[i], int(i));
            const int32_t first = blob->WriteString(0, value);
            ASSERT_GT(first, 0) << lengths[i];
            values.emplace_back(first, value);
        }
        ExpectValues(*blob, values);
        // A rewrite reuses the freed blocks of the old value.
        const std::string shorter = Value(size / 2, 9);
        const int32_t again = blob->WriteString(values[3].first, shorter);
        ASSERT_GT(again, 0);
        values[3] = {again, shorter};
        blob->Flush();
    }

    // The layout on disk: the header's block size, and each value's total
    // length at offset 4 of its first block.
    const std::string disk = ReadWholeFile(*fs, "t.blb");
    EXPECT_EQ(Le32(disk, 8), blockSize);
    const int32_t count = Le32(disk, 4);
    ASSERT_GE(disk.size(), size_t(count + 1) * size);
    for (const auto& [first, value] : values)
        EXPECT_EQ(Le32(disk, size_t(first) * size + 4), int32_t(value.size())) << first;

    auto blob = Blob();
    ASSERT_EQ(blob->Open(true, false), 0);
    EXPECT_EQ(blob->GetBlockSize(), blockSize);
    ExpectValues(*blob, values);
    blob->Close();

    // Exactly the file's blocks, as another program may leave it.
    fs->DeleteFile("t.blb");
    WriteWholeFile(*fs, "t.blb", disk.substr(0, size_t(count + 1) * size));
    ASSERT_EQ(blob->Open(false, false), 0);
    ASSERT_FALSE(blob->IsDamaged());
    ExpectValues(*blob, values);
    const std::string added = Value(2 * size + 3, 11);
    const int32_t first = blob->WriteString(0, added);
    ASSERT_GT(first, 0);
    values.emplace_back(first, added);
    blob->Flush();
    blob->Close();
    ASSERT_EQ(blob->Open(true, false), 0);
    ExpectValues(*blob, values);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlobBlockSizes,
                         testing::Combine(testing::Values(FileSystemKind::OS, FileSystemKind::Compound),
                                          testing::Values(12, 1000, 3000, 5000, 12000, 12288, 65768)),
                         [](const auto& info) {
                             return (std::get<0>(info.param) == FileSystemKind::OS ? "OS" : "Compound")
                                 + std::to_string(std::get<1>(info.param));
                         });

TEST(BlobBlockSizeLimits, SizesBeyondTheFormatAreRefused)
{
    PageTempDir dir;
    TkxOSFileSystem fs;
    fs.SetRootDir(dir.Path());
    TVlxPageManager manager;
    manager.IncreaseCacheLimit(4096);
    for (const int32_t size : {-1, 8, 11, 65769, 100000}) {
        auto* storage = new TVlxClientStorage(manager, &fs, 1);
        storage->FileName = "bad.blb";
        TVlxBlobFile blob(storage);
        blob.SetBlockSize(size);
        EXPECT_EQ(blob.CreateFile(), TVlxBlockedBinaryFile::WriteFailure) << size;
        EXPECT_FALSE(blob.IsOpen());
        EXPECT_FALSE(fs.FileExists("bad.blb")) << size;
    }
}

} // namespace
