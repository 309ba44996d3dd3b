// Imports a generated old inventory of N items (10,000 by default): 100
// locations, 20 categories, 5 policies, and per item its location, category,
// policy, value, name, a two-part comment, a serial number, a purchase and
// (in the paged file) a price update.  Measures reading a paged old file into
// import lines and running those lines in one transaction into a copy of the
// shipped database; as the reference, the same rows are inserted with
// prepared statements (one per kind of row) in one transaction into another
// copy.  Then the same inventory as the nine data packets the exchange tool
// exports (made by the engine's packet writer; the tool's own run is not
// part of the measure) is read and converted into import lines and run into
// a third copy.
//
//   import_bench [items]      (default 10000)
#include "DataPacket.h"
#include "IdbBuilder.h"
#include "OldInventory.h"
#include "ImportRun.h"
#include "QhiPages.h"
#include "QhiTables.h"

#include <wx/init.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string OldFile(const std::vector<OldItem>& items)
{
    // Locations take the ids 1 to 100, categories 200 to 219 and policies 300 to 304. The items
    // refer to them by these numbers, so the ranges here and the values in the items must be
    // changed together.
    idb::Builder builder;
    for (int l = 1; l <= 100; ++l)
        builder.Add(idb::Location(l, "Room " + std::to_string(l)));
    for (int c = 200; c < 220; ++c)
        builder.Add(idb::Category(c, "Category " + std::to_string(c)));
    for (int p = 300; p < 305; ++p)
        builder.Add(idb::Policy(p, idb::Fields().Text(2, "P-" + std::to_string(p)).Text(8, "Acme")));
    for (const OldItem& item : items) {
        builder.Add(idb::Item(item.id,
                              idb::Fields()
                                  .Number(0, item.category)
                                  .Number(1, item.location)
                                  .Number(2, item.policy)
                                  .Amount(5, item.value)
                                  .Amount(6, item.price)
                                  .Date(7, 7, 3, 105)
                                  .Text(8, "Shop")
                                  .Text(9, item.name)
                                  .Text(10, item.comment1)
                                  .Text(11, item.comment2)
                                  .Text(12, item.serial)));
        // The price record's id is the item's plus 100000, and the link ties the two: item 5 would
        // get price record 100005. Item ids have to span less than 100000 to keep the two kinds
        // apart.
        builder.Add(idb::Price(item.id + 100000, idb::Fields().Date(1, 5, 3, 101).Amount(2, item.value + 1)));
        builder.Add(idb::Link(item.id, item.id + 100000));
    }
    return builder.Build();
}

