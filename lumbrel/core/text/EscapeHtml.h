// Preparing texts for the HTML inventory report.
#pragma once

#include <wx/string.h>

// Returns the text with "&", "<", ">" and the double quote replaced by their
// entities, so that it can stand as element content or as a double-quoted
// attribute value.  When convertLineBreaks is set, a line feed becomes
// "<BR>" and a carriage return is dropped.  Nothing else changes.
wxString EscapeHtml(const wxString& text, bool convertLineBreaks);
