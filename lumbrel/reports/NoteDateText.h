// How the report and the export write the date of an item's note.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

// The date in local time in the "%x" form of the run-time library's current
// locale ("05/04/10" in the C locale); an empty text for a note without a
// date.
wxString FormatNoteDate(const wxDateTime& date);
