// Records of an engine table: inserting, changing and deleting with every
// index and full-text index kept, the unique-key, check and foreign-key
// refusals that leave every file as it was, the deletion that moves the
// last record into the gap (keys, words, record locks, change file), memo
// and blob values, AutoInc values and new records.
#include "LocalSessionTestSupport.h"

#include "ForwardingFileHooks.h"
#include "VlxFulltextIndexList.h"
#include "VlxFulltextResult.h"
#include "VlxKeyCompiler.h"
#include "VlxPageMan.h"
#include "VlxRelationListener.h"
#include "VlxUnlockThread.h"
#include "WinPaths.h"
#include "kxOSFileSystem.h"
#include "kxUndoJournal.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace sessiontest;

namespace {

// Notes what a table tells its listeners.
class Listener : public IRelationListener {
public:
    std::string GetName() override { return "test"; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override
    {
        Deleted.emplace_back(recordNo, movedRecordNo);
    }
    void RecordModified(int32_t recordNo) override { Modified.push_back(recordNo); }
    void RecordsAdded() override { ++Added; }
    void TableEmptied() override {}
    void CanDropIndex(int32_t, bool&) override {}
    void IndexDropped(int32_t) override {}
    bool IsRecordInUse(int32_t) override { return false; }

    std::vector<std::pair<int32_t, int32_t>> Deleted;
    std::vector<int32_t> Modified;
    int32_t Added = 0;
};

// Name String(20), Qty LongInt, Id RecordId, Note Memo, Pic Blob,
// Wide WideMemo; Name unique; Qty >= 0; an index on Qty.
class TableRecords : public SessionTest {
protected:
    static constexpr int32_t kName = 1, kQty = 2, kId = 3, kNote = 4, kPic = 5, kWide = 6;

    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
        TVlxNamedDefs keys;
        keys.Add(new TVlxCandidateKeyDef("", "Name", false));
        TVlxNamedDefs checks;
        checks.Add(new TVlxCheckDef("NotNegative",
                                    TVlxCondition::CreateCondition(session->GetServices(), u"@Qty >= 0", 5)));
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                                  Column("Id", ftRecordId, 1),  Column("Note", ftMemo),
                                                  Column("Pic", ftBlob),        Column("Wide", ftWideMemo)};
        ASSERT_EQ(
            session->CreateTable(u"Items", u"", true, &keys, &checks, nullptr, columns, 1000, 5, u"", 0), 0)
            << Message(session);
        items = Open(session);
        ASSERT_NE(items, nullptr);
        TVlxKeyDescription byQty {};
        ASSERT_EQ(VlxKeyCompiler::CompileKeyFields(*items, "Qty", byQty), 0);
        ASSERT_GE(items->CreateIndex("byQty", byQty.data(), nullptr, 100, false), 0) << Message(session);
    }

    void TearDown() override
    {
        if (items != nullptr)
            items->RemoveListener(&listener);
    }

    static TVlxTable* Open(TVlxLocalSession* in, int16_t mode = 15)
    {
        const int32_t n = in->OpenTable(u"Items", u"", false, false, true, mode);
        EXPECT_GT(n, 0) << Message(in);
        return n > 0 ? dynamic_cast<TVlxTable*>(in->GetRelation(n)) : nullptr;
    }

