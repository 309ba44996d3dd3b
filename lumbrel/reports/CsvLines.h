// The lines of the CSV export: the item file's header and item lines, the
// notes file's lines, and the names of the photo files.  Texts are the
// program's wide strings; the export writes them as UTF-8.  Every line ends
// with CR LF.  Calls the model (Item) only.
#pragma once

#include <wx/string.h>

class Item;

// The value between double quotes, its double quotes doubled; nothing else
// changes.
wxString QuoteCsvField(const wxString& value);

// "RecordID" and the thirteen exported property names, each quoted.
wxString CsvHeaderLine();

// The item's id (unquoted) and its thirteen exported properties, followed,
// when includeNotes is set, by the date, description and cost of each note.
wxString CsvItemLine(const Item& item, bool includeNotes);

// One line per note of the item: its id (unquoted), date, description and
// cost; empty for an item without notes.
wxString CsvNoteLines(const Item& item);

// "<directory>/item<id>-photo<position>.jpg", the id at least four digits
// and the position at least two, padded with zeros.  The slash is added
// even when the directory ends with one.
wxString PhotoFilePath(const wxString& directory, int itemId, int position);
