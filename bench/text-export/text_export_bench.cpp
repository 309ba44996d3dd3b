// Exports N records of six columns (about 100 bytes a row) from an engine
// table as delimited text through the flat interface's export
// (VlxEng::ExportToText over a cursor: the export loop reading every value
// through the cursor's accessor into the text table), beside the sqlite3
// shell dumping the same rows from a database with "-csv" (with the
// engine's page cache size). Filling both tables is not timed; the export
// runs first unless "--sqlite-first" is given. Prints both times and sizes,
// and fails when the export does not write every record.
//
//   text_export_bench [record count] [folder] [--sqlite-first]
#include "VlxEng.h"
#include "VlxFieldSpec.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"

#include <sqlite3.h>

#include "../common/BenchColumns.h"
#include "../common/BenchOrder.h"
#include "../common/MatchedSqlite.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    // The steady clock never steps back, so a change of the system time during a run cannot
    // distort the result.
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The six texts of row i in the engine's text forms.
void MakeRow(int64_t i, std::vector<std::string>& row)
{
    char buffer[128];
    // The callers pass the same vector for every row, so each call replaces all six texts of the
    // previous one. A text needed beyond the next call must be copied.
    row.resize(6);
    row[0] = std::to_string(i + 1);
    std::snprintf(buffer, sizeof buffer, "Item number %lld of the inventory, shelf %lld",
                  static_cast<long long>(i), static_cast<long long>(i % 977));
    row[1] = buffer;
    row[2] = std::to_string(i % 1000);
    // Whole part and cents both come from i, and %02lld keeps two decimals: i = 12345 gives
    // "12345.45", i = 100003 gives "3.03".
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(i % 100000),
                  static_cast<long long>(i % 100));
    row[3] = buffer;
    // Day, month and year in that order. The day stops at 28, so it exists in every month,
    // February included: i = 40 gives "13.05.1995".
    std::snprintf(buffer, sizeof buffer, "%02lld.%02lld.%04lld", static_cast<long long>(i % 28 + 1),
                  static_cast<long long>(i % 12 + 1), static_cast<long long>(1990 + i % 35));
    row[4] = buffer;
    // Every seventh row, starting with row 0, has a note with a comma and double quotes, the
    // delimiter and quote character of the export, so the output has to deal with both inside a
    // value.
    row[5] = (i % 7 == 0) ? std::string("bought used, \"like new\"; box kept")
                          : std::string("kept in the garage");
}

// Always returns false, so a caller can report the session's last error and leave in one return
// statement.
bool Fail(int16_t session, const char* what)
{
    int16_t number = 0;
    // Zeroed and one byte longer than the length passed below, so the text printed stays
    // terminated.
    char message[256] = {};
    VlxEng::GetLastError(session, &number, message, 255);
    std::fprintf(stderr, "engine %s: %d %s\n", what, number, message);
    return false;
}

// The engine table "Items" of the session's database, filled with the rows
// in one transaction; its cursor in cursor.
bool FillEngine(int16_t session, int64_t count, int16_t& cursor)
{
    TVlxTableDescriptor descriptor;
    std::strcpy(descriptor.Name, "Items");
    descriptor.Level = 5;
    descriptor.Capacity = static_cast<int32_t>(count);
    const std::vector<TVlxFieldSpec> columns {
        BenchColumn("id", ftLongInt), BenchColumn("name", ftString, 60),
        BenchColumn("qty", ftInt16),  BenchColumn("price", ftFloat, 2),
        BenchColumn("born", ftDate),  BenchColumn("note", ftString, 40)};
    if (VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()), columns.data(),
                            0, nullptr, 0, nullptr, 0, nullptr)
        != 0)
        return Fail(session, "create table");
    const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
    if (relation <= 0)
        return Fail(session, "open table");

    // The table is created and opened through the flat interface, but filled through the local
    // session behind it. The relation handle has to be turned into that session's relation number
    // before the table object can be looked up.
    TVlxLocalSession& local = *VlxLocSess::GetLocalSession(session);
    auto* table = dynamic_cast<TVlxTable*>(local.GetRelation(TVlxLocalSession::RelationNoOfHandle(relation)));
    const size_t size = static_cast<size_t>(table->GetRecordSize());
    std::vector<uint8_t> record(size + 1);
    std::vector<std::string> row;
    TVlxBlobDataList none;
    if (local.StartTransaction() != 0)
        return Fail(session, "start transaction");
    for (int64_t i = 0; i < count; ++i) {
        MakeRow(i, row);
        // The one record buffer serves all rows, so it is cleared to keep bytes of the previous
        // record out of the next.
        std::memset(record.data(), 0, size);
        // Field numbers start at 1 while the texts start at 0, hence c + 1.
        for (int32_t c = 0; c < 6; ++c)
            if (table->SetFieldText(record.data(), c + 1, false, row[static_cast<size_t>(c)]) != 0)
                return Fail(session, "set a value");
        if (table->InsertRecord(record.data(), none) <= 0)
            return Fail(session, "insert");
    }
    if (local.EndTransaction(true) != 0)
        return Fail(session, "commit");
    // Opened only after the commit, so the cursor handed to the export starts on the complete
    // table.
    cursor = VlxEng::OpenCursor(relation, "bench");
    return cursor > 0 || Fail(session, "open cursor");
}

