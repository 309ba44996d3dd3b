// Builds a keyword full-text index over N generated memo texts (about 20
// words each, drawn with a skewed distribution from 20,000 generated words
// with German letters) and runs single-word, prefix and combined searches;
// then does the same with sqlite3's FTS5 (unicode61 tokens, diacritics
// kept) over the same texts, both with the same page cache (256 MiB), then
// FTS5 once more with sqlite3's default cache (earlier figures' setting,
// for history). The index building and the searches are timed;
// the hit counts of both are printed side by side.
//
// The engine's records sit in the in-memory test relation (their memos in
// memory too); the dictionary's index and the keyword tree are real files
// of a folder database through the shared page cache.
//
//   fulltext_bench [record count] [folder] [--sqlite-first]
#include "SysUnicode.h"
#include "VlxFulltextIndexList.h"
#include "VlxFulltextResult.h"
#include "VlxMemoryRelation.h"
#include "VlxPageMan.h"
#include "VlxTableColumns.h"
#include "kxOSFileSystem.h"

#include <sqlite3.h>

#include "../common/BenchOrder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The clock is read inside this call, so all work between taking the start point and calling here
// counts towards the figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Words of 3 to 10 letters, some with umlauts or a sharp s (Windows-1252).
std::vector<std::string> MakeVocabulary(std::mt19937& random, size_t count)
{
    // Every letter is one byte in this encoding, so an index picks a whole character and cutting a
    // word after three bytes, as the prefix searches do, cannot split one.
    static const std::string letters = "abcdefghijklmnoprstuvwz\xE4\xF6\xFC\xDF";
    std::uniform_int_distribution<size_t> length(3, 10);
    std::uniform_int_distribution<size_t> letter(0, letters.size() - 1);
    std::vector<std::string> words;
    std::set<std::string> seen;
    // Runs until enough distinct words exist, however many draws that takes. A count above the
    // number of possible words would loop forever; 20,000 is far below it.
    while (words.size() < count) {
        std::string word;
        for (size_t n = length(random); n > 0; --n)
            word += letters[letter(random)];
        // The set spots repeats; the vector keeps the order of drawing, which main turns into the
        // rank that decides how common a word is.
        if (seen.insert(word).second)
            words.push_back(word);
    }
    return words;
}

// One search written twice. Both forms must mean the same, because the hit counts of the two sides
// are compared query by query.
struct Query {
    std::string Text;  // the engine's syntax
    std::string Match; // FTS5's
};

} // namespace

