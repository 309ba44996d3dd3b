/*
 * Extracts chosen columns from an XML data packet by plain text search, without an XML parser.
 * ReadDataPacketBytes turns bytes into text and hands it to ReadDataPacket, which collects the
 * column names from the field definitions and then walks the rows. Values come out in the order of
 * the wanted names. Rows are appended to the caller's list, and those read before an error stay
 * there.
 */
#include "DataPacket.h"

#include "HexSequences.h"
#include "StrictText.h"

#include <wx/intl.h>

#include <algorithm>

namespace {

// The character a reference such as "#13" or "#x41" stands for; 0 when it
// is not a valid one.
wxUniChar CharacterReference(const wxString& body)
{
    const bool hex = body.length() > 1 && (body[1] == 'x' || body[1] == 'X');
    const size_t first = hex ? 2 : 1;
    // Refuses a bare "#" or "#x". At most eight digits are accepted, so the sum below fits in 32
    // bits even in hexadecimal.
    if (body.length() <= first || body.length() - first > 8)
        return wxUniChar(0);
    unsigned long code = 0;
    for (size_t i = first; i < body.length(); ++i) {
        const int digit = HexDigitValue(body[i]);
        if (digit < 0 || (!hex && digit > 9))
            return wxUniChar(0);
        // For "#x41" this gives 4 * 16 + 1 = 65, the letter A; for "#13" it gives 1 * 10 + 3 = 13.
        code = code * (hex ? 16 : 10) + unsigned(digit);
    }
    // Zero doubles as the failure value, so a reference to it is refused, as are surrogates and
    // codes beyond the Unicode range.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return wxUniChar(0);
    return wxUniChar(code);
}

} // namespace

wxString DecodeEntities(const wxString& text)
{
    if (text.find('&') == wxString::npos)
        return text;
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } named[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};
    wxString decoded;
    decoded.reserve(text.length());
    size_t position = 0;
    while (position < text.length()) {
        const size_t amp = text.find('&', position);
        if (amp == wxString::npos) {
            decoded.append(text, position, wxString::npos);
            break;
        }
        decoded.append(text, position, amp - position);
        const size_t semicolon = text.find(';', amp + 1);
        bool replaced = false;
        // The distance limit keeps a stray ampersand from pairing with a far semicolon. The
        // longest hexadecimal form without leading zeros, "&#x10FFFF;", has a distance of 9 and
        // fits.
        if (semicolon != wxString::npos && semicolon - amp <= 10) {
            const wxString body = text.substr(amp + 1, semicolon - amp - 1);
            if (body.StartsWith(wxS("#"))) {
                const wxUniChar c = CharacterReference(body);
                if (c != 0) {
                    decoded << c;
                    replaced = true;
                }
            } else {
                for (const auto& entity : named) {
                    if (body == entity.name) {
                        decoded << wxUniChar(entity.character);
                        replaced = true;
                        break;
                    }
                }
            }
        }
        // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again, because
        // the search resumes after the semicolon.
        if (replaced) {
            position = semicolon + 1;
        } else {
            // An unknown reference stays as written. Moving on by one character lets a real one
            // inside the same stretch still be found: "a & b&lt;" becomes "a & b<".
            decoded << wxUniChar('&');
            position = amp + 1;
        }
    }
    return decoded;
}

wxString DecodeXmlName(const wxString& name)
{
    if (name.find(wxS("_x")) == wxString::npos)
        return name;
    wxString decoded;
    decoded.reserve(name.length());
    size_t position = 0;
    while (position < name.length()) {
        // An escape is seven characters long, and the length check comes first so that the indexes
        // stay inside the name. "Item_x0020_No" becomes "Item No".
        if (position + 7 <= name.length() && name[position] == '_' && name[position + 1] == 'x'
            && name[position + 6] == '_') {
            unsigned code = 0;
            bool hex = true;
            for (size_t i = position + 2; i < position + 6 && hex; ++i) {
                const int digit = HexDigitValue(name[i]);
                hex = digit >= 0;
                code = code * 16 + unsigned(std::max(digit, 0));
            }
            // Escapes for zero or a surrogate are not decoded; their text is copied through
            // unchanged.
            if (hex && code != 0 && (code < 0xD800 || code > 0xDFFF)) {
                decoded << wxUniChar(code);
                position += 7;
                continue;
            }
        }
        decoded << name[position];
        ++position;
    }
    return decoded;
}

