// Generates an inventory of 100,000 items with 5 properties and a note each
// in a copy of the shipped database, then measures loading it into the model
// and building the sorted item list of the root.
//
//   core_load_bench [items]      (default 100000)
//
// Prints the load time, the list time and the peak resident memory.
#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "ItemListCache.h"
#include "Location.h"

#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

void Exec(DBC::Database database, const std::string& sql)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare(sql);
    st->Execute();
    transaction->Commit();
}

long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (items <= 0) {
        std::fprintf(stderr, "usage: %s [items]\n", argv[0]);
        return 2;
    }
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "cannot initialise wxWidgets\n");
        return 1;
    }

    std::string folder = (fs::temp_directory_path() / "core-load-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    if (!std::getenv("FIREBIRD_LOCK")) {
        fs::create_directories(folder + "/lock");
        ::setenv("FIREBIRD_LOCK", (folder + "/lock").c_str(), 1);
    }
    fs::copy_file(LUMBREL_BASE_DATABASE, folder + "/lumbrel.fdb");
    ::setenv("LUMBREL_DIRECTORY", folder.c_str(), 1);

    int result = 0;
    try {
        DatabaseConnection& connection = GetDatabaseConnection();
        OpenDatabase(connection);

        const auto generating = std::chrono::steady_clock::now();
        // 10 buildings with 10 rooms each; the items are spread over the rooms.
        Exec(
            connection.database,
            "execute block as declare b integer = 0; declare r integer; begin "
            "while (b < 10) do begin "
            "  insert into location (id, type_id, name, parent_id) values (1000 + :b, 1, 'Building ' || :b, 0); "
            "  r = 0; "
            "  while (r < 10) do begin "
            "    insert into location (id, type_id, name, parent_id) "
            "      values (2000 + :b * 10 + :r, 2, 'Room ' || :r, 1000 + :b); "
            "    r = r + 1; end "
            "  b = b + 1; end end");
        Exec(connection.database,
             "execute block as declare i integer = 1; begin "
             "while (i <= "
                 + std::to_string(items)
                 + ") do begin "
                   "  insert into item (id, location_id) values (:i, 2000 + mod(:i, 100)); "
                   "  insert into item_property values (:i, 'Name', 'Item ' || :i); "
                   "  insert into item_property values (:i, 'Category', 'Category ' || mod(:i, 17)); "
                   "  insert into item_property values (:i, 'Value', mod(:i * 7, 1000) || '.50'); "
                   "  insert into item_property values (:i, 'Serial', 'SN-' || (:i * 31)); "
                   "  insert into item_property values (:i, 'Comment', 'A comment for item ' || :i); "
                   "  insert into item_note values (:i, '2020-01-01', 'bought', '10'); "
                   "  i = i + 1; end end");
        std::printf("generated %d items in %.2f s\n", items, Seconds(generating));
        const long before = PeakKilobytes();

        const auto loading = std::chrono::steady_clock::now();
        {
            Location root(0, wxS("My Locations"), 0, nullptr);
            LoadLocations(connection.database, &root);
            const double loadSeconds = Seconds(loading);

            const auto listing = std::chrono::steady_clock::now();
            const long count = root.GetItemCount();
            const double listSeconds = Seconds(listing);

            std::printf("load: %.2f s\n", loadSeconds);
            std::printf("item list of the root (%ld items, sorted by name): %.2f s\n", count, listSeconds);
            std::printf("peak resident memory: %ld KiB (%ld KiB before loading)\n", PeakKilobytes(), before);
        }
        DisconnectDatabase(connection);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}
