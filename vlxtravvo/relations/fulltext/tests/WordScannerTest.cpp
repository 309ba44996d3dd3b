/*
 * Runs the full-text scanner, its HTML and stop-word helpers and the searches built on them
 * against small relations. AddDoc only stores a document; its words can be found after RunBuild or
 * AddRecord has filled the word table and the relation table. Search then goes the other way, from
 * word pattern to word id to the record numbers linked with it, and the tests compare those
 * numbers. The fixture's tables reach each other through the relation list of one session, so they
 * must be opened and registered before a build or search and taken out again before they are
 * destroyed.
 */
#include "FulltextTestSupport.h"
#include "TStringList.h"
#include "VlxBitArray.h"
#include "VlxFullTextScanner.h"
#include "VlxFulltextResult.h"
#include "VlxHtmlWords.h"
#include "VlxServices.h"
#include "VlxWordTables.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace FulltextTest;

namespace {

constexpr uint16_t kSession = 7;
// These numbers are used both in relation handles and as raw bytes inside column lists. The link
// path test registers a further table as 4, so a new constant here must not take that number.
enum : uint8_t { kDocs = 1, kWords = 2, kLinks = 3 };

// A compiled column list of columns of the scanned table.
std::string Columns(std::initializer_list<int> columns)
{
    // An item is four bytes: 185, the table number and the column number with its low byte first.
    // Columns({2, 3}) gives 185 1 2 0, a comma, then 185 1 3 0.
    std::string items;
    for (const int column : columns) {
        if (!items.empty())
            items += ',';
        items += {char(185), char(kDocs), char(column & 0xFF), char(column >> 8)};
    }
    // The list starts with its own length in one byte, 9 for two columns. More than 255 bytes of
    // items would not fit that count.
    return char(items.size()) + items;
}

TEST(HtmlWords, EntitiesDecodeByName)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    // An accent suffix matches without case, while the case of the first letter picks the code:
    // "UUML" gives 220 and "uacute" 250. A letter with no accented code in the decoder comes back
    // plain, "euml" as e and "xtilde" as x. Numeric forms are taken up to 255, so "#255" decodes
    // and "#300" becomes a question mark.
    const Case cases[] = {
        {"Auml", 196},   {"ouml", 246},   {"UUML", 220},  {"euml", 'e'},  {"Eacute", 201}, {"uacute", 250},
        {"agrave", 224}, {"Ocirc", 212},  {"Aring", 197}, {"aring", 229}, {"Oslash", 216}, {"cslash", 162},
        {"Ntilde", 209}, {"xtilde", 'x'}, {"AElig", 198}, {"aelig", 230}, {"szlig", 223},  {"Axlig", 0},
        {"oelig", 'o'},  {"copy", 169},   {"AMP", 38},    {"quot", 34},   {"lt", 60},      {"gt", 62},
        {"reg", 174},    {"trade", 153},  {"nbsp", 32},   {"#65", 65},    {"#255", 255},   {"#300", '?'},
        {"#", '?'},      {"#6a", '?'},    {"bogus", '?'}, {"", '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VlxHtmlWords::DecodeEntity(c.name), c.code) << c.name;

    // Going through all 256 codes also covers the upper half, which arrives as negative values
    // where char is signed. From 192 upwards only 215 and 247, the multiplication and division
    // signs, are not letters.
    for (int code = 0; code < 256; ++code) {
        const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == 138
            || code == 140 || code == 154 || code == 156 || code == 159 || code == 181
            || (code >= 192 && code != 215 && code != 247);
        EXPECT_EQ(VlxHtmlWords::IsWordLetter(char(code)), letter) << code;
    }
}

TEST(HtmlWords, StripHtmlRemovesTagsAndDecodesEntities)
{
    struct Case {
        std::u16string text;
        std::u16string stripped;
    };
    // An entity that cannot be decoded stays in the text as written, instead of turning into the
    // question mark DecodeEntity returns; so does one without its semicolon. An unclosed tag
    // removes everything to the end of the text. The trade mark has code 153 in the byte table but
    // must come out as U+2122 here.
    const Case cases[] = {
        {u"Gr&ouml;&szlig;e <b>und</b> mehr", u"Gr\u00F6\u00DFe und mehr"},
        {u"a &amp; b & c", u"a & b & c"},
        {u"&bogus; &#300; &trade;", u"&bogus; &#300; \u2122"},
        {u"<p class=\"x\">Text<br/>", u"Text"},
        {u"offen <a href", u"offen "},
        {u"&Auml", u"&Auml"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        VlxHtmlWords::StripHtml(text);
        EXPECT_EQ(text, c.stripped);
    }
}

TEST(StopWords, LoadedSortedWithoutCaseOrDuplicates)
{
    TVlxTestFolder folder;
    // "und" and "Und" fall together and the blank line is dropped, which leaves three words.
    // Sorted without case they are DER, die, und, so index 0 is "DER" in the spelling of the file.
    folder.Write("stop.txt", "und\r\nDER\r\nUnd\r\n\r\ndie\r\n");
    const auto words = VlxFullTextScanner::LoadStopWords(folder / "stop.txt");
    ASSERT_EQ(words->Count(), 3);
    EXPECT_EQ(words->Get(0), "DER");
    int32_t index = 0;
    EXPECT_TRUE(words->Find("UND", index));
    // Neither an empty name nor a missing file is an error: both give an empty list, never a null
    // pointer, so callers can use the result unchecked.
    EXPECT_EQ(VlxFullTextScanner::LoadStopWords("")->Count(), 0);
    EXPECT_EQ(VlxFullTextScanner::LoadStopWords(folder / "missing.txt")->Count(), 0);
}

// Docs (Id, Title String(60), Body Memo, Mask Int16, Keywords Relation) at
// level 3, the word table Words (Word String(30), Count Int16, Id) and the
// relation table Links.rel (Doc -> Docs, Word -> Words) whose index 2 is
// (Word, Doc as record number, mask), all in the relation list of session 7.
class WordTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Docs.dat", 3);
        AddDocumentColumns(*docs);
        docs->AddColumn(std::make_unique<TVlxColumnDef>("Mask", 0, ftInt16));
        docs->AddColumn(std::make_unique<TVlxAdlColumnDef>("Keywords", "Links", 0, ftRelation));
        docs->DefineIndex("Docs.inr", VlxKeyDescription({{1, 4, ftRecordId}}), true);
        Register(*docs, kDocs);

        words = MakeWordTable("Words.dat", true);
        Register(*words, kWords);

        links = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Links.rel", 3);
        links->AddColumn(std::make_unique<TVlxAdlColumnDef>("Doc", "Docs", 0, ftLink));
        links->AddColumn(std::make_unique<TVlxAdlColumnDef>("Word", "Words", 0, ftLink));
        // The number after the column is the key width in bytes: 4 for a link or record id, and 31
        // for the Word column of 30 characters in MakeWordTable.
        links->DefineIndex("Links.in1", VlxKeyDescription({{1, 4, ftLink}, {2, 4, 25}}));
        TVlxKeyDescription byWord = VlxKeyDescription({{2, 4, ftLink}, {1, 4, 25}});
        // The mask is no column of the relation table, so its key field cannot be written in the
        // column list above. It is added as third field with column number 0xFFFF and a width of 2
        // bytes.
        VlxIndexFile::SetKeyField(byWord.data(), 3, 0xFFFF, 2, ftInt16);
        links->DefineIndex("Links.in2", byWord);
        Register(*links, kLinks);
        Link(*links, 1, kDocs);
        Link(*links, 2, kWords);
        // Keywords is column 5, after Id, Title, Body and Mask. It needs both numbers, the
        // relation table and the word table behind it, because a search through this column starts
        // from the document table alone.
        auto* keywords = dynamic_cast<TVlxAdlColumnDef*>(docs->GetColumnDef(5));
        keywords->FirstRelationNo = kLinks;
        keywords->SecondRelationNo = kWords;
    }

    void TearDown() override
    {
        // The relation list was given plain pointers to tables the fixture owns. They are removed
        // here because the tables are destroyed with the fixture, right after this method.
        for (const uint8_t n : {kDocs, kWords, kLinks})
            VlxRelationList::GetRelationList().Clear(TRelationList::MakeHandle(kSession, n));
    }

    std::unique_ptr<TVlxMemoryRelation> MakeWordTable(const std::string& name, bool byWordAndId)
    {
        auto table = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), name, 3);
        table->AddColumn(std::make_unique<TVlxStringColumnDef>("Word", 30, 0, ftString));
        table->AddColumn(std::make_unique<TVlxColumnDef>("Count", 0, ftInt16));
        table->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        const std::string base = name.substr(0, name.find('.'));
        table->DefineIndex(base + ".inr", VlxKeyDescription({{3, 4, ftRecordId}}), true);
        // The scanner treats the two index layouts differently. With word and id in the key, a
        // keys-only build can leave the word table without records; with the word alone, the id is
        // found only in the record, so the records have to stay.
        if (byWordAndId)
            table->DefineIndex(base + ".id", VlxKeyDescription({{1, 31, ftString}, {3, 4, ftRecordId}}));
        else
            table->DefineIndex(base + ".id", VlxKeyDescription({{1, 31, ftString}}));
        return table;
    }

    void Register(TVlxMemoryRelation& relation, uint8_t number)
    {
        // The relation is opened before it gets its number and enters the list, so whatever finds
        // it through a handle finds it open.
        ASSERT_EQ(relation.OpenRelation(8), 0);
        relation.SetRelationNo(number);
        VlxRelationList::GetRelationList().SetRelation(TRelationList::MakeHandle(kSession, number),
                                                       &relation);
    }

    void Link(TVlxMemoryRelation& relation, int32_t column, uint8_t target)
    {
        dynamic_cast<TVlxAdlColumnDef*>(relation.GetColumnDef(column))->FirstRelationNo = target;
    }

    int32_t AddDoc(const std::string& title, const std::string& body = "", int16_t mask = 0)
    {
        // The Id is assigned before the insert, as the unique index of the table is built on it.
        // The body does not go into the record buffer but travels as a pending blob for column 3.
        std::vector<uint8_t> record = docs->NewRecord();
        docs->AssignAutoInc(record.data());
        docs->SetString(record, 2, title);
        kxLE::PutI16(record.data() + docs->GetColumnOffset(4), mask);
        TVlxBlobDataList pending {{3, body, std::u16string()}};
        return docs->InsertRecord(record.data(), pending);
    }

    TFullTextScanner::TBuildParams Build(int16_t mode = 0)
    {
        // These are the defaults the tests then vary: title and body are scanned, with no stop
        // words, masks or callbacks set here. The params hold plain pointers, so tables and stop
        // words must outlive the build.
        TFullTextScanner::TBuildParams params;
        params.Table = docs.get();
        params.WordTable = words.get();
        params.RelationTable = links.get();
        params.ColumnList = Columns({2, 3});
        params.Mode = mode;
        return params;
    }

    int32_t RunBuild(const TFullTextScanner::TBuildParams& params)
    {
        // Each build gets its own scanner, so nothing but the tables themselves can carry words or
        // ids from one build to the next.
        TFullTextScanner scanner;
        return scanner.BuildIndex(params);
    }

    // word -> (count, id) of the word table.
    std::map<std::string, std::pair<int32_t, int32_t>> WordTable(TVlxMemoryRelation& table)
    {
        // Words are keyed by their exact bytes, so capitals sort before small letters and codes
        // above 127 come last. Two records with the same word would show up as one entry here;
        // where that matters, check GetRecordCount too.
        std::map<std::string, std::pair<int32_t, int32_t>> result;
        for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
            const uint8_t* record = table.RawRecord(n).data();
            result[table.GetString(record, 1)] = {kxLE::GetI16(record + table.GetColumnOffset(2)),
                                                  kxLE::GetI32(record + table.GetColumnOffset(3))};
        }
        return result;
    }
    std::map<std::string, std::pair<int32_t, int32_t>> WordTable() { return WordTable(*words); }

    std::vector<std::string> Words()
    {
        std::vector<std::string> result;
        for (const auto& [word, values] : WordTable())
            result.push_back(word);
        return result;
    }

    std::vector<int32_t> Search(const std::string& text, int16_t mask = 0, int32_t* answer = nullptr,
                                const std::string& operators = "")
    {
        // Bit i stands for record i + 1, so record 1 is bit 0. The hits are turned back into
        // record numbers below.
        TVlxBitArray bits(docs->GetRecordCount() + 1, false);
        TFullTextScanner::TSearchParams params;
        params.WordTable = words.get();
        params.Text = text;
        params.Result = &bits;
        params.Mask = mask;
        params.LinkTables[0] = TRelationList::MakeHandle(kSession, kLinks);
        params.Operators = operators;
        TFullTextScanner scanner;
        const int32_t result = scanner.Search(params);
        if (answer != nullptr)
            *answer = result;
        std::vector<int32_t> hits;
        for (int32_t i = 0; i < bits.GetBitCount(); ++i)
            if (bits.TestBit(i))
                hits.push_back(i + 1);
        // A negative answer is an error code, not a count, so the comparison with the hits is made
        // only from zero upwards.
        if (result >= 0) {
            EXPECT_EQ(result, static_cast<int32_t>(hits.size())); // the answer is the number of hits
        }
        return hits;
    }

    // Members are destroyed in reverse order. The folder and the services come first so that they
    // outlive the tables, which were created with pointers to both.
    TVlxTestFolder folder;
    TVlxServices services {kSession};
    std::unique_ptr<TVlxMemoryRelation> docs;
    std::unique_ptr<TVlxMemoryRelation> words;
    std::unique_ptr<TVlxMemoryRelation> links;
};

