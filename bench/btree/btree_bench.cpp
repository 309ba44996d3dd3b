// Inserts 1,000,000 random 16-byte keys into the engine's B-tree (an index
// file of a folder database, through the shared page cache) and looks each
// one up again; then does the same with sqlite3's B-tree (a WITHOUT ROWID
// table keyed by the blob) and prints both rates.
//
// Then builds an index over the same number of rows (a name of 6 to 16
// letters and a number): the relation layer's CreateIndex, which sorts the
// keys in runs and fills a new index file with them, beside sqlite3's
// CREATE INDEX on a table holding the same rows. Only the index building is
// timed.
//
//   btree_bench [key count] [folder] [--sqlite-first]
#include "VlxBTree.h"
#include "VlxMemoryRelation.h"
#include "VlxPageMan.h"
#include "VlxTableColumns.h"
#include "kxOSFileSystem.h"

#include "../common/BenchOrder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Has to stay a multiple of 8, because main fills the key buffer with 8-byte random values: at 16,
// key i takes two of them, at offsets 16 * i and 16 * i + 8.
constexpr int32_t KeySize = 16;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The count is the number of operations asked for, not of keys found: 1,000,000 keys in 2 s print
// as 500,000 keys/s. Callers pass the elapsed time already taken, so the printing is not timed.
void Report(const char* engine, const char* work, size_t count, double seconds)
{
    std::printf("%-8s %-7s %9zu keys in %7.3f s: %11.0f keys/s\n", engine, work, count, seconds,
                double(count) / seconds);
}

// Succeeds only if each inserted key is found again, so a wrong lookup reaches the exit code as
// well as the printed count.
bool RunEngineTree(const std::string& folder, const std::vector<uint8_t>& keys, size_t count)
{
    TkxOSFileSystem fs;
    fs.SetRootDir(folder);
    TVlxPageManager& manager = VlxPageMan::GetPageManager();
    // 262,144 is also the figure both sqlite3 functions set as their cache size, so a change here
    // belongs there too. The page manager is shared with BuildEngineIndex, which is why the same
    // amount is taken off again at the end.
    manager.IncreaseCacheLimit(256 * 1024);
    TVlxBTree tree(new TVlxClientStorage(manager, &fs, 1));
    tree.SetLevel(5);
    tree.CreateFile("bench.ind", tree.ChooseNodeSize(KeySize), KeySize);
    if (tree.GetErrorState() != 0) {
        std::fprintf(stderr, "cannot create the tree file (error %d)\n", tree.GetErrorState());
        return false;
    }
    auto start = Clock::now();
    // Only a result of 2 stops the loop. Any other result counts as done, and the lookups below
    // then show whether the key is there.
    for (size_t i = 0; i < count; ++i)
        if (tree.Insert(&keys[i * KeySize]) == 2) {
            std::fprintf(stderr, "insert failed (error %d)\n", tree.GetErrorState());
            return false;
        }
    // The flush falls inside the timed span, as the COMMIT does on the sqlite3 side.
    tree.Flush();
    Report("Vellox", "insert", count, Seconds(start));

    std::vector<uint8_t> buffer(KeySize);
    size_t found = 0;
    start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        // The search works on a copy because the buffer is compared with the original key
        // afterwards: a hit needs a result of 0 and the same 16 bytes, so a neighbouring key left
        // in the buffer would not count.
        std::memcpy(buffer.data(), &keys[i * KeySize], KeySize);
        found += tree.FindNearest(buffer.data()) == 0
            && std::memcmp(buffer.data(), &keys[i * KeySize], KeySize) == 0;
    }
    Report("Vellox", "lookup", count, Seconds(start));
    std::printf("         height %d, %d nodes of %d bytes, %zu keys found\n", tree.GetHeight(),
                tree.GetNodeCount(), tree.GetNodeSize(), found);
    tree.Close();
    manager.DecreaseCacheLimit(256 * 1024);
    return found == count;
}