// The rows the import writes, through prepared statements.
void InsertDirectly(const std::vector<OldItem>& items)
{
    // Works on the connection that is current, so main has to attach the reference database first.
    DBC::Database database = GetDatabaseConnection().database;
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    // All rows share one transaction, as in the import it is compared with, so the time holds one
    // commit and not one per row.
    transaction->Start();
    DBC::Statement location = DBC::StatementFactory(database, transaction);
    location->Prepare("insert into location(id,type_id,name,parent_id) values (?, 2, ?, 0)");
    for (int l = 1; l <= 100; ++l) {
        // Ids are negative: location 7 is stored as -7, and the items below negate their location
        // in the same way to find it.
        location->Set(1, int32_t(-l));
        location->Set(2, "Room " + std::to_string(l));
        location->Execute();
    }
    DBC::Statement category = DBC::StatementFactory(database, transaction);
    // A category whose name is already in the database is updated, not added a second time.
    category->Prepare("update or insert into category(name) values (?) matching (name)");
    for (int c = 200; c < 220; ++c) {
        category->Set(1, "Category " + std::to_string(c));
        category->Execute();
    }
    DBC::Statement item = DBC::StatementFactory(database, transaction);
    item->Prepare("insert into item(id,location_id) values (?, ?)");
    DBC::Statement property = DBC::StatementFactory(database, transaction);
    property->Prepare("insert into item_property(item_id,property_name,property_value) values (?, ?, ?)");
    DBC::Statement note = DBC::StatementFactory(database, transaction);
    note->Prepare("insert into item_note(item_id,description,cost,datum) values (?, ?, ?, ?)");
    DBC::Date purchased;
    // The purchase date the old file holds as 7, 3, 105, with years counted from 1900.
    purchased.SetDate(2005, 3, 7);
    // The locations use -1 to -100, so the items go on from -101 downwards.
    int id = -101;
    const auto setProperty = [&](int itemId, const char* name, const std::string& value) {
        property->Set(1, int32_t(itemId));
        property->Set(2, std::string(name));
        property->Set(3, value);
        property->Execute();
    };
    // Each item takes ten executions: the item, seven properties and two notes. With the 100
    // locations and 20 categories, 10,000 items make 100,120.
    for (const OldItem& old : items) {
        item->Set(1, int32_t(id));
        item->Set(2, int32_t(-old.location));
        item->Execute();
        setProperty(id, "Value", std::to_string(old.value));
        setProperty(id, "Name", old.name);
        setProperty(id, "Category", "Category " + std::to_string(old.category));
        // The old file keeps the comment in two fields; here they become one value of two lines.
        setProperty(id, "Comment", old.comment1 + "\r\n" + old.comment2);
        setProperty(id, "Serial", old.serial);
        setProperty(id, "Insured", "Acme");
        // The name is rebuilt from the policy's id as OldFile does it: 302 gives P-302.
        setProperty(id, "Policy", "P-" + std::to_string(old.policy));
        for (const char* description : {"Shop", "Price update"}) {
            note->Set(1, int32_t(id));
            note->Set(2, std::string(description));
            note->Set(3, std::to_string(old.price));
            note->Set(4, purchased);
            note->Execute();
        }
        --id;
    }
    // Falls inside the time main measures, so the cost of storing the rows is counted.
    transaction->Commit();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    // atoi gives 0 for text that is not a number, so such an argument ends here too.
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [items]\n", argv[0]);
        return 2;
    }
    // wxWidgets must be initialised before its classes are used; the object lives to the end of
    // main, which keeps the library up for all of the work below.
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "cannot initialise wxWidgets\n");
        return 1;
    }
    const std::string folder = MakeBenchFolder("import-bench");
    if (folder.empty())
        return 1;

    int result = 0;
    // Failures below are thrown, so that they meet in one handler and the folder is still removed
    // afterwards.
    try {
        const std::vector<OldItem> items = MakeItems(count);
        const std::string oldFile = folder + "/home.idb";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file's size is taken and the importer opens it. Binary mode keeps the bytes from
        // being changed as line ends.
        std::ofstream(oldFile, std::ios::binary) << OldFile(items);
        std::printf("old file: %d items, %.1f MiB\n", count, double(fs::file_size(oldFile)) / (1 << 20));

        // Each of the three routes gets a database of its own, so none meets rows another has
        // written. Attaching stays outside the timed parts.
        Attach(folder + "/imported");
        SilentPrompts prompts;
        const auto reading = std::chrono::steady_clock::now();
        QhiImporter importer(prompts);
        wxArrayString lines;
        // Starting value for the ids of new rows, below zero as in InsertDirectly. The table route
        // has its own counter, which starts at -1 again.
        int nextId = -1;
        // Import runs only if Load succeeded; both count as reading time.
        if (!importer.Load(wxString::FromUTF8(oldFile)) || !importer.Import(lines, nextId, 0))
            throw std::runtime_error("the old file was not read");
        const double readSeconds = Seconds(reading);
        const auto running = std::chrono::steady_clock::now();
        const ImportRunOutcome outcome
            = RunImportLines(prompts, GetDatabaseConnection(), lines, QhiReadingPath::Pages);
        const double runSeconds = Seconds(running);
        // Any outcome but a commit makes the figures meaningless, so it ends the benchmark as a
        // failure.
        if (outcome != ImportRunOutcome::Committed)
            throw std::runtime_error("the import was not stored");
        // RunImportLines and InsertDirectly are pointed at the current connection, not at a
        // folder, so this one is closed before the next is attached.
        Detach();
        std::printf("import: reading the file into %zu lines %.2f s, running them in one transaction %.2f s "
                    "(%.0f lines/s), total %.2f s\n",
                    lines.size(), readSeconds, runSeconds, lines.size() / runSeconds,
                    readSeconds + runSeconds);

        Attach(folder + "/reference");
        const auto direct = std::chrono::steady_clock::now();
        InsertDirectly(items);
        const double directSeconds = Seconds(direct);
        Detach();
        std::printf("reference: the same rows through prepared statements %.2f s\n", directSeconds);

        // The packets are made in memory before the clock starts; the timed part begins with
        // reading them.
        const std::map<wxString, std::string> tables = OldInventoryPackets(OldInventoryTables(items));
        size_t packetBytes = 0;
        for (const auto& table : tables)
            packetBytes += table.second.size();
        Attach(folder + "/tables");
        const auto converting = std::chrono::steady_clock::now();
        wxArrayString tableLines;
        int tableNextId = -1;
        const QhiTableReader reader = PacketReader(tables);
        if (!ConvertQhiTables(prompts, tableLines, reader, tableNextId, 0))
            throw std::runtime_error("the tables were not converted");
        const double convertSeconds = Seconds(converting);
        const auto runningTables = std::chrono::steady_clock::now();
        // The same runner as for the paged file, so the two running times differ by the lines they
        // are given and the path named here.
        const ImportRunOutcome tablesOutcome
            = RunImportLines(prompts, GetDatabaseConnection(), tableLines, QhiReadingPath::Tables);
        const double runTablesSeconds = Seconds(runningTables);
        if (tablesOutcome != ImportRunOutcome::Committed)
            throw std::runtime_error("the tables' import was not stored");
        Detach();
        std::printf("table path (packets as the exchange tool writes them, %.1f MiB; the tool's run not "
                    "included): reading and converting them into %zu lines %.2f s, running them %.2f s "
                    "(%.0f lines/s), total %.2f s\n",
                    double(packetBytes) / (1 << 20), tableLines.size(), convertSeconds, runTablesSeconds,
                    tableLines.size() / runTablesSeconds, convertSeconds + runTablesSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    // With the error code, a folder that cannot be deleted neither throws nor changes the
    // program's result.
    fs::remove_all(folder, ignored);
    return result;
}
