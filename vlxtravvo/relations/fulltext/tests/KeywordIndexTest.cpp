/*
 * Tests the keyword index from the word splitter up to its file. Words of a record first collect
 * as counts in a keyword buffer; a flush gives them ids through the dictionary table and merges
 * them into the index, and searches and entry listings see them from then on. Many tests therefore
 * follow the same order of adding, flushing and comparing. Others go below that path, to the
 * splitter, the buffer and the search terms, or beside it, to rebuilds, the definition in the file
 * header, damaged files and wide dictionaries.
 */
#include "FulltextTestSupport.h"
#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxFulltextIndex.h"
#include "VlxFulltextResult.h"
#include "VlxFulltextSearch.h"
#include "VlxFulltextWords.h"
#include "VlxKeywordBuffer.h"
#include "VlxPageMan.h"
#include "VlxServices.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace FulltextTest;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A keyword index "words" of the table Docs over columns 2 and 3, with the
// dictionary Words (String(12) so that long words are cut).
class KeywordIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        dictionary = MakeDictionary(&services, &folder.FileSystem(), "Words.dat", 12);
        ASSERT_EQ(dictionary->OpenRelation(8), 0);
        index = NewIndex();
        index->SetCoveredColumns({2, 3});
        index->DictionaryName = "Words";
        index->SetDictionary(std::make_unique<TVlxFulltextDictionary>(*dictionary));
        index->CreateFile();
    }

    // Neither creates nor opens a file; the caller goes on with CreateFile or OpenFile. The fixed
    // file name lets a second object open what the first one wrote.
    std::unique_ptr<TVlxFulltextIndex> NewIndex()
    {
        auto fresh = std::make_unique<TVlxFulltextIndex>(
            "words", new TVlxClientStorage(VlxPageMan::GetPageManager(), &folder.FileSystem(), 1));
        fresh->FileName = "Docs!words.ift";
        fresh->SetLevel(4);
        return fresh;
    }

    // Brings the words as far as the keyword buffer. Entries and Search see them after
    // FlushKeywordBuffer.
    void Add(int32_t recordNo, const std::string& text, int16_t column = 2)
    {
        index->AddRecordWords({{column, text, u""}}, recordNo);
    }
    void Remove(int32_t recordNo, const std::string& text, int16_t column = 2)
    {
        index->RemoveRecordWords({{column, text, u""}}, recordNo);
    }
    TWordEntries Entries() { return ReadEntries(*index, *dictionary); }
    // The capacity is the highest record number the result can hold. It matters for exclusions
    // alone, which also hit unused numbers up to it.
    std::vector<int32_t> Search(const std::u16string& text, int32_t capacity = 8)
    {
        TVlxFulltextResult result("Docs", capacity, text);
        index->SearchWords(text, result);
        return Hits(result);
    }

    // The index comes last and is thus destroyed first, while its dictionary and the folder with
    // its file still exist.
    TVlxTestFolder folder;
    TVlxServices services {1};
    std::unique_ptr<TVlxMemoryRelation> dictionary;
    std::unique_ptr<TVlxFulltextIndex> index;
};