// Takes the success codes of exec, prepare and step alike. sqlite3_errmsg describes the latest
// call on the connection, so the check has to come before another call is made on it.
bool Check(sqlite3* db, int rc, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

bool RunSqlite(const std::string& folder, const std::vector<uint8_t>& keys, size_t count)
{
    sqlite3* db = nullptr;
    const std::string file = folder + "/bench.sqlite";
    if (!Check(db, sqlite3_open(file.c_str(), &db), "open"))
        return false;
    // From here on ok guards the steps: after a failure the later ones are skipped, yet control
    // still reaches the clean-up at the end. The negative cache_size counts KiB, so 262,144 means
    // 256 MiB.
    bool ok = Check(db,
                    sqlite3_exec(db,
                                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                                 "PRAGMA cache_size=-262144; "
                                 "CREATE TABLE k(key BLOB PRIMARY KEY) WITHOUT ROWID;",
                                 nullptr, nullptr, nullptr),
                    "setup");
    // Both handles start as null, since sqlite3_finalize does nothing with a null statement and a
    // prepare may be skipped.
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* lookup = nullptr;
    ok = ok && Check(db, sqlite3_prepare_v2(db, "INSERT INTO k VALUES (?)", -1, &insert, nullptr), "prepare");
    ok = ok
        && Check(db, sqlite3_prepare_v2(db, "SELECT 1 FROM k WHERE key = ?", -1, &lookup, nullptr),
                 "prepare");
    size_t found = 0;
    if (ok) {
        auto start = Clock::now();
        ok = Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        for (size_t i = 0; ok && i < count; ++i) {
            // SQLITE_STATIC makes sqlite3 use the bytes where they lie instead of copying them, so
            // the key vector must stay unchanged while the statement uses it.
            sqlite3_bind_blob(insert, 1, &keys[i * KeySize], KeySize, SQLITE_STATIC);
            const int rc = sqlite3_step(insert);
            // A constraint error means the key is already in the table. It passes without a
            // message, as the lookup will find that key anyway; other unexpected codes go to
            // Check, which prints them.
            ok = rc == SQLITE_DONE || rc == SQLITE_CONSTRAINT || Check(db, rc, "insert");
            // Without the reset, the next bind would be refused, as a stepped statement takes no
            // new values.
            sqlite3_reset(insert);
        }
        ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        Report("sqlite3", "insert", count, Seconds(start));
        // The lookups share one read transaction, as the inserts share one
        // write transaction: outside one, every statement takes and drops the
        // file lock and checks the file for changes, which measures the
        // locking rather than the tree.
        start = Clock::now();
        ok = ok && Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        for (size_t i = 0; ok && i < count; ++i) {
            sqlite3_bind_blob(lookup, 1, &keys[i * KeySize], KeySize, SQLITE_STATIC);
            // Adds 1 for a row and 0 for anything else, so a failed step shows up as a missing key
            // in the final comparison.
            found += sqlite3_step(lookup) == SQLITE_ROW;
            sqlite3_reset(lookup);
        }
        ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        Report("sqlite3", "lookup", count, Seconds(start));
        std::printf("         %zu keys found\n", found);
    }
    // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while one is
    // still open.
    sqlite3_finalize(insert);
    sqlite3_finalize(lookup);
    sqlite3_close(db);
    return ok && found == count;
}

// The rows of the index build: a name and a number each.
struct Row {
    std::string Name;
    int32_t Qty;
};

// The fixed seed repeats the same rows from run to run, but only with the same standard library,
// as the distributions' algorithms are left to it. Changing the order of the draws changes the
// rows too.
std::vector<Row> MakeRows(size_t count)
{
    std::mt19937 random(20261217);
    // The longest name, 16 letters, stays within the 20 that BuildEngineIndex declares for its
    // Name column.
    std::uniform_int_distribution<int> length(6, 16);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int32_t> qty(0, 999999);
    std::vector<Row> rows(count);
    for (Row& row : rows) {
        row.Name.resize(static_cast<size_t>(length(random)));
        for (char& c : row.Name)
            c = static_cast<char>(letter(random));
        row.Qty = qty(random);
    }
    return rows;
}

// Fills the relation before the clock starts, and succeeds only if the finished index has as many
// entries as there are rows.
bool BuildEngineIndex(const std::string& folder, const std::vector<Row>& rows)
{
    TkxOSFileSystem fs;
    fs.SetRootDir(folder);
    TVlxPageManager& manager = VlxPageMan::GetPageManager();
    manager.IncreaseCacheLimit(256 * 1024);
    bool ok = false;
    {
        // The inner block destroys the relation before the cache limit is lowered below.
        TVlxMemoryRelation relation(nullptr, &fs, "Rows.dat", 4);
        relation.AddColumn(std::make_unique<TVlxColumnDef>("Id", 0, ftLongInt));
        relation.AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        relation.AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
        if (relation.OpenRelation(8) != 0)
            return false;
        for (size_t i = 0; i < rows.size(); ++i) {
            // A new record is needed on each pass, because Append is given the last one by move.
            std::vector<uint8_t> record = relation.NewRecord();
            // Columns count from 1 in the order they were added: Id is 1, Name 2 and Qty 3. The
            // ids start at 1 as well, matching those of the sqlite3 table.
            relation.SetInt32(record, 1, static_cast<int32_t>(i + 1));
            relation.SetString(record, 2, rows[i].Name);
            relation.SetInt32(record, 3, rows[i].Qty);
            relation.Append(std::move(record));
        }
        // Each part starts with a column number, here Name and then Qty. The 21 is one more than
        // Name's declared 20, and 4 is the size of a 32-bit integer, so a change to those columns
        // must be carried over here.
        const TVlxKeyDescription byName = VlxKeyDescription({{2, 21, ftString}, {3, 4, ftLongInt}});
        const auto start = Clock::now();
        const int32_t slot = relation.CreateIndex("ByName", byName.data(), nullptr,
                                                  static_cast<int32_t>(rows.size()), false);
        const double seconds = Seconds(start);
        // Slot 0 is a valid index; only a negative value is a failure, and it is printed as the
        // error.
        if (slot < 0) {
            std::fprintf(stderr, "index build failed (%d)\n", slot);
        } else {
            TVlxIndexFile* index = relation.GetIndex(slot);
            Report("Vellox", "index", rows.size(), seconds);
            std::printf("         height %d, %d nodes of %d bytes, %d entries\n", index->Tree().GetHeight(),
                        index->Tree().GetNodeCount(), index->Tree().GetNodeSize(), index->EntryCount());
            ok = index->EntryCount() == static_cast<int32_t>(rows.size());
        }
        relation.Close();
    }
    manager.DecreaseCacheLimit(256 * 1024);
    return ok;
}

bool BuildSqliteIndex(const std::string& folder, const std::vector<Row>& rows)
{
    sqlite3* db = nullptr;
    const std::string file = folder + "/rows.sqlite";
    if (!Check(db, sqlite3_open(file.c_str(), &db), "open"))
        return false;
    bool ok = Check(db,
                    sqlite3_exec(db,
                                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                                 "PRAGMA cache_size=-262144; "
                                 "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);",
                                 nullptr, nullptr, nullptr),
                    "setup");
    sqlite3_stmt* insert = nullptr;
    ok = ok
        && Check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr),
                 "prepare");
    ok = ok && Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
        // The length is passed explicitly, and the text is read from the row itself, so the rows
        // must outlive the step.
        sqlite3_bind_text(insert, 2, rows[i].Name.data(), static_cast<int>(rows[i].Name.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, rows[i].Qty);
        ok = Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    if (ok) {
        // The rows are committed by now, so CREATE INDEX runs in a transaction of its own and its
        // commit is part of the time.
        const auto start = Clock::now();
        // NOCASE folds only ASCII capitals. The generated names are all lower case, so it leaves
        // their order as it is.
        ok = Check(
            db, sqlite3_exec(db, "CREATE INDEX ix ON t(name COLLATE NOCASE, qty)", nullptr, nullptr, nullptr),
            "create index");
        Report("sqlite3", "index", rows.size(), Seconds(start));
    }
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must run before the arguments are read, since it removes the flag and lowers argc: with
    // "--sqlite-first 5000", argv[1] is then "5000".
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const size_t count = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    std::string folder;
    if (argc > 2) {
        // A folder named is made, or emptied of an earlier run's files.
        folder = argv[2];
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        // create_directories returns false for a folder that already exists, so the removal above
        // is what lets a second run with the same folder get past this test.
        if (!std::filesystem::create_directories(folder, ec)) {
            std::fprintf(stderr, "cannot make the folder %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
    } else {
        // An empty TMPDIR counts as unset.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/btree_bench.XXXXXX";
        // mkdtemp writes the real name over the six X's, so it needs a writable string, and
        // pattern holds the folder's path afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    }
    // Random keys; duplicates among 2^128 values are not expected.
    std::mt19937_64 random(20261216);
    std::vector<uint8_t> keys(count * KeySize);
    for (size_t i = 0; i < keys.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(&keys[i], &value, 8);
    }
    std::printf("%zu random %d-byte keys, folder %s\n", count, KeySize, folder.c_str());
    bool ok = false;
    try {
        ok = true;
        if (sqliteFirst)
            ok = RunSqlite(folder, keys, count);
        // The call stands to the left of && so that it runs even when an earlier part failed; the
        // other way round, ok being false would skip it.
        ok = RunEngineTree(folder, keys, count) && ok;
        if (!sqliteFirst)
            ok = RunSqlite(folder, keys, count) && ok;
        const std::vector<Row> rows = MakeRows(count);
        std::printf("%zu rows of a name and a number, index on both\n", count);
        if (sqliteFirst)
            ok = BuildSqliteIndex(folder, rows) && ok;
        ok = BuildEngineIndex(folder, rows) && ok;
        if (!sqliteFirst)
            ok = BuildSqliteIndex(folder, rows) && ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
    }
    // The same test as above: only a temporary folder is deleted, while a named one keeps its
    // files. The error code keeps a failed removal from throwing, and the exit status does not
    // depend on it.
    if (argc <= 2) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return ok ? 0 : 1;
}
