/*
 * Tests a table as the group of files it is on disk: a record file, plus a memo and a blob file
 * when its columns call for them. The tests drive TVlxTableFiles against one open database in a
 * temporary directory, creating tables, changing them and reopening them to compare rows. Refusals
 * are checked by engine code and exact message together, and then by what is left on disk or still
 * readable. The sample helpers supply the columns, the rows and the expected values.
 */
#include <gtest/gtest.h>

#include "CompoundTestSupport.h"
#include "SampleTables.h"
#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxCommon.h"
#include "VlxCrypt.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// db is declared after dir and so is destroyed first, while the directory object still exists.
// Table objects local to a test body go before both, which matters because the database refuses to
// close under an open table.
class TableFiles : public ::testing::Test {
protected:
    CompoundTempDir dir;
    TVlxDatabaseStorage db;

    void SetUp() override
    {
        std::filesystem::create_directory(dir / "db");
        db.Open(dir / "db");
    }

    // An action that returns normally reaches ADD_FAILURE. An exception of another type is not
    // caught here and fails the test through the framework.
    static void ExpectError(const std::function<void()>& action, int32_t code, const std::string& text)
    {
        try {
            action();
            ADD_FAILURE() << "no error " << code;
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), code);
            EXPECT_EQ(WideToUtf8(e.Description()), text);
        }
    }
};

TEST_F(TableFiles, RefusedColumnsAndExistingFilesAreEngineErrors)
{
    TVlxTableFiles t(db, 1, "Item.dat");
    t.Level = 3;
    ExpectError([&] { t.AddColumn("Name", ftString, 0); }, 143, "Field size of field \"Name\" is zero");
    // The refused call above must have left no column behind, or this "Name" would itself be a
    // duplicate.
    t.AddColumn("Name", ftString, 10);
    // Names are compared without regard to case, and a different type does not make the name
    // acceptable.
    ExpectError([&] { t.AddColumn("name", ftLongInt, 0); }, 71, "Duplicate identifier \"name\"");
    t.Create();
    EXPECT_EQ(t.MemoFile(), nullptr); // no memo or blob column: no such files
    EXPECT_EQ(t.BlobFile(), nullptr);
    t.Close();

    TVlxTableFiles again(db, 1, "Item.dat");
    again.AddColumn("Name", ftString, 10);
    ExpectError([&] { again.Create(); }, 72, "Table file \"Item.dat\" already exists");
    ExpectError([&] { again.ReadMemo({}, 1); }, 14, "\"1\" is not a data field");
}