TEST(KeywordWords, SeparatorsSplitBothKindsOfText)
{
    const std::string separators
        = std::string(" \t\n\r^!\"$%&/\\()[]{}=`+-~'#,.;:@|") + char(176) + char(167) + char(180);
    ASSERT_EQ(separators.size(), 34u);
    for (const char c : separators)
        EXPECT_TRUE(VlxFulltextWords::IsSeparator8(c)) << int(uint8_t(c));
    // Star and question mark have to stay inside words, because search terms carry them as
    // wildcards.
    for (const char c : std::string("_*?09aZ\xE4\xDF<>\x80"))
        EXPECT_FALSE(VlxFulltextWords::IsSeparator8(c)) << int(uint8_t(c));

    std::vector<std::string> words;
    // The literals are split because a hex escape takes all hex digits that follow it, so an "e"
    // right after \xDF would become part of the number. Neighbouring separators, such as the
    // double dash, must not produce empty words.
    VlxFulltextWords::ForEachWord(std::string("\xA7 Gr\xF6\xDF"
                                              "e:ab*c--x_y?"),
                                  [&](const std::string& w) { words.push_back(w); });
    EXPECT_EQ(words,
              (std::vector<std::string> {"Gr\xF6\xDF"
                                         "e",
                                         "ab*c", "x_y?"}));
    std::vector<std::u16string> wide;
    VlxFulltextWords::ForEachWord(std::u16string(u"\u00B0\u0141\u00F3d\u017A,\u00B4x"),
                                  [&](const std::u16string& w) { wide.push_back(w); });
    EXPECT_EQ(wide, (std::vector<std::u16string> {u"\u0141\u00F3d\u017A", u"x"}));

    // The loop over a text's characters splits it the same way.
    std::vector<std::string> inPlace;
    const std::string text("\xA7 Gr\xF6\xDF"
                           "e:ab*c--x_y?");
    // This form hands out a pointer and a length into the text, so a word does not end in a zero
    // and the callback must use the length.
    VlxFulltextWords::ForEachWordIn(text.data(), text.size(),
                                    [&](const char* w, size_t n) { inPlace.emplace_back(w, n); });
    EXPECT_EQ(inPlace, words);
    std::vector<std::u16string> wideInPlace;
    const std::u16string wideText(u"\u00B0\u0141\u00F3d\u017A,\u00B4x");
    VlxFulltextWords::ForEachWordIn(wideText.data(), wideText.size(),
                                    [&](const char16_t* w, size_t n) { wideInPlace.emplace_back(w, n); });
    EXPECT_EQ(wideInPlace, wide);
}

TEST(KeywordWords, BufferMergesWordsWithoutCaseAndPostingsOfOneRecord)
{
    TKeywordBuffer buffer;
    buffer.Add(std::string("Mueller"), 1, 1);
    // Differs from the first word in case alone, so it joins that entry, which keeps the spelling
    // added first.
    buffer.Add(std::string("MUELLER"), 2, 1);
    buffer.Add(std::string("mueller"), 2, 1);
    buffer.Add(std::string("ab*"), 3, 1); // a trailing star is part of the word here
    buffer.Add(std::string("abc"), 3, 1);
    EXPECT_EQ(buffer.WordCount(), 3);
    std::vector<std::pair<std::string, std::vector<std::pair<int32_t, int16_t>>>> seen;
    buffer.ForEachWord([&](const std::string& word, const std::u16string&, int32_t head) {
        std::vector<std::pair<int32_t, int16_t>> postings;
        // Postings form a chain by index, newest first, and a negative Next ends it. Record 2 was
        // added twice but has one posting, with delta 2.
        for (int32_t p = head; p >= 0; p = buffer.Posting(p).Next)
            postings.push_back({buffer.Posting(p).RecordNo, buffer.Posting(p).Delta});
        seen.push_back({word, postings});
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "ab*");
    EXPECT_EQ(seen[1].first, "abc");
    EXPECT_EQ(seen[2].first, "Mueller");
    EXPECT_EQ(seen[2].second, (std::vector<std::pair<int32_t, int16_t>> {{2, 2}, {1, 1}}));

    // Deltas add up in place and stop at the 16-bit limits.
    TKeywordBuffer clamped;
    // 40000 additions for one record go to a single posting, whose delta stops at 32767 instead of
    // wrapping to a negative value.
    for (int i = 0; i < 40000; ++i)
        clamped.Add(std::string("x"), 1, 1);
    EXPECT_EQ(clamped.PostingCount(), 1);
    EXPECT_EQ(clamped.Posting(0).Delta, 32767);
    EXPECT_EQ(clamped.PendingCount(), 1);
    clamped.Add(std::string("y"), 1, -1);
    clamped.Add(std::string("z"), 2, 1);
    EXPECT_EQ(clamped.PendingCount(), 1); // 1 for the first word, then each new word's delta
}

// The buffer hands its words out in the order of the word comparison, also
// where words differ only by accents, by the sharp s or by their length.
TEST(KeywordWords, BufferHandsWordsOutInTheComparisonsOrder)
{
    // Windows-1252 in octal: \337 sharp s, \374 u umlaut, \344 a umlaut,
    // \351 e acute, \366 o umlaut.
    const std::vector<std::string> words {
        "Stra\337e", "strasse", "Strase", "m\374de", "mude",  "M\374dchen", "muede", "a",
        "\344",      "ab",      "\344b",  "abc",     "A\337", "ass",        "as",    "\351t\351",
        "ete",       "z",       "zz",     "\366l",   "ol",    "ol*"};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        TKeywordBuffer buffer(wide);
        for (size_t n = 0; n < words.size(); ++n)
            buffer.Add(std::string_view(words[n]), static_cast<int32_t>(n + 1), 1);
        std::vector<std::u16string> seen;
        buffer.ForEachWord([&](const std::string& ansi, const std::u16string& wideWord, int32_t) {
            seen.push_back(wide ? wideWord : AnsiToWide(ansi));
        });
        ASSERT_EQ(static_cast<int32_t>(seen.size()), buffer.WordCount());
        // Strictly less for each neighbouring pair, which shows the order and also that no two
        // neighbours compare equal.
        for (size_t n = 1; n < seen.size(); ++n)
            EXPECT_LT(VlxFulltextWords::CompareWords(seen[n - 1], seen[n], collateNoSharpS), 0)
                << WideToUtf8(seen[n - 1]) << " before " << WideToUtf8(seen[n]);
    }
}

