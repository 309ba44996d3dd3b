// The check of an engine table's files on damage made by hand: indexes that
// miss a key, are empty or damaged; memo and blob references that share a
// chain or point beyond the file; a sound table that gives no finding, and
// findings stored as rows of a result table.
#include "LocalSessionTestSupport.h"

#include "VlxDataFile.h"

#include <filesystem>
#include <fstream>

using namespace sessiontest;

namespace {

// Name String(20), Note Memo, Pic Blob, an index on Name; 12 records.
class CheckTable : public SessionTest {
protected:
    static constexpr int32_t kName = 1, kNote = 2, kPic = 3;

    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
        ASSERT_EQ(session->CreateTable(
                      u"Items", u"", true, nullptr, nullptr, nullptr,
                      {Column("Name", ftString, 20), Column("Note", ftMemo), Column("Pic", ftBlob)}, 100, 5,
                      u"", 0),
                  0)
            << Message(session);
        const std::vector<TVlxFieldSpec> findingColumns {
            Column("TableName", ftString, 40), Column("Kind", ftByte), Column("Object", ftString, 40),
            Column("Severity", ftByte), Column("Message", ftString, 120)};
        ASSERT_EQ(session->CreateTable(u"Findings", u"", true, nullptr, nullptr, nullptr, findingColumns, 100,
                                       5, u"", 0),
                  0)
            << Message(session);
        items = Open(u"Items");
        findings = Open(u"Findings");
        ASSERT_TRUE(items && findings);
        for (int i = 1; i <= 12; ++i) {
            std::vector<uint8_t> record(static_cast<size_t>(items->GetRecordSize()) + 1, 0);
            SetText(*items, record.data(), kName, "n" + std::to_string(i));
            TVlxBlobDataList pending {{kNote, std::string(300 * i, 'a' + static_cast<char>(i)), u""},
                                      {kPic, std::string(40 * i, static_cast<char>(i)), u""}};
            ASSERT_EQ(items->InsertRecord(record.data(), pending), i) << Message(session);
        }
        byName = items->CreateIndex("byName", "Name", nullptr, 0, false);
        ASSERT_GE(byName, 0) << Message(session);
    }

    TVlxTable* Open(const char16_t* name)
    {
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }

    // "object|severity|message" of every finding, the findings emptied.
    std::vector<std::string> Check()
    {
        EXPECT_EQ(findings->EmptyTable(), 0);
        EXPECT_EQ(items->CheckTableInto(findings), 0) << Message(session);
        std::vector<std::string> rows;
        std::vector<uint8_t> record(static_cast<size_t>(findings->GetRecordSize()) + 1, 0);
        for (int32_t n = 1; n <= findings->GetRecordCount(); ++n) {
            findings->ReadRecord(n, record.data());
            std::string table, kind, object, severity, message;
            findings->GetFieldAsText(record.data(), 1, table);
            findings->GetFieldAsText(record.data(), 2, kind);
            findings->GetFieldAsText(record.data(), 3, object);
            findings->GetFieldAsText(record.data(), 4, severity);
            findings->GetFieldAsText(record.data(), 5, message);
            EXPECT_EQ(table, "Items");
            EXPECT_EQ(kind, object == "Memo" || object == "Blob" ? "4" : "3");
            rows.push_back(object + "|" + severity + "|" + message);
        }
        return rows;
    }

    std::vector<uint8_t> Read(int32_t recordNo)
    {
        std::vector<uint8_t> record(static_cast<size_t>(items->GetRecordSize()) + 1, 0);
        EXPECT_EQ(items->ReadRecord(recordNo, record.data()), 0);
        return record;
    }

    // Writes a record's bytes as they are, past every check.
    void WriteRaw(int32_t recordNo, std::vector<uint8_t>& record)
    {
        ASSERT_EQ(items->BeginWrite(), 0);
        ASSERT_GE(items->GetDataFile()->WriteRecord(recordNo, record.data()), 0);
        items->EndWrite();
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
    TVlxTable* items = nullptr;
    TVlxTable* findings = nullptr;
    int32_t byName = -1;
};

} // namespace

