#include <gtest/gtest.h>

#include "CompoundTestSupport.h"
#include "SampleTables.h"
#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxCommon.h"

#include <filesystem>
#include <functional>

namespace {

class TableFiles : public ::testing::Test {
protected:
    CompoundTempDir dir;
    TVlxDatabaseStorage db;

    void SetUp() override
    {
        std::filesystem::create_directory(dir / "db");
        db.Open(dir / "db");
    }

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
    t.AddColumn("Name", ftString, 10);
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
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(sample::Read(t, i), sample::Expected(i)) << i;
    // Emptied values free their chains and read back empty.
    t.Open(false, true);
    t.ReadRecord(3, rec);
    t.SetMemo(rec, t.FindColumn("Note"), "");
    t.SetBlob(rec, t.FindColumn("Picture"), "");
    t.SetWideMemo(rec, t.FindColumn("Remark"), u"");
    EXPECT_EQ(t.ValueBlock(rec, t.FindColumn("Note")), 0);
    t.WriteRecord(3, rec);
    sample::Row row = sample::Read(t, 3);
    EXPECT_EQ(row.Note, "");
    EXPECT_EQ(row.Picture, "");
    EXPECT_EQ(row.Remark, u"");
    EXPECT_EQ(row.Name, sample::Expected(3).Name);
}

} // namespace