bool FillSqlite(const std::string& file, int64_t count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return false;
    // The begin at the end of this batch holds all the inserts in one transaction until the commit
    // below; without it sqlite3 would commit each row on its own.
    sqlite3_exec(db,
                 "create table t(id integer, name text, qty integer, price real, born text, note text);"
                 "begin;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values(?,?,?,?,?,?)", -1, &insert, nullptr);
    std::vector<std::string> row;
    for (int64_t i = 0; i < count; ++i) {
        MakeRow(i, row);
        // Numbers are bound as numbers, from the same formulas as the texts in MakeRow: id is i +
        // 1 and qty is i % 1000. A change to either formula there has to be repeated here.
        sqlite3_bind_int64(insert, 1, i + 1);
        // SQLITE_TRANSIENT makes sqlite3 take its own copy of the text, and -1 lets it find the
        // length from the terminating zero.
        sqlite3_bind_text(insert, 2, row[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, i % 1000);
        // Parsed back from the text given to the engine, so both tables start from the same price.
        sqlite3_bind_double(insert, 4, std::strtod(row[3].c_str(), nullptr));
        sqlite3_bind_text(insert, 5, row[4].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, row[5].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so this
    // comes first.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool sqliteFirst = TakeSqliteFirst(argc, argv);
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string folder
        = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/text_export_bench";
    // Everything in the folder is deleted, also when it was named on the command line, so both
    // databases start out empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/db");

    VlxEng::InitializeUnit();
    const int16_t session = VlxEng::CreateSession("");
    if (session <= 0 || VlxEng::OpenDatabase(session, (folder + "/db").c_str(), u"", u"", 0, 0) != 0) {
        std::fprintf(stderr, "cannot open the engine database in %s\n", folder.c_str());
        return 1;
    }
    int16_t cursor = 0;
    if (!FillEngine(session, count, cursor))
        return 1;
    const std::string db = folder + "/reference.db";
    if (!FillSqlite(db, count)) {
        std::fprintf(stderr, "cannot fill %s\n", db.c_str());
        return 1;
    }
    // A negative cache_size counts KiB rather than pages, which is how the engine's cache size is
    // handed over. The shell's redirection writes the rows to sqlite.csv.
    const std::string command = "sqlite3 -cmd 'PRAGMA cache_size=-"
        + std::to_string(MatchedSqlite::kEngineCacheKB) + "' -csv -header '" + db + "' 'select * from t' > '"
        + folder + "/sqlite.csv'";
    double sqliteSeconds = 0;
    // The time covers the whole child process: starting the shell, opening the database and
    // writing the file. The engine's figure covers only the export call in a session already open.
    auto runShell = [&]() {
        const auto sqliteStart = Clock::now();
        const bool ok = std::system(command.c_str()) == 0;
        sqliteSeconds = Seconds(sqliteStart);
        if (!ok)
            std::fprintf(stderr, "the sqlite3 shell failed\n");
        return ok;
    };
    if (sqliteFirst && !runShell())
        return 1;

    TColumnList columns {1, 2, 3, 4, 5, 6};
    const std::string engineFile = folder + "/engine.csv";
    const auto start = Clock::now();
    const int32_t written
        = VlxEng::ExportToText(cursor, engineFile.c_str(), '"', ',', true, tcsAnsi, columns, "", {});
    const double engineSeconds = Seconds(start);
    // The timing counts only if every record was written, so a short export ends the run before
    // any figures are printed.
    if (written != count) {
        Fail(session, "export");
        std::fprintf(stderr, "the export wrote %d of %lld records\n", written, static_cast<long long>(count));
        return 1;
    }
    const auto engineBytes = std::filesystem::file_size(engineFile);
    // The cursor belongs to the session, so it is closed before the session is deleted. In the
    // default order the sqlite3 shell starts only after both are gone.
    VlxEng::CloseCursor(cursor);
    VlxEng::DeleteSession(session);
    if (!sqliteFirst && !runShell())
        return 1;
    // Whichever order was chosen, the shell has run successfully by now, so its file exists.
    const auto sqliteBytes = std::filesystem::file_size(folder + "/sqlite.csv");

    std::printf("records %lld, 6 columns\n", static_cast<long long>(count));
    std::printf("VlxEng::ExportToText %7.3f s  %11.1f MB  %10.0f records/s\n", engineSeconds,
                engineBytes / 1e6, double(count) / engineSeconds);
    std::printf("sqlite3 -csv         %7.3f s  %11.1f MB  %10.0f records/s\n", sqliteSeconds,
                sqliteBytes / 1e6, double(count) / sqliteSeconds);
    // The databases and both exported files stay in the folder for inspection until the next run
    // on it clears them.
    return 0;
}
