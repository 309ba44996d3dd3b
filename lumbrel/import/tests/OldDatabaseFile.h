// Old single-file inventory databases made for real: the tables are written
// as a description for the fixture maker (qhimaker), which creates them with
// the engine in a new single-file container; the exchange tool then reads
// them as it reads a user's old database.  The tests and the benchmark find
// both programs by the build paths given to them.
#pragma once

#include "DbTesting.h"
#include "EnginePacket.h"

#include <wx/strconv.h>
#include <wx/string.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// One old table: its name, its columns and its rows.
struct OldTable {
    std::string name;
    std::vector<EngineColumn> columns;
    std::vector<EngineRow> rows;
};

namespace olddb {

inline const char* TypeName(int32_t type)
{
    switch (type) {
    case ftString:
        return "string";
    case ftLongInt:
        return "integer";
    case ftMemo:
        return "memo";
    case ftDate:
        return "date";
    case ftBlob:
        return "blob";
    default:
        throw std::logic_error("no old column of this type");
    }
}

// The Windows-1252 bytes of the text, with the maker's escapes.
inline std::string Escaped(const std::u16string& text)
{
    const wxCharBuffer bytes = FromUtf16(text).mb_str(wxCSConv(wxFONTENCODING_CP1252));
    std::string out;
    for (const char* p = bytes.data(); p && *p; ++p)
        out += *p == '\t' ? "\\t"
            : *p == '\r'  ? "\\r"
            : *p == '\n'  ? "\\n"
            : *p == '\\'  ? "\\\\"
                          : std::string(1, *p);
    return out;
}

// Writes the description of one table to out.
inline void Describe(std::ostream& out, const OldTable& table)
{
    out << "table " << table.name << "\n";
    for (const EngineColumn& column : table.columns)
        out << "column " << column.name << " " << TypeName(column.type) << " " << column.size << "\n";
    for (const EngineRow& row : table.rows) {
        out << "row ";
        for (size_t c = 0; c < row.size(); ++c)
            out << (c ? "\t" : "") << Escaped(row[c]);
        out << "\n";
    }
}

// Writes the description of the tables to the file.
inline void WriteDescription(const std::string& file, const std::vector<OldTable>& tables)
{
    std::ofstream out(file, std::ios::binary);
    for (const OldTable& table : tables)
        Describe(out, table);
    if (!out.flush())
        throw std::runtime_error("cannot write " + file);
}

// Makes the database at path from the description file; raises when the
// maker fails.
inline void MakeOldDatabase(const std::string& maker, const std::string& path, const std::string& description)
{
    int code = 0;
    const std::string output = dbtesting::RunProgram({maker, path, description}, &code);
    if (code != 0)
        throw std::runtime_error("qhimaker ended with " + std::to_string(code) + " for " + path + ": " + output);
}

} // namespace olddb
