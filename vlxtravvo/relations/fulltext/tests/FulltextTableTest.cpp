/*
 * Checks full-text indexes of a table against an independent model of its documents. The fixture's
 * Insert puts a document both into the table and into shadow, and the expected index entries and
 * search hits are worked out from shadow alone. Seeded random texts and queries feed that
 * comparison, once for an index built over existing records and once for an index kept up through
 * inserts, modifies and deletes. The remaining tests pin down names and error codes, reopening,
 * progress calls and the kinds of column words are taken from.
 */
#include "FulltextTestSupport.h"
#include "VlxFulltextResult.h"
#include "VlxServices.h"
#include "SysUnicode.h"
#include "VlxFields.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace FulltextTest;

namespace {

// German words with umlauts and sharp s, some in more than one spelling of
// case; no two of them differ only by "ss" and a sharp s.
const std::vector<std::string> kVocabulary = {
    "Haus",
    "haus",
    "HAUS",
    "Hausboot",
    "Hof",
    "Garten",
    "Gartenzaun",
    "M\xFCller",
    "MÜLLER",
    "Mueller",
    "Muller",
    "Gr\xF6\xDF"
    "e",
    "gro\xDF",
    "Stra\xDF"
    "e",
    "K\xE4se",
    "Kaese",
    "\xC4pfel",
    "Apfel",
    "Apfelbaum",
    "Birne",
    "Birnbaum",
    "Kirsche",
    "rot",
    "rosa",
    "Rotwein",
    "blau",
    "gr\xFCn",
    "gruen",
    "abc",
    "abd",
    "xab",
    "ac",
    "a1c",
    "Zug",
    "Z\xFCge",
    "Bahnhof",
    "Bahn",
    "Ofen",
    "\xD6"
    "fen",
    "Tisch",
    "Stuhl",
    "Lampe",
    "Fenster",
    "T\xFCr",
    "Dach",
    "Keller",
    "Treppe",
    "Schl\xFCssel",
    "Schloss",
    "Uhr",
    "Buch",
    "B\xFC"
    "cher",
    "Regal",
    "Teppich",
    "Kissen",
    "Decke",
    "Wand",
    "Boden",
    "Spiegel",
    "Bild",
    "Rahmen",
    "Vase",
    "Blume",
    "x_y",
    "2024",
    "Nr7",
};
const std::vector<std::string> kJoints
    = {" ", ", ", ". ", "\r\n", "-", "/", " (", ") ", "; ", "  ", "\t", "+"};

// Source of repeatable random texts and choices. What is drawn depends on the seed and on the
// order of the calls. The standard fixes the numbers of mt19937 but not those of
// uniform_int_distribution, so another standard library may give other texts.
class Texts {
public:
    explicit Texts(uint32_t seed) : random_(seed) {}
    // Both bounds are inclusive, and 0 words give an empty text. The longest word has 10
    // characters and the longest joint 2, so the titles of up to four words used here take at most
    // 48 bytes. A title beyond the 60 of its column would no longer agree with shadow.
    std::string Make(int32_t minWords, int32_t maxWords)
    {
        std::uniform_int_distribution<int32_t> count(minWords, maxWords);
        std::string text;
        const int32_t n = count(random_);
        for (int32_t i = 0; i < n; ++i)
            text += Pick(kVocabulary) + Pick(kJoints);
        return text;
    }
    TDocument Document() { return {Make(0, 3), Make(0, 30)}; }
    int32_t Below(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random_); }
    const std::string& Pick(const std::vector<std::string>& from)
    {
        return from[size_t(Below(int32_t(from.size())))];
    }

private:
    std::mt19937 random_;
};

// A search in both forms: its text, and what it asks of a record's words
// (every group has a word matching one of its patterns; no word matches an
// excluded pattern).
struct TQuery {
    std::string Text;
    std::vector<std::vector<std::string>> Groups;
    std::vector<std::string> Excluded;
};

