// Workloads of an engine table beside sqlite3 under matched settings (the
// engine's 40 MiB page cache as sqlite3's cache, both durable at every
// commit, the values bound typed on both sides), each side in its own
// process so that its peak resident memory is its own, the order of the
// sides alternated in every round:
//
//   update   N records, then N/10 updates by primary key in random order,
//            in transactions of 1,000 (the quantity and the price changed)
//   delete   N records, then every second record deleted by primary key in
//            one transaction, then a scan of the rest
//   lookup   N records with an index on a 64-bit code, then N/10 point
//            lookups of random codes through that index (the record read)
//   commit   N inserts (10,000 under "all") into a table with an index on
//            the name, each in a transaction of its own (sqlite3 with
//            synchronous=EXTRA, whose answered commit survives a power loss
//            as the engine's does; and with FULL, for history)
//   scale    N inserts in one transaction, then every record read back
//
// The table: Id (the primary key: the engine's index on it, sqlite3's
// INTEGER PRIMARY KEY), Name (6 to 16 letters, indexed), Qty, Price, Note
// (about 30 characters) and Code (a 64-bit number). Rows are drawn from
// their number, so neither side keeps them in memory. Only the named work
// is timed (the filling before it is not, except in scale). Both sides
// check what they read; the sums must agree.
//
//   workloads_bench WORK [N] [folder] [rounds]
//   workloads_bench all [N] [folder] [rounds]   (update, delete, lookup
//                                                 at N, commit at 10,000)
#include "VlxFieldSpec.h"
#include "VlxFields.h"
#include "VlxIndexFile.h"
#include "VlxKeyCompiler.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxVariant.h"
#include "kxByteOrder.h"

#include <sqlite3.h>

#include "../common/BenchColumns.h"
#include "../common/MatchedSqlite.h"
#include "../tool-export/MeasuredRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

// The two figures come from different headers, so a change to one alone stops the build instead of
// letting the sides run with unequal caches.
static_assert(MatchedSqlite::kEngineCacheKB == TVlxLocalSession::kDefaultCacheShareKB,
              "sqlite3's cache matches the session's page cache share");

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort a figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes the place of N only when "all" reaches the commit work; "commit" asked for by name uses
// the N given, or its default.
constexpr int64_t kCommitInserts = 10000; // under "all"
// Updates per transaction, the same on both sides.
constexpr int64_t kBatch = 1000;

// Scrambles a number with no state kept, so both processes derive the same rows from the same
// input. Unsigned overflow wraps by definition. Each step can be undone (an addition, a shift
// folded in by xor, a multiplication by an odd number), so different inputs give different
// results.
uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct TRow {
    int32_t Id = 0;
    // Sixteen letters at most and the terminating zero.
    char Name[17] {};
    int32_t Qty = 0;
    double Price = 0;
    // The longest text, with a five-digit number, is 30 characters, which also fits the engine's
    // column of 40.
    char Note[48] {};
    int64_t Code = 0;
};

// Row i (0-based) of the table; its Id is i + 1.
void MakeRow(int64_t i, TRow& row)
{
    // Each row takes three inputs of its own, 4i+1, 4i+2 and 4i+3, so no two rows and no two
    // groups of fields start from the same one.
    uint64_t r = Mix(static_cast<uint64_t>(i) * 4 + 1);
    // The remainder is 0 to 10, so the length is 6 to 16. The division below then removes what the
    // length has used up.
    const int length = 6 + static_cast<int>(r % 11);
    r /= 11;
    for (int k = 0; k < length; ++k) {
        row.Name[k] = static_cast<char>((k == 0 ? 'A' : 'a') + r % 26);
        // Each letter uses up one base-26 digit of r. A 64-bit value has too few digits for
        // sixteen letters, so r is mixed anew after the tenth.
        r = k % 10 == 9 ? Mix(r) : r / 26;
    }
    // Callers use one TRow for many rows: without the zero, a short name would keep the tail of a
    // longer one before it.
    row.Name[length] = 0;
    const uint64_t s = Mix(static_cast<uint64_t>(i) * 4 + 2);
    // The engine's column and this field have 32 bits, so N must stay within 2,147,483,647.
    row.Id = static_cast<int32_t>(i + 1);
    row.Qty = static_cast<int32_t>(s % 1000);
    // A whole number of cents from 0 to 999,999, so the price runs from 0.00 to 9999.99.
    row.Price = static_cast<double>((s >> 10) % 1000000) / 100.0;
    std::snprintf(row.Note, sizeof row.Note, "note %u of the bench record",
                  static_cast<unsigned>((s >> 30) % 100000));
    // The shift clears the top bit, so the code is never negative as a signed number.
    row.Code = static_cast<int64_t>(Mix(static_cast<uint64_t>(i) * 4 + 3) >> 1);
}

