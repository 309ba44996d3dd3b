// One entry of the program's popup menus: a normal item with its label, help
// text and, when given, a picture from the compiled-in XPM data.
#pragma once

#include <wx/string.h>

class wxMenu;

// Appends the entry; image may be null for an entry without a picture.
void AppendMenuEntry(wxMenu* menu, int id, const wxString& label, const wxString& help,
                     const char* const* image);
