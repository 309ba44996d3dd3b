// Index management of an engine table: user indexes created by name under
// the rules of the table's level, refused names, dropping with its rights
// and listeners, other sessions learning of a new index, rebuilds equal to
// a build from scratch, the link indexes of a relation table, and full-text
// indexes created, refused, rebuilt with progress and searched.
#include "LocalSessionTestSupport.h"

#include "VlxDataFile.h"
#include "VlxFulltextIndexList.h"
#include "VlxFulltextResult.h"
#include "VlxRelationListener.h"

#include <filesystem>
#include <set>

using namespace sessiontest;

namespace {

// Stands in for a user of the table who can veto a drop. The table asks through CanDropIndex and
// reports a completed drop through IndexDropped; the other callbacks do nothing.
class Refuser : public IRelationListener {
public:
    std::string GetName() override { return "refuser"; }
    void RecordDeleted(int32_t, int32_t) override {}
    void RecordModified(int32_t) override {}
    void RecordsAdded() override {}
    void TableEmptied() override {}
    // The answer is combined with what is already in allowed, so this listener can turn a yes into
    // a no but never lifts a refusal given by another listener.
    void CanDropIndex(int32_t, bool& allowed) override { allowed = allowed && !Refuse; }
    void IndexDropped(int32_t slot) override { Dropped.push_back(slot); }
    bool IsRecordInUse(int32_t) override { return false; }

    bool Refuse = true;
    // Slot numbers as passed in, in the order of the drops, so a test can check both how often it
    // was told and for which slot.
    std::vector<int32_t> Dropped;
};

class TableIndexes : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
    }

    // Creates a table and opens it with rights 15, returning nullptr when the open fails. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value; callers
    // therefore test the pointer with ASSERT_NE before using it.
    TVlxTable* CreateAndOpen(const std::u16string& name, int16_t level,
                             const std::vector<TVlxFieldSpec>& columns = ItemColumns(),
                             TVlxNamedDefs* keys = nullptr)
    {
        EXPECT_EQ(session->CreateTable(name, u"", true, keys, nullptr, nullptr, columns, 1000, level, u"", 0),
                  0)
            << Message(session);
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        return n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }

    // Reads the names kept by the table's data file, not the slots of the open indexes. The order
    // is kept, so comparing with a whole vector also proves that nothing else is listed.
    static std::vector<std::string> ListedNames(TVlxTable& table)
    {
        std::vector<std::string> names;
        TStringList& list = table.GetDataFile()->IndexNames;
        for (int32_t i = 0; i < list.Count(); ++i)
            names.push_back(list[i]);
        return names;
    }

    // Every key the index holds, and every key the records make, as sets.
    static ::testing::AssertionResult IndexMatchesRecords(TVlxTable& table, int32_t slot)
    {
        if (!table.EnsureIndexOpen(slot))
            return ::testing::AssertionFailure() << "slot " << slot << " does not open";
        TVlxIndexFile* index = table.GetIndex(slot);
        const size_t size = static_cast<size_t>(index->KeyBufferSize());
        std::set<std::string> expected, found;
        std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
        // key owns the buffer and bytes points into it. MakeKey, FindFirst and FindNext write
        // through bytes, and each insert copies the current content, so key must not be resized in
        // between.
        std::string key(size, '\0');
        auto* bytes = reinterpret_cast<uint8_t*>(key.data());
        // Record numbers start at 1 and run up to and including the record count.
        for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
            table.ReadRecord(n, record.data());
            table.MakeKey(record.data(), index->KeyDescription().data(), bytes, n);
            expected.insert(key);
        }
        // The walk ends at the first result that is not 0, so an error halfway also ends it and
        // then shows up as missing keys.
        for (int32_t at = index->FindFirst(bytes); at == 0; at = index->FindNext(bytes))
            found.insert(key);
        // The contents are compared, not just the sizes: two sets with equal counts in the message
        // can still differ. Being sets, they do not reveal a key that occurs twice.
        if (expected != found)
            return ::testing::AssertionFailure() << index->IndexName << " holds " << found.size()
                                                 << " keys, the records make " << expected.size();
        return ::testing::AssertionSuccess();
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
};

} // namespace

