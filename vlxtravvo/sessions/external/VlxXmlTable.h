// TXmlTable: writes the records of an engine table as an XML data packet.
// Write-only; the layout is binding to the byte, because the inventory
// program's import reads the packet with a text search of its own:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//     <METADATA>
//       <FIELDS>
//         <FIELD attrname="Name" fieldtype="string" WIDTH="20" />   one per column
//       </FIELDS>
//     </METADATA>
//     <ROWDATA>
//       <ROW RowState="4" Name="value" ... />                          one per record
//     </ROWDATA>
//   </DATAPACKET>
//
// Every line ends with CR LF; no byte-order mark.  Names and values go from
// the ANSI code page to UTF-8; in values the characters & < > " are written
// as &amp; &lt; &gt; &quot; and TAB, CR and LF as &#9; &#13; &#10;, so the
// packet is well-formed XML and a reader's attribute normalisation keeps
// them.  No value (NULL) is an empty attribute in every column.  A value
// holding another control character, which XML 1.0 cannot carry, refuses the
// export (ETable 153 naming the column and the record) and no file is left.
// Column names are XML names, written the same in the attrname of a FIELD
// line and as ROW attributes (XmlName): a character a name cannot hold
// becomes _xHHHH_ (its code point), which readers undo.  The column types
// and the value forms are in FieldTypeText and the writer of a row
// (VlxXmlTable.cpp).
//
// Calls VlxExtTable and VlxExtFile.
#pragma once

#include "VlxExtFile.h"
#include "VlxExtTable.h"

#include <memory>

class TXmlTable : public TFileTable {
public:
    TXmlTable() = default;
    ~TXmlTable() override;

    // Writing: adds ".xml" to a name without extension, creates the file
    // anew (an existing file is replaced) and writes the header.  Reading a
    // packet is not supported: raises ETable and leaves the file alone.
    void Open() override;
    // Writes the closing lines and releases the file; nothing for a table
    // whose file was never created.
    void Close() override;
    void Abandon() override;
    // Writes one ROW line; needs writing mode.
    void Post() override;
    void First() override {}
    void Next() override {}
    // Writes the buffered lines to the file.
    void Flush() override;
    // Position at or past the file size.
    bool Eof() override;
    // The file size and the position in bytes.
    int64_t GetRowCount() override;
    int64_t GetRowNo() override;

    // What stands between fieldtype=" and the closing quote of a FIELD line
    // for an engine column type; a String carries its WIDTH attribute.
    static std::string FieldTypeText(int32_t type, int32_t size);
    // A column name (ANSI) as an XML name in UTF-8: ASCII letters, "_" and,
    // after the first character, digits, "-" and "." stay, and so do the
    // Latin-1 letters; any other character becomes _xHHHH_ with the four
    // hexadecimal digits of its code point, and so does "_" before an "x",
    // the first character of a name that starts with "xml" (any case) and
    // the "R" of a column named RowState.  Names without such characters
    // stay as they are.
    static std::string XmlName(const std::string& name);

private:
    void Write(const std::string& text);
    void Write(const char* text);
    void WriteLine(const std::string& text);
    // The ANSI text in UTF-8 with the six characters escaped.
    void WriteText(const std::string& text);
    void WriteValue(int32_t type, const std::string& value);
    // Raises ETable 153 for a value XML 1.0 cannot carry.
    void CheckRow();

    std::unique_ptr<TExtFile> file_;
    std::string out_;
    // The XML name of each column, made when the file is opened.
    std::vector<std::string> xmlNames_;
    // What goes before each column's value in a ROW line: `" Name="`.
    std::vector<std::string> attributes_;
    int64_t posted_ = 0;
    // A value was refused: Close leaves no packet.
    bool refused_ = false;
};
