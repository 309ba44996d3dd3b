// Removal of trailing white space from texts read from or written to the
// database.
#pragma once

#include <wx/string.h>

// Returns the text without its trailing blanks, tabs, line feeds, vertical
// tabs, form feeds and carriage returns; other characters (such as a
// no-break space) stay.
wxString TrimTrailingWhitespace(const wxString& text);

// The same, removing them from the text itself.
void RemoveTrailingWhitespace(wxString& text);