TEST_F(WordTables, BuildWritesWordsAndRelationRecords)
{
    AddDoc("Haus und Hof", "Das Haus steht.");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the e of the word would become part of \xDF.
    AddDoc("Hof",
           "Gr\xF6\xDF"
           "e 42 x-ray user@host a_b");
    std::vector<std::pair<int32_t, int32_t>> progress;
    TFullTextScanner::TBuildParams params = Build();
    params.Progress = [&](int32_t done, int32_t total) { progress.push_back({done, total}); };
    // One relation record is written per word and document, however often the word occurs there.
    // Document 1 has Haus, und, Hof, Das and steht, with Haus twice but counted once; document 2
    // has six words, which makes 11.
    EXPECT_EQ(RunBuild(params), 11);
    const auto table = WordTable();
    // Identifier characters make the words: "-", "@", "_" and digits belong to them.
    EXPECT_EQ(Words(),
              (std::vector<std::string> {"42", "Das",
                                         "Gr\xF6\xDF"
                                         "e",
                                         "Haus", "Hof", "a_b", "steht", "und", "user@host", "x-ray"}));
    EXPECT_EQ(table.at("Haus").first, 1);
    EXPECT_EQ(table.at("Hof").first, 2);
    EXPECT_EQ(links->GetRecordCount(), 11);
    EXPECT_EQ(progress.front(), std::make_pair(0, 4));
    // The last report is 2 of 4 although the build has finished, so a progress display must not
    // wait for done to reach total.
    EXPECT_EQ(progress.back(), std::make_pair(2, 4));
    // The ids follow the order in which the words were first seen.
    EXPECT_EQ(table.at("Haus").second, 1);
    // Title comes before body in the column list, so Haus, und and Hof take ids 1 to 3 and Das,
    // the first new word of the body, gets 4.
    EXPECT_EQ(table.at("Das").second, 4);

    EXPECT_EQ(Search("haus"), std::vector<int32_t>({1}));
    EXPECT_EQ(Search("hof"), std::vector<int32_t>({1, 2}));
}