// Keeps table and shadow in step: shadow[i] is the document of record i + 1. A test that changes
// the table without Insert must make the same change in shadow.
class FulltextTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        dictionary = MakeDictionary(&services, &folder.FileSystem(), "Words.dat");
        ASSERT_EQ(dictionary->OpenRelation(8), 0);
        otherDictionary = MakeDictionary(&services, &folder.FileSystem(), "Words2.dat");
        ASSERT_EQ(otherDictionary->OpenRelation(8), 0);
        TVlxFulltextHost host;
        // Names are compared exactly, and an unknown one gives null, which is how the tests reach
        // the refusal of a missing dictionary.
        host.FindDictionary = [this](const std::string& name, bool) -> TVlxRelation* {
            return name == "Words" ? dictionary.get() : name == "Words2" ? otherDictionary.get() : nullptr;
        };
        table = std::make_unique<TFulltextTable>(&services, &folder.FileSystem(), "docs.dat", 5, host);
        AddDocumentColumns(*table);
        ASSERT_EQ(table->OpenRelation(8), 0);
    }

    void Insert(const TDocument& document)
    {
        ASSERT_GT(InsertDocument(*table, document), 0);
        shadow.push_back(document);
    }

    std::set<std::string> WordsOf(const TDocument& document)
    {
        std::set<std::string> words;
        for (const std::string& text : {document.Title, document.Body})
            for (const std::string& word : SplitWords(text))
                words.insert(Upper(word));
        return words;
    }

    // What the index must hold for the documents, found without it.
    TWordEntries Expected()
    {
        // Counts run over title and body together: "Haus" in the title and "haus, HAUS" in the
        // body give the one entry (record, "HAUS", 3).
        TWordEntries entries;
        for (size_t i = 0; i < shadow.size(); ++i) {
            std::map<std::string, int32_t> counts;
            for (const std::string& text : {shadow[i].Title, shadow[i].Body})
                for (const std::string& word : SplitWords(text))
                    ++counts[Upper(word)];
            for (const auto& [word, count] : counts)
                entries.insert({int32_t(i + 1), word, count});
        }
        return entries;
    }

    std::vector<int32_t> BruteForce(const TQuery& query)
    {
        std::vector<int32_t> hits;
        for (size_t i = 0; i < shadow.size(); ++i) {
            const std::set<std::string> words = WordsOf(shadow[i]);
            auto any = [&](const std::string& pattern) {
                return std::any_of(words.begin(), words.end(),
                                   [&](const std::string& word) { return Matches(word, pattern); });
            };
            // A query that asks for nothing hits the records with at least one word. For an
            // exclusion alone, such as "-apfel", the start value is true, so a record without
            // words is a hit as well.
            bool hit = query.Groups.empty() && query.Excluded.empty() ? !words.empty() : true;
            for (const auto& group : query.Groups)
                hit = hit && std::any_of(group.begin(), group.end(), any);
            for (const std::string& pattern : query.Excluded)
                hit = hit && !any(pattern);
            if (hit)
                hits.push_back(int32_t(i + 1));
        }
        return hits;
    }

    std::vector<int32_t> Search(const std::string& text)
    {
        const std::u16string wide = AnsiToWide(text);
        // The result is sized to the current record count, so that the table's record numbers fit
        // into it.
        TVlxFulltextResult result("docs", table->GetRecordCount(), wide);
        EXPECT_EQ(table->SearchFulltextIndex(u"words", wide, 0, 1, &result), 0) << text;
        return Hits(result);
    }

    // Random searches over words, prefixes and single-character wildcards.
    std::vector<TQuery> RandomQueries(Texts& texts, int32_t count)
    {
        // On average one pattern in four is a prefix with a star ("Hof" gives "H*", "Ho*" or
        // "Hof*"), one in four gets a question mark, and the rest are plain words.
        auto pattern = [&]() {
            std::string word = texts.Pick(kVocabulary);
            switch (texts.Below(4)) {
            case 0:
                return word.substr(0, size_t(1 + texts.Below(int32_t(word.size())))) + "*";
            case 1:
                if (word.size() > 2)
                    word[size_t(texts.Below(int32_t(word.size())))] = '?';
                return word;
            default:
                return word;
            }
        };
        std::vector<TQuery> queries;
        for (int32_t q = 0; q < count; ++q) {
            TQuery query;
            // Queries 0, 5, 10 and so on draw 0 to 2 groups, the others 1 to 3. With no group and
            // no exclusion the text is empty.
            const int32_t groups = texts.Below(3) + (q % 5 == 0 ? 0 : 1);
            for (int32_t g = 0; g < groups; ++g) {
                std::vector<std::string> group;
                std::string text;
                // Counting down to 0 inclusive gives one to three alternatives. Text and Groups
                // grow from the same pattern, so both forms of the query ask the same thing.
                for (int32_t a = texts.Below(3); a >= 0; --a) {
                    group.push_back(pattern());
                    text += (text.empty() ? "" : texts.Below(2) ? "+" : "/") + group.back();
                }
                query.Groups.push_back(group);
                query.Text += (query.Text.empty() ? "" : texts.Below(2) ? ", " : " ") + text;
            }
            if (texts.Below(3) == 0) {
                query.Excluded.push_back(pattern());
                query.Text += (query.Text.empty() ? "-" : ", -") + query.Excluded.back();
            }
            queries.push_back(query);
        }
        return queries;
    }

    // Members are destroyed in reverse order. The table must stay below the others: its destructor
    // closes the indexes while the dictionaries, services and folder still exist.
    TVlxTestFolder folder;
    TVlxServices services {1};
    std::unique_ptr<TVlxMemoryRelation> dictionary;
    std::unique_ptr<TVlxMemoryRelation> otherDictionary;
    std::unique_ptr<TFulltextTable> table;
    std::vector<TDocument> shadow;
};

