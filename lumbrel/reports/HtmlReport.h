// The HTML inventory report: one document for a list of items, either a
// table with one row per item (optionally grouped by category or location)
// or one block per item with its photos, properties and notes.  The options
// are read from the print dialog once per build; the document is built in
// memory.  Calls the model (Item, Location), the photo store for full-size
// photos and the report's in-memory images.
#pragma once

#include "ItemListCache.h"

#include <wx/arrstr.h>
#include <wx/string.h>

class Item;
class Location;

struct ReportOptions {
    enum Grouping { ByCategory = 0, ByLocation = 1, NoGrouping = 2 };
    enum Photos { OneLargePhoto = 0, AllLargePhotos = 1, Thumbnails = 2, NoPhotos = 3 };

    bool tableForm = true;      // else one block per item
    int grouping = ByCategory;  // table form only
    int photos = OneLargePhoto; // item blocks only
    bool notes = false;         // item blocks only
    bool separatePages = true;  // item blocks only: a page break between blocks
    wxArrayString titles;       // the checked report column titles, in list order
};

// The table form's table: an outer black table holding the table of rows,
// whose black background shows through one pixel of cell spacing between the
// cells as the table's rules.
inline constexpr const char* kReportTableOpening
    = "<TABLE BGCOLOR=black CELLSPACING=0 cellpadding=0 BORDER=0 WIDTH=\"99%\"><tr><td>"
      "<TABLE BGCOLOR=\"black\" CELLSPACING=\"1\" WIDTH=\"100%\" CELLPADDING=\"3\" BORDER=\"0\">";
inline constexpr const char* kReportTableClosing = "</TABLE></td></tr></table>";

class HtmlReport {
public:
    // The report appends the names of the photos it stores in the in-memory
    // file system to imageFiles.
    HtmlReport(const ReportOptions& options, wxArrayString& imageFiles);

    // The whole document for the items; the list is copied, never reordered.
    // Throws JXError for a title without a property and passes database
    // exceptions of photo loading on.
    wxString Build(const ItemPtrList& items);

    void WriteHeader(wxString& html) const;
    void WriteFooter(wxString& html) const;
    void WriteGroupRow(wxString& html, const wxString& key) const;
    void WriteTableRow(wxString& html, const Item& item) const;
    void WriteItemBlock(wxString& html, Item& item);

private:
    void WritePhotos(wxString& html, Item& item);
    void WritePropertyTable(wxString& html, const Item& item) const;
    void WriteNotes(wxString& html, const Item& item) const;

    const ReportOptions& m_options;
    wxArrayString& m_imageFiles;
};

// The report of the location's item list as the print dialog builds it:
// "ERROR: location not set." for no location; otherwise, under the busy
// cursor, the previous build's photos are released and the document built.
wxString BuildInventoryReport(Location* location, const ReportOptions& options, wxArrayString& imageFiles);

// A property value as a report cell shows it: the item's property for the
// title, trailing white space removed, escaped, line breaks as "<BR>".
wxString ReportCellValue(const Item& item, const wxString& title);