TEST_F(WordTables, HtmlStopWordsAndFrequency)
{
    AddDoc("t", "Gr&ouml;&szlig;e <b>und</b> mehr");
    // Entities are decoded before the text is cut into words. The ampersand between Tom and Jerry
    // and the undecodable #300 between A and B separate words, while #228 is a letter and keeps
    // its word in one piece.
    AddDoc("t", "Tom&amp;Jerry A&#300;B K&#228;se <i class=\"x\">kursiv</i> &Auml;rger");
    AddDoc("t", "mehr und mehr");
    TFullTextScanner::TBuildParams params = Build(VlxFullTextScanner::kModeHtml);
    // Only the body is scanned, so the title "t" does not appear among the words.
    params.ColumnList = Columns({3});
    EXPECT_GT(RunBuild(params), 0);
    EXPECT_EQ(Words(),
              (std::vector<std::string> {"A", "B",
                                         "Gr\xF6\xDF"
                                         "e",
                                         "Jerry", "K\xE4se", "Tom", "kursiv", "mehr", "und", "\xC4rger"}));

    folder.Write("stop.txt", "UND\r\nmehr\r\n");
    const auto stopWords = VlxFullTextScanner::LoadStopWords(folder / "stop.txt");
    // The stop words are passed as a plain pointer, so the list returned by LoadStopWords has to
    // stay alive until the build is done. "UND" and "mehr" are matched without case.
    params.StopWords = stopWords.get();
    // The limit counts records. "Tom" occurs in records 2, 4 and 5 and is dropped, while "kommt"
    // occurs only in record 4 and is kept.
    params.MaxFrequency = 2;
    params.Mode = 0;
    AddDoc("t", "Tom kommt");
    AddDoc("t", "Tom geht");
    RunBuild(params);
    // Without HTML the tags make words; "Tom" is in two records and so left out.
    const auto table = WordTable();
    EXPECT_EQ(table.count("und") + table.count("mehr") + table.count("Tom"), 0u);
    EXPECT_EQ(table.count("kommt"), 1u);
    EXPECT_EQ(table.count("class"), 1u);
    EXPECT_TRUE(Search("tom").empty());
    EXPECT_EQ(Search("kommt"), std::vector<int32_t>({4}));
}

