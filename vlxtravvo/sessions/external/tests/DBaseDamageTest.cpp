// Damaged dBase files: sound files of each memo kind (dBase III, dBase IV,
// FoxPro) with bytes overwritten at random places, or cut short, read by both
// roads (the external table and the whole-table import).  Every damage gives
// rows, or a refusal with a message, never a crash or a read past a buffer
// (the sanitizers watch) and never an endless read.  The seed is fixed, so a
// failure repeats.
#include "DBaseTestSupport.h"
#include "VlxDBaseConvert.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <random>

using namespace exttest;

namespace {

const std::vector<DbfField> kFields
    = {{"CH", 'C', 1}, {"NAME", 'C', 8}, {"QTY", 'N', 4},  {"PRICE", 'F', 9, 2},
       {"OK", 'L', 1}, {"BORN", 'D', 8}, {"NOTE", 'M', 10}};

struct SoundFiles {
    std::string dbf;
    std::string memo;
    const char* memoName;
};

// A data file of four rows (one deleted) and its memo file in the kind.
SoundFiles Sound(uint8_t version, char kind)
{
    const std::vector<std::string> memos = {"first memo\r\nline two", std::string(700, 'x'), "", "last"};
    std::vector<int> blocks;
    SoundFiles files;
    if (kind == '3') {
        files.memo = BuildDbt3(memos, blocks);
        files.memoName = "d.dbt";
    } else if (kind == '4') {
        files.memo = BuildDbt4(memos, blocks);
        files.memoName = "d.dbt";
    } else {
        files.memo = BuildFpt(memos, 64, 64, blocks);
        files.memoName = "d.fpt";
    }
    files.dbf = BuildDbf(version, kFields,
                         {Row(' ', kFields, {"a", "Apple", "5", "3.50", "T", "20240131", MemoRef(blocks[0])}),
                          Row('*', kFields, {"b", "Gone", "6", "1", "F", "", MemoRef(blocks[1])}),
                          Row(' ', kFields, {"c", "Pear", "-12", "", "J", "19991201", MemoRef(blocks[2])}),
                          Row(' ', kFields, {"d", "Plum", "0", "0.01", "?", "", MemoRef(blocks[3])})});
    return files;
}

// Overwrites 1 to 4 bytes at random places with random values, or cuts the
// bytes short.
std::string Damage(std::string bytes, std::mt19937& random)
{
    if (bytes.empty())
        return bytes;
    std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
    if (random() % 8 == 0) {
        bytes.resize(at(random));
        return bytes;
    }
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i)
        bytes[at(random)] = static_cast<char>(random() % 256);
    return bytes;
}

// Reads every row through the external table; false when it refused.
bool ReadThroughTable(const std::string& file, size_t& rows)
{
    TDBaseTable table(&OsFileSystem());
    table.SetFileName(file);
    rows = 0;
    try {
        table.Open();
        for (table.First(); !table.Eof() && rows < 100; table.Next()) {
            for (int32_t c = 0; c < table.GetColumnCount(); ++c)
                table.GetFieldText(c);
            ++rows;
        }
    } catch (const ETable& e) {
        EXPECT_FALSE(e.Message().empty());
        table.Close();
        return false;
    }
    table.Close();
    return true;
}

// Imports the file into an in-memory relation made from its fields; the
// engine error number, or -1 when a field type has no column.
int32_t ImportIntoRelation(const std::string& file, TVlxServices& services, TVlxTestFolder& dir)
{
    TVlxDBaseFile dbf;
    if (const int32_t result = VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), file, dbf);
        result != 0)
        return result;
    std::vector<TVlxDbfColumnSpec> specs;
    try {
        specs = VlxDBase::DefineColumnsFromDbf(dbf);
    } catch (const ETable&) {
        return -1;
    }
    TVlxMemoryRelation relation(&services, &dir.FileSystem(), dir / "Imported.dat", 3);
    for (const TVlxDbfColumnSpec& spec : specs) {
        const auto type = static_cast<int16_t>(spec.Type);
        if (type == ftString)
            relation.AddColumn(std::make_unique<TVlxStringColumnDef>(spec.Name, spec.SizeWord, 0, type));
        else if (type == ftFloat)
            relation.AddColumn(std::make_unique<TVlxNumberColumnDef>(spec.Name, spec.SizeWord & 15, 0, type));
        else
            relation.AddColumn(std::make_unique<TVlxColumnDef>(spec.Name, 0, type));
    }
    EXPECT_EQ(relation.OpenRelation(0), 0);
    return VlxDBase::ImportDbfRecords(relation, dbf, nullptr);
}

} // namespace

TEST(DBaseDamageTest, DamagedFilesAreReadOrRefusedNeverCrash)
{
    TVlxTestFolder dir;
    TVlxServices services {1};
    std::mt19937 random(20240131);
    struct Kind {
        uint8_t version;
        char memo;
    };
    for (const Kind kind : {Kind {0x83, '3'}, Kind {0x8B, '4'}, Kind {0xF5, 'F'}}) {
        SCOPED_TRACE(kind.memo);
        const SoundFiles sound = Sound(kind.version, kind.memo);
        dir.Write("d.dbf", sound.dbf);
        dir.Write(sound.memoName, sound.memo);
        size_t rows = 0;
        ASSERT_TRUE(ReadThroughTable(dir / "d.dbf", rows));
        EXPECT_EQ(rows, 3u);
        EXPECT_EQ(ImportIntoRelation(dir / "d.dbf", services, dir), 0);

        int refused = 0;
        for (int round = 0; round < 120; ++round) {
            const bool dataFile = random() % 2 == 0;
            dir.Write("d.dbf", dataFile ? Damage(sound.dbf, random) : sound.dbf);
            dir.Write(sound.memoName, dataFile ? sound.memo : Damage(sound.memo, random));
            if (!ReadThroughTable(dir / "d.dbf", rows))
                ++refused;
            EXPECT_LE(rows, 4u);
            ImportIntoRelation(dir / "d.dbf", services, dir);
        }
        // Some damage hits the header and is refused; most is read.
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, 120);
        dir.Remove(sound.memoName);
    }
}
