// The names of the item properties that the program itself uses. The index
// of a name is also the index of the item-list column showing it, and the
// search field choice k stands for the name at index k - 1.
#pragma once

#include <wx/string.h>

constexpr int PropertyNameCount = 13;

// The property name at the index (0 "Name" ... 12 "Location"); an empty text
// for any other index.
wxString GetPropertyName(int index);
