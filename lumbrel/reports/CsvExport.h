// The CSV export of a location's item list: the item file, the notes file
// and the photo files, with the export's messages shown over a parent
// window.  Calls the model, the photo store, the output files and
// wxWidgets' message boxes and progress dialog.
#pragma once

#include <wx/string.h>

class Location;
class wxWindow;

struct ExportRequest {
    wxString itemFile;        // empty: no item file
    wxString notesFile;       // empty: no notes file
    wxString photoDirectory;  // empty: no photos
    bool includeNotes = true; // notes appended to the item lines
};

// Exports the item list of the location (the main window's list: filtered
// and sorted) to the chosen outputs and reports the outcome in message
// boxes; nothing happens without a location.  Answers whether the export
// ran to its end.  Exceptions of the database layer and of the model pass
// on, after every output file has been closed.
bool RunCsvExport(Location* location, const ExportRequest& request, wxWindow* parent);