TEST_F(TableIndexes, NamesFollowTheLevelAndBadNamesAreRefused)
{
    // Level 3: ".ind" is added, the file lies in the table's folder and the
    // name is listed.
    TVlxTable* old = CreateAndOpen(u"Old", 3);
    ASSERT_NE(old, nullptr);
    ASSERT_GT(AppendTexts(*old, {"b"}), 0) << Message(session);
    ASSERT_GE(old->CreateIndex("byName", "Name", nullptr, 0, false), 0) << Message(session);
    EXPECT_TRUE(Exists(folder + "/byName.ind"));
    EXPECT_GE(old->FindIndex("byName.ind"), 0);
    const std::vector<std::string> listed = ListedNames(*old);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "byName.ind"), listed.end());

    // Level 1: the name is cut to 8 characters before its extension.
    TVlxTable* oldest = CreateAndOpen(u"Oldest", 1, {Column("Name", ftString, 20)});
    ASSERT_NE(oldest, nullptr);
    ASSERT_GE(oldest->CreateIndex("LongIndexName", "Name", nullptr, 0, false), 0) << Message(session);
    // "LongIndexName" keeps its first eight characters, "LongInde", and the lookup below needs
    // this shortened name with its extension.
    EXPECT_TRUE(Exists(folder + "/LongInde.ind"));
    EXPECT_GE(oldest->FindIndex("LongInde.ind"), 0);

    // Level 5: names of system and temporary indexes, and no identifiers.
    TVlxTable* items = CreateAndOpen(u"Items", 5);
    ASSERT_NE(items, nullptr);
    // The prefixes are refused whatever their case, as "SYS_Mine" shows. The last three fail as
    // identifiers: a blank, a leading digit and a dot.
    for (const char* bad : {"sysX", "SYS_Mine", "tmpIdxA", "sys_Id", "by name", "1st", "a.ind"}) {
        EXPECT_EQ(items->CreateIndex(bad, "Name", nullptr, 0, false), -176) << bad;
        EXPECT_EQ(Message(session),
                  "\"" + std::string(bad)
                      + "\" is not a valid index name. Index names must be valid Vellox "
                        "identifiers and must not start with \"sys\" or \"tmpIdx\"");
    }
    const int32_t slot = items->CreateIndex("byQty", "-Qty", nullptr, 0, false);
    ASSERT_GE(slot, 0) << Message(session);
    // At level 5 the file name is the table name, "!" and the index name, where the level 3 file
    // above carries the index name alone.
    EXPECT_TRUE(Exists(folder + "/Items!byQty.ind"));
    // The name alone decides: a second "byQty" is refused although it asks for another column.
    EXPECT_EQ(items->CreateIndex("byQty", "Name", nullptr, 0, false), -23);
    // The list names the user index and the indication's index only.
    EXPECT_EQ(ListedNames(*items), (std::vector<std::string> {"byQty"}));
}