// The k-th key visited (0-based) of a random walk over 1..n that visits
// each at most once for k < n: an affine map modulo n.
int64_t Shuffled(int64_t k, int64_t n)
{
    // The step must share no factor with n, or the walk would return to a key before all were
    // visited. For n = 1000 the step is 761, already coprime, and k = 0, 1, 2 give the keys 346,
    // 107 and 868. Needs n of at least 1; the works ask for n/10 keys, so they make no call at all
    // below ten records.
    int64_t step = 2654435761 % n;
    while (std::gcd(step, n) != 1)
        ++step;
    return (k * step + 12345) % n + 1;
}

// Writes the line that RunSide parses in the parent process, so the order of the fields must match
// there and a phase name may hold no blank. A count of 0 marks a phase that is only compared, not
// timed. The check is a sum that must come out equal on both sides.
void Result(const char* phase, int64_t count, double seconds, int64_t check)
{
    std::printf("RESULT %s %lld %.6f %lld\n", phase, static_cast<long long>(count), seconds,
                static_cast<long long>(check));
}

// ---------------------------------------------------------------- the engine

class TEngineSide {
public:
    // Registers a local session in the global session list, connects it under the number the list
    // gave, and opens the folder as its database. Create must follow before any other work, since
    // it sets the table and sizes the record buffers.
    explicit TEngineSide(const std::string& folder)
    {
        auto owned = std::make_unique<TVlxLocalSession>();
        // Taken before the move below, which leaves owned empty.
        session_ = owned.get();
        std::unique_ptr<TVlxSession> base(std::move(owned));
        number_ = VlxSession::GetSessionList().Add(base);
        session_->Connect(static_cast<uint16_t>(number_));
        session_->SetLocation(folder);
        Check(session_->OpenDatabase(), "open database");
    }
    // The database is closed while the session is still in the list; the number from the
    // constructor then removes it.
    ~TEngineSide()
    {
        session_->CloseDatabase();
        VlxSession::GetSessionList().Remove(number_);
    }

    // A negative result is a failure; zero and above pass. Calls that must answer with a positive
    // number are therefore wrapped as "> 0 ? 0 : -1", so that a zero fails too.
    void Check(int64_t result, const char* what)
    {
        if (result >= 0)
            return;
        std::fprintf(stderr, "engine %s (%lld): %s\n", what, static_cast<long long>(result),
                     session_->GetServices()->GetErrorMessage().c_str());
        // Ends the whole side process, which spares the works any error path. The stack is not
        // unwound, so the destructor does not run and an open transaction is not ended here.
        std::exit(1);
    }

    // The table with its primary key and the named secondary indexes.
    void Create(int64_t capacity, const std::vector<std::string>& indexes)
    {
        // The order sets the column numbers used below, counted from 1: Id 1, Name 2, Qty 3, Price
        // 4, Note 5, Code 6. SetInt, Insert, Find, Field and Update rely on them.
        const std::vector<TVlxFieldSpec> columns {
            BenchColumn("Id", ftLongInt),      BenchColumn("Name", ftString, 16),
            BenchColumn("Qty", ftLongInt),     BenchColumn("Price", ftFloat, 2),
            BenchColumn("Note", ftString, 40), BenchColumn("Code", ftInt64)};
        // At least 1, also for an empty run; the same hint goes to the table and to each index.
        const auto hint = static_cast<int32_t>(std::max<int64_t>(capacity, 1));
        Check(session_->CreateTable(u"Bench", u"", true, nullptr, nullptr, nullptr, columns, hint, 5, u"", 0),
              "create table");
        relationNo_ = session_->OpenTable(u"Bench", u"", false, false, true, 15);
        Check(relationNo_ > 0 ? 0 : -1, "open table");
        table_ = dynamic_cast<TVlxTable*>(session_->GetRelation(relationNo_));
        // The indexes are made while the table is empty, so every insert has to maintain them, as
        // on the sqlite3 side.
        primary_ = AddIndex("Id", hint, true);
        for (const std::string& column : indexes)
            slots_[column] = AddIndex(column, hint, false);
        // The record size is known only once the table is open. Both buffers have one size because
        // Update copies one into the other.
        record_.assign(static_cast<size_t>(table_->GetRecordSize()) + 1, 0);
        old_ = record_;
    }

