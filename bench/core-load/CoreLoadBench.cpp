// Loading a large inventory into the model, measured against a raw fetch of
// the same rows through the same client layer in the same process.
//
//   core_load_bench [--keep FOLDER | --reuse FOLDER] [--rounds N] [--only PHASE] [items]
//
// Without a folder, an inventory of `items` items (default 100000) with 5
// properties and a note each, spread over 100 rooms, is generated in a copy
// of the shipped database in a temporary folder that is removed at the end.
// --keep generates it in FOLDER and leaves it there; --reuse loads the one an
// earlier --keep left in FOLDER, so runs can be repeated without generating.
//
// Each round (default 3) times, one after the other:
//   raw fetch      the item, property and note rows in one query each, in
//                  one read-only transaction like the load's,
//                  every column read into a reused buffer;
//   load queries   the per-location and per-item queries of the load, with
//                  every column read the same way, but no model built;
//   load           LoadLocations into a fresh root location.
// It prints each round, the medians and the median of load / raw fetch, the
// sorted item list of the root after the first load, and the peak resident
// memory at the end of the first load. --only raw, queries or load runs that
// phase alone in each round, for a profiler.
#include "DatabaseConnection.h"
#include "GeneratedInventory.h"
#include "InventoryStore.h"
#include "Location.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace bench;

// What a minimal reader does with a row: every column into a buffer that is
// reused from row to row.
struct RowSink {
    int32_t number = 0;
    std::string text;
    DBC::Date date;

    void Number(DBC::Statement& st, int column) { st->Get(column, number); }
    void Text(DBC::Statement& st, int column) { st->Get(column, text); }
    void Day(DBC::Statement& st, int column)
    {
        if (!st->IsNull(column))
            st->Get(column, date);
    }
};

// The item, property and note rows of the whole inventory, one query each.
void RawFetch(DBC::Database database)
{
    DBC::Transaction transaction = StartedReading(database);
    DBC::Statement st = NewStatement(database, transaction);
    RowSink sink;

    st->Prepare("select i.id, i.location_id, count(m.item_id) from item i "
                "left join item_image m on i.id = m.item_id group by i.id, i.location_id");
    st->Execute();
    while (st->Fetch()) {
        sink.Number(st, 1);
        sink.Number(st, 2);
        sink.Number(st, 3);
    }
    st->Prepare("select item_id, property_name, property_value from item_property");
    st->Execute();
    while (st->Fetch()) {
        sink.Number(st, 1);
        sink.Text(st, 2);
        sink.Text(st, 3);
    }
    st->Prepare("select item_id, datum, description, cost from item_note");
    st->Execute();
    while (st->Fetch()) {
        sink.Number(st, 1);
        sink.Day(st, 2);
        sink.Text(st, 3);
        sink.Text(st, 4);
    }
}

// The statements of LoadLocations, run in its order, reading every column,
// building nothing.
void LoadQueriesBelow(DBC::Database database, int32_t locationId, RowSink& sink)
{
    DBC::Transaction transaction = StartedReading(database);
    DBC::Statement st = NewStatement(database, transaction);
    st->Prepare("select id, type_id, name, location_description         "
                "from location where parent_id = ? order by name desc");
    st->Set(1, locationId);
    st->Execute();
    while (st->Fetch()) {
        sink.Number(st, 1);
        const int32_t child = sink.number;
        sink.Number(st, 2);
        sink.Text(st, 3);
        sink.Text(st, 4);
        if (child != locationId)
            LoadQueriesBelow(database, child, sink);
    }

    st->Prepare("select i.id, m.image_number from item i left join item_image m on i.id = m.item_id "
                "where i.location_id = ? order by i.id");
    st->Set(1, locationId);
    st->Execute();
    DBC::Statement properties = NewStatement(database, transaction);
    properties->Prepare("select property_name, property_value from item_property where item_id = ?");
    DBC::Statement notes = NewStatement(database, transaction);
    notes->Prepare("select datum, description, cost from item_note where item_id = ? order by datum");
    while (st->Fetch()) {
        sink.Number(st, 1);
        const int32_t item = sink.number;
        sink.Number(st, 2);
        properties->Set(1, item);
        properties->Execute();
        while (properties->Fetch()) {
            sink.Text(properties, 1);
            sink.Text(properties, 2);
        }
        notes->Set(1, item);
        notes->Execute();
        while (notes->Fetch()) {
            sink.Day(notes, 1);
            sink.Text(notes, 2);
            sink.Text(notes, 3);
        }
    }
}

