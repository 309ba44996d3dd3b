// Inserts N records of six columns (a name of 6 to 16 letters, a quantity,
// a price, a date, a note of about 30 characters and a 64-bit code) into an
// engine table with one index (on the name) in one transaction through a
// local session, then reads every record back (by number through the
// table, then in order through an accessor); then does the same with
// sqlite3 (a table of the same six columns with an index on the name, the
// rows inserted by a prepared statement in one transaction and read back by
// rowid). sqlite3 runs with the engine's page cache size (40 MiB) and its
// durable defaults, then once more with its own default cache (the setting
// of earlier figures, for history). Prints records per second of each.
//
//   table_records_bench [record count] [folder] [--sqlite-first]
#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxFieldSpec.h"
#include "VlxFields.h"
#include "VlxKeyCompiler.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxVariant.h"

#include <sqlite3.h>

#include "../common/BenchColumns.h"
#include "../common/BenchOrder.h"
#include "../common/MatchedSqlite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(const char* engine, const char* work, size_t count, double seconds)
{
    std::printf("%-10s %-7s %9zu records in %7.3f s: %11.0f records/s\n", engine, work, count, seconds,
                double(count) / seconds);
}

struct TRow {
    std::string Name;
    int32_t Qty = 0;
    double Price = 0;
    int32_t Day = 0; // days since 1 January 2000
    std::string Note;
    int64_t Code = 0;
};

std::vector<TRow> MakeRows(size_t count)
{
    std::mt19937_64 random(20261216);
    std::vector<TRow> rows(count);
    for (TRow& row : rows) {
        const size_t length = 6 + random() % 11;
        for (size_t i = 0; i < length; ++i)
            row.Name += static_cast<char>((i == 0 ? 'A' : 'a') + random() % 26);
        row.Qty = static_cast<int32_t>(random() % 1000);
        row.Price = static_cast<double>(random() % 1000000) / 100.0;
        row.Day = static_cast<int32_t>(random() % 9000);
        row.Note = "note " + std::to_string(random() % 100000) + " of the bench record";
        row.Code = static_cast<int64_t>(random() >> 1);
    }
    return rows;
}