int main(int argc, char** argv)
{
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const int32_t count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "fulltext_bench";
    // The folder is deleted with all its contents here and again after a complete run, so a folder
    // argument must not name one that holds anything to keep.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    // The fixed seed makes runs with the same standard library repeatable. Vocabulary, texts and
    // queries draw from this one generator in turn, so changing the record count or any earlier
    // draw changes the queries as well.
    std::mt19937 random(42);
    const std::vector<std::string> vocabulary = MakeVocabulary(random, 20000);
    // Skewed: a few words are very common, most are rare.
    std::vector<double> weights;
    // The weight falls with the rank: the first word is drawn twice as often as the second and a
    // hundred times as often as the hundredth.
    for (size_t i = 0; i < vocabulary.size(); ++i)
        weights.push_back(1.0 / double(i + 1));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> wordsPerText(5, 35);
    std::vector<std::string> texts;
    size_t totalWords = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        // n counts down, so the full stops depend on the words still to come: a text of 15 words
        // gets one after its 2nd word (n = 14) and its 9th (n = 7).
        for (int n = wordsPerText(random); n > 0; --n, ++totalWords)
            text += vocabulary[pick(random)] + (n % 7 == 0 ? ". " : " ");
        texts.push_back(text);
    }
    std::vector<Query> queries;
    for (int i = 0; i < 500; ++i) {
        // Queries use the same skewed draw as the texts, so common words are searched more often.
        // The quotes make the word an FTS5 string; the vocabulary has no quote characters that
        // would need doubling.
        const std::string& word = vocabulary[pick(random)];
        queries.push_back({word, "\"" + AnsiToUtf8(word) + "\""});
    }
    for (int i = 0; i < 100; ++i) {
        // Words have at least three letters, so the prefix is always three long. The star stands
        // outside the quotes, where FTS5 takes it as a prefix search.
        const std::string prefix = vocabulary[pick(random)].substr(0, 3);
        queries.push_back({prefix + "*", "\"" + AnsiToUtf8(prefix) + "\"*"});
    }
    for (int i = 0; i < 100; ++i) {
        // Both draws can give the same word; the FTS5 form then excludes everything it finds and
        // the count is 0.
        const std::string& a = vocabulary[pick(random)];
        const std::string& b = vocabulary[pick(random)];
        queries.push_back({a + ", -" + b, "\"" + AnsiToUtf8(a) + "\" NOT \"" + AnsiToUtf8(b) + "\""});
    }
    std::printf("%d texts, %zu words, 20,000 distinct words, %zu searches\n", count, totalWords,
                queries.size());

    // Both sides get the same page cache; sqlite3's own default (2,000 KiB)
    // is run once more for history (earlier figures used it).
    constexpr int kCacheKB = 256 * 1024;
    double engineBuild = 0, engineSearch = 0, sqliteBuild = 0, sqliteSearch = 0, oldBuild = 0, oldSearch = 0;
    std::vector<int32_t> engineHits, sqliteHits;
    std::uintmax_t treeBytes = 0;
    // ---- the engine
    auto runEngine = [&]() -> bool {
        // Declared before the relations that receive its address, so it is destroyed after them.
        TkxOSFileSystem fileSystem;
        fileSystem.SetRootDir(folder);
        VlxPageMan::GetPageManager().IncreaseCacheLimit(kCacheKB);
        TVlxMemoryRelation dictionary(nullptr, &fileSystem, "Words.dat", 5);
        dictionary.AddColumn(std::make_unique<TVlxStringColumnDef>("Word", 40, 0, ftString));
        dictionary.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        dictionary.DefineIndex("ByWord", VlxKeyDescription({{1, 41, ftString}}));
        dictionary.SetCapacity(count);
        TVlxMemoryRelation table(nullptr, &fileSystem, "Docs.dat", 5);
        table.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        table.AddColumn(std::make_unique<TVlxColumnDef>("Body", 0, ftMemo));
        if (dictionary.OpenRelation(8) < 0 || table.OpenRelation(8) < 0) {
            std::fprintf(stderr, "cannot open the relations\n");
            return false;
        }
        // The texts are stored before the clock starts. The index is created over a filled table,
        // which matches the rebuild on the sqlite3 side.
        for (const std::string& text : texts) {
            std::vector<uint8_t> record = table.NewRecord();
            table.AssignAutoInc(record.data());
            TVlxBlobDataList pending {{2, text, std::u16string()}};
            table.InsertRecord(record.data(), pending);
        }
        TVlxFulltextHost host;
        // Hands out the one dictionary whatever name is asked for. It is captured by reference and
        // has to outlive the index list, which the order of declaration ensures.
        host.FindDictionary = [&](const std::string&, bool) -> TVlxRelation* { return &dictionary; };
        TVlxFulltextIndexList list(table, host);
        auto start = Clock::now();
        if (list.Create("words", "Body", nullptr, "Words") != 0) {
            std::fprintf(stderr, "cannot create the full-text index\n");
            return false;
        }
        engineBuild = Seconds(start);
        start = Clock::now();
        for (const Query& query : queries) {
            // Each query gets a fresh result object; making it and converting the query text are
            // part of the search time.
            TVlxFulltextResult result("Docs", count, AnsiToWide(query.Text));
            list.Search(u"words", AnsiToWide(query.Text), 1, &result);
            engineHits.push_back(result.GetHits().CountSet());
        }
        engineSearch = Seconds(start);
        // The file name joins the table's and the index's names, so renaming either above means
        // changing it here. A missing file makes file_size throw.
        treeBytes = std::filesystem::file_size(std::filesystem::path(folder) / "Docs!words.ift");
        return true;
    };
    // ---- sqlite3
    auto runSqlite = [&](int cacheKB, double& sqliteBuild, double& sqliteSearch,
                         std::vector<int32_t>& sqliteHits) -> bool {
        // The parameters hide the outer variables of the same names, so the run with the small
        // cache fills its own figures and leaves the first run's alone.
        sqlite3* db = nullptr;
        // The cache size in the name gives each run its own new database: fts262144.sqlite and
        // fts2000.sqlite.
        const std::string file = folder + "/fts" + std::to_string(cacheKB) + ".sqlite";
        sqlite3_open(file.c_str(), &db);
        // A negative cache_size is a size in KiB; a positive one would count pages.
        const std::string cache = "PRAGMA cache_size=-" + std::to_string(cacheKB);
        sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
        // With journal and syncing off, the build time holds no waits for the disk to confirm
        // writes. The fts table has external content: it stores the index and reads the texts from
        // docs, so filling docs alone indexes nothing.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE docs(body TEXT);"
                     "CREATE VIRTUAL TABLE fts USING fts5(body, content='docs', content_rowid='rowid',"
                     " tokenize='unicode61 remove_diacritics 0')",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO docs(body) VALUES (?)", -1, &insert, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& text : texts) {
            const std::string utf8 = AnsiToUtf8(text);
            // utf8 ends with this pass of the loop, so sqlite3 must take its own copy.
            sqlite3_bind_text(insert, 1, utf8.c_str(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        auto start = Clock::now();
        char* error = nullptr;
        // Indexes all rows of docs in one go; this statement alone is the timed build.
        if (sqlite3_exec(db, "INSERT INTO fts(fts) VALUES('rebuild')", nullptr, nullptr, &error)
            != SQLITE_OK) {
            std::fprintf(stderr, "sqlite3: %s\n", error ? error : "?");
            return false;
        }
        sqliteBuild = Seconds(start);
        sqlite3_stmt* search = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM fts WHERE fts MATCH ?", -1, &search, nullptr);
        start = Clock::now();
        // One transaction around all searches spares each of them taking and releasing the file
        // lock.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Query& query : queries) {
            // The queries outlive the statement's use of them, so no copy is needed here.
            sqlite3_bind_text(search, 1, query.Match.c_str(), -1, SQLITE_STATIC);
            // count(*) gives one row even without hits, so -1 marks a failed search, not an empty
            // one.
            sqliteHits.push_back(sqlite3_step(search) == SQLITE_ROW ? sqlite3_column_int(search, 0) : -1);
            sqlite3_reset(search);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqliteSearch = Seconds(start);
        sqlite3_finalize(search);
        sqlite3_close(db);
        return true;
    };
    std::vector<int32_t> oldHits;
    auto runReference = [&]() {
        return runSqlite(kCacheKB, sqliteBuild, sqliteSearch, sqliteHits)
            && runSqlite(2000, oldBuild, oldSearch, oldHits);
    };
    // The first failure ends the program with code 1 and skips whatever would have run next. The
    // folder then stays behind until the next run clears it.
    if (sqliteFirst ? !runReference() || !runEngine() : !runEngine() || !runReference())
        return 1;

    size_t differ = 0;
    for (size_t i = 0; i < queries.size(); ++i)
        if (engineHits[i] != sqliteHits[i]) {
            // Counts every difference but prints the first five.
            if (differ++ < 5)
                std::printf("differs: %s (engine %d, sqlite3 %d)\n", AnsiToUtf8(queries[i].Text).c_str(),
                            engineHits[i], sqliteHits[i]);
        }
    std::printf("%-8s build %7.2f s (%9.0f words/s), %zu searches %6.3f s (%7.0f/s)\n", "engine", engineBuild,
                double(totalWords) / engineBuild, queries.size(), engineSearch,
                double(queries.size()) / engineSearch);
    std::printf("%-8s build %7.2f s (%9.0f words/s), %zu searches %6.3f s (%7.0f/s)\n", "sqlite3",
                sqliteBuild, double(totalWords) / sqliteBuild, queries.size(), sqliteSearch,
                double(queries.size()) / sqliteSearch);
    std::printf(
        "%-8s build %7.2f s (%9.0f words/s), %zu searches %6.3f s (%7.0f/s)  [sqlite3's default cache]\n",
        "sqlite3", oldBuild, double(totalWords) / oldBuild, queries.size(), oldSearch,
        double(queries.size()) / oldSearch);
    // Both sides index the same words, so the ratio of the rates is the inverse ratio of the
    // times: 4 s for FTS5 and 2 s for the engine give 2.00.
    std::printf("build: engine rate / FTS5 rate, same cache, %.2f\n", sqliteBuild / engineBuild);
    std::printf("keyword tree %.1f MiB; searches whose hit counts differ: %zu\n",
                double(treeBytes) / 1048576.0, differ);
    std::filesystem::remove_all(folder);
    // 2 tells differing hit counts apart from a run that failed, which returns 1.
    return differ == 0 ? 0 : 2;
}
