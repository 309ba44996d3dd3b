// Case handling of item texts: upper-casing for the search and the
// case-insensitive ordering of the item list.
#pragma once

#include <wx/string.h>

// Maps every character through the C library's wide upper-case mapping.
wxString ToUpperText(const wxString& text);

// Compares two texts character by character after the C library's wide
// lower-case mapping; a proper prefix orders before the longer text.
// Returns a negative number, 0 or a positive number.
int CompareNoCase(const wxString& a, const wxString& b);
