// The storage road end to end: tables made by the engine in a folder,
// packed into a single-file database by the test builder, and read back
// through the database storage and the table files.
#include <gtest/gtest.h>

#include "CompoundTestSupport.h"
#include "ContainerPacking.h"
#include "SampleTables.h"
#include "StoreToolRun.h"
#include "TablePeerProcess.h"
#include "VlxBlockFile.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxDataFile.h"
#include "VlxPageMan.h"

#include <filesystem>

#include "WinPaths.h"

namespace {

// The dump test also spells this number out, expecting a record 1000 and no record 1001, so both
// must change together.
constexpr int32_t RecordCount = 1000;

// What a table is made with and, after opening, checked against: SetUpTestSuite hands these values
// to MakeTable, CountDifferences compares them with what the opened table reports.
struct TableCase {
    const char* File;
    int16_t Level;
    uint8_t Mode;
    const char16_t* Password;
    int32_t Records;
};
// The last one enciphered: its memo and blob files use the data file's cipher.
const TableCase Tables[] = {{"Item.dat", 3, temNone, u"", RecordCount},
                            {"Stock.dat", 4, temNone, u"", RecordCount},
                            {"Ledger.dat", 5, temNone, u"", RecordCount},
                            {"Vault.dat", 5, temRijndael, u"Sesam 1", 100}};

// The tables are made once; every test reads them.
class StorageRoad : public ::testing::Test {
protected:
    // A pointer, so that the folder is made when the suite starts and not during static
    // initialization.
    static inline CompoundTempDir* dir = nullptr;
    static inline std::string folder;
    static inline std::string container;

