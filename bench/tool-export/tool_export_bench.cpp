// Runs the exchange tool as a user runs it to export an engine table of N
// records of six columns, in three formats, beside the sqlite3 shell dumping
// the same rows, alternated over rounds (three by default):
//
//   delimited text  vlxtravvo people.dat people.txt -fsdf "-s," -qd -r
//                   against sqlite3 -csv -header
//   dBase           vlxtravvo people.dat people.dbf -fdbase
//                   against sqlite3 -csv -header (the shell has no dBase)
//   XML packet      vlxtravvo people.dat people.xml -fmybase
//                   against sqlite3 -json (names and escaped values per row)
//
// The shell runs with the engine's page cache size ("-cmd PRAGMA
// cache_size"); which side goes first alternates from run to run. Each run
// is timed from the program's start to its end, with its peak
// resident memory. The table is made first by vlxsample, the reference
// database from the same row generator; neither is timed. Prints every run,
// then per format the medians, the ratio of the medians and the peak
// memory of both.
//
//   tool_export_bench [row count] [folder] [rounds]
//
// A folder that already holds a table and a reference of that row count is
// used again (making a million records takes longer than exporting them).
#include "../common/MatchedSqlite.h"
#include "MeasuredRun.h"
#include "SampleRows.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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

int64_t Count(const std::string& file, const std::string& what)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int64_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

struct TFormat {
    std::string name;
    std::vector<std::string> tool;   // arguments after the program
    std::string file;                // what the tool writes
    std::vector<std::string> sqlite; // arguments after the program and the database
    std::string sqliteFile;
};

struct TFigures {
    std::vector<double> tool, sqlite;
    long toolPeak = 0, sqlitePeak = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string folder
        = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/tool_export_bench";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::filesystem::create_directories(folder);
    const std::string marker = folder + "/rows";
    int64_t made = -1;
    if (std::ifstream in(marker); in)
        in >> made;

    if (made != count) {
        std::filesystem::remove(marker);
        const auto fillStart = Clock::now();
        const MeasuredRun::TResult sample
            = MeasuredRun::Run({VLXSAMPLE_PROGRAM, folder, std::to_string(count)}, "", "");
        if (!sample.ok || !FillSqlite(folder + "/reference.db", count)) {
            std::fprintf(stderr, "cannot make the table or the reference database in %s\n", folder.c_str());
            return 1;
        }
        std::ofstream(marker) << count;
        std::printf("made the table and the reference in %.1f s\n", Seconds(fillStart));
    }

    const std::string sqlite = MeasuredRun::Program("sqlite3");
    const std::string db = folder + "/reference.db";
    const std::vector<TFormat> formats = {
        {"text",
         {"people.dat", "people.txt", "-fsdf", "-s,", "-qd", "-r"},
         "people.txt",
         {"-csv", "-header", db, "select * from people"},
         "sqlite.csv"},
        {"dBase",
         {"people.dat", "people.dbf", "-fdbase"},
         "people.dbf",
         {"-csv", "-header", db, "select * from people"},
         "sqlite.csv"},
        {"XML",
         {"people.dat", "people.xml", "-fmybase"},
         "people.xml",
         {"-json", db, "select * from people"},
         "sqlite.json"},
    };
    std::map<std::string, TFigures> figures;
    std::printf("records %lld, 6 columns, %d rounds\n%s\n", static_cast<long long>(count), rounds,
                MeasuredRun::LoadLine().c_str());
    for (int round = 1; round <= rounds; ++round) {
        for (size_t at = 0; at < formats.size(); ++at) {
            const TFormat& format = formats[at];
            std::filesystem::remove(folder + "/" + format.file);
            std::vector<std::string> toolArgs = {VLXTRAVVO_PROGRAM};
            toolArgs.insert(toolArgs.end(), format.tool.begin(), format.tool.end());
            // The shell with the engine's page cache size.
            std::vector<std::string> sqliteArgs = {sqlite};
            const std::vector<std::string> matched = MatchedSqlite::ShellArguments();
            sqliteArgs.insert(sqliteArgs.end(), matched.begin(), matched.end());
            sqliteArgs.insert(sqliteArgs.end(), format.sqlite.begin(), format.sqlite.end());
            // Which side goes first alternates from one run to the next, so
            // that neither always meets the warmer caches.
            const bool toolFirst = (round + static_cast<int>(at)) % 2 == 1;
            MeasuredRun::TResult tool, reference;
            if (toolFirst)
                tool = MeasuredRun::Run(toolArgs, folder, folder + "/tool.log");
            reference = MeasuredRun::Run(sqliteArgs, folder, folder + "/" + format.sqliteFile);
            if (!toolFirst)
                tool = MeasuredRun::Run(toolArgs, folder, folder + "/tool.log");
            if (!tool.ok || !reference.ok) {
                std::fprintf(stderr, "%s: the %s failed (see %s/tool.log)\n", format.name.c_str(),
                             tool.ok ? "sqlite3 shell" : "exchange tool", folder.c_str());
                return 1;
            }
            TFigures& f = figures[format.name];
            f.tool.push_back(tool.seconds);
            f.sqlite.push_back(reference.seconds);
            f.toolPeak = std::max(f.toolPeak, tool.peakKB);
            f.sqlitePeak = std::max(f.sqlitePeak, reference.peakKB);
            std::printf(
                "round %d %-6s %-9s vlxtravvo %7.3f s %7.1f MiB  sqlite3 %7.3f s %7.1f MiB  ratio %.2f\n",
                round, format.name.c_str(), toolFirst ? "tool 1st" : "sqlite 1st", tool.seconds,
                tool.peakKB / 1024.0, reference.seconds, reference.peakKB / 1024.0,
                tool.seconds / reference.seconds);
            std::fflush(stdout);
        }
    }

    // What the tool wrote holds every record.
    const std::string dir = folder + "/";
    const int64_t textLines = Count(dir + "people.txt", "\r\n");
    const int64_t xmlRows = Count(dir + "people.xml", "<ROW ");
    const auto dbfSize = static_cast<int64_t>(std::filesystem::file_size(dir + "people.dbf"));
    std::printf("files: people.txt %.1f MB, %lld lines; people.dbf %.1f MB; people.xml %.1f MB, %lld rows; "
                "sqlite.csv %.1f MB; sqlite.json %.1f MB\n",
                std::filesystem::file_size(dir + "people.txt") / 1e6, static_cast<long long>(textLines),
                dbfSize / 1e6, std::filesystem::file_size(dir + "people.xml") / 1e6,
                static_cast<long long>(xmlRows), std::filesystem::file_size(dir + "sqlite.csv") / 1e6,
                std::filesystem::file_size(dir + "sqlite.json") / 1e6);
    if (textLines != count + 1 || xmlRows != count) {
        std::fprintf(stderr, "the tool's files do not hold every record\n");
        return 1;
    }
    std::printf(
        "\n| format | vlxtravvo (median) | sqlite3 (median) | ratio | peak memory vlxtravvo | peak memory "
        "sqlite3 |\n| --- | --- | --- | --- | --- | --- |\n");
    for (const TFormat& format : formats) {
        const TFigures& f = figures[format.name];
        const double tool = MeasuredRun::Median(f.tool);
        const double reference = MeasuredRun::Median(f.sqlite);
        std::printf("| %s | %.2f s | %.2f s | %.2f | %.1f MiB | %.1f MiB |\n", format.name.c_str(), tool,
                    reference, tool / reference, f.toolPeak / 1024.0, f.sqlitePeak / 1024.0);
    }
    return 0;
}
