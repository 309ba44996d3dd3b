/*
 * Both trimming functions share one backward scan for the end of the kept text; one copies up to
 * it, the other erases from it.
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

size_t EndWithoutTrailingSpace(const wxString& text)
{
    size_t end = text.length();
    // The test for 0 comes first, so an all-blank text ends at 0 without reading before its start.
    while (end > 0 && IsTrailingSpace(text[end - 1]))
        --end;
    return end;
}

} // namespace

wxString TrimTrailingWhitespace(const wxString& text)
{
    return text.substr(0, EndWithoutTrailingSpace(text));
}

void RemoveTrailingWhitespace(wxString& text)
{
    const size_t end = EndWithoutTrailingSpace(text);
    if (end < text.length())
        text.erase(end);
}
