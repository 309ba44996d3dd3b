/*
 * Builds the escaped text in one pass over the source, so the "&" of an inserted entity is never
 * escaped again.
 */
#include "EscapeHtml.h"

wxString EscapeHtml(const wxString& text, bool convertLineBreaks)
{
    wxString result;
    if (text.empty())
        return result;
    // Reserves for the unescaped length only; entities can make the string grow further.
    result.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c == '&')
            result += wxS("&amp;");
        else if (c == '<')
            result += wxS("&lt;");
        else if (c == '>')
            result += wxS("&gt;");
        else if (c == '"')
            result += wxS("&quot;");
        else if (convertLineBreaks && c == '\n')
            result += wxS("<BR>");
        else if (convertLineBreaks && c == '\r')
            continue;
        else
            result += c;
    }
    return result;
}