void LoadQueries(DBC::Database database)
{
    RowSink sink;
    LoadQueriesBelow(database, 0, sink);
}

struct Options {
    int items = 100000;
    int rounds = 3;
    std::string keep;
    std::string reuse;
    std::string only;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--keep" || arg == "--reuse" || arg == "--rounds" || arg == "--only") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--keep")
                options.keep = value;
            else if (arg == "--reuse")
                options.reuse = value;
            else if (arg == "--only")
                options.only = value;
            else
                options.rounds = std::atoi(value.c_str());
        } else if (!arg.empty() && arg[0] != '-') {
            options.items = std::atoi(arg.c_str());
        } else {
            return false;
        }
    }
    const bool phaseKnown = options.only.empty() || options.only == "raw" || options.only == "queries"
        || options.only == "load";
    return options.items > 0 && options.rounds > 0 && phaseKnown
        && (options.keep.empty() || options.reuse.empty());
}

// One phase of a round: the elapsed and the processor time of each run, and
// the engine's page fetches (from its cache) and page reads (from the file)
// in the last run.
struct Phase {
    const char* name;
    std::vector<double> elapsed {};
    std::vector<double> processor {};
    int fetches = 0;
    int reads = 0;

    bool Ran() const { return !elapsed.empty(); }

    template <class Work> void Run(DBC::Database database, const std::string& only, Work work)
    {
        if (!only.empty() && only != name)
            return;
        int fetchesBefore = 0, readsBefore = 0;
        database->Statistics(&fetchesBefore, nullptr, &readsBefore, nullptr);
        const double processorStart = ProcessorSeconds();
        const auto start = Clock::now();
        work();
        elapsed.push_back(Seconds(start));
        processor.push_back(ProcessorSeconds() - processorStart);
        database->Statistics(&fetches, nullptr, &reads, nullptr);
        fetches -= fetchesBefore;
        reads -= readsBefore;
    }
};

void PrintTimes(const Phase& phase, double elapsed, double processor)
{
    if (phase.Ran())
        std::printf(" %7.2f s (%5.2f)", elapsed, processor);
    else
        std::printf(" %17s", "-");
}