TEST_F(WordTables, HashTextsNameFilesInTheDatabaseFolder)
{
    folder.Write("notes.txt", "Zeile eins\r\nzwei " + std::string(130, 'w') + " drei\r\n");
    std::filesystem::create_directory(folder / "sub");
    folder.Write("sub/more.txt", "unten");
    // This file lies beside the test folder, not in it, so the test has to remove it itself after
    // the build.
    folder.Write("../outside-fulltext.txt", "draussen");
    // The link lies inside the folder but leads out of it. Its text must stay out of the word
    // table, just as for a path that leaves the folder openly.
    std::filesystem::create_symlink(folder / "../outside-fulltext.txt", folder / "link.txt");
    for (const char* title : {"#notes.txt", "#sub/more.txt", "#/etc/passwd", "#../outside-fulltext.txt",
                              "#link.txt", "#sub/../notes.txt", "#missing.txt", "#"})
        AddDoc(title);
    RunBuild(Build());
    std::filesystem::remove(folder / "../outside-fulltext.txt");
    const auto table = WordTable();
    EXPECT_EQ(table.count("Zeile") + table.count("zwei") + table.count("drei") + table.count("unten"), 4u);
    // A line cut for its width goes on in the next line: the long word stays
    // whole (and is stored cut to the word column).
    EXPECT_EQ(table.count(std::string(30, 'w')), 1u);
    EXPECT_EQ(table.count("www"), 0u);
    EXPECT_EQ(table.count("root") + table.count("draussen"), 0u);
    EXPECT_EQ(Search("unten"), std::vector<int32_t>({2}));
    // Record 6 names the same file as "#sub/../notes.txt" and is not found: a path with ".." is
    // not read even where it ends up inside the folder again.
    EXPECT_EQ(Search("zeile"), std::vector<int32_t>({1}));
}