TEST_F(KeywordIndex, WordsBecomeEntriesWithTheirCounts)
{
    Add(1, "Mueller baut, Mueller malt; MUELLER");
    Add(2, "mueller");
    Add(2, "Haus", 3);
    Add(5, "Haus", 4); // column 4 is not covered
    EXPECT_EQ(index->GetKeywordBuffer().WordCount(), 4);
    index->FlushKeywordBuffer();
    EXPECT_EQ(index->PendingCount(), 0);
    EXPECT_EQ(dictionary->GetRecordCount(), 4);
    EXPECT_EQ(Entries(),
              (TWordEntries {
                  {1, "MUELLER", 3}, {2, "MUELLER", 1}, {1, "BAUT", 1}, {1, "MALT", 1}, {2, "HAUS", 1}}));
    // One dictionary word for every spelling: the first one seen.
    EXPECT_EQ(dictionary->GetString(dictionary->RawRecord(1).data(), 1), "baut");

    Remove(1, "mueller");
    Remove(3, "baut"); // a record that never had the word changes nothing
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries(),
              (TWordEntries {
                  {1, "MUELLER", 2}, {2, "MUELLER", 1}, {1, "BAUT", 1}, {1, "MALT", 1}, {2, "HAUS", 1}}));
}

TEST_F(KeywordIndex, ARebuildMergedInBatchesHoldsWhatMergingEachRecordHolds)
{
    const std::vector<std::string> texts {"Haus Maus haus",
                                          "Baum",
                                          "Maus, Baum; HAUS",
                                          "Stra\xDF"
                                          "e Haus",
                                          "baum baum baum",
                                          "Strasse"};
    // Merging after each record gives the reference. Records 1 to 6 contribute 2 + 1 + 3 + 2 + 1 +
    // 1 = 10 entries; a repeat within a record, such as "Haus" and "haus", raises a count and adds
    // no entry.
    for (size_t n = 0; n < texts.size(); ++n) {
        Add(static_cast<int32_t>(n + 1), texts[n]);
        index->FlushKeywordBuffer();
    }
    const TWordEntries merged = Entries();
    ASSERT_EQ(merged.size(), 10u);

    // The rebuild's entries go to sorted runs over two merges (words of the
    // second one already numbered by the first, and new ones), and the tree
    // is written from them at the end.
    ASSERT_EQ(index->EmptyDictionary(), 0);
    index->Clear();
    index->BeginRebuild();
    for (size_t n = 0; n < texts.size(); ++n) {
        Add(static_cast<int32_t>(n + 1), texts[n]);
        // Records 1 to 3 go into the first merge and 4 to 6 into the second. "Haus" and "Baum"
        // occur in both, while the two spellings of "Strasse" are new in the second.
        if (n == 2)
            index->FlushKeywordBuffer();
    }
    index->FlushKeywordBuffer();
    EXPECT_TRUE(Entries().empty()) << "nothing in the tree before the rebuild ends";
    index->FinishRebuild();
    EXPECT_EQ(Entries(), merged);
    EXPECT_EQ(Search(u"maus"), (std::vector<int32_t> {1, 3}));
    // "baum" is in 2, 3 and 5 and "haus" in 1, 3 and 4, which leaves 2 and 5.
    EXPECT_EQ(Search(u"baum, -haus"), (std::vector<int32_t> {2, 5}));

    // After the rebuild, merging changes the tree again.
    Remove(5, "baum");
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries().count({5, "BAUM", 2}), 1u);
}