// Runs the rounds on the attached database and prints what they measured.
void Measure(DBC::Database database, int rounds, const std::string& only)
{
    // Warms the engine's page cache and the file system's, so that the first
    // round is not the only one that reads the disk.
    RawFetch(database);

    Phase raw {"raw"}, queries {"queries"}, load {"load"};
    std::vector<double> ratio, processorRatio;
    long before = 0;
    long afterFirstLoad = 0;
    std::printf("elapsed time (processor time of the process) of each phase:\n");
    std::printf("%-6s %17s %17s %17s %9s\n", "round", "raw fetch", "load queries", "load", "load/raw");
    for (int round = 1; round <= rounds; ++round) {
        raw.Run(database, only, [&] { RawFetch(database); });
        queries.Run(database, only, [&] { LoadQueries(database); });
        if (round == 1)
            before = PeakKilobytes();
        long count = -1;
        double listSeconds = 0;
        {
            // Only the load is timed: the list and the model's destruction
            // come after it.
            Location root(0, wxS("My Locations"), 0, nullptr);
            load.Run(database, only, [&] { LoadLocations(database, &root); });
            if (round == 1 && load.Ran()) {
                afterFirstLoad = PeakKilobytes();
                const auto listing = Clock::now();
                count = root.GetItemCount();
                listSeconds = Seconds(listing);
            }
        }
        std::printf("%-6d", round);
        for (const Phase* phase : {&raw, &queries, &load})
            PrintTimes(*phase, phase->Ran() ? phase->elapsed.back() : 0,
                       phase->Ran() ? phase->processor.back() : 0);
        if (raw.Ran() && load.Ran()) {
            ratio.push_back(load.elapsed.back() / raw.elapsed.back());
            processorRatio.push_back(load.processor.back() / raw.processor.back());
            std::printf(" %4.2f (%4.2f)", ratio.back(), processorRatio.back());
        }
        std::printf("\n");
        if (count >= 0)
            std::printf("       (the sorted item list of the root, %ld items, took %.2f s after the load)\n",
                        count, listSeconds);
    }
    std::printf("%-6s", "median");
    for (const Phase* phase : {&raw, &queries, &load})
        PrintTimes(*phase, phase->Ran() ? Median(phase->elapsed) : 0,
                   phase->Ran() ? Median(phase->processor) : 0);
    if (!ratio.empty())
        std::printf(" %4.2f (%4.2f)", Median(ratio), Median(processorRatio));
    std::printf("\n");
    if (raw.Ran() && queries.Ran())
        std::printf("load queries / raw fetch (medians): %.2f (%.2f)\n",
                    Median(queries.elapsed) / Median(raw.elapsed),
                    Median(queries.processor) / Median(raw.processor));
    std::printf("engine pages in the last round, fetched / read from the file:");
    for (const Phase* phase : {&raw, &queries, &load})
        if (phase->Ran())
            std::printf(" %s %d / %d;", phase->name, phase->fetches, phase->reads);
    std::printf("\n");
    if (load.Ran())
        std::printf("peak resident memory at the end of the first load: %.1f MiB (%.1f MiB before it)\n",
                    afterFirstLoad / 1024.0, before / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: %s [--keep FOLDER | --reuse FOLDER] [--rounds N] [--only raw|queries|load] [items]\n",
            argv[0]);
        return 2;
    }
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "cannot initialise wxWidgets\n");
        return 1;
    }

    std::string folder = options.reuse.empty() ? options.keep : options.reuse;
    const bool temporary = folder.empty();
    const bool generate = options.reuse.empty();
    std::error_code error;
    if (temporary) {
        folder = (fs::temp_directory_path() / "core-load-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            std::perror("mkdtemp");
            return 1;
        }
    } else {
        folder = fs::absolute(folder, error).string();
    }
    const std::string file = folder + "/lumbrel.fdb";
    if (generate && !temporary) {
        if (fs::exists(file, error)) {
            std::fprintf(stderr, "%s exists already; load it with --reuse\n", file.c_str());
            return 2;
        }
        fs::create_directories(folder, error);
    }
    if (!generate && !fs::exists(file, error)) {
        std::fprintf(stderr, "%s does not exist; make it with --keep\n", file.c_str());
        return 2;
    }
    if (!std::getenv("FIREBIRD_LOCK")) {
        fs::create_directories(folder + "/lock", error);
        ::setenv("FIREBIRD_LOCK", (folder + "/lock").c_str(), 1);
    }
    if (generate)
        fs::copy_file(LUMBREL_BASE_DATABASE, file);
    ::setenv("LUMBREL_DIRECTORY", folder.c_str(), 1);

    int result = 0;
    try {
        DatabaseConnection& connection = GetDatabaseConnection();
        OpenDatabase(connection);
        if (generate) {
            const auto generating = Clock::now();
            Generate(connection.database, options.items);
            std::printf("generated %d items in %.2f s in %s\n", options.items, Seconds(generating),
                        folder.c_str());
        }
        std::printf("inventory: %d locations, %d items, %d properties, %d notes\n",
                    Count(connection.database, "location"), Count(connection.database, "item"),
                    Count(connection.database, "item_property"), Count(connection.database, "item_note"));
        Measure(connection.database, options.rounds, options.only);
        DisconnectDatabase(connection);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        result = 1;
    }
    if (temporary)
        fs::remove_all(folder, error);
    return result;
}