TEST_F(WordTables, ModeBitsChangeTheTables)
{
    AddDoc("alpha beta");
    ASSERT_GT(RunBuild(Build()), 0);
    const auto first = WordTable();

    // 1: the existing words keep their ids, new ones follow.
    AddDoc("gamma alpha");
    // Extend still scans the whole table. The 4 relation records are alpha and beta of document 1
    // plus gamma and alpha of document 2, not just the two new ones.
    EXPECT_EQ(RunBuild(Build(VlxFullTextScanner::kModeExtend)), 4);
    auto table = WordTable();
    EXPECT_EQ(table.at("alpha").second, first.at("alpha").second);
    EXPECT_EQ(table.at("beta").second, first.at("beta").second);
    EXPECT_EQ(table.at("gamma").second, 3);
    EXPECT_EQ(Search("alpha"), std::vector<int32_t>({1, 2}));

    // 2: only words of the word table are indexed.
    AddDoc("delta beta");
    // "delta" is not in the word table and gives nothing, while "beta" adds one record to the 4
    // from before.
    EXPECT_EQ(RunBuild(Build(VlxFullTextScanner::kModeExtend | VlxFullTextScanner::kModeKnownWordsOnly)), 5);
    EXPECT_EQ(WordTable().count("delta"), 0u);
    EXPECT_EQ(Search("beta"), std::vector<int32_t>({1, 3}));

    // 16: the table is not scanned; the word table is written again from the
    // words loaded, the relation table left as it is.
    EXPECT_EQ(RunBuild(Build(VlxFullTextScanner::kModeExtend | VlxFullTextScanner::kModeWordsOnly)), 0);
    EXPECT_EQ(Words(), (std::vector<std::string> {"alpha", "beta", "gamma"}));
    EXPECT_EQ(links->GetRecordCount(), 5);
    EXPECT_EQ(Search("gamma"), std::vector<int32_t>({2}));

    // Nothing to index at all.
    docs->EmptyTable();
    // An empty table is reported with its own code, which keeps it apart from the plain 0 of a
    // build that was told not to scan.
    EXPECT_EQ(RunBuild(Build()), VlxFullTextScanner::kNothingIndexed);
}

