// The field choice of the search bar and of find and replace: "in all
// fields" first, then one entry per stored property in the order of the
// property indexes 0 to 11 (the location cannot be chosen).  Entry f > 0
// means the property GetPropertyName(f - 1).
#pragma once

#include <wx/arrstr.h>

// The thirteen entries, not translated: they name the stored properties.
wxArrayString GetSearchFieldNames();
