// The program's start with a large inventory, measured against the model
// load alone in the same process.
//
//   startup_bench [--keep FOLDER | --reuse FOLDER] [--rounds N] [items...]
//
// For each count of items (default 10000 and 100000) an inventory is
// generated as core_load_bench generates it (5 properties and a note each,
// 100 rooms) in FOLDER/<items> (a temporary folder without --keep; --reuse
// takes the ones an earlier --keep left).  Each round (default 3) runs, for
// each count in turn, a fresh process that:
//   1. attaches the database and loads the model alone (LoadLocations into
//      a root location), then detaches;
//   2. starts the main window as the program does (MainFrame: attach, load,
//      tree, list, thumbnails, status bar; shown at its size, centred) and
//      runs the event loop until it is idle with nothing left to draw.
// The window's own part is 2 less the attach and the load it runs itself
// (timed by wrapping OpenDatabase and LoadLocations at link time).  Elapsed
// and processor time of the process are printed, with their medians and the
// ratio window part / model load of 1 (the bound is a quarter).
#include "Application.h"
#include "DatabaseConnection.h"
#include "GeneratedInventory.h"
#include "InventoryStore.h"
#include "Location.h"
#include "MainFrame.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace bench;

wxFrame* CreateMainFrame()
{
    return new MainFrame(nullptr, wxID_ANY);
}

namespace {

struct Times {
    double elapsed = 0;
    double processor = 0;
};

template <class Work> Times Timed(Work work)
{
    const double processor = ProcessorSeconds();
    const auto start = Clock::now();
    work();
    return {Seconds(start), ProcessorSeconds() - processor};
}

// The time spent in attaching and loading while the main window is built:
// the linker sends the window's calls through the wrappers below.
Times g_inside;

} // namespace

extern "C" {
void __real__Z12OpenDatabaseR18DatabaseConnection(DatabaseConnection& connection);
void __real__Z13LoadLocationsN3DBC3RefINS_9IDatabaseEEEP8Location(DBC::Database database, Location* root);

void __wrap__Z12OpenDatabaseR18DatabaseConnection(DatabaseConnection& connection)
{
    const Times t = Timed([&] { __real__Z12OpenDatabaseR18DatabaseConnection(connection); });
    g_inside.elapsed += t.elapsed;
    g_inside.processor += t.processor;
}

void __wrap__Z13LoadLocationsN3DBC3RefINS_9IDatabaseEEEP8Location(DBC::Database database, Location* root)
{
    const Times t = Timed([&] { __real__Z13LoadLocationsN3DBC3RefINS_9IDatabaseEEEP8Location(database, root); });
    g_inside.elapsed += t.elapsed;
    g_inside.processor += t.processor;
}
}

