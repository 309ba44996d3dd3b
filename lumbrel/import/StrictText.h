// Turning bytes that another program wrote into text, strictly: a Unicode
// signature selects UTF-8, UTF-16 or UTF-32 in either byte order and is
// dropped; without one the bytes must be UTF-8.  Bytes that are not valid in
// the chosen encoding give no text at all rather than a guess.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>

// The decoded text; false (and an empty text) when the bytes are not valid.
bool DecodeStrictText(const std::string& bytes, wxString& text);

// Every CR LF pair becomes a single LF.
void NormalizeLineEnds(wxString& text);

// The lines of a text, split at LF with a CR before it dropped; a final line
// end does not start another line.
wxArrayString SplitLines(const wxString& text);