TEST_F(TableIndexes, DroppingNeedsTheRightAndNoListenerThatRefuses)
{
    TVlxTable* items = CreateAndOpen(u"Items", 5);
    ASSERT_NE(items, nullptr);
    for (const char* name : {"pear", "fig", "apple"})
        ASSERT_GT(AppendTexts(*items, {name}), 0) << Message(session);
    const int32_t byName = items->CreateIndex("byName", "Name", nullptr, 0, false);
    const int32_t byQty = items->CreateIndex("byQty", "Qty", nullptr, 0, false);
    ASSERT_GE(byName, 0) << Message(session);
    // The two slots must be neighbours, because the check after the drop expects byQty to take
    // over the slot of byName.
    ASSERT_EQ(byQty, byName + 1);

    // This index is refused even with rights 15 and before any listener is attached, so the
    // refusal comes from the kind of index.
    EXPECT_EQ(items->DropIndex(items->GetRecordNoIndexSlot()), -34);
    EXPECT_EQ(Message(session), "Permission to perform this operation not granted");

    Refuser refuser;
    items->AddListener(&refuser);
    EXPECT_EQ(items->DropIndex(byName), -116);
    EXPECT_EQ(Message(session), "Index is in use");
    // The veto must come before anything is removed: after a refused drop the index file is still
    // there.
    EXPECT_TRUE(Exists(folder + "/Items!byName.ind"));
    refuser.Refuse = false;
    EXPECT_EQ(items->DropIndex(byName), 0) << Message(session);
    // The table was given a pointer to a local object, so the listener is taken off before the
    // table is used further and before refuser goes out of scope.
    items->RemoveListener(&refuser);
    // One entry: the refused attempt was not reported, and the successful one named the slot the
    // index had before the drop.
    EXPECT_EQ(refuser.Dropped, std::vector<int32_t> {byName});
    EXPECT_FALSE(Exists(folder + "/Items!byName.ind"));
    // The later index moved down into the slot.
    EXPECT_EQ(items->FindIndex("byQty"), byName);
    EXPECT_EQ(ListedNames(*items), (std::vector<std::string> {"byQty"}));
    EXPECT_TRUE(IndexMatchesRecords(*items, byName));

    // Without the index right only a temporary index can be dropped.
    ASSERT_EQ(session->CloseRelation(items->GetRelationNo(), true, true), 0);
    // Rights 7 are the 15 used elsewhere without the bit of value 8, which the refusals below show
    // to be the index right.
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 7);
    ASSERT_GT(n, 0) << Message(session);
    items = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    EXPECT_EQ(items->DropIndex(items->FindIndex("byQty")), -34);
    EXPECT_EQ(items->CreateIndex("again", "Name", nullptr, 0, false), -149);
    // The result is 0 here too, so a caller cannot tell from it that the rebuild was skipped.
    EXPECT_EQ(items->RebuildIndexes(nullptr), 0) << "nothing rebuilt without the right";
}

TEST_F(TableIndexes, AnotherSessionSeesANewIndex)
{
    TVlxTable* items = CreateAndOpen(u"Items", 5);
    ASSERT_NE(items, nullptr);
    ASSERT_GT(AppendTexts(*items, {"pear"}), 0);
    TVlxLocalSession* other = OpenSession(folder);
    const int32_t n = other->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(other);
    auto* seen = dynamic_cast<TVlxTable*>(other->GetRelation(n));
    // The second session opened the table before the index existed, so what it finds later must
    // have been learned while the table stayed open.
    ASSERT_LT(seen->FindIndex("byName"), 0);

    ASSERT_GE(items->CreateIndex("byName", "Name", nullptr, 0, false), 0) << Message(session);
    // The tick passed in lies 1000 past the last release, which makes the lock count as idle
    // without the test having to wait. Both sessions do this before the other one reads.
    items->ReleaseIdleLock(items->GetLastReleaseTick() + 1000);
    seen->ReleaseIdleLock(seen->GetLastReleaseTick() + 1000);
    // The lookup is made between BeginRead and EndRead, so that the second session first takes in
    // what the other one changed.
    ASSERT_EQ(seen->BeginRead(), 0) << Message(other);
    const int32_t slot = seen->FindIndex("byName");
    seen->EndRead();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(IndexMatchesRecords(*seen, slot));
}