TEST_F(FulltextTable, HitsEqualABruteForceScan)
{
    Texts texts(20240611);
    for (int i = 0; i < 300; ++i)
        Insert(texts.Document());
    ASSERT_EQ(table->Fulltext().Create("words", "Title,Body", nullptr, "Words"), 0);
    EXPECT_EQ(ReadEntries(*table->Fulltext().Get(1), *dictionary), Expected());

    // The patterns may differ in case from the text, since Matches folds it. "a?c" must find "abc"
    // and "a1c" but not "ac", and "x_y" is a single word because the underscore does not split.
    std::vector<TQuery> queries = {
        {"Haus", {{"Haus"}}, {}},
        {"m\xFCller", {{"M\xFCller"}}, {}},
        {"Gr\xF6\xDF"
         "e, -Stra\xDF"
         "e",
         {{"Gr\xF6\xDF"
           "e"}},
         {"Stra\xDF"
          "e"}},
        {"-apfel", {}, {"Apfel"}},
        {"ab*", {{"ab*"}}, {}},
        {"a?c", {{"a?c"}}, {}},
        {"*baum", {{"*baum"}}, {}},
        {"rot+rosa, blau", {{"rot", "rosa"}, {"blau"}}, {}},
        {"Bahn/Zug Hof", {{"Bahn", "Zug"}, {"Hof"}}, {}},
        {"", {}, {}},
        {"x_y, 2024", {{"x_y"}, {"2024"}}, {}},
    };
    Texts more(7);
    for (const TQuery& query : RandomQueries(more, 150))
        queries.push_back(query);
    for (const TQuery& query : queries)
        EXPECT_EQ(Search(query.Text), BruteForce(query)) << query.Text;
}

TEST_F(FulltextTable, UpkeepKeepsTheIndexEqualToARebuild)
{
    Texts texts(99);
    for (int i = 0; i < 150; ++i)
        Insert(texts.Document());
    ASSERT_EQ(table->Fulltext().Create("words", "Title,Body", nullptr, "Words"), 0);
    // Two of the five equally likely steps insert, so the table tends to grow. Entries are
    // compared after the last step, so a mismatch does not tell which step caused it.
    for (int step = 0; step < 300; ++step) {
        const int32_t count = int32_t(shadow.size());
        switch (texts.Below(5)) {
        case 0:
        case 1:
            Insert(texts.Document());
            break;
        case 2: {
            const int32_t recordNo = 1 + texts.Below(count);
            const TDocument document = texts.Document();
            ASSERT_EQ(ModifyDocument(*table, recordNo, document), 0);
            shadow[size_t(recordNo - 1)] = document;
            break;
        }
        case 3: {
            // Only the title changes: the memo is not among the new values.
            const int32_t recordNo = 1 + texts.Below(count);
            std::vector<uint8_t> old = table->RawRecord(recordNo);
            std::vector<uint8_t> record = old;
            record.push_back(0);
            shadow[size_t(recordNo - 1)].Title = texts.Make(0, 4);
            table->SetString(record, 2, shadow[size_t(recordNo - 1)].Title);
            // With no pending value the body's words must stay in the index. Shadow keeps its
            // Body, so losing them would show up against Expected.
            TVlxBlobDataList none;
            ASSERT_EQ(table->ModifyRecord(record.data(), old.data(), recordNo, none), 0);
            break;
        }
        default: {
            const int32_t recordNo = 1 + texts.Below(count);
            ASSERT_EQ(table->DeleteRecord(nullptr, recordNo), 0);
            // Deleting moves the last record into the freed place, and shadow does the same: with
            // 150 records, deleting 10 turns the former 150 into 10 and leaves 149. When the last
            // record itself is deleted, the assignment changes nothing and pop_back drops it.
            shadow[size_t(recordNo - 1)] = shadow.back();
            shadow.pop_back();
            break;
        }
        }
    }
    TVlxFulltextIndex& index = *table->Fulltext().Get(1);
    // The entries carry words instead of word ids, so comparing them with those after the rebuild
    // does not depend on the ids a rebuild gives out.
    const TWordEntries kept = ReadEntries(index, *dictionary);
    EXPECT_EQ(kept, Expected());
    Texts queries(5);
    for (const TQuery& query : RandomQueries(queries, 60))
        EXPECT_EQ(Search(query.Text), BruteForce(query)) << query.Text;

    ASSERT_EQ(table->Fulltext().Rebuild(1, nullptr), 0);
    EXPECT_EQ(ReadEntries(index, *dictionary), kept);
}

