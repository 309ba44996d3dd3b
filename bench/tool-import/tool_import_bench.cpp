// Runs the exchange tool as a user runs it to import N records of six
// columns into a new, empty engine table (the sample table's columns, its
// index on the name and its record ids), beside the sqlite3 shell's .import
// of the same text into an empty table with the same columns, the record id
// as its integer key and an index on the name, alternated over rounds
// (three by default):
//
//   delimited text  vlxtravvo people.txt people.dat -fsdf "-s," -qd -r
//   dBase           vlxtravvo people.dbf people.dat -fdbase
//   sqlite3         sqlite3 people.db ".import --csv --skip 1 people.txt people"
//                   (the shell reads no dBase: its peer is the text import)
//
// The files come from vlxsample's table exported by the tool; the empty
// table is a copy of one vlxsample made with no records. Neither they nor
// the copies are timed. The shell runs with the engine's page cache size
// and its durable defaults; the text import and the shell's alternate which
// goes first from round to round. Each run is timed from the program's
// start to its end, with its peak resident memory; the records each side
// holds at the end are checked.
//
//   tool_import_bench [row count] [folder] [rounds]
#include "../common/MatchedSqlite.h"
#include "MeasuredRun.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The count of "Batch move has moved N records." in the tool's output.
int64_t MovedCount(const std::string& log)
{
    const std::string text = ReadAll(log);
    const std::string mark = "Batch move has moved ";
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + mark.size());
}

// An empty copy of the template table in the run folder, with the file to
// import beside it.
bool FreshTarget(const std::string& folder, const std::string& source)
{
    const std::string run = folder + "/run";
    std::error_code error;
    fs::remove_all(run, error);
    fs::copy(folder + "/empty", run, fs::copy_options::recursive, error);
    if (error)
        return false;
    fs::copy_file(folder + "/src/" + source, run + "/" + source, error);
    return !error;
}

bool FreshSqlite(const std::string& file)
{
    fs::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_exec(db,
                                 "create table people(Id integer primary key, Name text, Quantity integer, "
                                 "Price real, Born text, Note text);"
                                 "create index ByName on people(Name);",
                                 nullptr, nullptr, nullptr)
        == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int64_t SqliteCount(const std::string& file)
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from people", -1, &select, nullptr) == SQLITE_OK
            && sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return count;
}