    static void SetUpTestSuite()
    {
        dir = new CompoundTempDir;
        folder = *dir / "shop";
        container = *dir / "shop.vlxd";
        std::filesystem::create_directory(folder);
        TVlxDatabaseStorage db;
        db.Open(folder);
        std::vector<std::string> files;
        for (const TableCase& t : Tables) {
            sample::MakeTable(db, t.File, t.Level, t.Records, t.Mode, t.Password);
            // Each table contributes three names, such as Item.dat, Item.mmo and Item.blb, which
            // makes 12 for the four tables.
            for (const char* ext : {".dat", ".mmo", ".blb"})
                files.push_back(ChangeFileExt(t.File, ext));
        }
        // The database is closed before packing, so the builder copies files the engine has
        // finished with.
        db.Close();
        PackIntoContainer(folder, files, container);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Not static, unlike the paths above: one guard is built before each test's body and destroyed
    // after it.
    CompoundSettingsGuard settings;

    // Reads every record of a table of the database; counts the records
    // that differ from what was written.
    static int32_t CountDifferences(TVlxDatabaseStorage& db, const TableCase& table)
    {
        TVlxTableFiles t(db, 2, table.File);
        t.Open(true, false, table.Password);
        EXPECT_EQ(t.TableLevel(), table.Level);
        EXPECT_EQ(t.DataFile().EncryptionMode, table.Mode);
        EXPECT_EQ(t.RecordCount(), table.Records);
        EXPECT_NE(t.MemoFile(), nullptr);
        EXPECT_NE(t.BlobFile(), nullptr);
        int32_t differences = 0;
        // Record numbers start at 1. Expected takes nothing but the number, so record i is held to
        // the same values in whichever table it is read from.
        for (int32_t i = 1; i <= t.RecordCount(); ++i) {
            const sample::Row row = sample::Read(t, i);
            if (row == sample::Expected(i))
                continue;
            // Only the first three differing records are described, but the count goes on: 1000
            // bad records give three messages and a result of 1000.
            if (++differences <= 3)
                ADD_FAILURE() << table.File << " record " << i << " differs: name \"" << row.Name
                              << "\", memo " << row.Note.size() << " bytes, blob " << row.Picture.size()
                              << " bytes";
        }
        return differences;
    }
};

TEST_F(StorageRoad, EveryRecordMemoAndBlobReadsBackFromTheContainerAndTheFolder)
{
    // Both forms hold the same tables. A difference in the container alone points to the packing
    // or the single-file storage, one in both to the table files.
    for (const std::string& path : {container, folder}) {
        TVlxDatabaseStorage db;
        db.ReadOnly = true;
        db.Open(path);
        // Open gets nothing but a path, so the storage has to tell a single file from a folder by
        // itself.
        EXPECT_EQ(db.IsSingleFile(), path == container);
        for (const TableCase& table : Tables) {
            SCOPED_TRACE(path + " " + table.File);
            EXPECT_EQ(CountDifferences(db, table), 0);
        }
    }
}

TEST_F(StorageRoad, AnEncipheredTablesMemoAndBlobFilesHoldNoClearText)
{
    // These are the raw bytes from the folder, read past the engine, which would decipher them.
    const std::string memo = ReadWholeOsFile(folder + "/Vault.mmo");
    const std::string blob = ReadWholeOsFile(folder + "/Vault.blb");
    EXPECT_EQ(memo.find("of memo 2"), std::string::npos);
    // Record 2 has to have a picture: an empty search text would be found at position 0 and fail
    // this check.
    EXPECT_EQ(blob.find(sample::Expected(2).Picture.substr(0, 64)), std::string::npos);
    // The plain tables do hold them, so the search would find them.
    EXPECT_NE(ReadWholeOsFile(folder + "/Ledger.mmo").find("of memo 2"), std::string::npos);
    EXPECT_NE(ReadWholeOsFile(folder + "/Ledger.blb").find(sample::Expected(2).Picture.substr(0, 64)),
              std::string::npos);
    TVlxDatabaseStorage db;
    db.Open(container);
    TVlxTableFiles t(db, 1, "Vault.dat");
    // A wrong password has to end in an exception and leave the table closed, not half open.
    EXPECT_THROW(t.Open(true, false, u"wrong"), EVlxEngine);
    EXPECT_FALSE(t.IsOpen());
}

TEST_F(StorageRoad, TheTableFilesRunOverTheDatabasesFileSystem)
{
    TVlxDatabaseStorage db;
    db.ReadOnly = true;
    db.Open(container);
    // The other tests use client numbers 1 and 2, so a 7 coming back from the data file's storage
    // shows that the number given here was passed down.
    TVlxTableFiles t(db, 7, "Ledger.dat");
    t.Open(true, false);
    EXPECT_EQ(t.DataFile().GetFileSystem(), db.FileSystem());
    EXPECT_EQ(t.DataFile().Storage().ClientNumber(), 7);
    EXPECT_EQ(t.MemoFile()->Storage().FileName, "Ledger.mmo");
    EXPECT_EQ(t.BlobFile()->Storage().FileName, "Ledger.blb");
    EXPECT_EQ(t.BlobFile()->GetBlockSize(), 512);
    EXPECT_EQ(t.MemoFile()->Level, 5);
    EXPECT_EQ(t.BlobFile()->Level, 5);
    // Opened for reading: changes are refused before anything is written.
    std::vector<uint8_t> rec;
    t.ReadRecord(1, rec);
    const std::vector<uint8_t> before = rec;
    // Three ways to change a record are tried in turn: a memo, a wide memo and the record itself.
    // Each has to throw error 115; the failure line is reached only when a call returns normally.
    for (int step = 0; step < 3; ++step) {
        try {
            if (step == 0)
                t.SetMemo(rec, t.FindColumn("Note"), "changed");
            else if (step == 1)
                t.SetWideMemo(rec, t.FindColumn("Remark"), u"changed");
            else
                t.WriteRecord(1, rec);
            ADD_FAILURE() << "step " << step << " changed the table";
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), 115);
        }
    }
    // The memo setters are given the record buffer to update, so a refusal must also come before
    // they touch it.
    EXPECT_EQ(rec, before);
}

TEST_F(StorageRoad, TheStoreToolDumpsATableOfTheContainerWithItsValues)
{
    std::string dump;
    ASSERT_EQ(RunStoreTool({"dump", container, "Item.dat"}, dump), 0);
    const sample::Row first = sample::Expected(1);
    // Of the 131 picture bytes the dump shows 16, rising by 7 from 01 to 6A (1 + 15 * 7 = 106),
    // and then dots.
    EXPECT_NE(dump.find("record 1:\n"
                        "  Name = \"Item 0001\"\n"
                        "  Note = \""
                        + first.Note
                        + "\"\n"
                          "  Picture = 131 bytes: 01 08 0F 16 1D 24 2B 32 39 40 47 4E 55 5C 63 6A ...\n"
                          "  Remark = \"Bemerkung \u03A9\u20AC \u00E4\"\n"
                          "  Born = 1951-02-02\n"),
              std::string::npos)
        << dump.substr(0, 600);
    EXPECT_NE(dump.find("record 7:\n  Name = \"Item 0007\"\n"), std::string::npos);
    EXPECT_NE(dump.find("  Picture = null\n  Remark = \"Bemerkung"),
              std::string::npos); // record 7 has no picture
    EXPECT_NE(dump.find("record 1000:\n"), std::string::npos);
    EXPECT_EQ(dump.find("record 1001:"), std::string::npos);
    // The folder database gives the same text; the data file alone is still dumped as before.
    std::string fromFolder;
    ASSERT_EQ(RunStoreTool({"dump", folder, "Item.dat"}, fromFolder), 0);
    EXPECT_EQ(fromFolder, dump);
    std::string plain;
    ASSERT_EQ(RunStoreTool({"dump", folder + "/Item.dat"}, plain), 0);
    EXPECT_NE(plain.find("record 1000:\n"), std::string::npos);
    std::string ignored;
    // A table name the container does not hold ends the tool with exit status 1.
    EXPECT_EQ(RunStoreTool({"dump", container, "Nothing.dat"}, ignored), 1);
}