TEST_F(WordTables, KeysOnlyWithMasks)
{
    AddDoc("rot gelb", "", 1);
    AddDoc("rot blau", "", 2);
    AddDoc("gelb", "", 3);
    TFullTextScanner::TBuildParams params = Build(VlxFullTextScanner::kModeKeysOnly);
    params.MaskColumn = 4;
    params.MemoryLimit = 20; // postings go out more than once
    bool rebuilt = false;
    params.RebuildLinkIndex = [&](TVlxRelation&, int32_t slot, bool withMask) {
        // Slots count from zero, so slot 1 is the second index, the one that starts with the word.
        // The callback must also be told that the keys carry a mask.
        rebuilt = slot == 1 && withMask;
        return 0;
    };
    EXPECT_EQ(RunBuild(params), 5);
    EXPECT_TRUE(rebuilt);
    // The relation table holds no records: its word index has the entries.
    EXPECT_EQ(links->GetRecordCount(), 0);
    EXPECT_EQ(links->GetIndex(1)->EntryCount(), 5);
    // The word table is indexed by word and id: its words are keys only.
    EXPECT_EQ(words->GetRecordCount(), 0);
    EXPECT_EQ(words->GetIndex(1)->EntryCount(), 3);
    EXPECT_EQ(Search("rot"), std::vector<int32_t>({1, 2}));
    // A record matches when its mask shares a bit with the one asked for: masks 1 and 3 both
    // contain bit 1, but only 3 contains bit 2. No document has bit 4, and a mask of 0, as in the
    // search before, does not filter.
    EXPECT_EQ(Search("gelb", 1), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(Search("gelb", 2), std::vector<int32_t>({3}));
    EXPECT_EQ(Search("rot+gelb", 4), std::vector<int32_t>());
}

TEST_F(WordTables, WordTablesIndexedByWordAloneAreReadByRecord)
{
    auto plain = MakeWordTable("Plain.dat", false);
    ASSERT_EQ(plain->OpenRelation(8), 0);
    plain->SetRelationNo(kWords);
    // The new table takes the place of the fixture's under the same number. It is also swapped
    // into the member, because Build, Search and WordTable all read that one.
    VlxRelationList::GetRelationList().SetRelation(TRelationList::MakeHandle(kSession, kWords), plain.get());
    words.swap(plain);
    AddDoc("eins zwei");
    ASSERT_EQ(RunBuild(Build()), 2);
    AddDoc("zwei drei");
    // Existing words are read from the records, the new one follows them.
    ASSERT_EQ(RunBuild(Build(VlxFullTextScanner::kModeExtend)), 4);
    EXPECT_EQ(WordTable().at("drei").second, 3);
    // The loaded count of 1 is the starting point, and the extending build scans both documents
    // again, each with "zwei": 1 + 2 = 3.
    EXPECT_EQ(WordTable().at("zwei").first, 3); // counts go on from the loaded ones
    EXPECT_EQ(Search("zwei"), std::vector<int32_t>({1, 2}));
    EXPECT_EQ(Search("eins"), std::vector<int32_t>({1}));
    EXPECT_EQ(Search("zwei,-eins"), std::vector<int32_t>({2}));
    // Keys only: the word table keeps its records, the relation table gets keys.
    ASSERT_EQ(RunBuild(Build(VlxFullTextScanner::kModeKeysOnly)), 4);
    EXPECT_EQ(words->GetRecordCount(), 3);
    EXPECT_EQ(links->GetRecordCount(), 0);
    EXPECT_EQ(Search("drei"), std::vector<int32_t>({2}));
    words.swap(plain);
}

TEST_F(WordTables, KeysGoOnlyIntoAnOpenWordIndex)
{
    TVlxMemoryRelation bare(&services, &folder.FileSystem(), "Bare.rel", 3);
    bare.AddColumn(std::make_unique<TVlxAdlColumnDef>("Doc", "Docs", 0, ftLink));
    bare.AddColumn(std::make_unique<TVlxAdlColumnDef>("Word", "Words", 0, ftLink));
    // This relation table is opened without any index, so a keys-only build has nowhere to put its
    // entries and must raise an error instead of losing them.
    ASSERT_EQ(bare.OpenRelation(8), 0);
    AddDoc("rot");
    TFullTextScanner::TBuildParams params = Build(VlxFullTextScanner::kModeKeysOnly);
    params.RelationTable = &bare;
    try {
        RunBuild(params);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Indexfehler");
    }
    // The sections taken were ended on the way out.
    EXPECT_EQ(bare.WriteSections(), 0);
    // Both section counters must be back at zero even though the build ended in an exception; a
    // section left open would outlive the failed build.
    EXPECT_EQ(docs->ReadSections(), 0);
}

TEST_F(WordTables, ColumnsReachedThroughALinkPath)
{
    // Notes (Text String(40)) reached from each document by a link path the
    // language follows.
    TVlxMemoryRelation notes(&services, &folder.FileSystem(), "Notes.dat", 3);
    notes.AddColumn(std::make_unique<TVlxStringColumnDef>("Text", 40, 0, ftString));
    Register(notes, 4);
    AddDoc("eins");
    AddDoc("zwei");
    // The second item is a linked column: 254, a length byte of 1, the path itself, then table 4
    // and column 1. The path bytes are filler, since the callback below does the following.
    std::string items = {char(185), char(kDocs), 2, 0, ',', char(254), 1};
    items += std::string(6, '\x07'); // the path: 3 * 1 + 3 bytes
    items += {char(4), 1, 0};
    TFullTextScanner::TBuildParams params = Build();
    params.ColumnList = char(items.size()) + items;
    EXPECT_EQ(RunBuild(params), -58); // no language to follow the path
    std::vector<std::string> paths;
    // The callback gets the path with its length byte in front, and fills the target's record
    // buffer, which has to be allocated first. Returning false means there is no linked record;
    // the document is then indexed with its own columns only.
    params.FollowLinkPath
        = [&](TVlxRelation& table, const uint8_t* record, const std::string& path, TVlxRelation& target) {
              paths.push_back(path);
              const std::string title = docs->GetString(record, 2);
              if (title == "zwei")
                  return false; // no linked record
              target.AllocateRecordBuffer();
              std::vector<uint8_t> note = notes.NewRecord();
              notes.SetString(note, 1, "Notiz zu " + title);
              std::copy(note.begin(), note.end() - 1, target.GetRecordBuffer());
              return &table == docs.get();
          };
    // Document 1 gives eins from the title and Notiz and zu from the note, whose own "eins" adds
    // nothing new. Document 2 has no note and gives only zwei, so there are 4 in all.
    EXPECT_EQ(RunBuild(params), 4); // eins, Notiz, zu; zwei
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], std::string(1, '\x01') + std::string(6, '\x07'));
    EXPECT_EQ(Search("notiz"), std::vector<int32_t>({1}));
    // TearDown clears only the three fixture tables. This one is local to the test, so its entry
    // must go before it is destroyed.
    VlxRelationList::GetRelationList().Clear(TRelationList::MakeHandle(kSession, 4));

    // A list with a byte out of place is refused.
    for (const std::string& broken : {std::string("\x03\xB9\x01\x02"), std::string("\x05\xB9\x01\x02\x00;"),
                                      std::string("\x09\x01"), std::string()}) {
        params.ColumnList = broken;
        EXPECT_EQ(RunBuild(params), -14);
    }
}