    // Compiles the column's name into a key description, makes an index named "by" and the column,
    // and returns its slot, which Find needs. Slot 0 passes the check; only a negative one is a
    // failure.
    int32_t AddIndex(const std::string& column, int32_t hint, bool unique)
    {
        TVlxKeyDescription description {};
        Check(VlxKeyCompiler::CompileKeyFields(*table_, column, description), "key");
        const int32_t slot = table_->CreateIndex("by" + column, description.data(), nullptr, hint, unique);
        Check(slot, "create index");
        return slot;
    }

    void Begin() { Check(session_->StartTransaction(), "start transaction"); }
    void Commit() { Check(session_->EndTransaction(true), "commit"); }

    // Puts a whole number into record_ alone; nothing reaches the table until Insert or Update.
    // The shared value_ is overwritten by each call.
    void SetInt(int32_t column, int64_t value)
    {
        VlxVariant::SetInteger(value_, false, value);
        Check(table_->SetFieldValue(record_.data(), column, value_), "set value");
    }

    void Insert(const TRow& row)
    {
        // The buffer still holds the last record, so it is cleared before the fields are set.
        std::memset(record_.data(), 0, record_.size());
        SetInt(1, row.Id);
        Check(table_->SetFieldText(record_.data(), 2, false, row.Name), "set name");
        SetInt(3, row.Qty);
        VlxVariant::SetFloat(value_, false, vtFloat, row.Price);
        Check(table_->SetFieldValue(record_.data(), 4, value_), "set price");
        Check(table_->SetFieldText(record_.data(), 5, false, row.Note), "set note");
        SetInt(6, row.Code);
        // The answer must be positive, so a zero is turned into a failure.
        Check(table_->InsertRecord(record_.data(), none_) > 0 ? 0 : -1, "insert");
    }

    // One transaction for all rows, so the filling pays for a single commit. One row buffer serves
    // them all.
    void Fill(int64_t count)
    {
        TRow row;
        Begin();
        for (int64_t i = 0; i < count; ++i) {
            MakeRow(i, row);
            Insert(row);
        }
        Commit();
    }

    // The number of the record whose key field (of the index in the slot)
    // holds the value, read into the record buffer; 0 when none does.
    int32_t Find(int32_t slot, int32_t column, int64_t value)
    {
        TVlxIndexFile* index = table_->GetIndex(slot);
        const uint8_t* description = index->KeyDescription().data();
        // The key is built from a scratch record in old_, so record_ changes only when a record is
        // found. Update fills old_ anew afterwards.
        std::memset(old_.data(), 0, old_.size());
        VlxVariant::SetInteger(value_, false, value);
        Check(table_->SetFieldValue(old_.data(), column, value_), "key value");
        // The size depends on the index, so the buffer is set again for every search.
        search_.assign(static_cast<size_t>(index->KeyBufferSize()), 0);
        table_->MakeKey(old_.data(), description, search_.data(), 0);
        // The search overwrites found_ with the key it lands on; search_ keeps the wanted key for
        // the comparison.
        found_ = search_;
        // The lock covers both the index search and the read of the record, so the record number
        // cannot go stale between them.
        Check(table_->BeginRead(), "read lock");
        int32_t recordNo = 0;
        // The nearest key may belong to another value, so success of the search is not enough: the
        // key fields must also be the same.
        if (index->FindNearest(found_.data()) == 0
            && table_->SameKeyFields(found_.data(), search_.data(), description)) {
            // The found key begins with its record number, as four little-endian bytes.
            recordNo = kxLE::GetI32(found_.data());
            Check(table_->ReadRecord(recordNo, record_.data()), "read");
        }
        table_->EndRead();
        return recordNo;
    }

    // Reads from record_, so Find or ReadAll must have loaded a record first. A float comes back
    // in hundredths, rounded: 0.29 times 100 falls just short of 29, and the added half makes it
    // 29. This rounding suits values that are not negative, as the prices are.
    int64_t Field(int32_t column)
    {
        table_->GetFieldValue(record_.data(), column, value_);
        return value_.Tag == vtFloat ? static_cast<int64_t>(value_.Float * 100 + 0.5) : value_.Int;
    }

    // Expects record_ to hold the record as Find has just read it.
    void Update(int32_t recordNo, int32_t qty, double price)
    {
        // The copy must come before the fields change, since ModifyRecord is given both the new
        // and the old contents.
        old_ = record_;
        SetInt(3, qty);
        VlxVariant::SetFloat(value_, false, vtFloat, price);
        Check(table_->SetFieldValue(record_.data(), 4, value_), "set price");
        Check(table_->ModifyRecord(record_.data(), old_.data(), recordNo, none_), "modify");
    }

    // Called right after Find, so that record_ holds the very record to be deleted.
    void Delete(int32_t recordNo) { Check(table_->DeleteRecord(record_.data(), recordNo), "delete"); }