TEST_F(KeywordIndex, ChangesCancelledBeforeAMergeLeaveNothing)
{
    // Plus one and minus one for the same word and record sum to zero, so the merge writes no
    // entry and adds no word to the dictionary. Removing a word the dictionary lacks does not
    // create it either.
    Add(7, "Zwischenstand");
    Remove(7, "zwischenstand");
    Remove(8, "Nirgends");
    index->FlushKeywordBuffer();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(dictionary->GetRecordCount(), 0);

    // A count beyond 16 bits stays at the largest one.
    std::string many;
    for (int i = 0; i < 40000; ++i)
        many += "la ";
    // The first merge stores 32767, and the two further occurrences must not push the stored count
    // past it.
    Add(1, many);
    index->FlushKeywordBuffer();
    Add(1, "la la");
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries(), (TWordEntries {{1, "LA", 32767}}));
}

TEST_F(KeywordIndex, WordsASearchTellsApartStayApart)
{
    // The collation reads a sharp s as one "s" here, the search does not: a
    // search for a word must find every record holding it.
    Add(1,
        "Stra\xDF"
        "e");
    Add(2, "Strase");
    Add(3,
        "Strasse STRA\xDF"
        "E");
    index->FlushKeywordBuffer();
    // Record 3 holds two of the three words, so it is found under both of its spellings. If two of
    // these words shared an id, the searches below would mix up their records.
    EXPECT_EQ(dictionary->GetRecordCount(), 3);
    EXPECT_EQ(Search(u"stra\u00DFe"), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(Search(u"strase"), std::vector<int32_t>({2}));
    EXPECT_EQ(Search(u"strasse"), std::vector<int32_t>({3}));
    EXPECT_EQ(Search(u"stra*"), std::vector<int32_t>({1, 2, 3}));
}

TEST_F(KeywordIndex, WordsStayPendingWhileTheDictionaryCannotBeWritten)
{
    Add(4, "wartet");
    // A failing dictionary must not cost any words: the flush returns normally and leaves them in
    // the buffer, so the next flush can write them.
    dictionary->AccessResult = -105;
    index->FlushKeywordBuffer();
    EXPECT_EQ(index->GetKeywordBuffer().WordCount(), 1);
    EXPECT_TRUE(Entries().empty());
    dictionary->AccessResult = 0;
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries(), (TWordEntries {{4, "WARTET", 1}}));
}

TEST_F(KeywordIndex, UnknownWordsAreLeftOutWhenNotAdded)
{
    Add(1, "alt");
    index->FlushKeywordBuffer();
    // Set when "alt" is already in the dictionary, so "alt" still gets its entry for record 2
    // while "neu" is dropped.
    index->AddWords = false;
    Add(2, "alt neu");
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries(), (TWordEntries {{1, "ALT", 1}, {2, "ALT", 1}}));
    EXPECT_TRUE(Search(u"neu").empty());
}

TEST_F(KeywordIndex, LongWordsAreStoredAndFoundCut)
{
    // Both words are cut to the 12 characters of the column, "Donaudampfsc", and so count as one
    // word seen twice. The search term is cut likewise, which lets an even longer word find the
    // record.
    Add(1, "Donaudampfschifffahrt Donaudampfschiff");
    index->FlushKeywordBuffer();
    EXPECT_EQ(Entries(), (TWordEntries {{1, "DONAUDAMPFSC", 2}}));
    EXPECT_EQ(Search(u"donaudampfschifffahrtsgesellschaft"), std::vector<int32_t>({1}));
    EXPECT_EQ(Search(u"Donaudampf*"), std::vector<int32_t>({1}));
}

