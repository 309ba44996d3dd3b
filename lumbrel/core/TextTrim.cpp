/*
 * Cuts ASCII white space off the end of a text; a no-break space stays, and a text of white space
 * alone becomes empty.
 */
#include "TextTrim.h"

namespace {

bool IsTrailingSpace(wxUniChar c)
{
    switch (c.GetValue()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

wxString TrimTrailingWhitespace(const wxString& text)
{
    size_t end = text.length();
    while (end > 0 && IsTrailingSpace(text[end - 1]))
        --end;
    return text.substr(0, end);
}
