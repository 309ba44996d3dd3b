// Runs the exchange tool to export an engine table of N records of six
// columns to delimited text (vlxtravvo people.dat people.txt -fsdf "-s,"
// -qd -r), and then the sqlite3 shell dumping the same rows from a database
// with -csv -header. The table is made first by vlxsample (not timed), the
// reference database from the same row generator (not timed). Prints both
// wall times, file sizes and line counts.
//
//   tool_export_bench [row count] [folder]
//
// A folder that already holds a table and a reference of that row count is
// used again (making a million records takes longer than exporting them).
#include "SampleRows.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool FillSqlite(const std::string& file, int64_t count)
{
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(
        db,
        "create table people(Id integer, Name text, Quantity integer, Price real, Born text, Note text);"
        "begin;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into people values(?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int64_t i = 0; i < count; ++i) {
        const VlxSample::TSampleRow row = VlxSample::SampleRow(i);
        char born[16];
        std::snprintf(born, sizeof born, "%02d.%02d.%04d", row.day, row.month, row.year);
        sqlite3_bind_int64(insert, 1, row.id);
        sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, row.quantity);
        sqlite3_bind_double(insert, 4, row.price);
        sqlite3_bind_text(insert, 5, born, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, row.note.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int64_t LineCount(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    int64_t lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            lines += buffer[i] == '\n' ? 1 : 0;
    }
    return lines;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string folder
        = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/tool_export_bench";
    std::filesystem::create_directories(folder);
    const std::string marker = folder + "/rows";
    int64_t made = -1;
    if (std::ifstream in(marker); in)
        in >> made;

    if (made != count) {
        std::filesystem::remove(marker);
        const auto fillStart = Clock::now();
        const std::string sample
            = Quoted(VLXSAMPLE_PROGRAM) + " " + Quoted(folder) + " " + std::to_string(count) + " > /dev/null";
        if (std::system(sample.c_str()) != 0 || !FillSqlite(folder + "/reference.db", count)) {
            std::fprintf(stderr, "cannot make the table or the reference database in %s\n", folder.c_str());
            return 1;
        }
        std::ofstream(marker) << count;
        std::printf("made the table and the reference in %.1f s\n", Seconds(fillStart));
    }

    std::filesystem::remove(folder + "/people.txt");
    const std::string tool = "cd " + Quoted(folder) + " && " + Quoted(VLXTRAVVO_PROGRAM)
        + " people.dat people.txt -fsdf -s, -qd -r > tool.log";
    const auto toolStart = Clock::now();
    if (std::system(tool.c_str()) != 0) {
        std::fprintf(stderr, "the exchange tool failed, see %s/tool.log\n", folder.c_str());
        return 1;
    }
    const double toolSeconds = Seconds(toolStart);

    const std::string reference = "sqlite3 -csv -header " + Quoted(folder + "/reference.db")
        + " 'select * from people' > " + Quoted(folder + "/sqlite.csv");
    const auto sqliteStart = Clock::now();
    if (std::system(reference.c_str()) != 0) {
        std::fprintf(stderr, "the sqlite3 shell failed\n");
        return 1;
    }
    const double sqliteSeconds = Seconds(sqliteStart);

    const std::string toolFile = folder + "/people.txt";
    const std::string sqliteFile = folder + "/sqlite.csv";
    std::printf("records %lld, 6 columns\n", static_cast<long long>(count));
    std::printf("vlxtravvo -fsdf  %7.3f s  %8.1f MB  %9lld lines  %10.0f records/s\n", toolSeconds,
                std::filesystem::file_size(toolFile) / 1e6, static_cast<long long>(LineCount(toolFile)),
                double(count) / toolSeconds);
    std::printf("sqlite3 -csv     %7.3f s  %8.1f MB  %9lld lines  %10.0f records/s\n", sqliteSeconds,
                std::filesystem::file_size(sqliteFile) / 1e6, static_cast<long long>(LineCount(sqliteFile)),
                double(count) / sqliteSeconds);
    return 0;
}
