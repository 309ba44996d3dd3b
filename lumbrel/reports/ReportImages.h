// The report's photos in wxWidgets' in-memory file system, where the HTML
// printing reads them under "memory:" names.  A build stores its photos and
// lists their names; the next build removes them first.  Calls wxWidgets
// only.
#pragma once

#include <wx/arrstr.h>
#include <wx/image.h>

// Registers the in-memory file system with wxFileSystem; the registry owns
// the handler until the library shuts down.
void RegisterReportImageHandler();

// Stores the picture as the JPEG file "image<number>.jpg" and appends that
// name to the list, also when the library could not store it (it logs that
// itself); returns the name.
wxString StoreReportImage(int imageNumber, const wxImage& picture, wxArrayString& names);

// Removes every listed file, in list order, and empties the list.
void ReleaseReportImages(wxArrayString& names);
