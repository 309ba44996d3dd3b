// The generated old inventory of the import benchmarks: N items (100
// locations, 20 categories, 5 policies; per item its location, category,
// policy, value, name, a two-part comment, a serial number and a purchase),
// its nine old tables, and what both benchmarks need around them (silent
// prompts, copies of the shipped database, timing).
#pragma once

#include "DatabaseConnection.h"
#include "EnginePacket.h"
#include "ImportPrompts.h"
#include "OldDatabaseFile.h"
#include "QhiTables.h"

#include <wx/msgdlg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Says yes to everything and shows nothing.
class SilentPrompts : public ImportPrompts {
public:
    int Message(const wxString& text, const wxString& caption, long style, wxWindow*) override
    {
        if (caption != wxS("Import complete") && caption != wxS("Database changes saved successfully"))
            std::fprintf(stderr, "%s: %s\n", caption.utf8_string().c_str(), text.utf8_string().c_str());
        return (style & wxYES_NO) ? wxYES : wxOK;
    }
    std::unique_ptr<ImportProgress> StartProgress(const wxString&, const wxString&, int) override
    {
        class Quiet : public ImportProgress {
        public:
            bool Update(int, const wxString&) override { return true; }
            void Hide() override {}
        };
        return std::make_unique<Quiet>();
    }
};

struct OldItem {
    int id, location, category, policy;
    double value, price;
    std::string name, comment1, comment2, serial;
};

inline std::vector<OldItem> MakeItems(int count)
{
    std::vector<OldItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back({1000 + i, 1 + i % 100, 200 + i % 20, 300 + i % 5, 10.0 + i % 900, 5.25 + i % 50,
                         "Item " + std::to_string(i), "Bought at the fair", "Works well",
                         "SN-" + std::to_string(i * 31)});
    return items;
}

inline std::u16string Utf16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::u16string Utf16(int number)
{
    return Utf16(std::to_string(number));
}

// The nine tables of the same inventory in an old single-file database.  No
// pictures: their search would ask for a folder.
inline std::vector<OldTable> OldInventoryTables(const std::vector<OldItem>& items)
{
    const EngineColumn id = {"", ftLongInt, 4};
    const auto named = [](EngineColumn column, const char* name) {
        column.name = name;
        return column;
    };
    const EngineColumn text = {"", ftString, 40};
    const std::vector<EngineColumn> link = {named(id, "leftID"), named(id, "rightID")};
    std::vector<EngineRow> categories, locations, placed, rows, categoryItems, policies, itemPolicies;
    for (int c = 200; c < 220; ++c)
        categories.push_back({Utf16(c), Utf16("Category " + std::to_string(c))});
    for (int l = 1; l <= 100; ++l)
        locations.push_back({Utf16(l), Utf16("Room " + std::to_string(l))});
    for (int p = 300; p < 305; ++p)
        policies.push_back({Utf16(p), u"Acme", u"Home", Utf16("P-" + std::to_string(p))});
    for (const OldItem& item : items) {
        placed.push_back({Utf16(item.id), Utf16(item.location)});
        rows.push_back({Utf16(item.id), Utf16(item.name), Utf16(item.comment1), Utf16(item.comment2),
                        Utf16(item.serial), u"07.03.2005", Utf16(int(item.price * 100)),
                        Utf16(int(item.value * 100)), u"Shop", u""});
        categoryItems.push_back({Utf16(item.category), Utf16(item.id)});
        itemPolicies.push_back({Utf16(item.id), Utf16(item.policy)});
    }
    std::vector<OldTable> tables;
    tables.push_back(
        OldTable {"Category.dat", {named(id, "CategoryID"), named(text, "CategoryName")}, categories});
    tables.push_back(
        OldTable {"Location.dat", {named(id, "LocationID"), named(text, "LocationName")}, locations});
    tables.push_back(OldTable {"ItemLocation.dat", link, placed});
    tables.push_back(OldTable {"Item.dat",
                               {named(id, "ItemID"),
                                named(text, "ItemName"),
                                named(text, "Model"),
                                {"Notes", ftMemo, 4},
                                named(text, "SerialNumber"),
                                {"PurchaseDate", ftDate, 4},
                                named(id, "PurchasePrice"),
                                named(id, "ReplacementPrice"),
                                named(text, "PurchaseLocation"),
                                {"Photo", ftBlob, 4}},
                               rows});
    tables.push_back(OldTable {"CategoryItem.dat", link, categoryItems});
    tables.push_back(OldTable {"Policy.dat",
                               {named(id, "PolicyID"), named(text, "CompanyName"), named(text, "PolicyName"),
                                named(text, "PolicyNumber")},
                               policies});
    tables.push_back(OldTable {"ItemPolicy.dat", link, itemPolicies});
    tables.push_back(OldTable {"Image.dat", {named(id, "ImageID"), {"ImagePathName", ftString, 255}}, {}});
    tables.push_back(OldTable {"ImageItem.dat", link, {}});
    return tables;
}

// The tables as the exchange tool exports them, by table name.
inline std::map<wxString, std::string> OldInventoryPackets(const std::vector<OldTable>& tables)
{
    std::map<wxString, std::string> packets;
    for (const OldTable& table : tables)
        packets[wxString::FromUTF8(table.name)] = EnginePacket(table.columns, table.rows);
    return packets;
}

// A fresh copy of the shipped database in its own folder, attached and
// upgraded.
inline void Attach(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(LUMBREL_BASE_DATABASE, folder + "/lumbrel.fdb");
    ::setenv("LUMBREL_DIRECTORY", folder.c_str(), 1);
    OpenDatabase(GetDatabaseConnection());
}

inline void Detach()
{
    DisconnectDatabase(GetDatabaseConnection());
    GetDatabaseConnection().database = DBC::Database();
}

// The work folder of a benchmark run: new under the temporary folder
// (the caller removes it), also holding the embedded engine's lock files
// unless FIREBIRD_LOCK names a folder; "" when it cannot be made.
inline std::string MakeBenchFolder(const std::string& name)
{
    std::string folder = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return std::string();
    }
    if (!std::getenv("FIREBIRD_LOCK")) {
        std::filesystem::create_directories(folder + "/lock");
        ::setenv("FIREBIRD_LOCK", (folder + "/lock").c_str(), 1);
    }
    return folder;
}

// Reads the old tables from their packets in memory.
inline QhiTableReader PacketReader(const std::map<wxString, std::string>& packets)
{
    return [&packets](const wxString& table, const std::vector<wxString>& wanted, QhiRows& rows) {
        wxString error;
        if (!ReadDataPacketBytes(packets.at(table), table, wanted, rows, error))
            throw std::runtime_error(error.utf8_string());
        return true;
    };
}
