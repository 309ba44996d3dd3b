// Reading of numbers that users type as free text into item properties
// ("Value", "Quantity").
#pragma once

#include <wx/string.h>

// Keeps the digits of the text and takes the last ',' or '.' before the last
// digit as the decimal point; signs, blanks, currency symbols and letters are
// skipped, and a separator at the very start is ignored. A text without
// digits gives the largest finite double when `emptyIsLargest` is set, else
// 0. Converted in the C locale whatever the user's locale.
double ReadNumericText(const wxString& text, bool emptyIsLargest);
