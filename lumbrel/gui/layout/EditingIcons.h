// The pictures that the editing dialogs show as their window icons.
#pragma once

#include <wx/icon.h>

// A 14 by 16 sheet of paper with a folded corner and a pencil across it:
// the icon of the item and location dialogs.
extern const char* const location_properties_xpm[];
// A 16 by 16 page with lines of text: the icon of the category list dialog.
extern const char* const page16_xpm[];

// The icon made from an XPM picture, as the dialogs set it.
wxIcon IconFromXpm(const char* const* xpm);