TEST_F(StorageRoad, MissingMemoOrBlobFilesAreErrors31And111)
{
    struct Case {
        const char* Missing;
        int32_t Code;
        const char* Text;
    };
    const Case cases[] = {{"Item.mmo", 31, "Cannot open memo file \"Item\""},
                          {"Item.blb", 111, "Cannot open blob file \"Item\""}};
    // Each round copies the table without one of its files. The first has Item.dat and Item.blb,
    // so Open has to fail on the memo file with 31.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Missing);
        const std::string part = *dir / "part";
        // Without emptying the folder, the second round would still have the Item.blb of the
        // first, and copy_file would throw on the Item.dat already there.
        std::filesystem::remove_all(part);
        std::filesystem::create_directory(part);
        for (const char* f : {"Item.dat", "Item.mmo", "Item.blb"})
            if (std::string(f) != c.Missing)
                std::filesystem::copy_file(folder + "/" + f, part + "/" + f);
        TVlxDatabaseStorage db;
        db.Open(part);
        TVlxTableFiles t(db, 1, "Item.dat");
        try {
            t.Open(true, false);
            ADD_FAILURE() << "opened";
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(WideToUtf8(e.Description()), c.Text);
        }
        EXPECT_FALSE(t.IsOpen());
    }
}

TEST_F(StorageRoad, ARecordChangedByAnotherProcessShowsOnceTheWriterIsIdle)
{
    // This test writes, so it works on a copy; the other tests compare the shared container with
    // fixed values.
    const std::string copy = *dir / "shared.vlxd";
    std::filesystem::remove(copy);
    std::filesystem::copy_file(container, copy);
    TVlxDatabaseStorage db;
    db.Open(copy);
    TVlxTableFiles t(db, 1, "Item.dat");
    t.Open(false, false);
    std::vector<uint8_t> rec;
    t.ReadRecord(5, rec);
    ASSERT_EQ(sample::GetName(t, rec), sample::Expected(5).Name); // now cached here

    TablePeerProcess peer;
    // The peer splits this command at its last space and setname at the first one after the record
    // number, so the path and the new text may themselves contain spaces.
    ASSERT_EQ(peer.Ask("open " + copy + " Item.dat"), "ok");
    ASSERT_EQ(peer.Ask("setname 5 changed elsewhere"), "ok");
    // The writer holds the container until it has been idle for its
    // interval; until then reads here fail, and afterwards they see the
    // change. A lock that waits for its release tells when that is.
    const auto noWriter = [&copy] {
        // A read lock is enough to wait with: it conflicts with a writer's lock on the range but
        // not with other readers.
        OtherProcessLock idle(copy);
        return idle.SetWaiting(F_RDLCK, kxCompound::LockBytesStart, kxCompound::LockBytesCount);
    };
    ASSERT_TRUE(noWriter());
    // Record 5 was read before the peer changed it. Refresh comes first so that the next read is
    // not answered from the cached copy.
    t.Refresh();
    t.ReadRecord(5, rec);
    const std::string seen = sample::GetName(t, rec);
    EXPECT_EQ(seen, "changed elsewhere");
    EXPECT_EQ(t.RecordCount(), RecordCount);
    // The rest of the record is as it was.
    const sample::Row row = sample::Read(t, 5);
    EXPECT_EQ(row.Note, sample::Expected(5).Note);
    EXPECT_EQ(row.Picture, sample::Expected(5).Picture);

    // And the other way round.
    t.ReadRecord(6, rec);
    sample::SetName(t, rec, "changed here");
    t.WriteRecord(6, rec);
    t.Flush();
    // Now the wait is for this process's own writer. The peer does not try again, so a getname
    // sent too early would be answered with an err line.
    ASSERT_TRUE(noWriter());
    const std::string reply = peer.Ask("getname 6");
    EXPECT_EQ(reply, "data changed here");
    // Stop closes the peer's input, which ends its command loop. It returns 0 only if closing the
    // table and the database threw nothing.
    EXPECT_EQ(peer.Stop(), 0);
}

} // namespace
