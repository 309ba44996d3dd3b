/*
 * Cuts a text at a line break; one that starts with a break becomes "...".
 */
#include "FirstLine.h"

wxString ShortenToFirstLine(const wxString& text)
{
    size_t cut = text.find(wxS('\r'));
    if (cut == wxString::npos)
        cut = text.find(wxS('\n'));
    if (cut == wxString::npos)
        return text;
    return text.substr(0, cut) + wxS("...");
}
