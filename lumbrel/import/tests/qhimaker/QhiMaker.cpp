// qhimaker: makes an old single-file inventory database with the engine, as
// the import's tests and benchmark need one.
//
//   qhimaker DATABASE DESCRIPTION
//
// Lays down an empty single-file container at DATABASE (an existing file is
// replaced), then creates in it, through the engine's dataset tables, the
// tables that DESCRIPTION lists and appends their rows.  DESCRIPTION is a
// text file of lines:
//   table NAME                  a new table (e.g. Item.dat)
//   column NAME TYPE [SIZE]     TYPE: string, integer, memo, date or blob
//   row V1<TAB>V2...            one value per column; \t \r \n \\ escape
// Names and values are the engine's Windows-1252 bytes.  An empty value
// leaves the field empty; a date is "dd.mm.yyyy" (anything else is handed to
// the field as text).  Exit status: 0 made, 1 failure, 2 usage.
//
// It calls the engine's dataset layer and the compound-file builder of the
// engine's tests; the inventory program itself links none of it.
#include "CompoundBuilder.h"
#include "SysDateTime.h"
#include "VlxDataSetTable.h"
#include "VlxDatabase.h"
#include "VlxEng.h"
#include "VlxLanguageStartup.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ColumnSpec {
    std::string name;
    TVlxDataType type = dtString;
    int32_t size = 0;
};

struct TableSpec {
    std::string name;
    std::vector<ColumnSpec> columns;
    std::vector<std::vector<std::string>> rows;
};

TVlxDataType TypeNamed(const std::string& name)
{
    if (name == "string")
        return dtString;
    if (name == "integer")
        return dtInteger;
    if (name == "memo")
        return dtMemo;
    if (name == "date")
        return dtDate;
    if (name == "blob")
        return dtBlob;
    throw std::runtime_error("unknown column type " + name);
}

std::vector<std::string> RowValues(const std::string& text)
{
    std::vector<std::string> values(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            values.emplace_back();
        } else if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            values.back() += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            values.back() += c;
        }
    }
    return values;
}

std::vector<TableSpec> ReadDescription(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<TableSpec> tables;
    std::string line;
    while (std::getline(in, line)) {
        const std::string word = line.substr(0, line.find(' '));
        const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "table") {
            tables.push_back(TableSpec {rest, {}, {}});
        } else if (word == "column" && !tables.empty()) {
            std::istringstream fields(rest);
            ColumnSpec column;
            std::string type;
            fields >> column.name >> type >> column.size;
            column.type = TypeNamed(type);
            tables.back().columns.push_back(column);
        } else if (word == "row" && !tables.empty()) {
            tables.back().rows.push_back(RowValues(rest));
            if (tables.back().rows.back().size() != tables.back().columns.size())
                throw std::runtime_error("a row of " + tables.back().name + " has another number of values");
        } else if (!line.empty()) {
            throw std::runtime_error("cannot read the line: " + line);
        }
    }
    return tables;
}

void SetValue(TField& field, TVlxDataType type, const std::string& value)
{
    int day = 0, month = 0, year = 0;
    char dot1 = 0, dot2 = 0;
    std::istringstream date(value);
    if (type == dtDate && value.size() == 10 && (date >> day >> dot1 >> month >> dot2 >> year) && dot1 == '.'
        && dot2 == '.')
        field.SetAsDateTime(EncodeDate(year, month, day));
    else
        field.SetAsString(value);
}

void MakeTable(const TableSpec& spec)
{
    VlxDataSet::TVlxTable table(nullptr);
    table.SetDatabaseName("OldInventory");
    table.SetTableName(spec.name);
    for (const ColumnSpec& column : spec.columns)
        table.FieldDefsVlx().Add(column.name, column.type, column.size);
    table.CreateTable();
    table.Open();
    for (const std::vector<std::string>& row : spec.rows) {
        table.Append();
        for (size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty() && spec.columns[c].type != dtBlob)
                SetValue(*table.FieldByName(spec.columns[c].name), spec.columns[c].type, row[c]);
        table.Post();
    }
    table.Close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qhimaker DATABASE DESCRIPTION\n");
        return 2;
    }
    VlxLanguage::Initialize();
    VlxEng::InitializeUnit();
    int status = 0;
    try {
        const std::vector<TableSpec> tables = ReadDescription(argv[2]);
        builder::Container().Save(argv[1]);
        TVlxDatabase database(nullptr);
        database.SetDatabaseName("OldInventory");
        database.SetDatabaseType(dbtSingleFile);
        database.SetLocation(argv[1]);
        for (const TableSpec& table : tables)
            MakeTable(table);
        database.SetConnected(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qhimaker: %s\n", e.what());
        status = 1;
    }
    VlxEng::FinalizeUnit();
    VlxLanguage::Finalize();
    return status;
}
