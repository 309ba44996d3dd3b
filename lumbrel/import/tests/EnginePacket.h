// Data packets written by the engine's own packet writer, the one the
// exchange tool exports a table with: the columns as the export declares
// them (name in Windows-1252, engine column type, size) and the rows as the
// engine's field texts ("dd.mm.yyyy" dates, numbers in decimal, "" for no
// value).  Only the tests and the benchmark link the writer; the program
// starts the tool.
#pragma once

#include "VlxTableColumns.h"
#include "VlxXmlTable.h"

#include <wx/string.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

struct EngineColumn {
    std::string name; // Windows-1252
    int32_t type;
    int32_t size;
};
using EngineRow = std::vector<std::u16string>;

// Writes the packet of the table to target + ".xml", as the tool does for
// its target.
inline void WriteEnginePacket(const std::string& target, const std::vector<EngineColumn>& columns,
                              const std::vector<EngineRow>& rows)
{
    TXmlTable table;
    table.SetFileName(target);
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
}

// The bytes of the packet, written in a folder of its own that is removed
// again.
inline std::string EnginePacket(const std::vector<EngineColumn>& columns, const std::vector<EngineRow>& rows)
{
    std::string folder = (std::filesystem::temp_directory_path() / "packet-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a folder for a packet");
    std::string bytes;
    try {
        WriteEnginePacket(folder + "/dump", columns, rows);
        std::ifstream in(folder + "/dump.xml", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (...) {
        std::filesystem::remove_all(folder);
        throw;
    }
    std::filesystem::remove_all(folder);
    return bytes;
}

// UTF-16 text (Basic Multilingual Plane only) as a wxString.
inline wxString FromUtf16(const std::u16string& text)
{
    wxString result;
    for (char16_t c : text)
        result << wxUniChar(unsigned(c));
    return result;
}
