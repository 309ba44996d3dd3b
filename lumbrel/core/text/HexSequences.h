// Decoding of "0x" escapes in SQL lines and picture data of the import.
#pragma once

#include <wx/string.h>

// Replaces, in place, each "0x" followed by exactly two hexadecimal digits
// (not "00") by the character with that code, resuming the search one
// position after each replacement.  A sequence cut short by the end of the
// text shows an "Invalid hex sequence" box with the whole text; any other
// bad sequence shows a "Cannot convert hex sequence" box with its four
// characters.  Either stops the decoding, leaving that sequence and the rest
// as they were, and the result is false; failure, when given, then receives
// a short description naming the sequence.  True when every sequence was
// decoded.
bool DecodeHexSequences(wxString& text, wxString* failure = nullptr);

// The value of a hexadecimal digit (either case), -1 for any other
// character.
int HexDigitValue(wxUniChar c);
