// Reading the XML data packet that the exchange tool writes for one table:
// the column names of its FIELDS and, for every ROW, the values of the
// columns the caller wants, taken by name and with the packet's entities
// decoded.  A plain forward text search over the packet's fixed layout, in
// one pass; no XML library is needed for what the tool writes.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

using QhiRow = std::vector<wxString>;
using QhiRows = std::vector<QhiRow>;

// The packet text (decoded, line ends already LF) into rows: each row holds
// the values of the wanted columns in the order of the wanted list.  Rows
// are appended in file order; false with error set (the message to show) at
// the first problem, the rows before it kept.
bool ReadDataPacket(const wxString& packet, const wxString& tableName, const std::vector<wxString>& wanted,
                    QhiRows& rows, wxString& error);

// The same from the packet file's bytes: decoded strictly (a signature, else
// UTF-8; bytes that are not text give an empty packet, which has no FIELDS
// end), and the file's own CR LF made LF before any reference is decoded, so
// that a value's CR LF (written as references) survives.
bool ReadDataPacketBytes(const std::string& bytes, const wxString& tableName,
                         const std::vector<wxString>& wanted, QhiRows& rows, wxString& error);

// Decodes &amp; &lt; &gt; &quot; &apos; and character references in one
// left-to-right pass ("&amp;lt;" gives "&lt;"); anything else stays as it
// is.
wxString DecodeEntities(const wxString& text);

// A column name as the packet writes it (an XML name) back to the column's
// name: every _xHHHH_ (four hexadecimal digits) is the character of that
// code point ("First_x0020_Name" gives "First Name"); anything else stays.
wxString DecodeXmlName(const wxString& name);