TEST_F(CheckTable, ASoundTableGivesNoFinding)
{
    EXPECT_EQ(Check(), std::vector<std::string> {});
    // Through the relation operation with the result's handle.
    ASSERT_EQ(items->CheckTable(session->GetRelationHandle(findings->GetRelationNo())), 0);
    EXPECT_EQ(findings->GetRecordCount(), 0);
    // Without a result relation nothing is stored anywhere.
    EXPECT_EQ(items->CheckTable(0), 0);
}

TEST_F(CheckTable, IndexesThatMissKeysOrAreEmpty)
{
    TVlxIndexFile* index = items->GetIndex(byName);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()));
    ASSERT_EQ(index->FindLast(key.data()), 0);
    ASSERT_EQ(index->DeleteKey(key.data()), 0);
    EXPECT_EQ(Check(),
              (std::vector<std::string> {"byName|2|Index has wrong number of items",
                                         "byName|1|Index does not include all table records"}));

    ASSERT_EQ(index->EmptyIndex(), 0);
    EXPECT_EQ(Check(), (std::vector<std::string> {"byName|2|Index has wrong number of items"}));

    // A rebuild repairs it.
    ASSERT_EQ(items->RebuildIndexes(nullptr), 0) << Message(session);
    EXPECT_EQ(Check(), std::vector<std::string> {});
}

TEST_F(CheckTable, ADamagedIndexTree)
{
    const std::string path = folder + "/Items!byName.ind";
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    {
        // The root node's entry count far beyond what a node holds.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path));
        ASSERT_GE(size, 2);
        file.seekp(size / 2 + 4);
        const char damage[2] = {'\xFF', '\x7F'};
        file.write(damage, 2);
    }
    items = Open(u"Items");
    ASSERT_NE(items, nullptr);
    byName = items->FindIndex("byName");
    const std::vector<std::string> rows = Check();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "byName|2|Index ist corrupt");
}

TEST_F(CheckTable, MemoAndBlobChainsAgainstTheRecords)
{
    // Record 7's note refers to record 3's chain.
    std::vector<uint8_t> third = Read(3);
    std::vector<uint8_t> seventh = Read(7);
    items->SetBlobRef(seventh.data(), kNote, items->GetBlobRef(third.data(), kNote));
    ASSERT_NO_FATAL_FAILURE(WriteRaw(7, seventh));
    EXPECT_EQ(Check(), (std::vector<std::string> {"Memo|2|Record 7, field Note - Block is used twice."}));

    // Record 2's picture points beyond the blob file: the blob check ends
    // there, the index checks still run.
    std::vector<uint8_t> second = Read(2);
    items->SetBlobRef(second.data(), kPic, 1000000);
    ASSERT_NO_FATAL_FAILURE(WriteRaw(2, second));
    TVlxIndexFile* index = items->GetIndex(byName);
    ASSERT_EQ(index->EmptyIndex(), 0);
    EXPECT_EQ(Check(),
              (std::vector<std::string> {"Memo|2|Record 7, field Note - Block is used twice.",
                                         "Blob|2|Record 2, field Pic - Points to non-existing block.",
                                         "byName|2|Index has wrong number of items"}));
}

TEST_F(CheckTable, AChainThroughAFreeBlock)
{
    // Record 12's note is freed by deleting it; record 5 then refers to the
    // freed chain.
    std::vector<uint8_t> last = Read(12);
    const int32_t freed = items->GetBlobRef(last.data(), kNote);
    ASSERT_EQ(items->DeleteRecord(last.data(), 12), 0) << Message(session);
    std::vector<uint8_t> fifth = Read(5);
    items->SetBlobRef(fifth.data(), kNote, freed);
    ASSERT_NO_FATAL_FAILURE(WriteRaw(5, fifth));
    EXPECT_EQ(Check(),
              (std::vector<std::string> {"Memo|2|Record 5, field Note - Chain contains unused block."}));
}