TEST_F(TableIndexes, RebuildsEqualABuildFromScratch)
{
    TVlxTable* items = CreateAndOpen(u"Items", 5);
    ASSERT_NE(items, nullptr);
    // 37 and 300 have no common factor, so i * 37 % 300 yields each number from 0 to 299 once, in
    // mixed order: 0, 37, 74 and so on, with 33 at i = 9. The index gets 300 different names that
    // do not arrive sorted.
    for (int i = 0; i < 300; ++i)
        ASSERT_GT(AppendTexts(*items, {"n" + std::to_string((i * 37) % 300)}), 0) << Message(session);
    const int32_t byName = items->CreateIndex("byName", "-Name", nullptr, 0, false);
    ASSERT_GE(byName, 0) << Message(session);
    // The index loses keys behind the table's back, as a crash would leave it.
    TVlxIndexFile* index = items->GetIndex(byName);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()));
    ASSERT_EQ(index->FindFirst(key.data()), 0);
    // The key is removed from the index file directly while its record stays, leaving one key
    // fewer than the records make.
    ASSERT_EQ(index->DeleteKey(key.data()), 0);
    // Proves that the comparison notices the damage; without this the checks after the rebuild
    // could pass for nothing.
    ASSERT_FALSE(IndexMatchesRecords(*items, byName));

    std::vector<std::pair<int32_t, int32_t>> progress;
    ASSERT_EQ(items->RebuildIndexes([&](int32_t done, int32_t total) { progress.emplace_back(done, total); }),
              0)
        << Message(session);
    // Runs over the whole slot range, so the indexes the table made for itself are checked along
    // with byName.
    for (int32_t slot = items->GetFirstIndexSlot(); slot <= items->GetLastIndexSlot(); ++slot)
        EXPECT_TRUE(IndexMatchesRecords(*items, slot));
    // back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(TableIndexes, LinkIndexesOfARelationTable)
{
    // A relation table: two record-id columns with an index on each.
    const std::vector<TVlxFieldSpec> pair {Column("Left", ftLongInt), Column("Right", ftLongInt)};
    TVlxTable* rel = CreateAndOpen(u"Pairs", 5, pair);
    ASSERT_NE(rel, nullptr);
    std::vector<uint8_t> record(static_cast<size_t>(rel->GetRecordSize()) + 1, 0);
    for (int i = 1; i <= 6; ++i) {
        // Left takes 1, 2, 0, 1, 2, 0 and so has repeated values, while Right takes 9 down to 4,
        // each once.
        rel->SetFieldText(record.data(), 1, false, std::to_string(i % 3));
        rel->SetFieldText(record.data(), 2, false, std::to_string(10 - i));
        TVlxBlobDataList none;
        ASSERT_GT(rel->InsertRecord(record.data(), none), 0) << Message(session);
    }
    const int32_t first = rel->CreateIndex("byLeft", "Left", nullptr, 0, false);
    const int32_t second = rel->CreateIndex("byRight", "Right", nullptr, 0, false);
    // RebuildLinkIndex accepts the slots of these two indexes, so the order of creation matters:
    // Left first, then Right.
    ASSERT_EQ(first, rel->GetIndexSlot(1));
    ASSERT_EQ(second, rel->GetIndexSlot(2));

    // Any other slot: 13, nothing changed.
    const auto before = rel->GetIndex(first)->KeyDescription();
    EXPECT_EQ(rel->RebuildLinkIndex(second + 1, false), 13);
    EXPECT_EQ(rel->GetIndex(first)->KeyDescription(), before);

    EXPECT_EQ(rel->RebuildLinkIndex(first, false), 0) << Message(session);
    // The description is fetched again after the rebuild, since the rebuild changes it: the index
    // made on Left alone now has Right as its second key field.
    const uint8_t* description = rel->GetIndex(first)->KeyDescription().data();
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(description, 1), 1);
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(description, 2), 2);
    EXPECT_EQ(VlxIndexFile::KeyFieldType(description, 2), 25);
    EXPECT_TRUE(IndexMatchesRecords(*rel, first));
    EXPECT_EQ(rel->RebuildLinkIndex(second, false), 0) << Message(session);
    // The mirror image of the first index: Right leads and column 1, Left, follows.
    EXPECT_EQ(VlxIndexFile::KeyFieldColumn(rel->GetIndex(second)->KeyDescription().data(), 2), 1);
    EXPECT_TRUE(IndexMatchesRecords(*rel, second));
}