    // Every record read by number; the sum of the quantities.
    int64_t ReadAll(int64_t& count)
    {
        int64_t sum = 0;
        count = 0;
        // Goes by record number, not by Id, and relies on the numbers from 1 to this count being
        // readable, also after the deletes. The order does not matter to the sum, so it can be
        // compared with sqlite3's.
        const int32_t records = table_->GetRecordCount();
        for (int32_t n = 1; n <= records; ++n) {
            Check(table_->ReadRecord(n, record_.data()), "read");
            sum += Field(3);
            ++count;
        }
        return sum;
    }

    // The table's read lock held around a run of reads, as sqlite3's read
    // transaction holds its shared lock.
    void HoldRead() { Check(table_->BeginRead(), "read lock"); }
    // Must follow each HoldRead. Find takes and releases a read lock of its own inside this one.
    void ReleaseRead() { table_->EndRead(); }

    // The column must have been passed to Create: the map answers 0 for a name it does not know,
    // which is not told apart from a real slot.
    int32_t Slot(const std::string& column) { return slots_[column]; }
    int32_t Primary() const { return primary_; }

private:
    // Not deleted by this class; the destructor removes the session from the list by number_.
    TVlxLocalSession* session_ = nullptr;
    int32_t number_ = 0;
    int32_t relationNo_ = 0;
    TVlxTable* table_ = nullptr;
    int32_t primary_ = -1;
    std::map<std::string, int32_t> slots_;
    // In order: the current record, the record before a change (also the scratch for building a
    // key), the wanted key, and the key the index landed on.
    std::vector<uint8_t> record_, old_, search_, found_;
    TVlxVariant value_;
    // Stays empty: no column of this table is a blob, but inserting and modifying take such a
    // list.
    TVlxBlobDataList none_;
};

// ---------------------------------------------------------------- sqlite3

class TSqliteSide {
public:
    // Starts from a new file and applies the cache and sync settings before any table is made.
    // Only the commit work passes a sync setting other than by default.
    explicit TSqliteSide(const std::string& file, const std::string& synchronous = "FULL")
    {
        fs::remove(file);
        Check(sqlite3_open(file.c_str(), &db_), "open");
        Check(MatchedSqlite::Apply(db_, MatchedSqlite::kEngineCacheKB, synchronous) ? SQLITE_OK : SQLITE_ERROR,
              "settings");
    }
    ~TSqliteSide()
    {
        // sqlite3_close refuses to close a connection that still has prepared statements, so they
        // go first.
        for (auto& entry : statements_)
            sqlite3_finalize(entry.second);
        sqlite3_close(db_);
    }

