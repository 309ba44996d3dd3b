// Imports a generated old single-file database of N items (10,000 by
// default) through the exchange tool, as the program does: the database is
// made by the engine (the fixture maker, not part of the measure), then its
// nine tables are exported one by one by the built vlxtravvo on a copy in a
// private folder, read back by column name and converted into import lines,
// which are run in one transaction into a copy of the shipped database.  The
// reference, in the same run: the same nine tables as data packets already
// in memory (written by the engine's packet writer), read and converted with
// no tool run, so that the difference is the tool's own cost.  Both give the
// same lines.  The program waits for each tool run in its waiting window,
// so the benchmark runs as a GUI application (under xvfb-run without a
// display).
//
//   import_tool_bench [items]      (default 10000)
#include "ImportRun.h"
#include "Location.h"
#include "OldInventory.h"
#include "QhiTables.h"

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [items]\n", argv[0]);
        return 2;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    const std::string folder = MakeBenchFolder("import-tool-bench");
    if (folder.empty()) {
        wxEntryCleanup();
        return 1;
    }

    int result = 0;
    try {
        const std::vector<OldTable> tables = OldInventoryTables(MakeItems(count));
        const std::string database = folder + "/home.qhi";
        const auto making = std::chrono::steady_clock::now();
        olddb::WriteDescription(folder + "/tables.txt", tables);
        olddb::MakeOldDatabase(QHI_MAKER_PROGRAM, database, folder + "/tables.txt");
        std::printf("old database: %d items, %.1f MiB, made by the engine in %.2f s (not measured)\n", count,
                    double(fs::file_size(database)) / (1 << 20), Seconds(making));

        SilentPrompts prompts;
        // Reference: the packets in memory, read and converted.
        const std::map<wxString, std::string> packets = OldInventoryPackets(tables);
        size_t packetBytes = 0;
        for (const auto& packet : packets)
            packetBytes += packet.second.size();
        const auto converting = std::chrono::steady_clock::now();
        wxArrayString referenceLines;
        int referenceNextId = -1;
        const QhiTableReader reader = PacketReader(packets);
        if (!ConvertQhiTables(prompts, referenceLines, reader, referenceNextId, 0))
            throw std::runtime_error("the packets were not converted");
        const double referenceSeconds = Seconds(converting);

        // The tool path.
        const Location target(0, wxS("Home"), 0, nullptr);
        const auto exporting = std::chrono::steady_clock::now();
        wxArrayString lines;
        int nextId = -1;
        if (!ConvertQhiTables(prompts, lines, wxString::FromUTF8(database), wxS(VLXTRAVVO_PROGRAM), nextId,
                              target))
            throw std::runtime_error("the tables were not exported and converted");
        const double toolSeconds = Seconds(exporting);
        if (lines != referenceLines)
            throw std::runtime_error("the tool path gave other lines than the packets");

        Attach(folder + "/imported");
        const auto running = std::chrono::steady_clock::now();
        const ImportRunOutcome outcome
            = RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Tables);
        const double runSeconds = Seconds(running);
        if (outcome != ImportRunOutcome::Committed)
            throw std::runtime_error("the import was not stored");
        Detach();

        std::printf("tool path: copying the database, nine vlxtravvo runs, reading and converting into %zu "
                    "lines %.2f s\n",
                    lines.size(), toolSeconds);
        std::printf("reference: the same packets in memory (%.1f MiB), reading and converting %.2f s; the "
                    "tool's own cost %.2f s (%.1fx)\n",
                    double(packetBytes) / (1 << 20), referenceSeconds, toolSeconds - referenceSeconds,
                    toolSeconds / referenceSeconds);
        std::printf("running the lines in one transaction %.2f s (%.0f lines/s); the import through the tool "
                    "in all %.2f s\n",
                    runSeconds, lines.size() / runSeconds, toolSeconds + runSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    wxEntryCleanup();
    return result;
}