TEST_F(TableFiles, ATableWhoseBlobFileCannotBeMadeLeavesNoFiles)
{
    std::filesystem::create_directory(dir / "db/Item.blb"); // in the way
    TVlxTableFiles t(db, 1, "Item.dat");
    sample::AddColumns(t);
    ExpectError([&] { t.Create(); }, 3, "Error while writing to file \"Item.blb\"");
    EXPECT_FALSE(t.IsOpen());
    // Creation is undone as a whole, so neither the record file nor the memo file may remain. The
    // directory in the way was not made by the table and must survive.
    EXPECT_FALSE(std::filesystem::exists(dir / "db/Item.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "db/Item.mmo"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "db/Item.blb"));
}

TEST_F(TableFiles, TheDatabaseCannotBeClosedUnderItsTables)
{
    sample::MakeTable(db, "Item.dat", 4, 2);
    auto t = std::make_unique<TVlxTableFiles>(db, 1, "Item.dat");
    t->Open(true, false);
    EXPECT_THROW(db.Close(), EInvalidOperation);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(sample::Read(*t, 2), sample::Expected(2));
    // Destroying the table object is enough to release the database; no explicit Close of the
    // table is needed.
    t.reset();
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(TableFiles, RewrittenValuesReuseTheirBlocks)
{
    sample::MakeTable(db, "Item.dat", 4, 3);
    TVlxTableFiles t(db, 1, "Item.dat");
    t.Open(false, true);
    std::vector<uint8_t> rec;
    // Reading the record first gives rec its current block numbers, so the old chains are known
    // when the same values are written again. WriteRecord then stores the new numbers.
    auto rewrite = [&] {
        t.ReadRecord(2, rec);
        sample::Write(t, rec, sample::Expected(2));
        t.WriteRecord(2, rec);
    };
    // A new chain is written before the old one is freed: the first rewrite
    // takes fresh blocks, later ones take the freed blocks again.
    rewrite();
    const int32_t memoBlocks = t.MemoFile()->GetBlockCount();
    const int32_t blobBlocks = t.BlobFile()->GetBlockCount();
    for (int round = 0; round < 4; ++round)
        rewrite();
    EXPECT_EQ(t.MemoFile()->GetBlockCount(), memoBlocks);
    EXPECT_EQ(t.BlobFile()->GetBlockCount(), blobBlocks);
    t.Flush();
    t.Close();
    t.Open(true, false);
    // Rows 1 and 3 were not rewritten. They are compared too, because a block wrongly taken for
    // reuse would damage them.
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(sample::Read(t, i), sample::Expected(i)) << i;
    // Emptied values free their chains and read back empty.
    t.Open(false, true);
    t.ReadRecord(3, rec);
    t.SetMemo(rec, t.FindColumn("Note"), "");
    t.SetBlob(rec, t.FindColumn("Picture"), "");
    t.SetWideMemo(rec, t.FindColumn("Remark"), u"");
    // Block 0 means that the value has no chain.
    EXPECT_EQ(t.ValueBlock(rec, t.FindColumn("Note")), 0);
    t.WriteRecord(3, rec);
    sample::Row row = sample::Read(t, 3);
    EXPECT_EQ(row.Note, "");
    EXPECT_EQ(row.Picture, "");
    EXPECT_EQ(row.Remark, u"");
    EXPECT_EQ(row.Name, sample::Expected(3).Name);
}

// A table's blob file at block sizes that do not fit the cache's blocks, in
// clear and enciphered (a block need not be a whole number of cipher blocks).
TEST_F(TableFiles, BlobFilesAtBlockSizesBesideTheCacheBlocks)
{
    // 65768 is the largest size accepted; the next test has 65769 refused. It is 4110 cipher
    // blocks of 16 bytes and 8 bytes over, while 12000 is exactly 750.
    const struct {
        int32_t blockSize;
        uint8_t mode;
    } cases[] = {{3000, temNone}, {12000, temRijndael}, {65768, temRijndael}};
    // 150000 bytes need several blocks even at the largest size. The 253-byte pattern does not
    // line up with the block sizes (3000 leaves 217 over), so a misplaced block shows as wrong
    // bytes.
    std::string big(150000, '\0');
    for (size_t k = 0; k < big.size(); ++k)
        big[k] = char(k % 253);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockSize);
        const std::string file = "B" + std::to_string(c.blockSize) + ".dat";
        {
            TVlxTableFiles t(db, 1, file);
            t.Level = 5;
            t.EncryptionMode = c.mode;
            t.Password = u"Sesam 1";
            t.BlobBlockSize = c.blockSize;
            sample::AddColumns(t);
            t.Create();
            for (int32_t i = 1; i <= 3; ++i) {
                std::vector<uint8_t> rec = t.NewRecord();
                sample::Write(t, rec, sample::Expected(i));
                if (i == 2)
                    t.SetBlob(rec, t.FindColumn("Picture"), big);
                t.AppendRecord(rec);
            }
            t.Flush();
        }
        TVlxTableFiles t(db, 1, file);
        t.Open(true, false, u"Sesam 1");
        // This object was not told the block size, so it must have come from the file.
        EXPECT_EQ(t.BlobFile()->GetBlockSize(), c.blockSize);
        for (int32_t i = 1; i <= 3; ++i) {
            sample::Row expected = sample::Expected(i);
            if (i == 2)
                expected.Picture = big;
            EXPECT_EQ(sample::Read(t, i), expected) << i;
        }
    }
}

// Block sizes beyond the format: a new table with one is refused and leaves
// no files; a blob file whose header claims one opens damaged, and its
// values are refused with the engine's message.
TEST_F(TableFiles, BlobBlockSizesBeyondTheFormatAreRefused)
{
    for (const int32_t size : {8, 65769, 100000}) {
        TVlxTableFiles t(db, 1, "Item.dat");
        t.BlobBlockSize = size;
        sample::AddColumns(t);
        ExpectError([&] { t.Create(); }, 3, "Error while writing to file \"Item.blb\"");
        for (const char* name : {"db/Item.dat", "db/Item.mmo", "db/Item.blb"})
            EXPECT_FALSE(std::filesystem::exists(dir / name)) << size << " " << name;
    }

    sample::MakeTable(db, "Item.dat", 5, 2);
    for (const int32_t claim : {65769, 100000, -1}) {
        {
            // Opening for both input and output keeps the existing content, so only the four
            // patched bytes change.
            std::fstream blb(dir / "db/Item.blb", std::ios::binary | std::ios::in | std::ios::out);
            // Low byte first: 65769 is 0x000100E9 and becomes E9 00 01 00.
            const char bytes[4] = {char(claim), char(claim >> 8), char(claim >> 16), char(claim >> 24)};
            blb.seekp(8);
            blb.write(bytes, 4);
        }
        TVlxTableFiles t(db, 1, "Item.dat");
        // Open itself succeeds; the damage is reported only when a blob value is used.
        t.Open(false, false);
        ASSERT_TRUE(t.BlobFile()->IsDamaged()) << claim;
        std::vector<uint8_t> rec;
        t.ReadRecord(1, rec);
        ExpectError([&] { t.ReadBlob(rec, t.FindColumn("Picture")); }, 113, "Blob file is damaged");
        ExpectError([&] { t.SetBlob(rec, t.FindColumn("Picture"), "x"); }, 113, "Blob file is damaged");
        EXPECT_EQ(t.ReadMemo(rec, t.FindColumn("Note")), sample::Expected(1).Note)
            << "the memo file is sound";
    }
}

} // namespace
