/*
 * Forms the text lines that carry an import from the readers to the run, and tells their kind
 * again when they run. A statement former puts a fixed prefix before a finished statement, so the
 * run can read the kind from the marker and cut the statement out at kSqlStatementStart. Quotes
 * are doubled while the line is formed, and nothing here keeps state between calls.
 */
#include "ImportLineFormat.h"

#include <charconv>

const wxString kSqlLinePrefix = wxS("*** SQL: ");
const wxString kImageLinePrefix = wxS("*** IMG:");

const wxString kCategoryInsertPrefix = wxS("*** SQL: insert into category(name) select '");
const wxString kLocationInsertPrefix
    = wxS("*** SQL: insert into location(id,type_id,name,parent_id) values (");
const wxString kItemInsertPrefix = wxS("*** SQL: insert into item(id,location_id) values (");
const wxString kPropertyInsertPrefix
    = wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (");
const wxString kNoteInsertPrefix
    = wxS("*** SQL: insert into item_note(item_id,description,cost,datum) values (");

// The order of the tests decides mixed lines: one with both "*** SQL" and "*** IMG" is an image,
// one with both "*** SQL" and "*** ERROR" is SQL.
ImportLineKind KindOfLine(const wxString& line)
{
    if (line.Contains(wxS("*** IMG")))
        return ImportLineKind::Image;
    if (line.Contains(wxS("*** SQL")))
        return ImportLineKind::Sql;
    if (line.Contains(wxS("*** ERROR")))
        return ImportLineKind::Error;
    return ImportLineKind::Other;
}

ImportLineKind KindOfOwnLine(const wxString& line)
{
    if (line.StartsWith(wxS("*** IMG")))
        return ImportLineKind::Image;
    if (line.StartsWith(wxS("*** SQL")))
        return ImportLineKind::Sql;
    if (line.StartsWith(wxS("*** ERROR")))
        return ImportLineKind::Error;
    return ImportLineKind::Other;
}

wxString CategoryLine(const wxString& name)
{
    const wxString quoted = DoubledQuotes(name);
    // In Firebird rdb$database has exactly one row, so the select yields one row or none, and a
    // name met twice in the old file is inserted once.
    return kCategoryInsertPrefix + quoted
        + wxS("' from rdb$database where not exists (select 1 from category where name = '") + quoted
        + wxS("');");
}

wxString LocationLine(int id, const wxString& name, int parentId)
{
    return kLocationInsertPrefix + DecimalText(id) + wxS(", 2, '") + DoubledQuotes(name) + wxS("', ")
        + DecimalText(parentId) + wxS(")");
}

wxString ItemLine(int id, int locationId)
{
    return kItemInsertPrefix + DecimalText(id) + wxS(", ") + DecimalText(locationId) + wxS(")");
}

// Only value has its quotes doubled; property goes in as it stands and must be a fixed name
// without quotes.
wxString PropertyLine(int itemId, const wxString& property, const wxString& value)
{
    return kPropertyInsertPrefix + DecimalText(itemId) + wxS(", '") + property + wxS("', '")
        + DoubledQuotes(value) + wxS("')");
}

wxString ValueLine(int itemId, const wxString& amount)
{
    return kPropertyInsertPrefix + DecimalText(itemId) + wxS(", 'Value', ") + amount + wxS(")");
}

wxString DecimalText(int value)
{
    return wxString::Format(wxS("%d"), value);
}

wxString& DoubleSingleQuotes(wxString& text)
{
    text.Replace(wxS("'"), wxS("''"));
    return text;
}

wxString DoubledQuotes(wxString text)
{
    DoubleSingleQuotes(text);
    return text;
}

std::string FormatAmount(double amount)
{
    char buffer[400]; // the largest double has 309 digits before the point
    // A sign, 309 digits, the point and two decimals make 313 characters, so the buffer cannot run
    // out and the error code needs no test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::string DateFromBytes(const std::string& record, size_t position)
{
    // The casts keep bytes above 127 positive: 5, 3, 130 gives "2030-3-5".
    const unsigned day = static_cast<unsigned char>(record[position]);
    const unsigned month = static_cast<unsigned char>(record[position + 1]);
    const unsigned year = static_cast<unsigned char>(record[position + 2]) + 1900u;
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

wxString EscapeImagePath(const wxString& path)
{
    wxString escaped = path;
    // This replacement must come first, or it would break the "0x3A" written for a colon.
    // "C:\0x1.jpg" becomes "C0x3A\00x781.jpg".
    escaped.Replace(wxS("0x"), wxS("00x78"));
    escaped.Replace(wxS(":"), wxS("0x3A"));
    return escaped;
}