struct TFigures {
    std::vector<double> seconds;
    long peak = 0;
    void Add(const MeasuredRun::TResult& r)
    {
        seconds.push_back(r.seconds);
        peak = std::max(peak, r.peakKB);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int64_t count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : fs::temp_directory_path().string() + "/tool_import_bench";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    fs::create_directories(folder);
    const std::string marker = folder + "/rows";
    int64_t made = -1;
    if (std::ifstream in(marker); in)
        in >> made;
    if (made != count) {
        fs::remove(marker);
        fs::remove_all(folder + "/src");
        fs::remove_all(folder + "/empty");
        const std::string src = folder + "/src";
        const bool ok = MeasuredRun::Run({VLXSAMPLE_PROGRAM, src, std::to_string(count)}, "", "").ok
            && MeasuredRun::Run({VLXSAMPLE_PROGRAM, folder + "/empty", "0"}, "", "").ok
            && MeasuredRun::Run({VLXTRAVVO_PROGRAM, "people.dat", "people.txt", "-fsdf", "-s,", "-qd", "-r"},
                                src, src + "/export.log")
                   .ok
            && MeasuredRun::Run({VLXTRAVVO_PROGRAM, "people.dat", "people.dbf", "-fdbase"}, src,
                                src + "/export.log")
                   .ok;
        if (!ok) {
            std::fprintf(stderr, "cannot make the files to import in %s\n", folder.c_str());
            return 1;
        }
        std::ofstream(marker) << count;
    }

    const std::string sqlite = MeasuredRun::Program("sqlite3");
    const std::string run = folder + "/run";
    const std::string log = folder + "/tool.log";
    TFigures text, dbase, reference;
    std::printf("records %lld, 6 columns, %d rounds\n%s\n", static_cast<long long>(count), rounds,
                MeasuredRun::LoadLine().c_str());
    for (int round = 1; round <= rounds; ++round) {
        // The text into the engine table and into sqlite3, in an order that
        // alternates from round to round; then dBase.
        const bool toolFirst = round % 2 == 1;
        MeasuredRun::TResult t, s;
        auto runTool = [&]() {
            if (!FreshTarget(folder, "people.txt"))
                return false;
            t = MeasuredRun::Run({VLXTRAVVO_PROGRAM, "people.txt", "people.dat", "-fsdf", "-s,", "-qd", "-r"},
                                 run, log);
            if (t.ok && MovedCount(log) == count)
                return true;
            std::fprintf(stderr, "the text import failed (see %s)\n", log.c_str());
            return false;
        };
        auto runSqlite = [&]() {
            // Another folder, so that the tool's run does not remove it.
            const std::string place = folder + "/sqlite";
            fs::create_directories(place);
            fs::copy_file(folder + "/src/people.txt", place + "/people.txt",
                          fs::copy_options::overwrite_existing);
            if (!FreshSqlite(place + "/people.db"))
                return false;
            std::vector<std::string> args = {sqlite};
            const std::vector<std::string> matched = MatchedSqlite::ShellArguments();
            args.insert(args.end(), matched.begin(), matched.end());
            args.insert(args.end(), {"people.db", ".import --csv --skip 1 people.txt people"});
            s = MeasuredRun::Run(args, place, folder + "/sqlite.log");
            if (s.ok && SqliteCount(place + "/people.db") == count)
                return true;
            std::fprintf(stderr, "the sqlite3 shell's import failed\n");
            return false;
        };
        if (toolFirst ? !runTool() || !runSqlite() : !runSqlite() || !runTool())
            return 1;
        text.Add(t);
        reference.Add(s);

        if (!FreshTarget(folder, "people.dbf"))
            return 1;
        const MeasuredRun::TResult d
            = MeasuredRun::Run({VLXTRAVVO_PROGRAM, "people.dbf", "people.dat", "-fdbase"}, run, log);
        if (!d.ok || MovedCount(log) != count) {
            std::fprintf(stderr, "the dBase import failed (see %s)\n", log.c_str());
            return 1;
        }
        dbase.Add(d);
        std::printf(
            "round %d (%s first)  text %7.3f s %6.1f MiB  sqlite3 .import %7.3f s %6.1f MiB  ratio %.2f  "
            "dBase %7.3f s %6.1f MiB  ratio %.2f\n",
            round, toolFirst ? "tool" : "sqlite3", t.seconds, t.peakKB / 1024.0, s.seconds, s.peakKB / 1024.0,
            t.seconds / s.seconds, d.seconds, d.peakKB / 1024.0, d.seconds / s.seconds);
        std::fflush(stdout);
    }
    const double sqliteMedian = MeasuredRun::Median(reference.seconds);
    std::printf("\n| import | median | ratio to sqlite3 | peak memory |\n| --- | --- | --- | --- |\n");
    std::printf("| vlxtravvo, delimited text | %.2f s | %.2f | %.1f MiB |\n",
                MeasuredRun::Median(text.seconds), MeasuredRun::Median(text.seconds) / sqliteMedian,
                text.peak / 1024.0);
    std::printf("| vlxtravvo, dBase | %.2f s | %.2f | %.1f MiB |\n", MeasuredRun::Median(dbase.seconds),
                MeasuredRun::Median(dbase.seconds) / sqliteMedian, dbase.peak / 1024.0);
    std::printf("| sqlite3 .import of the text | %.2f s | 1.00 | %.1f MiB |\n", sqliteMedian,
                reference.peak / 1024.0);
    return 0;
}