TEST_F(FulltextTable, CreatingNamesAndRefusals)
{
    Insert({"eins", "zwei drei"});
    TVlxFulltextIndexList& list = table->Fulltext();
    EXPECT_EQ(list.FileNameFor("words"), "docs!words.ift");
    // Create returns -18 for a column the table lacks, while the services hold -14 and the
    // column's name. The refusal must leave neither a list entry nor a file.
    EXPECT_EQ(list.Create("words", "Title,Nope", nullptr, "Words"), -18);
    EXPECT_EQ(services.ErrorNumber(), -14);
    EXPECT_EQ(services.ErrorText(), "Nope");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(folder.Exists("docs!words.ift"));
    EXPECT_EQ(list.AddNew("words", "Title", nullptr, "Missing"), -88);
    EXPECT_EQ(services.ErrorText(), "Missing");

    TVlxFulltextResult result("docs", 1, u"eins");
    EXPECT_EQ(table->SearchFulltextIndex(u"", u"eins", 0, 1, &result), -6);
    EXPECT_EQ(services.ErrorText(), "<full-text index>");

    EXPECT_EQ(list.AddNew("words", "Title,Body", nullptr, "Words"), 1);
    EXPECT_TRUE(folder.Exists("docs!words.ift"));
    // The name is taken as well, but the file is noticed first. Removing the file of "other" below
    // lets a similar call get as far as the name check and return -23.
    EXPECT_EQ(list.AddNew("WORDS", "Title", nullptr, "Words"), -22); // the file is there
    EXPECT_EQ(list.AddNew("other", "Title", nullptr, "Words2"), 2);
    folder.Remove("docs!other.ift");
    EXPECT_EQ(list.AddNew("Other", "Title", nullptr, "Words2"), -23);
    EXPECT_EQ(table->FindFulltextIndex("OTHER"), 2);
    EXPECT_EQ(table->FindFulltextIndex("none"), 0);
    EXPECT_EQ(list.IndexFileNames(), (std::vector<std::string> {"words.ift", "other.ift"}));

    EXPECT_EQ(table->SearchFulltextIndex(u"none", u"eins", 0, 1, &result), -6);
    EXPECT_EQ(services.ErrorText(), "none");
    EXPECT_EQ(table->SearchFulltextIndex(u"", u"eins", 0, 1, &result), 0);
    EXPECT_EQ(Hits(result), std::vector<int32_t>({1}));

    // An empty entry is taken by the next index.
    list.Remove(1);
    EXPECT_EQ(list.Find("words"), 0);
    EXPECT_EQ(list.Add("again"), 1);
}

