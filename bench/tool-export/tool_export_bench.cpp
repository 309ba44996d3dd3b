// Runs the exchange tool as a user runs it to export an engine table of N
// records of six columns, in three formats, and one of N records of twelve
// columns with a memo (stock.dat: integers, floats, a date, a time stamp, a
// flag, short and long texts) in two, beside the sqlite3 shell dumping the
// same rows, alternated over rounds (three by default):
//
//   delimited text  vlxtravvo people.dat people.txt -fsdf "-s," -qd -r
//                   against sqlite3 -csv -header
//   dBase           vlxtravvo people.dat people.dbf -fdbase
//                   against sqlite3 -csv -header (the shell has no dBase)
//   XML packet      vlxtravvo people.dat people.xml -fmybase
//                   against sqlite3 -json (names and escaped values per row)
//   text 12, XML 12 the same two for stock.dat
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
// A folder that already holds the tables and the references of that row
// count is used again (making a million records takes longer than exporting
// them). The sqlite3 tables hold the same values in its own types: texts,
// integers (the flag 0 or 1), reals, the date and the time stamp as the
// texts the tool writes.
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
        "create table stock(Id integer, Name text, Quantity integer, Price real, Born text, Note text,"
        " Count integer, Weight real, Stamp text, Active integer, Code text, Notes text);"
        "begin;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* insertStock = nullptr;
    sqlite3_prepare_v2(db, "insert into people values(?,?,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "insert into stock values(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insertStock, nullptr);
    for (int64_t i = 0; i < count; ++i) {
        const VlxSample::TStockRow stock = VlxSample::StockRow(i);
        const VlxSample::TSampleRow& row = stock.base;
        char born[16];
        std::snprintf(born, sizeof born, "%02d.%02d.%04d", row.day, row.month, row.year);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%s_%02d:%02d:%02d.%03d", born, stock.hour, stock.minute,
                      stock.second, stock.millisecond);
        for (sqlite3_stmt* statement : {insert, insertStock}) {
            sqlite3_bind_int64(statement, 1, row.id);
            sqlite3_bind_text(statement, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 3, row.quantity);
            sqlite3_bind_double(statement, 4, row.price);
            sqlite3_bind_text(statement, 5, born, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 6, row.note.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(insertStock, 7, stock.count);
        sqlite3_bind_double(insertStock, 8, stock.weight);
        sqlite3_bind_text(insertStock, 9, stamp, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insertStock, 10, stock.active ? 1 : 0);
        sqlite3_bind_text(insertStock, 11, stock.code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertStock, 12, stock.memo.c_str(), -1, SQLITE_TRANSIENT);
        for (sqlite3_stmt* statement : {insert, insertStock}) {
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(insertStock);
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
    // The marker names what the folder holds: the row count and the tables.
    const std::string marker = folder + "/rows";
    const std::string holds = std::to_string(count) + " people stock";
    std::string made;
    if (std::ifstream in(marker); in)
        std::getline(in, made);

    if (made != holds) {
        std::filesystem::remove(marker);
        const auto fillStart = Clock::now();
        const MeasuredRun::TResult sample
            = MeasuredRun::Run({VLXSAMPLE_PROGRAM, folder, std::to_string(count)}, "", "");
        const MeasuredRun::TResult stock
            = MeasuredRun::Run({VLXSAMPLE_PROGRAM, folder, std::to_string(count), "stock"}, "", "");
        if (!sample.ok || !stock.ok || !FillSqlite(folder + "/reference.db", count)) {
            std::fprintf(stderr, "cannot make the table or the reference database in %s\n", folder.c_str());
            return 1;
        }
        std::ofstream(marker) << holds << "\n";
        std::printf("made the tables and the reference in %.1f s\n", Seconds(fillStart));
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
        {"text 12",
         {"stock.dat", "stock.txt", "-fsdf", "-s,", "-qd", "-r"},
         "stock.txt",
         {"-csv", "-header", db, "select * from stock"},
         "sqlite_stock.csv"},
        {"XML 12",
         {"stock.dat", "stock.xml", "-fmybase"},
         "stock.xml",
         {"-json", db, "select * from stock"},
         "sqlite_stock.json"},
    };
    std::map<std::string, TFigures> figures;
    std::printf("records %lld, 6 columns and 12 with a memo, %d rounds\n%s\n", static_cast<long long>(count),
                rounds, MeasuredRun::LoadLine().c_str());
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
                "round %d %-7s %-9s vlxtravvo %7.3f s %7.1f MiB  sqlite3 %7.3f s %7.1f MiB  ratio %.2f\n",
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
    const int64_t stockRows = Count(dir + "stock.xml", "<ROW ");
    // Every memo holds one line break: a record is two lines of the text.
    const int64_t stockLines = Count(dir + "stock.txt", "\r\n");
    std::printf("stock.txt %.1f MB, %lld lines; stock.xml %.1f MB, %lld rows; sqlite_stock.csv %.1f MB\n",
                std::filesystem::file_size(dir + "stock.txt") / 1e6, static_cast<long long>(stockLines),
                std::filesystem::file_size(dir + "stock.xml") / 1e6, static_cast<long long>(stockRows),
                std::filesystem::file_size(dir + "sqlite_stock.csv") / 1e6);
    if (textLines != count + 1 || xmlRows != count || stockRows != count || stockLines != 2 * count + 1) {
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
