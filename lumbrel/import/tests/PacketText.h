// Data packets written the way the exchange tool writes them (CR LF line
// ends, values escaped), for the reader tests and the spy tool.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Escapes a UTF-8 value as the tool's writer does.
inline std::string EscapeValue(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// columns: name and type text; rows: one value per column (UTF-8, escaped
// here).
inline std::string PacketText(const std::vector<std::pair<std::string, std::string>>& columns,
                              const std::vector<std::vector<std::string>>& rows)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<DATAPACKET Version=\"2.0\">\r\n  <METADATA>\r\n    <FIELDS>\r\n";
    for (const auto& [name, type] : columns)
        text += "      <FIELD attrname=\"" + name + "\" fieldtype=\"" + type + "\" />\r\n";
    text += "    </FIELDS>\r\n  </METADATA>\r\n  <ROWDATA>\r\n";
    for (const auto& row : rows) {
        text += "    <ROW RowState=\"4";
        for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
            text += "\" " + columns[i].first + "=\"" + EscapeValue(row[i]);
        text += "\" />\r\n";
    }
    text += "  </ROWDATA>\r\n</DATAPACKET>\r\n";
    return text;
}
