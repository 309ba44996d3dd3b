// Writes N rows of six columns (about 100 bytes a row) as delimited text
// through TPlainTextTable, the way the export loop does (Append, one
// SetFieldText per column as wide text, Post, Flush every 100 rows, Close),
// and then times the sqlite3 shell dumping the same rows from a database
// with "-csv". Prints both times and sizes.
//
//   text_export_bench [row count] [folder]
#include "VlxPlainTextTable.h"
#include "VlxTableColumns.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The six texts of row i, as the engine would hand them over.
void MakeRow(int64_t i, std::vector<std::string>& row)
{
    char buffer[128];
    row.resize(6);
    row[0] = std::to_string(i + 1);
    std::snprintf(buffer, sizeof buffer, "Item number %lld of the inventory, shelf %lld", static_cast<long long>(i),
                  static_cast<long long>(i % 977));
    row[1] = buffer;
    row[2] = std::to_string(i % 1000);
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(i % 100000),
                  static_cast<long long>(i % 100));
    row[3] = buffer;
    std::snprintf(buffer, sizeof buffer, "%02lld.%02lld.%04lld", static_cast<long long>(i % 28 + 1),
                  static_cast<long long>(i % 12 + 1), static_cast<long long>(1990 + i % 35));
    row[4] = buffer;
    row[5] = (i % 7 == 0) ? std::string("bought used, \"like new\"; box kept") : std::string("kept in the garage");
}

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

bool FillSqlite(const std::string& file, int64_t count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "create table t(id integer, name text, qty integer, price real, born text, note text);"
                     "begin;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values(?,?,?,?,?,?)", -1, &insert, nullptr);
    std::vector<std::string> row;
    for (int64_t i = 0; i < count; ++i) {
        MakeRow(i, row);
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, row[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, i % 1000);
        sqlite3_bind_double(insert, 4, std::strtod(row[3].c_str(), nullptr));
        sqlite3_bind_text(insert, 5, row[4].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, row[5].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/text_export_bench";
    std::filesystem::create_directories(folder);

    std::vector<std::string> row;
    std::vector<std::u16string> wide(6);
    const auto start = Clock::now();
    {
        TPlainTextTable table;
        table.SeparatorChar = ',';
        table.QuoteChar = '"';
        table.ColumnNameRow = true;
        table.SetFileName(folder + "/engine.csv");
        const char* names[] = {"id", "name", "qty", "price", "born", "note"};
        const int32_t types[] = {ftLongInt, ftString, ftInt16, ftFloat, ftDate, ftString};
        for (int c = 0; c < 6; ++c)
            table.AddColumn(names[c], types[c], 40);
        table.Writing = 1;
        table.Open();
        for (int64_t i = 0; i < count; ++i) {
            MakeRow(i, row);
            table.Append();
            for (int c = 0; c < 6; ++c)
                table.SetFieldText(c, Widen(row[static_cast<size_t>(c)]));
            table.Post();
            if ((i + 1) % 100 == 0)
                table.Flush();
        }
        table.Close();
    }
    const double engineSeconds = Seconds(start);
    const auto engineBytes = std::filesystem::file_size(folder + "/engine.csv");

    const std::string db = folder + "/reference.db";
    std::filesystem::remove(db);
    if (!FillSqlite(db, count)) {
        std::fprintf(stderr, "cannot fill %s\n", db.c_str());
        return 1;
    }
    const std::string command = "sqlite3 -csv -header '" + db + "' 'select * from t' > '" + folder + "/sqlite.csv'";
    const auto sqliteStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the sqlite3 shell failed\n");
        return 1;
    }
    const double sqliteSeconds = Seconds(sqliteStart);
    const auto sqliteBytes = std::filesystem::file_size(folder + "/sqlite.csv");

    std::printf("rows %lld, 6 columns\n", static_cast<long long>(count));
    std::printf("TPlainTextTable  %7.3f s  %11.1f MB  %10.0f rows/s\n", engineSeconds, engineBytes / 1e6,
                double(count) / engineSeconds);
    std::printf("sqlite3 -csv     %7.3f s  %11.1f MB  %10.0f rows/s\n", sqliteSeconds, sqliteBytes / 1e6,
                double(count) / sqliteSeconds);
    return 0;
}