    // Done and row are results of a successful step, so they pass like OK. A failure ends the side
    // process, as on the engine's side.
    void Check(int rc, const char* what)
    {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
            return;
        std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(db_));
        std::exit(1);
    }
    void Exec(const std::string& sql)
    {
        Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "exec");
    }

    // Prepares each text once and keeps it under that text, so the loops time the running and not
    // the parsing. The map owns the statement: callers reset it after use and never finalize it.
    sqlite3_stmt* Statement(const char* sql)
    {
        sqlite3_stmt*& statement = statements_[sql];
        if (statement == nullptr)
            Check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), "prepare");
        return statement;
    }

    // The unnamed capacity has no use here; it keeps the signature equal to the engine side's,
    // which Scale needs.
    void Create(int64_t, const std::vector<std::string>& indexes)
    {
        Exec(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, note TEXT, code INTEGER)");
        // Callers pass "Name" or "Code" while the columns are in lower case; SQLite compares
        // column names without regard to case.
        for (const std::string& column : indexes)
            Exec("CREATE INDEX by" + column + " ON t(" + column + ")");
    }

    void Insert(const TRow& row)
    {
        sqlite3_stmt* insert = Statement("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int(insert, 1, row.Id);
        // SQLITE_STATIC makes sqlite3 keep the pointer and copy nothing. The row therefore has to
        // stay unchanged until the step is over, which holds as the caller refills it only after
        // Insert returns.
        sqlite3_bind_text(insert, 2, row.Name, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, row.Qty);
        sqlite3_bind_double(insert, 4, row.Price);
        sqlite3_bind_text(insert, 5, row.Note, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 6, row.Code);
        Check(sqlite3_step(insert), "insert");
        // A statement must be reset before it can be bound again for the next row.
        sqlite3_reset(insert);
    }

    void Fill(int64_t count)
    {
        TRow row;
        Exec("BEGIN");
        for (int64_t i = 0; i < count; ++i) {
            MakeRow(i, row);
            Insert(row);
        }
        Exec("COMMIT");
    }

    // Runs a statement with one integer parameter; the first column of its
    // row (-1 without a row).
    int64_t Step(const char* sql, int64_t value)
    {
        sqlite3_stmt* statement = Statement(sql);
        sqlite3_bind_int64(statement, 1, value);
        const int rc = sqlite3_step(statement);
        Check(rc, sql);
        // Read before the reset, after which the row is gone.
        const int64_t answer = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_reset(statement);
        return answer;
    }

    int64_t ReadAll(int64_t& count)
    {
        // The name is fetched as well as the quantity, so that a text is read from each row and
        // not just a number.
        sqlite3_stmt* read = Statement("SELECT qty, name FROM t ORDER BY rowid");
        int64_t sum = 0;
        count = 0;
        Exec("BEGIN");
        while (sqlite3_step(read) == SQLITE_ROW) {
            sum += sqlite3_column_int64(read, 0);
            count += sqlite3_column_text(read, 1) != nullptr;
        }
        // Ends the read first, so that the commit can release the shared lock.
        sqlite3_reset(read);
        Exec("COMMIT");
        return sum;
    }

    // Open to the works, which ask sqlite3_changes how many rows a statement touched.
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// ---------------------------------------------------------------- the works

// The new quantity and price of the k-th update.
int32_t NewQty(int64_t k)
{
    // Depends on k alone, so both processes write the same quantity, 0 to 999, without exchanging
    // anything.
    return static_cast<int32_t>(Mix(static_cast<uint64_t>(k) + 77) % 1000);
}
// A whole number of cents, 0.00 to 9999.99, in the range of the original prices.
double NewPrice(int64_t k)
{
    return static_cast<double>(Mix(static_cast<uint64_t>(k) + 99) % 1000000) / 100.0;
}

// N inserts in one transaction (the table and its index made in the time),
// then every record read back.
template <typename Side> void Scale(Side& side, int64_t n)
{
    // Works with either side because both offer Create, Fill and ReadAll with the same parameters.
    auto start = Clock::now();
    side.Create(n, {"Name"});
    side.Fill(n);
    Result("insert", n, Seconds(start), 0);
    start = Clock::now();
    int64_t count = 0;
    const int64_t sum = side.ReadAll(count);
    Result("read", count, Seconds(start), sum);
}

// Runs one work in the child process and prints its RESULT lines. The phase names and the meaning
// of the checks must match RunSqlite, as the parent compares them by name. An unknown work gives
// 2.
int RunEngine(const std::string& work, int64_t n, const std::string& folder)
{
    TEngineSide side(folder);
    TRow row;
    int64_t count = 0;
    if (work == "update") {
        side.Create(n, {"Name"});
        side.Fill(n);
        const int64_t updates = n / 10;
        const auto start = Clock::now();
        int64_t check = 0;
        for (int64_t k = 0; k < updates; ++k) {
            // With 2,500 updates, transactions begin at k = 0, 1000 and 2000 and commit at k =
            // 999, 1999 and 2499, the last one holding 500.
            if (k % kBatch == 0)
                side.Begin();
            const int32_t recordNo = side.Find(side.Primary(), 1, Shuffled(k, n));
            side.Check(recordNo > 0 ? 0 : -1, "key not found");
            side.Update(recordNo, NewQty(k), NewPrice(k));
            // This sum shows only that both sides went through the same updates; the sum read back
            // after them shows what the table really holds.
            check += NewQty(k);
            if (k % kBatch == kBatch - 1 || k == updates - 1)
                side.Commit();
        }
        Result("update", updates, Seconds(start), check);
        // Outside the timing, and with a count of 0, so the parent compares the sum but reports no
        // time.
        Result("sum-after", 0, 0, side.ReadAll(count));
    } else if (work == "delete") {
        side.Create(n, {"Name"});
        side.Fill(n);
        auto start = Clock::now();
        side.Begin();
        // The even ids: with n = 7 these are 2, 4 and 6, which is the n/2 reported below. The scan
        // then sees the odd ones.
        for (int64_t id = 2; id <= n; id += 2) {
            const int32_t recordNo = side.Find(side.Primary(), 1, id);
            side.Check(recordNo > 0 ? 0 : -1, "key not found");
            side.Delete(recordNo);
        }
        side.Commit();
        Result("delete", n / 2, Seconds(start), 0);
        start = Clock::now();
        const int64_t sum = side.ReadAll(count);
        Result("scan", count, Seconds(start), sum);
    } else if (work == "lookup") {
        side.Create(n, {"Code"});
        side.Fill(n);
        const int64_t lookups = n / 10;
        const auto start = Clock::now();
        int64_t sum = 0;
        // One lock over the whole run, as the other side has one transaction around its lookups.
        side.HoldRead();
        for (int64_t k = 0; k < lookups; ++k) {
            // Shuffled gives an id counted from 1, MakeRow wants a row counted from 0. The code is
            // computed again from the row number, so no list of codes adds to the memory measured.
            MakeRow(Shuffled(k, n) - 1, row);
            side.Check(side.Find(side.Slot("Code"), 6, row.Code) > 0 ? 0 : -1, "code not found");
            // Find has left the record in the buffer, so this reads no further data from the
            // table.
            sum += side.Field(3);
        }
        side.ReleaseRead();
        Result("lookup", lookups, Seconds(start), sum);
    } else if (work == "commit") {
        side.Create(n, {"Name"});
        const auto start = Clock::now();
        for (int64_t i = 0; i < n; ++i) {
            MakeRow(i, row);
            side.Begin();
            side.Insert(row);
            side.Commit();
        }
        Result("commit", n, Seconds(start), 0);
        Result("sum-after", 0, 0, side.ReadAll(count));
    } else if (work == "scale") {
        Scale(side, n);
    } else {
        return 2;
    }
    return 0;
}

// One commit per insert under a sync setting; "commit" (synchronous=EXTRA,
// the matched one: an answered commit survives a power loss on both sides)
// is checked, "commit-full" (FULL, the setting of earlier figures) only
// timed.
void SqliteCommits(int64_t n, const std::string& file, const std::string& synchronous, const char* phase)
{
    // Each setting gets a database of its own, closed when this function returns, so the second
    // run does not start with the first one's rows.
    TSqliteSide side(file, synchronous);
    TRow row;
    side.Create(n, {"Name"});
    const auto start = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        MakeRow(i, row);
        side.Insert(row); // a transaction of its own
    }
    Result(phase, n, Seconds(start), 0);
    // One sum is enough for the comparison, and the engine prints only one; a second line of that
    // name would replace the first in the parent's map.
    if (synchronous == "EXTRA") {
        int64_t count = 0;
        Result("sum-after", 0, 0, side.ReadAll(count));
    }
}

