/*
 * Builds the text of the CSV export without touching a file. The item line and the header walk the
 * same property table, which keeps values and column names in step, and both kinds of note output
 * share one helper for their three fields. Each finished line carries its own line end, so callers
 * can write the results one after another.
 */
#include "CsvLines.h"

#include "Item.h"
#include "NoteDateText.h"

namespace {

const char* const LineEnd = "\r\n";

// The properties of the item file, in the export's own order.
const char* const ExportedProperties[]
    = {"Name",     "Category", "Location", "Serial",  "Barcode", "Color", "Comment",
       "Quantity", "Year",     "Value",    "Expires", "Insured", "Policy"};

// The quoted date, description and cost of a note, each after a comma.
wxString NoteFields(const ItemNote& note)
{
    return wxS(",") + QuoteCsvField(FormatNoteDate(note.date)) + wxS(",") + QuoteCsvField(note.description)
        + wxS(",") + QuoteCsvField(note.cost);
}

} // namespace

wxString QuoteCsvField(const wxString& value)
{
    // Works on a copy. The value 5" disk becomes "5"" disk", and commas or line breaks inside a
    // value need no further treatment because the outer quotes enclose them.
    wxString quoted = value;
    quoted.Replace(wxS("\""), wxS("\"\""));
    return wxS("\"") + quoted + wxS("\"");
}

wxString CsvHeaderLine()
{
    wxString line = QuoteCsvField(wxS("RecordID"));
    for (const char* name : ExportedProperties)
        line += wxS(",") + QuoteCsvField(wxString::FromAscii(name));
    return line + LineEnd;
}

wxString CsvItemLine(const Item& item, bool includeNotes)
{
    // An item line has 1 + 13 fields, plus three for each note: with two notes it has 20, so lines
    // can be longer than the header.
    wxString line = wxString::Format(wxS("%d"), item.GetId());
    for (const char* name : ExportedProperties)
        line += wxS(",") + QuoteCsvField(item.GetProperty(wxString::FromAscii(name)));
    if (includeNotes)
        for (const ItemNote& note : item.GetNotes())
            line += NoteFields(note);
    return line + LineEnd;
}

wxString CsvNoteLines(const Item& item)
{
    wxString lines;
    for (const ItemNote& note : item.GetNotes())
        lines += wxString::Format(wxS("%d"), item.GetId()) + NoteFields(note) + LineEnd;
    return lines;
}

wxString PhotoFilePath(const wxString& directory, int itemId, int position)
{
    // Item 7 at position 0 gives item0007-photo00.jpg. The widths are minimums, so item 12345
    // keeps all its digits.
    return directory + wxString::Format(wxS("/item%04d-photo%02d.jpg"), itemId, position);
}