bool ReadDataPacket(const wxString& packet, const wxString& tableName, const std::vector<wxString>& wanted,
                    QhiRows& rows, wxString& error)
{
    const size_t fieldsEnd = packet.find(wxS("</FIELDS"));
    if (fieldsEnd == wxString::npos) {
        error = wxString(_("Cannot find end of FIELDS definition in xml for table ")) + tableName;
        return false;
    }
    static const wxString fieldStart = wxS("<FIELD attrname=\"");
    // Each column's name and the XML name the rows carry it under.
    std::vector<wxString> columns;
    std::vector<wxString> written;
    size_t position = 0;
    while (position < fieldsEnd) {
        const size_t start = packet.find(fieldStart, position);
        if (start == wxString::npos || start >= fieldsEnd)
            break;
        const size_t nameStart = start + fieldStart.length();
        const size_t quote = packet.find('"', nameStart);
        if (quote == wxString::npos)
            break;
        // The two lists run in parallel: for one column, written may hold "Item_x0020_No" and
        // columns "Item No". Callers ask by the second, rows are searched by the first.
        written.push_back(DecodeEntities(packet.substr(nameStart, quote - nameStart)));
        columns.push_back(DecodeXmlName(written.back()));
        position = quote + 1;
    }
    if (columns.empty()) {
        error = wxString(_("No columns found in ")) + tableName;
        return false;
    }
    // Checked before the rows, so a missing column is an error even in a packet without rows, and
    // the lookup for the patterns below cannot fail.
    for (const wxString& name : wanted) {
        if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
            error = wxString(_("No value for column ")) + name;
            return false;
        }
    }

    // The attribute patterns to find, one per wanted column; the quote and
    // blank before the name keep "State" from matching inside "RowState".
    std::vector<wxString> patterns;
    for (const wxString& name : wanted) {
        const size_t column = size_t(std::find(columns.begin(), columns.end(), name) - columns.begin());
        // The leading quote is the one closing the previous attribute's value, so an attribute is
        // matched only when another stands before it.
        patterns.push_back(wxS("\" ") + written[column] + wxS("=\""));
    }
    static const wxString rowStart = wxS("<ROW ");
    static const wxString rowEnd = wxS("\" />");
    position = fieldsEnd;
    for (;;) {
        const size_t row = packet.find(rowStart, position);
        // Running out of rows is the normal end; a packet with no rows at all succeeds too.
        if (row == wxString::npos)
            return true;
        size_t end = packet.find(rowEnd, row);
        if (end == wxString::npos)
            end = packet.length(); // a packet cut inside its last row
        QhiRow values;
        values.reserve(wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            // Each search starts at the row's beginning, so the attributes may stand in another
            // order than wanted. A hit at or past the end belongs to a later row and counts as
            // missing.
            const size_t found = packet.find(patterns[i], row);
            if (found == wxString::npos || found >= end) {
                error = wxString(_("No value for column ")) + wanted[i];
                return false;
            }
            const size_t valueStart = found + patterns[i].length();
            const size_t valueEnd = packet.find('"', valueStart);
            if (valueEnd == wxString::npos) {
                error = wxString(_("Unterminated string for column ")) + wanted[i];
                return false;
            }
            // Decoded only after the value is cut out, so a "&quot;" inside it is not taken for
            // the closing quote.
            values.push_back(DecodeEntities(packet.substr(valueStart, valueEnd - valueStart)));
        }
        rows.push_back(std::move(values));
        position = end;
    }
}

bool ReadDataPacketBytes(const std::string& bytes, const wxString& tableName,
                         const std::vector<wxString>& wanted, QhiRows& rows, wxString& error)
{
    wxString packet;
    DecodeStrictText(bytes, packet);
    // Done before entities are decoded, so a carriage return written as "&#13;" is still a
    // reference here and is not affected.
    NormalizeLineEnds(packet);
    return ReadDataPacket(packet, tableName, wanted, rows, error);
}