TEST_F(WordTables, AddRecordCountsRecordsNotOccurrences)
{
    AddDoc("eins zwei");
    RunBuild(Build());
    const int32_t recordNo = AddDoc("Zwei drei drei \xC4pfel7");
    // Unlike a build, AddRecord indexes one record that is already stored. Record and RecordNo
    // describe the same document and have to be changed together, as is done further down.
    TFullTextScanner::TAddParams params;
    params.Table = docs.get();
    params.Record = docs->RawRecord(recordNo).data();
    params.RecordNo = recordNo;
    params.WordTable = words.get();
    params.RelationTable = links.get();
    params.ColumnList = Columns({2});
    TFullTextScanner scanner;
    EXPECT_EQ(scanner.AddRecord(params), 0);
    const auto table = WordTable();
    // Letters only make words here; digits would need the extra characters.
    EXPECT_EQ(Words(), (std::vector<std::string> {"drei", "eins", "zwei", "\xC4pfel"}));
    // "Zwei" matches the stored "zwei" without case and raises its count from 1 to 2. "drei"
    // occurs twice in the new record but counts once.
    EXPECT_EQ(table.at("zwei").first, 2);
    EXPECT_EQ(table.at("drei").first, 1);
    EXPECT_EQ(Search("zwei"), std::vector<int32_t>({1, 2}));
    EXPECT_EQ(Search("\xE4pfel"), std::vector<int32_t>({2}));

    const int32_t another = AddDoc("drei vier");
    params.Record = docs->RawRecord(another).data();
    params.RecordNo = another;
    params.Mode = VlxFullTextScanner::kModeKnownWordsOnly;
    TFullTextScanner again;
    EXPECT_EQ(again.AddRecord(params), 0);
    EXPECT_EQ(WordTable().count("vier"), 0u);
    EXPECT_EQ(WordTable().at("drei").first, 1); // not counted under bit 2
    // Under this mode a known word still gets its relation record, so the new document is found
    // although the count in the word table did not change.
    EXPECT_EQ(Search("drei"), std::vector<int32_t>({2, 3}));

    // With access to the relation table refused, AddRecord returns an error code and does not
    // throw.
    links->AccessResult = -104;
    TFullTextScanner locked;
    EXPECT_EQ(locked.AddRecord(params), VlxFullTextScanner::kNothingIndexed);
}