namespace {

// One measurement in this process (the child's part): prints
// "attach E P load E P window E P".
int MeasureHere()
{
    wxInitAllImageHandlers();
    Times attach, load, window;
    {
        // (Here the wrappers time the calls too; what they add up is reset
        // before the window.)
        DatabaseConnection& connection = GetDatabaseConnection();
        attach = Timed([&] { OpenDatabase(connection); });
        Location root(0, wxS("My Locations"), 0, nullptr);
        load = Timed([&] { LoadLocations(connection.database, &root); });
        DisconnectDatabase(connection);
    }
    g_inside = Times();
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxFrame* frame = nullptr;
    window = Timed([&] {
        frame = CreateMainFrame();
        ShowMainFrame(*wxTheApp, frame);
        // Until everything pending is handled and drawn.
        do {
            while (wxTheApp->Pending())
                wxTheApp->Dispatch();
        } while (wxTheApp->ProcessIdle() || wxTheApp->Pending());
    });
    frame->Close(true);
    wxTheApp->ProcessIdle();
    std::printf("attach %f %f load %f %f window %f %f inside %f %f\n", attach.elapsed, attach.processor,
                load.elapsed, load.processor, window.elapsed, window.processor, g_inside.elapsed,
                g_inside.processor);
    return 0;
}

int GenerateHere(int items)
{
    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    Generate(connection.database, items);
    DisconnectDatabase(connection);
    return 0;
}

// Runs this program again with the arguments, in the folder's environment;
// its standard output.
std::string RunChild(const std::string& self, const std::string& folder, const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LUMBREL_DIRECTORY", folder.c_str(), 1);
        ::setenv("FIREBIRD_LOCK", (folder + "/lock").c_str(), 1);
        std::vector<char*> argv {const_cast<char*>(self.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "a measuring run failed (status %d)\n", status);
    return text;
}

struct Series {
    std::vector<double> loadE, loadP, windowE, windowP, ownE, ownP, totalE, totalP;
};

int Orchestrate(const std::string& self, int argc, char** argv)
{
    std::vector<int> counts;
    int rounds = 3;
    std::string keep, reuse;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--keep" || arg == "--reuse" || arg == "--rounds") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--keep")
                keep = value;
            else if (arg == "--reuse")
                reuse = value;
            else
                rounds = std::atoi(value.c_str());
        } else if (!arg.empty() && arg[0] != '-') {
            counts.push_back(std::atoi(arg.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--keep FOLDER | --reuse FOLDER] [--rounds N] [items...]\n", argv[0]);
            return 2;
        }
    }
    if (counts.empty())
        counts = {10000, 100000};
    std::error_code error;
    std::string base = reuse.empty() ? keep : reuse;
    const bool temporary = base.empty();
    if (temporary) {
        base = (fs::temp_directory_path() / "startup-bench-XXXXXX").string();
        if (!::mkdtemp(base.data()))
            return 1;
    }
    base = fs::absolute(base, error).string();
    for (int items : counts) {
        const std::string folder = base + "/" + std::to_string(items);
        if (!reuse.empty())
            continue;
        fs::create_directories(folder + "/lock", error);
        fs::copy_file(LUMBREL_BASE_DATABASE, folder + "/lumbrel.fdb", fs::copy_options::overwrite_existing,
                      error);
        const auto generating = Clock::now();
        RunChild(self, folder, {"--generate", std::to_string(items)});
        std::printf("generated %d items in %.1f s in %s\n", items, Seconds(generating), folder.c_str());
    }
    std::map<int, Series> series;
    std::printf("elapsed s (processor s):  %-17s %-17s %-17s %-17s %s\n", "model load", "start to window",
                "window's own part", "attach", "own/load");
    for (int round = 1; round <= rounds; ++round) {
        for (int items : counts) {
            const std::string line = RunChild(self, base + "/" + std::to_string(items), {"--measure"});
            std::istringstream in(line);
            std::string word;
            Times attach, load, window, inside;
            in >> word >> attach.elapsed >> attach.processor >> word >> load.elapsed >> load.processor >> word
                >> window.elapsed >> window.processor >> word >> inside.elapsed >> inside.processor;
            if (!in) {
                std::fprintf(stderr, "no figures from the run: %s\n", line.c_str());
                return 1;
            }
            // The window's own part: its building less the attach and the
            // load it ran itself, both timed in the same run.
            const Times own {window.elapsed - inside.elapsed, window.processor - inside.processor};
            Series& s = series[items];
            s.loadE.push_back(load.elapsed);
            s.loadP.push_back(load.processor);
            s.windowE.push_back(window.elapsed);
            s.windowP.push_back(window.processor);
            s.ownE.push_back(own.elapsed);
            s.ownP.push_back(own.processor);
            std::printf("round %d, %6d items: %6.2f (%6.2f)   %6.2f (%6.2f)   %6.2f (%6.2f)   %6.2f (%6.2f)   "
                        "%.2f (%.2f)\n",
                        round, items, load.elapsed, load.processor, window.elapsed, window.processor,
                        own.elapsed, own.processor, attach.elapsed, attach.processor, own.elapsed / load.elapsed,
                        own.processor / load.processor);
            std::fflush(stdout);
        }
    }
    for (int items : counts) {
        const Series& s = series[items];
        const double ratioE = Median(s.ownE) / Median(s.loadE);
        const double ratioP = Median(s.ownP) / Median(s.loadP);
        std::printf("median, %6d items: model load %.2f (%.2f), start to window %.2f (%.2f), window's own part "
                    "%.2f (%.2f), own/load %.2f (%.2f) %s\n",
                    items, Median(s.loadE), Median(s.loadP), Median(s.windowE), Median(s.windowP), Median(s.ownE),
                    Median(s.ownP), ratioE, ratioP, ratioE <= 0.25 && ratioP <= 0.25 ? "within" : "OVER");
    }
    if (temporary)
        fs::remove_all(base, error);
    return 0;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
    int OnRun() override
    {
        const std::string self = fs::canonical("/proc/self/exe").string();
        if (argc >= 2 && argv[1] == wxString("--measure"))
            return MeasureHere();
        if (argc >= 3 && argv[1] == wxString("--generate"))
            return GenerateHere(std::atoi(argv[2].utf8_str()));
        std::vector<std::string> args;
        std::vector<char*> pointers;
        for (int i = 0; i < argc; ++i)
            args.push_back(std::string(argv[i].utf8_str()));
        for (std::string& arg : args)
            pointers.push_back(arg.data());
        return Orchestrate(self, int(pointers.size()), pointers.data());
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