std::string DateText(int32_t day)
{
    // A plain calendar walk from 2000-01-01: enough for dates in the text
    // form the table's field setter takes.
    int32_t year = 2000, month = 1;
    auto days = [](int32_t y, int32_t m) {
        static const int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return lengths[m - 1] + (m == 2 && leap ? 1 : 0);
    };
    while (day >= days(year, month)) {
        day -= days(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day + 1);
    return text;
}

bool Fail(TVlxLocalSession& session, const char* what)
{
    std::fprintf(stderr, "engine %s: %s\n", what, session.GetServices()->GetErrorMessage().c_str());
    return false;
}

bool RunEngine(const std::string& folder, const std::vector<TRow>& rows)
{
    auto owned = std::make_unique<TVlxLocalSession>();
    TVlxLocalSession& session = *owned;
    std::unique_ptr<TVlxSession> base(std::move(owned));
    const int32_t number = VlxSession::GetSessionList().Add(base);
    session.Connect(static_cast<uint16_t>(number));
    session.SetLocation(folder);
    if (session.OpenDatabase() != 0)
        return Fail(session, "open database");

    const std::vector<TVlxFieldSpec> columns {
        BenchColumn("Name", ftString, 16), BenchColumn("Qty", ftLongInt),
        BenchColumn("Price", ftFloat, 2),  BenchColumn("Day", ftDate),
        BenchColumn("Note", ftString, 40), BenchColumn("Code", ftInt64)};
    const auto count = static_cast<int32_t>(rows.size());
    if (session.CreateTable(u"Bench", u"", true, nullptr, nullptr, nullptr, columns, count, 5, u"", 0) != 0)
        return Fail(session, "create table");
    const int32_t relationNo = session.OpenTable(u"Bench", u"", false, false, true, 15);
    if (relationNo <= 0)
        return Fail(session, "open table");
    auto* table = dynamic_cast<TVlxTable*>(session.GetRelation(relationNo));
    TVlxKeyDescription byName {};
    if (VlxKeyCompiler::CompileKeyFields(*table, "Name", byName) != 0
        || table->CreateIndex("byName", byName.data(), nullptr, count, false) < 0)
        return Fail(session, "create index");

    const size_t size = static_cast<size_t>(table->GetRecordSize());
    std::vector<uint8_t> record(size + 1);
    TVlxBlobDataList none;
    TVlxVariant value;
    auto start = Clock::now();
    if (session.StartTransaction() != 0)
        return Fail(session, "start transaction");
    for (const TRow& row : rows) {
        std::memset(record.data(), 0, size);
        // Typed values where sqlite3 binds typed values; the date as text on
        // both sides.
        table->SetFieldText(record.data(), 1, false, row.Name);
        VlxVariant::SetInteger(value, false, row.Qty);
        table->SetFieldValue(record.data(), 2, value);
        VlxVariant::SetFloat(value, false, vtFloat, row.Price);
        table->SetFieldValue(record.data(), 3, value);
        table->SetFieldText(record.data(), 4, false, DateText(row.Day));
        table->SetFieldText(record.data(), 5, false, row.Note);
        VlxVariant::SetInteger(value, false, row.Code);
        table->SetFieldValue(record.data(), 6, value);
        if (table->InsertRecord(record.data(), none) <= 0)
            return Fail(session, "insert");
    }
    if (session.EndTransaction(true) != 0)
        return Fail(session, "commit");
    Report("Vellox", "insert", rows.size(), Seconds(start));

    start = Clock::now();
    size_t matching = 0;
    std::string name;
    int64_t quantities = 0;
    for (int32_t n = 1; n <= table->GetRecordCount(); ++n) {
        if (table->ReadRecord(n, record.data()) != 0)
            return Fail(session, "read");
        table->GetFieldAsText(record.data(), 1, name);
        TVlxVariant qty;
        table->GetFieldValue(record.data(), 2, qty);
        quantities += qty.Int;
        matching += name == rows[static_cast<size_t>(n - 1)].Name;
    }
    Report("Vellox", "read", rows.size(), Seconds(start));
    int64_t expected = 0;
    for (const TRow& row : rows)
        expected += row.Qty;

    // The same in physical order through the session's accessor of the
    // table, as a cursor reads them: the scan sqlite3's statement does.
    TVlxAccessor* accessor = session.GetAccessor(relationNo);
    start = Clock::now();
    size_t scanned = 0;
    size_t scanMatching = 0;
    int64_t scanQuantities = 0;
    for (int32_t moved = accessor->First(); moved >= 0; moved = accessor->Next()) {
        const uint8_t* image = accessor->GetRecordBuffer();
        table->GetFieldAsText(image, 1, name);
        TVlxVariant qty;
        table->GetFieldValue(image, 2, qty);
        scanQuantities += qty.Int;
        const auto n = static_cast<size_t>(accessor->GetRecordNo());
        scanMatching += n >= 1 && n <= rows.size() && name == rows[n - 1].Name;
        ++scanned;
    }
    Report("Vellox", "scan", scanned, Seconds(start));
    matching = std::min(matching, scanMatching);
    if (scanned != rows.size() || scanQuantities != expected)
        quantities = -1;
    std::printf("         %zu names as inserted, quantities %s, index %s\n", matching,
                quantities == expected ? "as inserted" : "DIFFER",
                std::filesystem::exists(folder + "/Bench!byName.ind") ? "file present" : "MISSING");
    session.CloseDatabase();
    VlxSession::GetSessionList().Remove(number);
    return matching == rows.size() && quantities == expected;
}

bool Check(sqlite3* db, int rc, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "sqlite3 %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// cacheKB: the engine's cache (the matched figure) or sqlite3's default
// (the setting of earlier figures, kept for history).
bool RunSqlite(const std::string& file, const std::vector<TRow>& rows, int cacheKB, const char* label)
{
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    if (!Check(db, sqlite3_open(file.c_str(), &db), "open"))
        return false;
    bool ok = MatchedSqlite::Apply(db, cacheKB);
    ok = ok
        && Check(db,
                 sqlite3_exec(db,
                              "CREATE TABLE t(name TEXT, qty INTEGER, price REAL, day TEXT, note TEXT, "
                              "code INTEGER); CREATE INDEX byName ON t(name)",
                              nullptr, nullptr, nullptr),
                 "create");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* read = nullptr;
    ok = ok
        && Check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr),
                 "prepare");
    ok = ok
        && Check(db, sqlite3_prepare_v2(db, "SELECT * FROM t ORDER BY rowid", -1, &read, nullptr), "prepare");
    if (ok) {
        auto start = Clock::now();
        ok = Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        for (size_t i = 0; ok && i < rows.size(); ++i) {
            const TRow& row = rows[i];
            const std::string day = DateText(row.Day);
            sqlite3_bind_text(insert, 1, row.Name.c_str(), static_cast<int>(row.Name.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, row.Qty);
            sqlite3_bind_double(insert, 3, row.Price);
            sqlite3_bind_text(insert, 4, day.c_str(), static_cast<int>(day.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, row.Note.c_str(), static_cast<int>(row.Note.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 6, row.Code);
            ok = Check(db, sqlite3_step(insert), "insert");
            sqlite3_reset(insert);
        }
        ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        Report(label, "insert", rows.size(), Seconds(start));

        start = Clock::now();
        size_t matching = 0, n = 0;
        int64_t quantities = 0;
        ok = ok && Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        while (ok && sqlite3_step(read) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
            quantities += sqlite3_column_int(read, 1);
            matching += n < rows.size() && rows[n].Name == name;
            ++n;
        }
        ok = ok && Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        Report(label, "read", n, Seconds(start));
        std::printf("         %zu names as inserted, quantity sum %lld\n", matching,
                    static_cast<long long>(quantities));
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const std::string folder
        = argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "table_records_bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/engine");
    std::printf("%zu records of six columns, one index on the name, one transaction\n", count);
    const std::vector<TRow> rows = MakeRows(count);
    // sqlite3 with the engine's cache (the matched figure), then with its
    // own default cache of 2,000 KiB (earlier figures' setting, for history).
    auto reference = [&]() {
        return RunSqlite(folder + "/reference.sqlite", rows, MatchedSqlite::kEngineCacheKB, "sqlite3")
            && RunSqlite(folder + "/old.sqlite", rows, 2000, "sqlite3-2M");
    };
    bool matched = sqliteFirst && reference();
    const bool engine = RunEngine(folder + "/engine", rows);
    if (!sqliteFirst)
        matched = reference();
    std::filesystem::remove_all(folder);
    return engine && matched ? 0 : 1;
}
