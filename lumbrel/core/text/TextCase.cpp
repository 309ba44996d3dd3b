/*
 * Maps characters one at a time through the C library, so the results follow the current C locale
 * and a text keeps its character count.
 */
#include "TextCase.h"

#include <cwctype>

wxString ToUpperText(const wxString& text)
{
    wxString result;
    result.reserve(text.length());
    for (wxUniChar c : text)
        result += static_cast<wxChar>(std::towupper(static_cast<wint_t>(c.GetValue())));
    return result;
}

int CompareNoCase(const wxString& a, const wxString& b)
{
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const wint_t ca = std::towlower(static_cast<wint_t>((*ia).GetValue()));
        const wint_t cb = std::towlower(static_cast<wint_t>((*ib).GetValue()));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Reached when one text has run out: "Ab" against "abc" gives -1, equal lengths give 0.
    if (ia == a.end())
        return ib == b.end() ? 0 : -1;
    return 1;
}