TEST_F(WordTables, SearchGrammar)
{
    AddDoc("a b");     // 1
    AddDoc("a");       // 2
    AddDoc("b c");     // 3
    AddDoc("abc xab"); // 4
    AddDoc("ABD -b");  // 5: "-b" is a word
    RunBuild(Build());
    struct Case {
        const char* text;
        std::vector<int32_t> hits;
    };
    // A comma asks for both words, a plus for either, and a minus takes records away. "a,-b"
    // starts with records 1 and 2 and loses 1, which also contains b.
    const Case cases[] = {
        {"a,-b", {2}},    {"a -b", {2}},        {"a, -b", {}}, // the blank makes "-b" a word pattern
        {"abd, -b", {5}}, {"a + b", {1, 2, 3}}, {"(a + b), c", {3}}, {"a b", {1, 2}}, // nothing joins them: the rest is left over
        {"ab*", {4, 5}},  {"*ab", {4}},         {"a?c", {4}},        {"A", {1, 2}},   {"(((a)))", {1, 2}},
        {"", {}},
    };
    for (const Case& c : cases) {
        int32_t answer = 0;
        const auto hits = Search(c.text, 0, &answer);
        if (std::string(c.text) == "a b") {
            // Only the answer is checked for this text. The code is negative and the hits listed
            // for it are not compared.
            EXPECT_EQ(answer, VlxFullTextScanner::kTrailingText);
            continue;
        }
        EXPECT_EQ(hits, c.hits) << c.text;
    }
    int32_t answer = 0;
    Search("(a + b", 0, &answer);
    EXPECT_EQ(answer, VlxFullTextScanner::kMissingParenthesis);
    // These parentheses are balanced, yet the answer is the one for a missing parenthesis: nesting
    // has a limit, which the three levels of "(((a)))" do not reach.
    Search(std::string(300, '(') + "a" + std::string(300, ')'), 0, &answer);
    EXPECT_EQ(answer, VlxFullTextScanner::kMissingParenthesis);
    Search("a ) b", 0, &answer);
    EXPECT_EQ(answer, VlxFullTextScanner::kTrailingText);
    // Other operator characters.
    EXPECT_EQ(Search("a&b|c", 0, nullptr, "&|!"), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(Search("a!b", 0, nullptr, "&|!"), std::vector<int32_t>({2}));
}

TEST_F(WordTables, WordsASearchTellsApartStayApart)
{
    // The names' collation reads a sharp s as "ss"; the search does not.
    AddDoc("Stra\xDF"
           "e");
    AddDoc("Strasse");
    RunBuild(Build());
    // Counted in the table itself, so that a merged or doubled word would be noticed.
    EXPECT_EQ(words->GetRecordCount(), 2);
    EXPECT_EQ(Search("stra\xDF"
                     "e"),
              std::vector<int32_t>({1}));
    EXPECT_EQ(Search("STRASSE"), std::vector<int32_t>({2}));
    EXPECT_EQ(Search("stra*"), std::vector<int32_t>({1, 2}));
}

TEST_F(WordTables, SearchRefusesUnusableTables)
{
    AddDoc("a");
    RunBuild(Build());
    TVlxBitArray bits(8, false);
    TFullTextScanner::TSearchParams params;
    params.Text = "a";
    params.Result = &bits;
    TVlxMemoryRelation noIds(&services, &folder.FileSystem(), "NoIds.dat", 3);
    noIds.AddColumn(std::make_unique<TVlxStringColumnDef>("Word", 30, 0, ftString));
    ASSERT_EQ(noIds.OpenRelation(8), 0);
    params.WordTable = &noIds;
    EXPECT_EQ(TFullTextScanner().Search(params), VlxFullTextScanner::kNoRecordIdColumn);
    params.WordTable = words.get();
    // The handles stand for a number with no table registered, a table that is registered but is
    // no relation table, and an arbitrary value. All three must be refused with the same code.
    for (const int32_t handle :
         {TRelationList::MakeHandle(kSession, 99), TRelationList::MakeHandle(kSession, kWords), 30000}) {
        params.LinkTables[0] = handle;
        EXPECT_EQ(TFullTextScanner().Search(params), VlxFullTextScanner::kBadLinkTable) << handle;
    }
    // A relation table whose scanned table is not open finds nothing.
    params.LinkTables[0] = TRelationList::MakeHandle(kSession, kLinks);
    // The relation table itself stays valid here, so the search answers 0 hits and not an error.
    VlxRelationList::GetRelationList().Clear(TRelationList::MakeHandle(kSession, kDocs));
    EXPECT_EQ(TFullTextScanner().Search(params), 0);
}

TEST_F(WordTables, TablesBelowLevelFourSearchThroughTheirRelationColumn)
{
    AddDoc("rot");
    AddDoc("gruen");
    AddDoc("rot gruen");
    RunBuild(Build());
    TVlxFulltextIndexList list(*docs);
    TVlxFulltextResult result("Docs", 3, u"rot");
    result.SetAll();
    result.Exclude(3);
    // The answer 2 counts records 1 and 3, which contain the word, while the result keeps only 1
    // because 3 was excluded beforehand. The answer can therefore be larger than the number of
    // hits left.
    EXPECT_EQ(list.Search(u"", u"rot", 6, &result), 2);
    EXPECT_EQ(Hits(result), std::vector<int32_t>({1}));
    // The column name matches without case, and this search replaces the earlier result: record 3
    // is back in spite of its exclusion.
    EXPECT_EQ(list.Search(u"keywords", u"gruen", 1, &result), 2);
    EXPECT_EQ(Hits(result), std::vector<int32_t>({2, 3}));
    // Title is an ordinary string column with no word table behind it, so it is refused, and the
    // error text names the column.
    EXPECT_EQ(list.Search(u"Title", u"gruen", 1, &result), -6);
    EXPECT_EQ(services.ErrorText(), "Title");
}

} // namespace
