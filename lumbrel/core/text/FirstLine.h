// The first line of a text, for one-line views of texts that may hold
// several lines (list cells).
#pragma once

#include <wx/string.h>

// The text before its first carriage return, or else before its first line
// feed, followed by "..."; a text without line breaks whole.
wxString ShortenToFirstLine(const wxString& text);