TEST_F(KeywordIndex, SearchesCombineWordsAlternativesExclusionsAndWildcards)
{
    Add(1, "apfel birne");
    Add(2, "apfel");
    Add(3, "birne kirsche");
    Add(4, "abc xab");
    Add(5, "ABD ac");
    Add(6, "----"); // no word
    index->FlushKeywordBuffer();
    struct Case {
        std::u16string text;
        std::vector<int32_t> hits;
    };
    // Plus and slash join alternatives, a comma or a space demands both sides, and a minus
    // excludes. In "+apfel+kirsche, -birne" the alternatives give 1, 2 and 3, and "birne" then
    // removes 1 and 3. Record 6 has no word, so the empty search leaves it out, but "-birne"
    // admits it along with the unused numbers 7 and 8.
    const Case cases[] = {
        {u"apfel, -birne", {2}},
        {u"apfel -birne", {2}},
        {u"-birne", {2, 4, 5, 6, 7, 8}}, // every record of the capacity but those with the word
        {u"apfel, birne", {1}},
        {u"apfel birne", {1}},
        {u"apfel+birne", {1, 2, 3}},
        {u"apfel/birne", {1, 2, 3}},
        {u"+apfel+kirsche, -birne", {2}},
        {u"ab*", {4, 5}},
        {u"AB*", {4, 5}},
        {u"*ab", {4}},
        {u"a?c", {4}},
        {u"a?", {5}},
        {u"", {1, 2, 3, 4, 5}},
        {u"  ,  ", {1, 2, 3, 4, 5}},
        {u"fehlt", {}},
        {u"fehlt+apfel", {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.text), c.hits) << std::string(c.text.begin(), c.text.end());
    // Records beyond the result's capacity are left out.
    EXPECT_EQ(Search(u"apfel+birne", 2), std::vector<int32_t>({1, 2}));
}

TEST_F(KeywordIndex, TheTermsIterateTheirEntries)
{
    Add(1, "rot gruen");
    Add(3, "rot");
    Add(2, "rosa");
    index->FlushKeywordBuffer();
    TVlxFullTextAtom atom(u"ro*", false);
    atom.Attach(index.get());
    std::vector<int32_t> records;
    // Reset comes before the first Next, and CurrentRecord is read after a Next that returned
    // true. A wildcard goes through its words one after the other, so the record numbers need not
    // ascend.
    atom.Reset();
    while (atom.Next())
        records.push_back(atom.CurrentRecord());
    EXPECT_EQ(records, std::vector<int32_t>({2, 1, 3})); // rosa, then rot
    EXPECT_TRUE(atom.ContainsRecord(3));
    EXPECT_FALSE(atom.ContainsRecord(4));
    EXPECT_EQ(atom.Weight(), 1);
    // Negation turns ContainsRecord around: "gruen" is in record 1, so 1 is refused and 2 is
    // accepted.
    TVlxFullTextAtom negated(u"gruen", true);
    negated.Attach(index.get());
    EXPECT_FALSE(negated.ContainsRecord(1));
    EXPECT_TRUE(negated.ContainsRecord(2));

    TVlxFullTextOrList list;
    list.Add(std::make_unique<TVlxFullTextAtom>(u"gruen", false));
    list.Add(std::make_unique<TVlxFullTextAtom>(u"rosa", false));
    // Attaching the list serves the atoms inside it too; they get no Attach of their own here.
    list.Attach(index.get());
    records.clear();
    list.Reset();
    while (list.Next())
        records.push_back(list.CurrentRecord());
    EXPECT_EQ(records, std::vector<int32_t>({1, 2}));
    EXPECT_TRUE(list.ContainsRecord(2));
    EXPECT_FALSE(list.ContainsRecord(3));
    list.Detach();
    atom.Detach();
    EXPECT_FALSE(atom.Next());
}

TEST_F(KeywordIndex, TheFileKeepsTheDefinitionInItsHeader)
{
    // Changes the name alone. The index goes on using the dictionary object from SetUp, so the
    // words still land there.
    index->DictionaryName = "W\xF6rter";
    Add(2, "eins zwei");
    index->FlushKeywordBuffer();
    index->Flush();
    index->Close();
    const std::string bytes = ReadFile(folder / "Docs!words.ift");
    ASSERT_GE(bytes.size(), 4096u);
    // The tree's header: magic, level 4, node size 4096, key size 10, and
    // from byte 30 the definition.
    EXPECT_EQ(kxLE::GetU32(bytes.data()), 0x00E537AFu);
    EXPECT_EQ(kxLE::GetI16(bytes.data() + 4), 4);
    EXPECT_EQ(kxLE::GetI32(bytes.data() + 6), 4096);
    EXPECT_EQ(kxLE::GetU16(bytes.data() + 10), 10);
    // Count 2, columns 2 and 3, name length 6, the name and the flags, with two bytes for each
    // number: 2 + 4 + 2 + 6 + 2 = 16. The length is passed because the literal contains zero
    // bytes, at which the constructor would otherwise stop.
    const std::string definition("\x02\x00\x02\x00\x03\x00\x06\x00W\xF6rter\x01\x00", 16);
    EXPECT_EQ(bytes.substr(30, definition.size()), definition);

    auto reopened = NewIndex();
    // The new object was given neither columns nor a dictionary name, so the values checked here
    // were read from the header. The dictionary object is not part of the file and has to be set
    // again.
    reopened->OpenFile();
    EXPECT_EQ(reopened->GetCoveredColumns(), (std::vector<int16_t> {2, 3}));
    EXPECT_EQ(reopened->DictionaryName, "W\xF6rter");
    EXPECT_TRUE(reopened->AddWords);
    EXPECT_FALSE(reopened->IsWide());
    reopened->SetDictionary(std::make_unique<TVlxFulltextDictionary>(*dictionary));
    EXPECT_EQ(ReadEntries(*reopened, *dictionary), (TWordEntries {{2, "EINS", 1}, {2, "ZWEI", 1}}));
    TVlxFulltextResult result("Docs", 4, u"zwei");
    reopened->SearchWords(u"zwei", result);
    EXPECT_EQ(Hits(result), std::vector<int32_t>({2}));
}

TEST(KeywordDefinition, DamagedDefinitionsAreRefused)
{
    auto bytes = [](std::initializer_list<int> values) {
        std::vector<uint8_t> area;
        for (const int v : values)
            area.push_back(static_cast<uint8_t>(v));
        return area;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> area;
        bool valid;
    };
    // The layout is a 16-bit count, that many columns, a name length, the name and 16-bit flags.
    // The first case reads as one column, 3, then length 1, "W" and flags 0. A count of 9 would
    // need 18 bytes of columns in an area of 8, and 0xFFFF reads as -1.
    const Case cases[] = {
        {"one column, name, flags", bytes({1, 0, 3, 0, 1, 0, 'W', 0, 0}), true},
        {"no columns, empty name", bytes({0, 0, 0, 0, 1, 0}), true},
        {"count beyond the area", bytes({9, 0, 1, 0, 0, 0, 0, 0}), false},
        {"negative count", bytes({0xFF, 0xFF, 0, 0, 0, 0}), false},
        {"column 0", bytes({1, 0, 0, 0, 0, 0, 0, 0}), false},
        {"name beyond the area", bytes({0, 0, 40, 0, 'W', 0, 0}), false},
        {"flags cut off", bytes({0, 0, 1, 0, 'W'}), false},
        {"nothing", bytes({}), false},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> columns;
        std::string name;
        bool addWords = false;
        EXPECT_EQ(VlxFulltextIndex::DecodeDefinition(c.area.data(), static_cast<int32_t>(c.area.size()),
                                                     columns, name, addWords),
                  c.valid)
            << c.what;
    }
    // The columns must come back in the order given, not sorted. addWords starts as true, so the
    // false expected below can come from the decoder alone.
    const std::vector<uint8_t> encoded = VlxFulltextIndex::EncodeDefinition({3, 1}, "Dict", false);
    std::vector<int16_t> columns;
    std::string name;
    bool addWords = true;
    ASSERT_TRUE(VlxFulltextIndex::DecodeDefinition(encoded.data(), static_cast<int32_t>(encoded.size()),
                                                   columns, name, addWords));
    EXPECT_EQ(columns, (std::vector<int16_t> {3, 1}));
    EXPECT_EQ(name, "Dict");
    EXPECT_FALSE(addWords);
}

TEST_F(KeywordIndex, DamagedFilesFailToOpen)
{
    index->Flush();
    index->Close();
    const std::string good = ReadFile(folder / "Docs!words.ift");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // From byte 30 on come the count, two columns of two bytes and, at 36, the name length. The
    // changed bytes give 0x7F70 = 32624 columns and 0x7FFF = 32767 characters, both positive but
    // more than a node of 4096 bytes can hold.
    std::string garbledCount = good;
    garbledCount[30] = '\x70';
    garbledCount[31] = '\x7F';
    std::string garbledName = good;
    garbledName[36] = '\xFF';
    garbledName[37] = '\x7F';
    std::string otherKeySize = good;
    otherKeySize[10] = 12;
    const Case cases[] = {
        {"truncated", good.substr(0, 100)},     {"empty", std::string()},
        {"garbled column count", garbledCount}, {"garbled name length", garbledName},
        {"another key size", otherKeySize},     {"no tree", std::string(8192, 'x')},
    };
    for (const Case& c : cases) {
        // Each damaged copy replaces the file before a fresh index tries to open it, so no case
        // depends on the one before.
        folder.Write("Docs!words.ift", c.bytes);
        auto damaged = NewIndex();
        EXPECT_THROW(damaged->OpenFile(), EVlxEngine) << c.what;
        EXPECT_FALSE(damaged->IsOpen()) << c.what;
    }
    folder.Remove("Docs!words.ift");
    auto missing = NewIndex();
    EXPECT_THROW(missing->OpenFile(), EVlxEngine);
}

TEST(KeywordDictionary, NeedsAnIndexOnTheKeywordColumn)
{
    TVlxTestFolder folder;
    TVlxMemoryRelation plain(nullptr, &folder.FileSystem(), "Plain.dat", 4);
    plain.AddColumn(std::make_unique<TVlxStringColumnDef>("Word", 20, 0, ftString));
    plain.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    // The relation has an index, but on Id. Words are looked up through an index on the word
    // column, so the constructor must refuse this table.
    plain.DefineIndex("ById", VlxKeyDescription({{2, 4, ftRecordId}}));
    ASSERT_EQ(plain.OpenRelation(8), 0);
    try {
        TVlxFulltextDictionary dictionary(plain);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Full-text index needs index on keyword column in dictionary table");
    }
}

TEST(KeywordIndexWide, WideDictionariesKeepWideWords)
{
    TVlxTestFolder folder;
    auto dictionary = MakeDictionary(nullptr, &folder.FileSystem(), "WideWords.dat", 30, true);
    ASSERT_EQ(dictionary->OpenRelation(8), 0);
    TVlxFulltextIndex index("w",
                            new TVlxClientStorage(VlxPageMan::GetPageManager(), &folder.FileSystem(), 1));
    index.FileName = "T!w.ift";
    index.SetLevel(5);
    index.SetCoveredColumns({1});
    index.SetDictionary(std::make_unique<TVlxFulltextDictionary>(*dictionary));
    EXPECT_TRUE(index.IsWide());
    index.CreateFile();
    // The column arrives with an ANSI and a wide text, and the words of both are taken. The word
    // that occurs in both, in different case, is stored once. With "und", the street word and the
    // two spellings of the Polish word this makes five.
    index.AddRecordWords({{1,
                           "Gr\xF6\xDF"
                           "e und Stra\xDF"
                           "e",
                           u"\u0141\u00F3d\u017A GR\u00D6\u00DFE"}},
                         1);
    index.AddRecordWords({{1, "", u"\u0142\u00F3d\u017A"}}, 2);
    index.FlushKeywordBuffer();
    // Case folds in the Latin-1 range only, as the collation's does.
    EXPECT_EQ(dictionary->GetRecordCount(), 5);
    struct Case {
        std::u16string text;
        std::vector<int32_t> hits;
    };
    // The capital form of the Polish word finds record 1 and the small one record 2, as they are
    // different words here. For the same reason, excluding the small form keeps record 1.
    const Case cases[] = {
        {u"gr\u00F6\u00DFe", {1}},
        {u"\u0141\u00F3d\u017A", {1}},
        {u"\u0142*", {2}},
        {u"*\u00F3d*", {1, 2}},
        {u"stra\u00DFe, -\u0142\u00F3d\u017A", {1}},
        {u"und/\u0142\u00F3d\u017A", {1, 2}},
    };
    for (const Case& c : cases) {
        TVlxFulltextResult result("T", 4, c.text);
        index.SearchWords(c.text, result);
        EXPECT_EQ(Hits(result), c.hits);
    }
}

} // namespace