TEST_F(TableIndexes, FulltextIndexesAreCreatedRefusedRebuiltAndSearched)
{
    TVlxTable* docs = CreateAndOpen(u"docs", 5);
    ASSERT_NE(docs, nullptr);
    // Without full-text indexes an empty name finds none.
    TVlxFulltextResult none("docs", 0, u"x");
    // With no name given, the message shows a placeholder in place of the index name.
    EXPECT_EQ(docs->SearchFulltextIndex(u"", u"x", 0, 1, &none), -6);
    EXPECT_EQ(Message(session), "Index \"<full-text index>\" not found");

    // Records 100, 200 and so on up to 2500 hold "hundred", 25 in all; the rest hold "plain". The
    // search and the progress steps below depend on these numbers.
    for (int i = 1; i <= 2500; ++i)
        ASSERT_GT(AppendTexts(*docs, {i % 100 == 0 ? "hundred" : "plain"}), 0) << Message(session);

    // A dictionary whose first column has no index.
    const std::vector<TVlxFieldSpec> wordColumns {Column("Word", ftString, 40), Column("Id", ftRecordId, 1)};
    ASSERT_EQ(
        session->CreateTable(u"Bare", u"", true, nullptr, nullptr, nullptr, wordColumns, 100, 5, u"", 0), 0);
    // This refusal arrives as an exception, unlike the negative codes used for the other refusals
    // here, so reaching the line after the call is itself a failure.
    try {
        docs->CreateFulltextIndex("loose", "Name", nullptr, "Bare");
        ADD_FAILURE() << "a dictionary without keyword index is taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Full-text index needs index on keyword column in dictionary table");
    }
    // The failed creation must leave neither an entry nor a file behind.
    EXPECT_EQ(docs->GetFulltextIndexCount(), 0);
    EXPECT_FALSE(Exists(folder + "/docs!loose.ift"));

    TVlxNamedDefs wordKey;
    // The key on Word gives the dictionary the keyword index that "Bare" lacks; the columns are
    // the same.
    wordKey.Add(new TVlxCandidateKeyDef("", "Word", false));
    ASSERT_EQ(
        session->CreateTable(u"Words", u"", true, &wordKey, nullptr, nullptr, wordColumns, 100, 5, u"", 0),
        0);
    // An unknown column: -14, no entry.
    EXPECT_EQ(docs->AddNewFulltextIndex("words", "Name,Nothing", nullptr, "Words"), -14);
    EXPECT_EQ(Message(session), "\"Nothing\" is not a data field");
    EXPECT_EQ(docs->GetFulltextIndexCount(), 0);
    EXPECT_EQ(docs->AddNewFulltextIndex("words", "Name", nullptr, "Missing"), -88);

    // The dictionary table is opened for the index (it was closed).
    ASSERT_EQ(session->CloseRelation(session->FindRelation("Words"), true, true), 0);
    // FindRelation gives 0 for a table that is not open, so the positive number after the creation
    // shows that the call opened it.
    ASSERT_EQ(session->FindRelation("Words"), 0);
    ASSERT_EQ(docs->CreateFulltextIndex("words", "Name", nullptr, "Words"), 0) << Message(session);
    EXPECT_GT(session->FindRelation("Words"), 0);
    EXPECT_TRUE(Exists(folder + "/docs!words.ift"));
    // A full-text index is listed with its extension, while an ordinary index of the same level is
    // listed by its bare name.
    EXPECT_EQ(ListedNames(*docs), (std::vector<std::string> {"words.ift"}));
    EXPECT_EQ(docs->CreateFulltextIndex("words", "Name", nullptr, "Words"), -18);
    // Both kinds of index share one set of names: an ordinary index cannot take the name of a
    // full-text index.
    EXPECT_EQ(docs->CreateIndex("words", "Name", nullptr, 0, false), -23);

    std::vector<std::pair<int32_t, int32_t>> progress;
    ASSERT_EQ(docs->RebuildFulltextIndex(
                  1, [&](int32_t done, int32_t total) { progress.emplace_back(done, total); }),
              0)
        << Message(session);
    // Progress is reported at the start, after each 1000 records and at the end. 2500 is no
    // multiple of 1000, so the last pair comes from the final report and not from a regular step.
    EXPECT_EQ(
        progress,
        (std::vector<std::pair<int32_t, int32_t>> {{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));

    TVlxFulltextResult result("docs", docs->GetRecordCount(), u"hundred");
    // The empty name that found nothing at the top of the test now selects the table's one
    // full-text index.
    ASSERT_EQ(docs->SearchFulltextIndex(u"", u"hundred", 0, 1, &result), 0) << Message(session);
    int32_t hits = 0;
    for (int32_t n = 1; n <= result.GetCount(); ++n)
        if (result.Contains(n)) {
            ++hits;
            EXPECT_EQ(n % 100, 0) << n;
        }
    // The loop rules out wrong hits and the count rules out missed ones: 2500 / 100 = 25.
    EXPECT_EQ(hits, 25);
    // A name that matches no index fails; it does not fall back to the existing index as an empty
    // name does.
    EXPECT_EQ(docs->SearchFulltextIndex(u"other", u"hundred", 0, 1, &result), -6);

    // The index is found again after the table was closed.
    ASSERT_EQ(session->CloseRelation(docs->GetRelationNo(), true, true), 0);
    const int32_t n = session->OpenTable(u"docs", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    // The pointer obtained before the close must not be used any more, so the table is fetched
    // under its new relation number.
    docs = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    // The index was created as "words", so the lookup ignores case. Full-text indexes are numbered
    // from 1.
    EXPECT_EQ(docs->FindFulltextIndex("WORDS"), 1);
    EXPECT_TRUE(docs->IsFulltextIndexOpen(1)) << Message(session);
    EXPECT_EQ(docs->RebuildFulltextIndexes(), 0);
}

// A full-text file of the table's name that no full-text index names (what
// a stopped creation or drop left) is deleted by the next open with write
// rights, so that the index can be made again; the listed index keeps its
// file.
TEST_F(TableIndexes, AFulltextFileThatNoIndexNamesIsRemovedAtOpen)
{
    TVlxTable* docs = CreateAndOpen(u"docs", 5);
    ASSERT_NE(docs, nullptr);
    ASSERT_GT(AppendTexts(*docs, {"plain words"}), 0) << Message(session);
    const std::vector<TVlxFieldSpec> wordColumns {Column("Word", ftString, 40), Column("Id", ftRecordId, 1)};
    TVlxNamedDefs wordKey;
    wordKey.Add(new TVlxCandidateKeyDef("", "Word", false));
    ASSERT_EQ(
        session->CreateTable(u"Words", u"", true, &wordKey, nullptr, nullptr, wordColumns, 100, 5, u"", 0),
        0);
    ASSERT_EQ(docs->CreateFulltextIndex("words", "Name", nullptr, "Words"), 0) << Message(session);
    ASSERT_EQ(session->CloseRelation(docs->GetRelationNo(), true, true), 0);
    // Copying a real index file gives the stray one valid content and the table's "docs!" prefix,
    // so only the missing entry sets it apart. The table is closed first so that the file is not
    // in use.
    std::filesystem::copy_file(folder + "/docs!words.ift", folder + "/docs!left.ift");

    const int32_t n = session->OpenTable(u"docs", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    docs = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    EXPECT_FALSE(Exists(folder + "/docs!left.ift"));
    EXPECT_TRUE(Exists(folder + "/docs!words.ift"));
    EXPECT_EQ(docs->CreateFulltextIndex("left", "Name", nullptr, "Words"), 0) << Message(session);
    // The listed index keeps its number 1 when another one is added after it.
    EXPECT_EQ(docs->FindFulltextIndex("words"), 1);
}

TEST_F(TableIndexes, SearchBelowLevelFourByANameThatIsNoRelationColumn)
{
    TVlxTable* old = CreateAndOpen(u"Old", 3);
    ASSERT_NE(old, nullptr);
    TVlxFulltextResult result("Old", 0, u"x");
    // "Name" is a column of the table, yet the search fails: at this level an ordinary text column
    // is not enough to lead to a full-text index.
    EXPECT_EQ(old->SearchFulltextIndex(u"Name", u"x", 0, 1, &result), -6);
    EXPECT_EQ(Message(session), "Index \"Name\" not found");
}