int RunSqlite(const std::string& work, int64_t n, const std::string& folder)
{
    // Handled before the common connection is opened, because each commit run opens its own, the
    // first on the same file.
    if (work == "commit") {
        SqliteCommits(n, folder + "/bench.sqlite", "EXTRA", "commit");
        SqliteCommits(n, folder + "/bench-full.sqlite", "FULL", "commit-full");
        return 0;
    }
    TSqliteSide side(folder + "/bench.sqlite");
    TRow row;
    int64_t count = 0;
    if (work == "update") {
        side.Create(n, {"Name"});
        side.Fill(n);
        const int64_t updates = n / 10;
        const auto start = Clock::now();
        int64_t check = 0;
        // Fetched once outside the loop; the side still owns it.
        sqlite3_stmt* update = side.Statement("UPDATE t SET qty = ?, price = ? WHERE id = ?");
        for (int64_t k = 0; k < updates; ++k) {
            if (k % kBatch == 0)
                side.Exec("BEGIN");
            sqlite3_bind_int(update, 1, NewQty(k));
            sqlite3_bind_double(update, 2, NewPrice(k));
            sqlite3_bind_int64(update, 3, Shuffled(k, n));
            side.Check(sqlite3_step(update), "update");
            sqlite3_reset(update);
            // An update that matches no row still ends as done, so only the count of changed rows
            // shows a missing key.
            side.Check(sqlite3_changes(side.db_) == 1 ? SQLITE_OK : SQLITE_ERROR, "key not found");
            check += NewQty(k);
            if (k % kBatch == kBatch - 1 || k == updates - 1)
                side.Exec("COMMIT");
        }
        Result("update", updates, Seconds(start), check);
        Result("sum-after", 0, 0, side.ReadAll(count));
    } else if (work == "delete") {
        side.Create(n, {"Name"});
        side.Fill(n);
        auto start = Clock::now();
        side.Exec("BEGIN");
        sqlite3_stmt* remove = side.Statement("DELETE FROM t WHERE id = ?");
        for (int64_t id = 2; id <= n; id += 2) {
            sqlite3_bind_int64(remove, 1, id);
            side.Check(sqlite3_step(remove), "delete");
            sqlite3_reset(remove);
            side.Check(sqlite3_changes(side.db_) == 1 ? SQLITE_OK : SQLITE_ERROR, "key not found");
        }
        side.Exec("COMMIT");
        Result("delete", n / 2, Seconds(start), 0);
        start = Clock::now();
        const int64_t sum = side.ReadAll(count);
        Result("scan", count, Seconds(start), sum);
    } else if (work == "lookup") {
        side.Create(n, {"Code"});
        side.Fill(n);
        const int64_t lookups = n / 10;
        const auto start = Clock::now();
        int64_t sum = 0;
        // Without it, every select would be a transaction of its own and take the shared lock
        // anew.
        side.Exec("BEGIN");
        for (int64_t k = 0; k < lookups; ++k) {
            MakeRow(Shuffled(k, n) - 1, row);
            const int64_t qty = side.Step("SELECT qty FROM t WHERE code = ?", row.Code);
            // Quantities are never negative, so the -1 from Step can only mean that no row was
            // found.
            side.Check(qty >= 0 ? SQLITE_OK : SQLITE_ERROR, "code not found");
            sum += qty;
        }
        side.Exec("COMMIT");
        Result("lookup", lookups, Seconds(start), sum);
    } else if (work == "scale") {
        Scale(side, n);
    } else {
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------- the rounds

struct TPhase {
    // Zero for a phase that carries only a check.
    int64_t count = 0;
    double seconds = 0;
    int64_t check = 0;
};

struct TSideRun {
    bool ok = false;
    // The whole life of the process, filling included, unlike the seconds of a phase. The peak
    // memory below covers the same span.
    double seconds = 0;
    long peakKB = 0;
    std::map<std::string, TPhase> phases;
};

// Starts this same program again with "--side", in the argument order main expects, and collects
// the RESULT lines it printed. The side's folder is emptied before and after, so no run finds the
// files of another.
TSideRun RunSide(const std::string& self, const std::string& side, const std::string& work, int64_t n,
                 const std::string& folder)
{
    const std::string place = folder + "/" + side;
    fs::remove_all(place);
    fs::create_directories(place);
    // Lies beside the side's folder, not in it, so it outlives the removal below and can be read
    // after a failure.
    const std::string output = folder + "/" + side + ".out";
    const MeasuredRun::TResult run
        = MeasuredRun::Run({self, "--side", side, work, std::to_string(n), place}, "", output);
    TSideRun result;
    result.ok = run.ok;
    result.seconds = run.seconds;
    result.peakKB = run.peakKB;
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string mark, phase;
        TPhase figures;
        // A line that lacks one of the five fields or has another first word is passed over.
        if (fields >> mark >> phase >> figures.count >> figures.seconds >> figures.check && mark == "RESULT")
            result.phases[phase] = figures;
    }
    fs::remove_all(place);
    return result;
}

// The order of a work's phases as the side printed them does not matter:
// the timed ones are those with a count.
int RunWork(const std::string& self, const std::string& work, int64_t n, const std::string& folder,
            int rounds)
{
    std::printf("\n== %s, N %lld, %d rounds (sqlite3: cache %d KiB, synchronous %s, rollback journal)\n",
                work.c_str(), static_cast<long long>(n), rounds, MatchedSqlite::kEngineCacheKB,
                work == "commit" ? "EXTRA (FULL for history)" : "FULL");
    // Keyed by phase, with one time per round, from which the medians are taken at the end.
    std::map<std::string, std::vector<double>> engineTimes, sqliteTimes;
    std::map<std::string, int64_t> counts;
    long enginePeak = 0, sqlitePeak = 0;
    for (int round = 1; round <= rounds; ++round) {
        const bool engineFirst = round % 2 == 1;
        // Taken before either side starts, so the line shows the machine's load without the
        // bench's own runs of this round.
        const std::string load = MeasuredRun::LoadLine();
        TSideRun first = RunSide(self, engineFirst ? "engine" : "sqlite", work, n, folder);
        TSideRun second = RunSide(self, engineFirst ? "sqlite" : "engine", work, n, folder);
        TSideRun& engine = engineFirst ? first : second;
        TSideRun& sqlite = engineFirst ? second : first;
        if (!engine.ok || !sqlite.ok) {
            std::fprintf(stderr, "%s: the %s side failed (see %s/%s.out)\n", work.c_str(),
                         engine.ok ? "sqlite3" : "engine", folder.c_str(), engine.ok ? "sqlite" : "engine");
            return 1;
        }
        enginePeak = std::max(enginePeak, engine.peakKB);
        sqlitePeak = std::max(sqlitePeak, sqlite.peakKB);
        std::printf("round %d (%s first; %s)\n", round, engineFirst ? "engine" : "sqlite3", load.c_str());
        for (const auto& [phase, figures] : engine.phases) {
            // A phase that sqlite3 did not print comes out as zeros here.
            const TPhase& other = sqlite.phases[phase];
            // Compared before phases without a count are skipped, so that the sums read back after
            // a work are checked too.
            if (figures.check != other.check) {
                std::fprintf(stderr, "%s %s: the engine's check %lld, sqlite3's %lld\n", work.c_str(),
                             phase.c_str(), static_cast<long long>(figures.check),
                             static_cast<long long>(other.check));
                return 1;
            }
            if (figures.count == 0)
                continue;
            engineTimes[phase].push_back(figures.seconds);
            sqliteTimes[phase].push_back(other.seconds);
            counts[phase] = figures.count;
            // A rate is the inverse of a time, so sqlite3's seconds go on top: 2 s for the engine
            // and 3 s for sqlite3 give 1.50, and above 1 the engine is the faster.
            std::printf("  %-7s %9lld  engine %8.3f s  sqlite3 %8.3f s  engine/sqlite3 rate %.2f\n",
                        phase.c_str(), static_cast<long long>(figures.count), figures.seconds, other.seconds,
                        other.seconds / figures.seconds);
            // sqlite3 under the setting of earlier figures, for history.
            auto history = sqlite.phases.find(phase + "-full");
            // Only the sqlite3 side prints such a phase, so the loop over the engine's phases
            // would miss it. It is set against the engine's same time, under a name of its own.
            if (history != sqlite.phases.end() && history->second.count > 0) {
                const std::string name = phase + "-full";
                engineTimes[name].push_back(figures.seconds);
                sqliteTimes[name].push_back(history->second.seconds);
                counts[name] = figures.count;
                std::printf("  %-7s %9lld  engine %8.3f s  sqlite3 %8.3f s  engine/sqlite3 rate %.2f"
                            " (sqlite3 synchronous FULL, for history)\n",
                            name.c_str(), static_cast<long long>(figures.count), figures.seconds,
                            history->second.seconds, history->second.seconds / figures.seconds);
            }
        }
        std::printf("  peak memory: engine %.1f MiB, sqlite3 %.1f MiB\n", engine.peakKB / 1024.0,
                    sqlite.peakKB / 1024.0);
        std::fflush(stdout);
    }
    std::printf("\n| %s | records | engine (median) | sqlite3 (median) | engine rate / sqlite3 rate |\n"
                "| --- | --- | --- | --- | --- |\n",
                work.c_str());
    for (const auto& [phase, times] : engineTimes) {
        const double engine = MeasuredRun::Median(times);
        const double sqlite = MeasuredRun::Median(sqliteTimes[phase]);
        std::printf("| %s | %lld | %.3f s | %.3f s | %.2f |\n", phase.c_str(),
                    static_cast<long long>(counts[phase]), engine, sqlite, sqlite / engine);
    }
    // Here the engine's figure is on top, so below 1 means that the engine needed less memory, the
    // other way round from the rates above.
    std::printf("| peak memory | | %.1f MiB | %.1f MiB | engine / sqlite3 %.2f |\n", enginePeak / 1024.0,
                sqlitePeak / 1024.0, double(enginePeak) / double(sqlitePeak));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The child's entry, started by RunSide. It must come before the code below, which would wipe
    // the folder the parent is working in.
    if (argc >= 6 && std::strcmp(argv[1], "--side") == 0) {
        const std::string side = argv[2];
        const std::string work = argv[3];
        const int64_t n = std::atoll(argv[4]);
        return side == "engine" ? RunEngine(work, n, argv[5]) : RunSqlite(work, n, argv[5]);
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: workloads_bench update|delete|lookup|commit|scale|all [N] [folder] [rounds]\n");
        return 2;
    }
    const std::string work = argv[1];
    const int64_t n = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const std::string folder = argc > 3 ? argv[3] : (fs::temp_directory_path() / "workloads_bench").string();
    // Zero, a negative number or a text that is no number all give one round, so the medians have
    // at least one time.
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    // Whatever the folder holds is deleted, here and again at the end, so it must be one kept for
    // the bench alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The full path of the running program, so that it can be started again from any working
    // folder. This link exists on Linux.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // "all" leaves out scale, which runs only when named.
    const std::vector<std::string> works = work == "all"
        ? std::vector<std::string> {"update", "delete", "lookup", "commit"}
        : std::vector<std::string> {work};
    for (const std::string& w : works)
        if (RunWork(self, w, work == "all" && w == "commit" ? kCommitInserts : n, folder, rounds) != 0)
            return 1;
    // Reached only when every work succeeded; after a failure the folder stays, with the outputs
    // the error message points to.
    fs::remove_all(folder);
    return 0;
}