TEST_F(FulltextTable, OpeningAnExistingIndex)
{
    Insert({"rot", "gr\xFCn"});
    ASSERT_EQ(table->Fulltext().Create("words", "Body,Title", nullptr, "Words"), 0);
    table->Fulltext().Flush();
    table->Fulltext().CloseAll();

    // As a table opening again: the index object named by the index list.
    TVlxFulltextIndexList& list = table->Fulltext();
    // Add just makes the entry; the list's IsOpen(number) is what opens the file. The column names
    // and the dictionary name then come from the file, since nothing else supplied them.
    const int32_t number = list.Add("words");
    EXPECT_FALSE(list.Get(number)->IsOpen());
    ASSERT_TRUE(list.IsOpen(number));
    EXPECT_EQ(list.Get(number)->ColumnNames, "Body,Title");
    EXPECT_EQ(list.Get(number)->DictionaryName, "Words");
    EXPECT_EQ(Search("gr\xFCn"), std::vector<int32_t>({1}));
    Insert({"blau", ""});
    EXPECT_EQ(Search("blau"), std::vector<int32_t>({2}));

    // A definition naming a column the table does not have.
    list.CloseAll();
    // A second table with the same file name, so its index "words" is the existing docs!words.ift,
    // whose definition names Body and Title. The search then reports -9999 instead of an empty
    // result.
    TFulltextTable narrow(&services, &folder.FileSystem(), "docs.dat", 5);
    narrow.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    ASSERT_EQ(narrow.OpenRelation(8), 0);
    const int32_t broken = narrow.Fulltext().Add("words");
    EXPECT_FALSE(narrow.Fulltext().IsOpen(broken));
    EXPECT_EQ(services.ErrorNumber(), -28);
    TVlxFulltextResult result("docs", 2, u"rot");
    EXPECT_EQ(narrow.SearchFulltextIndex(u"words", u"rot", 0, 1, &result), -9999);
}

TEST_F(FulltextTable, RebuildReportsProgress)
{
    // The words cycle through t0 to t6. "t3" falls to i = 3, 10 and so on up to 2495, which makes
    // (2495 - 3) / 7 + 1 = 357 records.
    for (int i = 0; i < 2500; ++i)
        Insert({"t" + std::to_string(i % 7), ""});
    std::vector<std::pair<int32_t, int32_t>> calls;
    ASSERT_EQ(table->Fulltext().Create(
                  "words", "Title",
                  [&](int32_t done, int32_t total) {
                      calls.push_back({done, total});
                  },
                  "Words"),
              0);
    EXPECT_EQ(
        calls,
        (std::vector<std::pair<int32_t, int32_t>> {{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));
    EXPECT_EQ(Search("t3").size(), 357u);
}

TEST_F(FulltextTable, WordsOfEveryKindOfColumn)
{
    TFulltextTable mixed(&services, &folder.FileSystem(), "mixed.dat", 5, {});
    mixed.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    mixed.AddColumn(std::make_unique<TVlxStringColumnDef>("Wide", 20, 0, ftWideString));
    mixed.AddColumn(std::make_unique<TVlxColumnDef>("Number", 0, ftLongInt));
    mixed.AddColumn(std::make_unique<TVlxColumnDef>("Notes", 0, ftWideMemo));
    mixed.AddColumn(std::make_unique<TVlxColumnDef>("Ignored", 0, ftMemo));
    ASSERT_EQ(mixed.OpenRelation(8), 0);
    TVlxFulltextHost host;
    // This table has an empty host, so its dictionary has to come from the global relation list,
    // where the lower-case "words" must find it.
    VlxRelationList::GetRelationList().SetRelation(TRelationList::MakeHandle(1, 9), dictionary.get());
    dictionary->SetRelationNo(9);
    ASSERT_EQ(mixed.Fulltext().Create("all", "Wide,Number,Notes", nullptr, "words"), 0);
    std::vector<uint8_t> record = mixed.NewRecord();
    mixed.AssignAutoInc(record.data());
    SetFieldWideString(record.data(), mixed.GetColumnOffset(2), mixed.GetColumnSize(2), false, u"\u00C4rger",
                       5, false);
    kxLE::PutI32(record.data() + mixed.GetColumnOffset(3), 4711);
    // Columns count from 1: 4 is Notes with wide text and 5 is Ignored with ANSI text. The index
    // does not cover column 5, so "versteckt" must not be found.
    TVlxBlobDataList pending {{4, "", u"Notiz eins"}, {5, "versteckt", u""}};
    ASSERT_EQ(mixed.InsertRecord(record.data(), pending), 1);
    // The list held a plain pointer to the fixture's dictionary, so the entry is cleared before
    // the test ends. The searches below work without it.
    VlxRelationList::GetRelationList().Clear(TRelationList::MakeHandle(1, 9));
    for (const std::u16string text : {u"\u00E4rger", u"4711", u"notiz", u"eins"}) {
        TVlxFulltextResult result("mixed", 1, text);
        EXPECT_EQ(mixed.SearchFulltextIndex(u"all", text, 0, 1, &result), 0);
        EXPECT_EQ(Hits(result), std::vector<int32_t>({1}));
    }
    TVlxFulltextResult result("mixed", 1, u"versteckt");
    mixed.SearchFulltextIndex(u"all", u"versteckt", 0, 1, &result);
    EXPECT_TRUE(Hits(result).empty());
}

} // namespace
