// vlxsample: makes a sample engine table to try the exchange tool on.
//
//   vlxsample FOLDER [ROWS] [stock]
//
// Creates FOLDER (a directory database) and in it the table people.dat with
// six columns (Id RecordId, Name String(50), Quantity LongInt, Price Float,
// Born Date, Note String(40)) holding ROWS records (default 10), and an
// index ByName. With "stock" the table is stock.dat with twelve columns:
// those six, Count SmallInt, Weight Float, Stamp DateTime, Active Boolean,
// Code String(12) and Notes Memo (SampleRows.h). An existing table of the
// name is replaced. Exit status: 0 ok, 1 failure, 2 usage.
#include "SampleRows.h"
#include "SysDateTime.h"
#include "VlxDataSetTable.h"
#include "VlxDatabase.h"
#include "VlxEng.h"
#include "VlxLanguageStartup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void MakeTable(const std::string& folder, int64_t rows, bool stock)
{
    TVlxDatabase database(nullptr);
    database.SetDatabaseName("SampleDatabase");
    database.SetLocation(folder);
    VlxDataSet::TVlxTable table(nullptr);
    table.SetDatabaseName("SampleDatabase");
    table.SetTableName(stock ? "stock.dat" : "people.dat");
    if (table.Exists())
        table.DeleteTable();
    table.FieldDefsVlx().Add("Id", dtAutoInc);
    table.FieldDefsVlx().Add("Name", dtString, 50);
    table.FieldDefsVlx().Add("Quantity", dtInteger);
    TVlxFieldDef* price = table.FieldDefsVlx().Add("Price", dtFloat);
    price->SetPrecision(2);
    table.FieldDefsVlx().Add("Born", dtDate);
    table.FieldDefsVlx().Add("Note", dtString, 40);
    if (stock) {
        table.FieldDefsVlx().Add("Count", dtSmallInt);
        table.FieldDefsVlx().Add("Weight", dtFloat)->SetPrecision(3);
        table.FieldDefsVlx().Add("Stamp", dtDateTime);
        table.FieldDefsVlx().Add("Active", dtBoolean);
        table.FieldDefsVlx().Add("Code", dtString, 12);
        table.FieldDefsVlx().Add("Notes", dtMemo);
    }
    table.IndexDefs().Add("ByName", "Name", TIndexOptions {});
    table.CreateTable();
    table.Open();
    TField* name = table.FieldByName("Name");
    TField* quantity = table.FieldByName("Quantity");
    TField* priceField = table.FieldByName("Price");
    TField* born = table.FieldByName("Born");
    TField* note = table.FieldByName("Note");
    for (int64_t i = 0; i < rows; ++i) {
        const VlxSample::TStockRow stockRow = VlxSample::StockRow(i);
        const VlxSample::TSampleRow& row = stockRow.base;
        table.Append();
        name->SetAsString(row.name);
        quantity->SetAsInteger(row.quantity);
        priceField->SetAsFloat(row.price);
        born->SetAsDateTime(EncodeDate(row.year, row.month, row.day));
        note->SetAsString(row.note);
        if (stock) {
            table.FieldByName("Count")->SetAsInteger(stockRow.count);
            table.FieldByName("Weight")->SetAsFloat(stockRow.weight);
            table.FieldByName("Stamp")->SetAsDateTime(
                EncodeDate(row.year, row.month, row.day)
                + EncodeTime(stockRow.hour, stockRow.minute, stockRow.second, stockRow.millisecond));
            table.FieldByName("Active")->SetAsBoolean(stockRow.active);
            table.FieldByName("Code")->SetAsString(stockRow.code);
            table.FieldByName("Notes")->SetAsString(stockRow.memo);
        }
        table.Post();
    }
    table.Close();
}

} // namespace

int main(int argc, char** argv)
{
    const bool stock = argc == 4 && std::string(argv[3]) == "stock";
    if (argc < 2 || argc > 4 || (argc == 4 && !stock)) {
        std::fprintf(stderr, "usage: vlxsample FOLDER [ROWS] [stock]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int64_t rows = argc > 2 ? std::atoll(argv[2]) : 10;
    if (rows < 0) {
        std::fprintf(stderr, "usage: vlxsample FOLDER [ROWS] [stock]\n");
        return 2;
    }
    VlxLanguage::Initialize();
    VlxEng::InitializeUnit();
    int status = 0;
    try {
        std::filesystem::create_directories(folder);
        MakeTable(folder, rows, stock);
        std::printf("%s/%s: %lld records\n", folder.c_str(), stock ? "stock.dat" : "people.dat",
                    static_cast<long long>(rows));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vlxsample: %s\n", e.what());
        status = 1;
    }
    VlxEng::FinalizeUnit();
    VlxLanguage::Finalize();
    return status;
}
