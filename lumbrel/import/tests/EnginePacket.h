// Data packets written by the engine's own packet writer, the one the
// exchange tool exports a table with: the columns as the export declares
// them (name in Windows-1252, engine column type, size) and the rows as the
// engine's field texts ("dd.mm.yyyy" dates, numbers in decimal, "" for no
// value).  Only the tests link the writer; the program starts the tool.
#pragma once

#include "ImportTestSupport.h"

#include "DbTesting.h"
#include "VlxTableColumns.h"
#include "VlxXmlTable.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

struct EngineColumn {
    std::string name; // Windows-1252
    int32_t type;
    int32_t size;
};
using EngineRow = std::vector<std::u16string>;

// The bytes of the packet the writer makes of the table.
inline std::string EnginePacket(const std::vector<EngineColumn>& columns, const std::vector<EngineRow>& rows)
{
    dbtesting::TempFolder folder;
    TXmlTable table;
    table.SetFileName(folder.File("dump"));
    for (const EngineColumn& column : columns)
        table.AddColumn(column.name, column.type, column.size);
    table.Writing = 1;
    table.Open();
    for (const EngineRow& row : rows) {
        table.Append();
        for (size_t c = 0; c < row.size(); ++c)
            table.SetFieldText(static_cast<int32_t>(c), row[c]);
        table.Post();
    }
    table.Close();
    return ReadTextFile(folder.File("dump.xml"));
}

// UTF-16 text (Basic Multilingual Plane only) as a wxString.
inline wxString FromUtf16(const std::u16string& text)
{
    wxString result;
    for (char16_t c : text)
        result << wxUniChar(unsigned(c));
    return result;
}