    std::vector<uint8_t> NewRecord(TVlxTable& table)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        EXPECT_EQ(table.InitRecord(record.data()), 0) << Message(session);
        return record;
    }

    // A record named "n<i>" with quantity i % 4, a note, a picture and a
    // wide note naming it; its number or the failure.
    int32_t Insert(TVlxTable& table, const std::string& name, int32_t qty, const std::string& note)
    {
        std::vector<uint8_t> record = NewRecord(table);
        SetText(table, record.data(), kName, name);
        table.SetFieldText(record.data(), kQty, false, std::to_string(qty));
        TVlxBlobDataList pending {{kNote, note, u""},
                                  {kPic, std::string("\x01\x02pic of ") + name, u""},
                                  {kWide, "", AnsiToWide("wide " + name)}};
        return table.InsertRecord(record.data(), pending);
    }

    void InsertTen()
    {
        for (int i = 1; i <= 10; ++i)
            ASSERT_EQ(Insert(*items, "n" + std::to_string(i), i % 4, "note" + std::to_string(i) + " common"),
                      i)
                << Message(session);
    }

    std::vector<uint8_t> Read(TVlxTable& table, int32_t recordNo)
    {
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        EXPECT_EQ(table.ReadRecord(recordNo, record.data()), 0) << Message(session);
        return record;
    }

    std::string Note(TVlxTable& table, const std::vector<uint8_t>& record)
    {
        std::string text;
        EXPECT_EQ(table.ReadMemo(kNote, table.GetBlobRef(record.data(), kNote), text, 0, -1), 0);
        return text;
    }

    // Every file of the folder but the lock file, by name.
    // The table's files and their bytes. The journal a writer keeps
    // between its flushes, until its write lock goes (which the idle
    // release may do at any moment), is none of them: whenever it is there,
    // it holds nothing to restore.
    std::map<std::string, std::string> Files()
    {
        EXPECT_EQ(items->Flush(), 0);
        std::map<std::string, std::string> files;
        std::vector<std::filesystem::path> journals;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".jnl")
                journals.push_back(entry.path());
            else if (entry.path().extension() != ".net")
                files[entry.path().filename()] = ReadFile(entry.path());
        }
        for (const std::filesystem::path& journal : journals)
            EXPECT_TRUE(RestoresNothing(journal)) << journal;
        return files;
    }

    // Whether a journal, restored from a copy of it beside it (where a
    // recovery finds it: its names are of its own folder), mends nothing.
    ::testing::AssertionResult RestoresNothing(const std::filesystem::path& journal)
    {
        const std::string copy = journal.string() + "-copy";
        std::ofstream(copy, std::ios::binary) << ReadFile(journal);
        try {
            const std::vector<std::string> restored = TkxUndoJournal::Restore(ToInternalPath(copy));
            std::filesystem::remove(copy);
            if (!restored.empty())
                return ::testing::AssertionFailure() << "it restores " << restored.front();
        } catch (const std::exception& e) {
            std::filesystem::remove(copy);
            return ::testing::AssertionFailure() << e.what();
        }
        return ::testing::AssertionSuccess();
    }

    // Whether every openable index holds exactly the keys of the records.
    ::testing::AssertionResult IndexesMatchRecords(TVlxTable& table)
    {
        for (int32_t slot = table.GetFirstIndexSlot(); slot <= table.GetLastIndexSlot(); ++slot) {
            if (!table.EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = table.GetIndex(slot);
            const size_t size = static_cast<size_t>(index->KeyBufferSize());
            std::multiset<std::string> expected, found;
            for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
                std::vector<uint8_t> record = Read(table, n);
                std::string key(size, '\0');
                table.MakeKey(record.data(), index->KeyDescription().data(),
                              reinterpret_cast<uint8_t*>(key.data()), n);
                expected.insert(key);
            }
            std::string key(size, '\0');
            auto* bytes = reinterpret_cast<uint8_t*>(key.data());
            for (int32_t at = index->FindFirst(bytes); at == 0; at = index->FindNext(bytes))
                found.insert(key);
            if (expected != found)
                return ::testing::AssertionFailure() << index->IndexName << " holds " << found.size()
                                                     << " keys, the records make " << expected.size();
        }
        return ::testing::AssertionSuccess();
    }

    // Whether every openable index gives its keys in the table's order.
    ::testing::AssertionResult IndexesInOrder(TVlxTable& table)
    {
        for (int32_t slot = table.GetFirstIndexSlot(); slot <= table.GetLastIndexSlot(); ++slot) {
            if (!table.EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = table.GetIndex(slot);
            const size_t size = static_cast<size_t>(index->KeyBufferSize());
            std::vector<uint8_t> key(size, 0), before(size, 0);
            int32_t n = 0;
            for (int32_t at = index->FindFirst(key.data()); at == 0; at = index->FindNext(key.data()), ++n) {
                bool differ = true;
                if (n > 0 && !table.CompareKeys(before.data(), key.data(), differ, index->KeyDescription().data()))
                    return ::testing::AssertionFailure() << index->IndexName << ": key " << n + 1 << " (record "
                                                         << kxLE::GetI32(key.data()) << ") out of order";
                before = key;
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<int32_t> Search(TVlxTable& table, const std::u16string& text)
    {
        TVlxFulltextResult result("Items", table.GetRecordCount(), text);
        EXPECT_GE(table.SearchFulltextIndex(u"words", text, 0, 1, &result), 0) << Message(session);
        std::vector<int32_t> hits;
        for (int32_t n = 1; n <= result.GetCount(); ++n)
            if (result.Contains(n))
                hits.push_back(n);
        return hits;
    }

    // A full-text index "words" over Name and Note with the dictionary
    // table "Words".
    void AddFulltextIndex()
    {
        TVlxNamedDefs wordKey;
        wordKey.Add(new TVlxCandidateKeyDef("", "Word", false));
        ASSERT_EQ(session->CreateTable(u"Words", u"", true, &wordKey, nullptr, nullptr,
                                       {Column("Word", ftString, 40), Column("Id", ftRecordId, 1)}, 1000, 5,
                                       u"", 0),
                  0)
            << Message(session);
        ASSERT_GT(session->OpenTable(u"Words", u"", false, false, true, 15), 0) << Message(session);
        ASSERT_EQ(items->Fulltext().Create("words", "Name,Note", nullptr, "Words"), 0) << Message(session);
        items->IndexesChanged();
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
    TVlxTable* items = nullptr;
    Listener listener;
};

} // namespace

TEST_F(TableRecords, RefusalsCarryTheirMessagesAndChangeNoFile)
{
    InsertTen();
    items->AddListener(&listener);

    // Inserting a name that record 7 has.
    EXPECT_EQ(Insert(*items, "n7", 1, "a new note"), -30);
    EXPECT_EQ(Message(session), "Records must be unique with respect to \"Name\"");
    // A quantity the check refuses.
    EXPECT_EQ(Insert(*items, "n11", -1, "a new note"), -167);
    EXPECT_EQ(Message(session), "The record violates a constraint: \"Qty >= 0\"");
    // The parent-row check of a foreign key.
    int32_t parentChecks = 0;
    items->ParentRowCheck = [&](TVlxRelation& relation, const TVlxForeignKeyDef&, const uint8_t*) -> int16_t {
        ++parentChecks;
        relation.ReportError(179, "Parent");
        return -179;
    };
    EXPECT_EQ(items->GetForeignKeyCount(), 0) << "no foreign key: the check is not called";
    EXPECT_EQ(Insert(*items, "n11", 1, "x"), 11);
    ASSERT_EQ(items->DeleteRecord(Read(*items, 11).data(), 11), 0);
    EXPECT_EQ(parentChecks, 0);
    items->ParentRowCheck = nullptr;
    const std::map<std::string, std::string> settled = Files();
    ASSERT_TRUE(settled.count("Items.mmo") && settled.count("Items.blb") && settled.count("Items!byQty.ind"));

    // Changing record 3 to record 7's name, or to a negative quantity.
    std::vector<uint8_t> old = Read(*items, 3);
    std::vector<uint8_t> changed = old;
    SetText(*items, changed.data(), kName, "n7");
    TVlxBlobDataList newNote {{kNote, "changed", u""}};
    EXPECT_EQ(items->ModifyRecord(changed.data(), old.data(), 3, newNote), -30);
    // Nor with an old image that claims that name already: the stored
    // record tells whether the name stays.
    std::vector<uint8_t> claimed = old;
    SetText(*items, claimed.data(), kName, "n7");
    EXPECT_EQ(items->ModifyRecord(changed.data(), claimed.data(), 3, newNote), -30);
    changed = old;
    items->SetFieldText(changed.data(), kQty, false, "-5");
    EXPECT_EQ(items->ModifyRecord(changed.data(), old.data(), 3, newNote), -167);
    // The modify hook refusing before the change.
    items->ModifyHook = [](TVlxRelation& relation, const uint8_t*, int32_t phase, const uint8_t*) -> int16_t {
        if (phase != 1)
            return 0;
        relation.ReportError(180, "Items");
        return -180;
    };
    changed = old;
    items->SetFieldText(changed.data(), kQty, false, "9");
    EXPECT_EQ(items->ModifyRecord(changed.data(), old.data(), 3, newNote), -180);
    items->ModifyHook = nullptr;
    // The delete hook refusing.
    items->DeleteHook = [](TVlxRelation& relation, const uint8_t*, int32_t phase, const uint8_t*) -> int16_t {
        if (phase != 1)
            return 0;
        relation.ReportError(181, "Items");
        return -181;
    };
    EXPECT_EQ(items->DeleteRecord(old.data(), 3), -181);
    items->DeleteHook = nullptr;
    EXPECT_EQ(items->DeleteRecord(old.data(), 12), -19);
    EXPECT_EQ(Message(session), "Record not found");

    EXPECT_EQ(items->GetRecordCount(), 10);
    EXPECT_TRUE(listener.Modified.empty());
    EXPECT_TRUE(listener.Deleted.size() == 1) << "only the deletion of record 11";
    const std::map<std::string, std::string> after = Files();
    for (const auto& [name, bytes] : settled) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    EXPECT_EQ(after.size(), settled.size());

    // Record 7 changed with its own name kept is no duplicate of itself.
    old = Read(*items, 7);
    changed = old;
    items->SetFieldText(changed.data(), kQty, false, "2");
    EXPECT_EQ(items->ModifyRecord(changed.data(), old.data(), 7, newNote), 0) << Message(session);
    EXPECT_EQ(Note(*items, Read(*items, 7)), "changed");
    EXPECT_EQ(listener.Modified, std::vector<int32_t> {7});
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

// A table with nothing to check or write but its keys finds duplicates by
// the searches that put the keys in: a unique name, a non-unique quantity
// and a unique code (after the quantity, so that a refused code takes
// nothing of the other indexes with it). Every name and code already there
// is refused, wherever its key lies in the trees, and changes no file.
TEST_F(TableRecords, DuplicatesAreRefusedByTheKeysOwnSearchesWithNoFileChanged)
{
    TVlxNamedDefs keys;
    keys.Add(new TVlxCandidateKeyDef("", "Name", false));
    ASSERT_EQ(session->CreateTable(u"Plain", u"", true, &keys, nullptr, nullptr,
                                   {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                    Column("Code", ftLongInt)},
                                   1000, 5, u"", 0),
              0)
        << Message(session);
    const int32_t number = session->OpenTable(u"Plain", u"", false, false, true, 15);
    ASSERT_GT(number, 0) << Message(session);
    auto* plain = dynamic_cast<TVlxTable*>(session->GetRelation(number));
    for (const auto& [name, unique] : {std::pair<const char*, bool> {"Qty", false}, {"Code", true}}) {
        TVlxKeyDescription description {};
        ASSERT_EQ(VlxKeyCompiler::CompileKeyFields(*plain, name, description), 0);
        ASSERT_GE(plain->CreateIndex(std::string("by") + name, description.data(), nullptr, 100, unique), 0)
            << Message(session);
    }
    auto insert = [&](const std::string& name, int32_t qty, int32_t code) {
        std::vector<uint8_t> record = NewRecord(*plain);
        SetText(*plain, record.data(), 1, name);
        plain->SetFieldText(record.data(), 2, false, std::to_string(qty));
        plain->SetFieldText(record.data(), 3, false, std::to_string(code));
        TVlxBlobDataList none;
        return plain->InsertRecord(record.data(), none);
    };
    // Enough keys for trees of more than one level, put in out of order.
    constexpr int32_t kCount = 700;
    auto nameOf = [](int32_t i) { return "p" + std::to_string(i * 37 % kCount); };
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(insert(nameOf(i), i % 7, i * 3), i + 1) << Message(session);
    ASSERT_EQ(plain->Flush(), 0);
    for (int32_t slot = plain->GetFirstIndexSlot(); slot <= plain->GetLastIndexSlot(); ++slot)
        ASSERT_GE(plain->GetIndex(slot)->Tree().GetHeight(), 2) << plain->GetIndex(slot)->IndexName;
    const std::map<std::string, std::string> settled = Files();

    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(insert(nameOf(i), 1, kCount * 3 + i), -30) << nameOf(i);
        ASSERT_EQ(Message(session), "Records must be unique with respect to \"Name\"");
        ASSERT_EQ(insert("q" + std::to_string(i), 1, i * 3), -30) << i * 3;
        ASSERT_EQ(Message(session), "Records must be unique with respect to \"Code\"");
    }
    EXPECT_EQ(plain->GetRecordCount(), kCount);
    ASSERT_EQ(plain->Flush(), 0);
    const std::map<std::string, std::string> after = Files();
    for (const auto& [name, bytes] : settled) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    // New names and codes go in, below, between and above those there.
    for (const auto& [name, code] : {std::pair<const char*, int32_t> {"a", -1}, {"p1x", 4}, {"zz", 99999}})
        EXPECT_EQ(insert(name, 2, code), plain->GetRecordCount() + 1) << name << Message(session);
    EXPECT_TRUE(IndexesMatchRecords(*plain));
    EXPECT_TRUE(IndexesInOrder(*plain));
}

// The journal a writer keeps between its commits while it holds the
// write lock, restored as a recovery at that moment would restore it (a
// copy beside it), takes back nothing: not a commit made by its only flush
// (which needs no new salt, and whose journal stays valid over files that
// hold it), nor one after a flush part way through its transaction, nor
// what a refusal or a rollback left.
TEST_F(TableRecords, AJournalKeptBetweenCommitsTakesNoAnsweredCommitBack)
{
    // The write lock stays: no idle release, no early one by chance.
    session->GetUnlockThread()->Terminate();
    const int32_t chance = TVlxTable::EarlyReleaseChance;
    TVlxTable::EarlyReleaseChance = 0;
    struct Restore {
        int32_t Chance;
        ~Restore() { TVlxTable::EarlyReleaseChance = Chance; }
    } restore {chance};
    InsertTen();
    struct Step {
        const char* What;
        std::function<void()> Run;
    };
    int32_t next = 11;
    const std::vector<Step> steps {
        {"an insert outside a transaction", [&] { ASSERT_EQ(Insert(*items, "k" + std::to_string(next), 1, "x"), next); ++next; }},
        {"a transaction of one insert",
         [&] {
             ASSERT_EQ(session->StartTransaction(), 0) << Message(session);
             ASSERT_EQ(Insert(*items, "k" + std::to_string(next), 2, "y"), next);
             ++next;
             ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
         }},
        {"a transaction flushed part way",
         [&] {
             ASSERT_EQ(session->StartTransaction(), 0) << Message(session);
             ASSERT_EQ(Insert(*items, "k" + std::to_string(next), 3, "z"), next);
             ++next;
             ASSERT_EQ(items->Flush(), 0);
             ASSERT_EQ(Insert(*items, "k" + std::to_string(next), 0, "w"), next);
             ++next;
             ASSERT_EQ(session->EndTransaction(true), 0) << Message(session);
         }},
        {"a change of a record", [&] {
             std::vector<uint8_t> old = Read(*items, 2), changed = old;
             items->SetFieldText(changed.data(), kQty, false, "7");
             TVlxBlobDataList none;
             ASSERT_EQ(items->ModifyRecord(changed.data(), old.data(), 2, none), 0) << Message(session);
         }},
        {"a refused insert", [&] { ASSERT_EQ(Insert(*items, "n7", 1, "again"), -30); }},
        {"a rolled back transaction",
         [&] {
             ASSERT_EQ(session->StartTransaction(), 0) << Message(session);
             ASSERT_EQ(Insert(*items, "gone", 1, "gone"), next);
             ASSERT_EQ(session->EndTransaction(false), 0) << Message(session);
         }},
        {"a deletion", [&] {
             --next;
             ASSERT_EQ(items->DeleteRecord(Read(*items, 4).data(), 4), 0) << Message(session);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        ASSERT_NO_FATAL_FAILURE(step.Run());
        ASSERT_EQ(items->Flush(), 0); // what the lock held back is written
        EXPECT_TRUE(std::filesystem::exists(folder + "/Items.jnl")) << "the journal is kept";
        const std::map<std::string, std::string> files = Files(); // restores a copy of each journal
        EXPECT_TRUE(Files() == files) << "a restored copy changed a file";
        EXPECT_EQ(items->GetRecordCount(), next - 1);
        EXPECT_TRUE(IndexesMatchRecords(*items));
    }
}

TEST_F(TableRecords, ChangingWithoutTheModifyRightIsRefused)
{
    InsertTen();
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* insertOnly = Open(other, TVlxTable::kModeInsert);
    ASSERT_NE(insertOnly, nullptr);
    std::vector<uint8_t> old = Read(*insertOnly, 2);
    std::vector<uint8_t> changed = old;
    TVlxBlobDataList none;
    EXPECT_EQ(insertOnly->ModifyRecord(changed.data(), old.data(), 2, none), -160);
    EXPECT_EQ(Message(other), "Write permission for table " + insertOnly->GetTableFileName() + " is missing");
    EXPECT_EQ(Insert(*insertOnly, "n11", 1, "x"), 11) << Message(other);
}

TEST_F(TableRecords, DeletingMovesTheLastRecordWithKeysWordsLocksAndChangeFile)
{
    AddFulltextIndex();
    InsertTen();
    items->AddListener(&listener);
    EXPECT_EQ(Search(*items, u"note10"), std::vector<int32_t> {10});
    EXPECT_EQ(Search(*items, u"common").size(), 10u);

    // Another session edits record 10, the one that moves.
    TVlxLocalSession* other = OpenSession(folder);
    TVlxTable* theirs = Open(other);
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->LockRecord(10, nullptr), 0);
    Listener theirListener;
    theirs->AddListener(&theirListener);

    const std::string changeFile = folder + "/Items.mov";
    const size_t changesBefore = ReadFile(changeFile).size();
    ASSERT_EQ(items->DeleteRecord(Read(*items, 3).data(), 3), 0) << Message(session);

    EXPECT_EQ(items->GetRecordCount(), 9);
    EXPECT_EQ(listener.Deleted, (std::vector<std::pair<int32_t, int32_t>> {{3, 10}}));
    std::vector<uint8_t> moved = Read(*items, 3);
    EXPECT_EQ(Text(*items, moved.data(), kName), "n10");
    EXPECT_EQ(Note(*items, moved), "note10 common");
    std::string picture;
    EXPECT_EQ(items->ReadBlob(kPic, items->GetBlobRef(moved.data(), kPic), picture), 0);
    EXPECT_EQ(picture, std::string("\x01\x02pic of n10"));
    EXPECT_EQ(FirstColumn(*items),
              (std::vector<std::string> {"n1", "n2", "n10", "n4", "n5", "n6", "n7", "n8", "n9"}));
    EXPECT_TRUE(IndexesMatchRecords(*items));

    // The words followed the record; the deleted record's are gone.
    EXPECT_EQ(Search(*items, u"note10"), std::vector<int32_t> {3});
    EXPECT_EQ(Search(*items, u"n10"), std::vector<int32_t> {3});
    EXPECT_TRUE(Search(*items, u"note3").empty());
    EXPECT_EQ(Search(*items, u"common").size(), 9u);

    // The change file gets the pair (3, 10) with the files, at the latest
    // when this session gives its write lock back; the other session
    // learns of it from there.
    items->SyncLockLevel();
    const std::string changes = ReadFile(changeFile);
    ASSERT_EQ(changes.size(), changesBefore + 8);
    EXPECT_EQ(kxLE::GetI32(reinterpret_cast<const uint8_t*>(changes.data()) + changesBefore), 3);
    EXPECT_EQ(kxLE::GetI32(reinterpret_cast<const uint8_t*>(changes.data()) + changesBefore + 4), 10);
    EXPECT_EQ(theirs->CheckForChanges(), 1);
    EXPECT_EQ(theirListener.Deleted, (std::vector<std::pair<int32_t, int32_t>> {{3, 10}}));
    EXPECT_EQ(theirs->GetRecordCount(), 9);
    theirs->RemoveListener(&theirListener);

    // The other session's record lock moved with the record.
    EXPECT_EQ(items->LockRecord(3, nullptr), -105);
    EXPECT_EQ(items->LockRecord(9, nullptr), 0);
    items->UnlockRecord(9);
    EXPECT_EQ(items->DeleteRecord(moved.data(), 3), -105);
    EXPECT_EQ(Message(session), "Record is being edited by another user");
    EXPECT_EQ(items->GetRecordCount(), 9);
    theirs->UnlockRecord(3);

    // The last record goes without a move.
    ASSERT_EQ(items->DeleteRecord(Read(*items, 9).data(), 9), 0) << Message(session);
    EXPECT_EQ(listener.Deleted.back(), std::make_pair(9, 9));
    EXPECT_TRUE(Search(*items, u"note9").empty());
    EXPECT_TRUE(IndexesMatchRecords(*items));

    // Changing a record moves its words.
    std::vector<uint8_t> old = Read(*items, 2);
    std::vector<uint8_t> changed = old;
    SetText(*items, changed.data(), kName, "renamed");
    TVlxBlobDataList newNote {{kNote, "fresh words", u""}};
    ASSERT_EQ(items->ModifyRecord(changed.data(), old.data(), 2, newNote), 0) << Message(session);
    EXPECT_EQ(Search(*items, u"renamed"), std::vector<int32_t> {2});
    EXPECT_EQ(Search(*items, u"fresh"), std::vector<int32_t> {2});
    EXPECT_TRUE(Search(*items, u"note2").empty());
    EXPECT_TRUE(Search(*items, u"n2").empty());
    EXPECT_TRUE(IndexesMatchRecords(*items));

    // The index is listed with the table and kept when it opens again.
    items->RemoveListener(&listener);
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0) << Message(session);
    items = Open(session);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetFulltextNames(), std::vector<std::string> {"words"});
    EXPECT_EQ(Search(*items, u"fresh"), std::vector<int32_t> {2});
    EXPECT_EQ(Insert(*items, "added", 1, "late words"), 9);
    EXPECT_EQ(Search(*items, u"late"), std::vector<int32_t> {9});

    // The data file shrinks when the moved record leaves its last page.
    auto dataSize = [&] {
        items->Flush();
        return ReadFile(folder + "/Items.dat").size();
    };
    const size_t full = dataSize();
    int32_t count = items->GetRecordCount();
    while (dataSize() == full)
        ASSERT_EQ(Insert(*items, "m" + std::to_string(++count), 1, ""), count) << Message(session);
    const size_t grown = dataSize();
    ASSERT_EQ(items->DeleteRecord(Read(*items, 1).data(), 1), 0) << Message(session);
    EXPECT_LT(dataSize(), grown);
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

TEST_F(TableRecords, DeletionsKeepEveryIndexWholeAndInOrder)
{
    // Quantities i % 4: the moved record's key in byQty keeps its place only
    // where no key of the same quantity lies between its old and new number;
    // the unique names always allow it.
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(Insert(*items, "n" + std::to_string(i), i % 4, ""), i) << Message(session);
    for (const int32_t recordNo : {1, 17, 5, 30, 2, 2, 20, 33, 12}) {
        SCOPED_TRACE(recordNo);
        ASSERT_EQ(items->DeleteRecord(Read(*items, recordNo).data(), recordNo), 0) << Message(session);
        EXPECT_TRUE(IndexesMatchRecords(*items));
        EXPECT_TRUE(IndexesInOrder(*items));
    }
    EXPECT_EQ(items->GetRecordCount(), 31);
}

TEST_F(TableRecords, MemoBlobAndWideValues)
{
    InsertTen();
    std::vector<uint8_t> record = Read(*items, 4);
    EXPECT_EQ(Note(*items, record), "note4 common");
    std::string text;
    EXPECT_EQ(items->ReadMemo(kNote, items->GetBlobRef(record.data(), kNote), text, 2, 3), 0);
    EXPECT_EQ(text, "ote") << "from the second character";
    std::u16string wide;
    EXPECT_EQ(items->ReadWideMemo(kWide, items->GetBlobRef(record.data(), kWide), wide), 0);
    EXPECT_EQ(wide, u"wide n4");
    EXPECT_EQ(items->GetBlobSize(kPic, items->GetBlobRef(record.data(), kPic)), 11);
    EXPECT_EQ(items->GetBlobTypeWord(kPic, items->GetBlobRef(record.data(), kPic)), 0x0201);

    // A memo with line breaks.
    std::vector<uint8_t> changed = record;
    TVlxBlobDataList lines {{kNote, "a\r\nb\r\n", u""}, {kWide, "", u"\u00e9t\u00e9"}};
    ASSERT_EQ(items->ModifyRecord(changed.data(), record.data(), 4, lines), 0) << Message(session);
    record = Read(*items, 4);
    EXPECT_EQ(Note(*items, record), "a\r\nb\r\n");
    EXPECT_EQ(items->GetMemoLength(kNote, items->GetBlobRef(record.data(), kNote)), 6);
    EXPECT_EQ(items->ReadWideMemo(kWide, items->GetBlobRef(record.data(), kWide), wide), 0);
    EXPECT_EQ(wide, u"\u00e9t\u00e9");

    // Values replaced again and again take no more room: each change frees
    // the chains it replaces.
    auto sizes = [&] {
        items->Flush();
        return std::make_pair(ReadFile(folder + "/Items.mmo").size(), ReadFile(folder + "/Items.blb").size());
    };
    for (int round = 0; round < 3; ++round) {
        record = Read(*items, 5);
        changed = record;
        TVlxBlobDataList values {{kNote, std::string(3000, char('a' + round)), u""},
                                 {kPic, std::string(5000, char('A' + round)), u""}};
        ASSERT_EQ(items->ModifyRecord(changed.data(), record.data(), 5, values), 0) << Message(session);
    }
    const auto settled = sizes();
    for (int round = 0; round < 5; ++round) {
        record = Read(*items, 5);
        changed = record;
        TVlxBlobDataList values {{kNote, std::string(3000, char('k' + round)), u""},
                                 {kPic, std::string(5000, char('K' + round)), u""}};
        ASSERT_EQ(items->ModifyRecord(changed.data(), record.data(), 5, values), 0) << Message(session);
    }
    EXPECT_EQ(sizes(), settled);
    record = Read(*items, 5);
    EXPECT_EQ(Note(*items, record), std::string(3000, 'o'));

    // Deleting records frees their chains for the next ones.
    for (int32_t n = items->GetRecordCount(); n >= 1; --n)
        ASSERT_EQ(items->DeleteRecord(Read(*items, n).data(), n), 0) << Message(session);
    const auto empty = sizes();
    InsertTen();
    EXPECT_EQ(sizes(), empty);
    EXPECT_EQ(Note(*items, Read(*items, 10)), "note10 common");
}

TEST_F(TableRecords, NewRecordsAndAutoIncValues)
{
    // A NOT NULL date starts as 1 January of year 1; the id is the next one.
    ASSERT_EQ(
        session->CreateTable(u"Dated", u"", true, nullptr, nullptr, nullptr,
                             {Column("Day", ftDate), Column("Id", ftRecordId, 1), Column("When", ftDateTime)},
                             100, 5, u"", 0),
        0)
        << Message(session);
    const int32_t n = session->OpenTable(u"Dated", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    TVlxRelation* dated = session->GetRelation(n);
    std::vector<uint8_t> record(static_cast<size_t>(dated->GetRecordSize()) + 1, 0);
    ASSERT_EQ(dated->InitRecord(record.data()), 0);
    const TVlxColumnDef* day = dated->GetColumnDef(1);
    ASSERT_FALSE(day->AcceptsNull());
    int32_t packed = 0;
    ASSERT_TRUE(
        GetFieldInteger(record.data(), day->GetOffset(), day->GetSize(), packed, 5, day->HasNullIndicator()));
    EXPECT_EQ(packed, 545);
    const TVlxColumnDef* when = dated->GetColumnDef(3);
    TVlxTimeStamp stamp {};
    ASSERT_TRUE(GetFieldTimeStamp(record.data(), when->GetOffset(), when->GetSize(), stamp, 5,
                                  when->HasNullIndicator()));
    EXPECT_EQ(stamp.Date, 545);
    EXPECT_EQ(stamp.Time, 0);
    ASSERT_EQ(dated->GetNextAutoInc(), 2);
    std::string id;
    dated->GetFieldAsText(record.data(), 2, id);
    EXPECT_EQ(id, "1");

    // A table without a RecordId column: -64, nothing recorded.
    ASSERT_EQ(session->CreateTable(u"Plain", u"", true, nullptr, nullptr, nullptr,
                                   {Column("Name", ftString, 8)}, 100, 5, u"", 0),
              0);
    const int32_t p = session->OpenTable(u"Plain", u"", false, false, true, 15);
    ASSERT_GT(p, 0);
    session->GetServices()->ClearError();
    EXPECT_EQ(session->GetRelation(p)->AssignAutoInc(record.data()), -64);
    EXPECT_EQ(session->GetServices()->ErrorNumber(), 0);

    // Ids of Items: the last one handed out can be given back; the next
    // value follows the highest id in the index.
    InsertTen();
    EXPECT_EQ(items->GetNextAutoInc(), 11);
    std::vector<uint8_t> fresh = NewRecord(*items);
    EXPECT_EQ(items->GetNextAutoInc(), 12);
    items->ReleaseAutoInc(11);
    EXPECT_EQ(items->GetNextAutoInc(), 11);
    items->ReleaseAutoInc(5);
    EXPECT_EQ(items->GetNextAutoInc(), 11);
    items->SetNextAutoInc(3);
    items->UpdateAutoIncFromIndex();
    EXPECT_EQ(items->GetNextAutoInc(), 11);

    // The record of an id, shown by its key in the "sys_Id" index.
    std::u16string indication;
    EXPECT_EQ(items->GetRecordIndication(4, indication), 0) << Message(session);
    EXPECT_FALSE(indication.empty());
    EXPECT_EQ(items->GetRecordIndication(99, indication), -98);
    EXPECT_TRUE(indication.empty());

    // With the record-reading switch off, records read as zeros.
    session->GetServices()->ReadRecords = 0;
    std::vector<uint8_t> zeros(static_cast<size_t>(items->GetRecordSize()) + 1, 0xAA);
    EXPECT_EQ(items->ReadRecord(4, zeros.data()), 0);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end() - 1, 0), items->GetRecordSize());
    session->GetServices()->ReadRecords = 1;
}

TEST_F(TableRecords, TheHighestRecordIdEndsTheCounter)
{
    // A table whose stored counter sits one below the highest id, read
    // again from its files.
    items->SetNextAutoInc(std::numeric_limits<int32_t>::max() - 1);
    ASSERT_EQ(items->Flush(), 0);
    TVlxLocalSession* again = OpenSession(folder);
    TVlxTable* table = Open(again);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetNextAutoInc(), std::numeric_limits<int32_t>::max() - 1);
    ASSERT_EQ(Insert(*table, "last", 1, "note"), 1) << Message(again);
    std::string id;
    table->GetFieldAsText(Read(*table, 1).data(), kId, id);
    EXPECT_EQ(id, "2147483646");

    // No id follows: a new record is refused and the counter stays.
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    again->GetServices()->ClearError();
    EXPECT_EQ(table->InitRecord(record.data()), -171);
    EXPECT_EQ(again->GetServices()->ErrorNumber(), -171);
    EXPECT_EQ(table->GetNextAutoInc(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(table->GetRecordCount(), 1);
}

TEST_F(TableRecords, EmptyingTheTableEmptiesItsIndexesAndWords)
{
    AddFulltextIndex();
    InsertTen();
    ASSERT_EQ(items->EmptyTable(), 0) << Message(session);
    EXPECT_EQ(items->GetRecordCount(), 0);
    EXPECT_EQ(items->GetNextAutoInc(), 1);
    EXPECT_TRUE(IndexesMatchRecords(*items));
    EXPECT_TRUE(Search(*items, u"common").empty());
    EXPECT_EQ(Insert(*items, "n1", 1, "again common"), 1) << Message(session);
    EXPECT_EQ(Search(*items, u"common"), std::vector<int32_t> {1});
    EXPECT_EQ(Note(*items, Read(*items, 1)), "again common");
}

TEST_F(TableRecords, ARolledBackTransactionBringsValuesKeysAndWordsBack)
{
    AddFulltextIndex();
    InsertTen();
    auto snapshot = [&] {
        std::vector<std::string> rows;
        for (int32_t n = 1; n <= items->GetRecordCount(); ++n) {
            std::vector<uint8_t> record = Read(*items, n);
            std::string picture;
            std::u16string wide;
            items->ReadBlob(kPic, items->GetBlobRef(record.data(), kPic), picture);
            items->ReadWideMemo(kWide, items->GetBlobRef(record.data(), kWide), wide);
            std::string qty;
            items->GetFieldAsText(record.data(), kQty, qty);
            rows.push_back(Text(*items, record.data(), kName) + "|" + qty + "|" + Note(*items, record) + "|"
                           + picture + "|" + WideToAnsi(wide));
        }
        return rows;
    };
    const std::vector<std::string> before = snapshot();

    ASSERT_EQ(session->StartTransaction(), 0) << Message(session);
    std::vector<uint8_t> old = Read(*items, 2);
    std::vector<uint8_t> changed = old;
    items->SetFieldText(changed.data(), kQty, false, "77");
    TVlxBlobDataList values {{kNote, "during the transaction", u""}, {kPic, "", u""}};
    ASSERT_EQ(items->ModifyRecord(changed.data(), old.data(), 2, values), 0) << Message(session);
    ASSERT_EQ(items->DeleteRecord(Read(*items, 3).data(), 3), 0) << Message(session);
    ASSERT_EQ(Insert(*items, "n11", 1, "eleven"), 10) << Message(session);
    EXPECT_EQ(Search(*items, u"transaction"), std::vector<int32_t> {2});
    ASSERT_EQ(session->EndTransaction(false), 0) << Message(session);

    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(IndexesMatchRecords(*items));
    EXPECT_TRUE(Search(*items, u"transaction").empty());
    EXPECT_TRUE(Search(*items, u"eleven").empty());
    EXPECT_EQ(Search(*items, u"note3"), std::vector<int32_t> {3});
    EXPECT_EQ(Search(*items, u"note10"), std::vector<int32_t> {10});
    EXPECT_FALSE(Exists(folder + "/Items.tra"));
}

TEST_F(TableRecords, AMemoFileCutShortIsDamagedNeverAShortValue)
{
    ASSERT_EQ(Insert(*items, "long", 1, std::string(20000, 'm')), 1) << Message(session);
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0) << Message(session);
    items = nullptr;
    std::filesystem::resize_file(folder + "/Items.mmo", 600);
    items = Open(session);
    ASSERT_NE(items, nullptr);
    const std::vector<uint8_t> record = Read(*items, 1);
    const int32_t ref = items->GetBlobRef(record.data(), kNote);
    std::string text;
    session->GetServices()->ClearError();
    EXPECT_EQ(items->ReadMemo(kNote, ref, text, 1, -1), -112);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(Message(session), "Memo file is damaged");
    EXPECT_EQ(items->GetMemoLength(kNote, ref), -112);
}

TEST_F(TableRecords, ADamagedUniqueIndexIsRepairedAndStillRefusesDuplicates)
{
    InsertTen();
    std::string unique;
    for (int32_t slot = items->GetFirstIndexSlot(); slot <= items->GetLastIndexSlot(); ++slot)
        if (items->GetIndex(slot) && items->GetIndex(slot)->IsUnique())
            unique = items->GetIndex(slot)->IndexName;
    ASSERT_FALSE(unique.empty());
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0) << Message(session);
    items = nullptr;
    const std::string file = folder + "/Items!" + unique + ".ind";
    ASSERT_TRUE(Exists(file));
    {
        std::ofstream damage(file, std::ios::binary | std::ios::in | std::ios::out);
        damage.write(std::string(64, '\x5A').data(), 64);
    }
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    items = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    EXPECT_EQ(Insert(*items, "n4", 1, "x"), -30);
    EXPECT_EQ(Insert(*items, "n11", 1, "x"), 11) << Message(session);
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

// Keys held back while appending under one write lock end in the indexes as
// if inserted with each record: the same keys in the same order, count and
// state byte, with many equal keys arriving out of order, records refused
// in between, a read of the index (or of a key's position in it) while keys
// wait and a flush half way; also when they pass their memory budget, some
// or all of them then waiting in sorted runs in a temporary file; and when
// the last flush puts them in with a page cache far past its limit, which
// writes the index pages they change into the flush's group as they go.
TEST_F(TableRecords, KeysHeldBackWhileAppendingEndAsIfInsertedWithEachRecord)
{
    struct Held {
        int64_t keyBudget; // 0: the default
        bool byFlush;      // the last keys go in with a flush rather than at the mode's end
        int32_t cacheKiB;  // the page cache's limit, 0: as it is
    };
    // Per index: its name, count, state byte and keys in order.
    using Snapshot = std::vector<std::string>;
    TVlxIndexFile* byQty = nullptr;
    for (int32_t slot = items->GetFirstIndexSlot(); slot <= items->GetLastIndexSlot(); ++slot)
        if (items->GetIndex(slot)->IndexName == "byQty")
            byQty = items->GetIndex(slot);
    ASSERT_NE(byQty, nullptr);
    auto append = [&](bool deferred, bool byFlush) {
        Snapshot snapshot;
        EXPECT_EQ(items->EmptyTable(), 0) << Message(session);
        EXPECT_EQ(items->BeginWrite(), 0);
        if (deferred) {
            EXPECT_TRUE(items->BeginDeferredKeys());
        }
        int32_t stored = 0;
        for (int32_t i = 1; i <= 400; ++i) {
            // Every 50th repeats a unique name and is refused.
            const std::string name = i % 50 == 0 ? "n1" : "n" + std::to_string(i);
            const int32_t result = Insert(*items, name, (i * 7919) % 97, "note");
            if (i % 50 == 0) {
                EXPECT_EQ(result, -30) << i;
            } else {
                EXPECT_EQ(result, ++stored) << i << ": " << Message(session);
            }
            if (i == 120) {
                // The index read while its keys wait finds all of them.
                std::vector<uint8_t> key(static_cast<size_t>(byQty->KeyBufferSize()), 0);
                snapshot.push_back("position " + std::to_string(byQty->GetKeyPosition(key.data())));
                int32_t found = 0;
                for (int32_t at = byQty->FindFirst(key.data()); at == 0; at = byQty->FindNext(key.data()))
                    ++found;
                EXPECT_EQ(found, stored);
            }
            if (i == 250) {
                EXPECT_EQ(items->Flush(), 0) << Message(session);
            }
        }
        if (byFlush) {
            EXPECT_EQ(items->Flush(), 0) << Message(session);
        }
        if (deferred) {
            EXPECT_EQ(items->EndDeferredKeys(), 0) << Message(session);
        }
        items->EndWrite();
        EXPECT_EQ(items->GetRecordCount(), stored);
        EXPECT_TRUE(IndexesMatchRecords(*items));
        for (int32_t slot = items->GetFirstIndexSlot(); slot <= items->GetLastIndexSlot(); ++slot) {
            if (!items->EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = items->GetIndex(slot);
            snapshot.push_back(index->IndexName + " " + std::to_string(index->EntryCount()) + " "
                               + std::to_string(index->StateByte()));
            std::string key(static_cast<size_t>(index->KeyBufferSize()), '\0');
            auto* bytes = reinterpret_cast<uint8_t*>(key.data());
            for (int32_t at = index->FindFirst(bytes); at == 0; at = index->FindNext(bytes))
                snapshot.push_back(key);
        }
        return snapshot;
    };
    const Snapshot each = append(false, false);
    EXPECT_TRUE(std::find(each.begin(), each.end(), "byQty 392 0") != each.end());
    const int64_t budget = TVlxTable::DeferredKeyBudget;
    TVlxPageManager& pages = VlxPageMan::GetPageManager();
    // The default; a run of a few dozen keys; every key a run of its own;
    // the flush with a cache of two pages, keys in memory or in runs.
    for (const Held held : {Held {0, false, 0}, Held {4000, false, 0}, Held {1, false, 0}, Held {0, true, 16},
                            Held {4000, true, 16}}) {
        const std::string trace = std::to_string(held.keyBudget) + (held.byFlush ? " by flush" : "") + " cache "
            + std::to_string(held.cacheKiB);
        TVlxTable::DeferredKeyBudget = held.keyBudget > 0 ? held.keyBudget : budget;
        const int32_t lowered = held.cacheKiB > 0 ? static_cast<int32_t>(pages.CacheLimit() / 1024) - held.cacheKiB : 0;
        pages.DecreaseCacheLimit(lowered);
        const Snapshot got = append(true, held.byFlush);
        pages.IncreaseCacheLimit(lowered);
        TVlxTable::DeferredKeyBudget = budget;
        EXPECT_EQ(got.size(), each.size()) << trace;
        EXPECT_TRUE(got == each) << trace;
    }
}

// A record refused by an index after the keys of indexes before it were
// held back takes those keys back: the indexes hold the stored records' keys.
TEST_F(TableRecords, ARecordRefusedAfterItsKeysWereHeldBackTakesThemBack)
{
    // A unique index after those that hold keys back.
    const int32_t unique = items->CreateIndex("nameAgain", "Name", nullptr, 0, true);
    ASSERT_GE(unique, 0) << Message(session);
    ASSERT_EQ(items->BeginWrite(), 0);
    ASSERT_TRUE(items->BeginDeferredKeys());
    int32_t heldBack = 0;
    for (int32_t slot = items->GetFirstIndexSlot(); slot < unique; ++slot)
        heldBack += items->GetIndex(slot)->IsUnique() ? 0 : 1;
    ASSERT_GT(heldBack, 0);
    // The unique tree may not grow a second level: once its root is full,
    // the next record is refused by it.
    items->GetIndex(unique)->Tree().SetHeightLimit(1);
    int32_t refused = 0;
    for (int32_t i = 1; i <= 2000 && refused == 0; ++i)
        if (Insert(*items, "n" + std::to_string(i), i % 7, "note") < 0)
            refused = i;
    items->GetIndex(unique)->Tree().SetHeightLimit(TVlxBTree::MaxHeight);
    EXPECT_GT(refused, 1);
    EXPECT_EQ(items->GetRecordCount(), refused - 1);
    EXPECT_EQ(items->Flush(), 0) << Message(session);
    EXPECT_EQ(items->EndDeferredKeys(), 0);
    items->EndWrite();
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

// A flush that fails forgets the keys of its records that were held back
// past their budget (in sorted runs in a temporary file): later records of
// the same numbers have their own keys only.
TEST_F(TableRecords, AFlushThatFailsForgetsTheKeysHeldBackPastTheirBudget)
{
    InsertTen();
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    items->SyncLockLevel();
    const int64_t budget = TVlxTable::DeferredKeyBudget;
    TVlxTable::DeferredKeyBudget = 1;
    ASSERT_EQ(items->BeginWrite(), 0) << Message(session);
    ASSERT_TRUE(items->BeginDeferredKeys());
    for (int32_t i = 11; i <= 30; ++i)
        ASSERT_EQ(Insert(*items, "n" + std::to_string(i), i % 3, "discarded"), i) << Message(session);
    std::ofstream(folder + "/Items.jnl") << "";
    EXPECT_LT(items->Flush(), 0);
    std::filesystem::remove(folder + "/Items.jnl");
    items->EndWrite();
    TVlxTable::DeferredKeyBudget = budget;
    EXPECT_LT(items->AcquireWrite(true), 0) << "the failed flush is told once";
    EXPECT_EQ(items->GetRecordCount(), 10);
    ASSERT_EQ(Insert(*items, "n11", 5, "kept"), 11) << Message(session);
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

// A write that fails (the disk full) while a flush writes the index pages
// that its held-back keys change, the page cache being past its limit,
// fails the whole flush with the write's own error: the files keep what the
// last flush left, the keys go with their records, and the index gives its
// lock back as after any insert of keys.
TEST_F(TableRecords, AWriteThatFailsWhileHeldBackKeysGoInFailsTheFlushAsAWhole)
{
    // Fails the first write to the index's file (the journal's taking the
    // group back writes there again); the rest goes on to the hooks
    // installed before.
    class FullIndexDisk : public TForwardingFileHooks {
    public:
        bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) override
        {
            std::error_code error;
            const std::string path
                = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
            if (Refused == 0 && path.size() >= 10 && path.compare(path.size() - 10, 10, "!byQty.ind") == 0) {
                ++Refused;
                return false;
            }
            return TForwardingFileHooks::BeforeWrite(handle, buffer, position, count);
        }
        int Refused = 0;
    };

    InsertTen();
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    items->SyncLockLevel();
    TVlxPageManager& pages = VlxPageMan::GetPageManager();
    const int32_t lowered = static_cast<int32_t>(pages.CacheLimit() / 1024) - 16;
    const int64_t hold = TkxOSFileSystem::GroupHoldLimit;
    ASSERT_EQ(items->BeginWrite(), 0) << Message(session);
    ASSERT_TRUE(items->BeginDeferredKeys());
    for (int32_t i = 11; i <= 200; ++i)
        ASSERT_EQ(Insert(*items, "n" + std::to_string(i), i % 5, "lost"), i) << Message(session);
    const int32_t reads = items->GetReadLockCount();
    {
        // The group writes what it holds at once: the keys' pages reach
        // the file system while they go in.
        TkxOSFileSystem::GroupHoldLimit = 1;
        pages.DecreaseCacheLimit(lowered);
        TInstalledFileHooks<FullIndexDisk> full;
        session->GetServices()->ClearError();
        EXPECT_LT(items->Flush(), 0);
        EXPECT_EQ(full.Refused, 1);
        pages.IncreaseCacheLimit(lowered);
        TkxOSFileSystem::GroupHoldLimit = hold;
    }
    const std::string message = Message(session);
    EXPECT_NE(message.find("The disk is full"), std::string::npos) << "the write's error: " << message;
    EXPECT_EQ(items->GetReadLockCount(), reads);
    items->EndWrite();
    EXPECT_EQ(items->GetWriteLockCount(), 0);
    EXPECT_LT(items->AcquireWrite(true), 0) << "the failed flush is told once";
    EXPECT_EQ(items->GetRecordCount(), 10);
    EXPECT_TRUE(IndexesMatchRecords(*items));
    ASSERT_EQ(Insert(*items, "n11", 5, "kept"), 11) << Message(session);
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    EXPECT_TRUE(IndexesMatchRecords(*items));
}

// A flush that fails (here: the journal of another, stopped, flush is in
// the way) discards what it held back, the words of the full-text index
// with the rest: a later record of the same number is not found by them.
TEST_F(TableRecords, AFlushThatFailsDiscardsTheWordsOfItsRecordsToo)
{
    AddFulltextIndex();
    InsertTen();
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    // The write lock given back, with the journal kept under it: the next
    // flush's journal is a new file, which the stopped one keeps out.
    items->SyncLockLevel();
    ASSERT_FALSE(Exists(folder + "/Items.jnl"));
    ASSERT_EQ(items->AcquireWrite(true), 0) << Message(session);
    ASSERT_EQ(Insert(*items, "n11", 1, "discarded words"), 11) << Message(session);
    std::ofstream(folder + "/Items.jnl") << "";
    EXPECT_LT(items->Flush(), 0);
    std::filesystem::remove(folder + "/Items.jnl");
    items->EndWrite();
    EXPECT_LT(items->AcquireWrite(true), 0) << "the failed flush is told once";
    EXPECT_EQ(items->GetRecordCount(), 10);
    EXPECT_TRUE(Search(*items, u"discarded").empty());

    ASSERT_EQ(Insert(*items, "n11", 1, "kept"), 11) << Message(session);
    ASSERT_EQ(items->Flush(), 0) << Message(session);
    EXPECT_TRUE(Search(*items, u"discarded").empty());
    EXPECT_EQ(Search(*items, u"kept"), std::vector<int32_t> {11});
    EXPECT_TRUE(IndexesMatchRecords(*items));
}
