/*
 * Decodes escapes in place, from left to right, until none is left or one fails. Replacements made
 * before a failure stay in the text.
 */
#include "HexSequences.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

// Letters continue after the ten digits: 'f' gives 5 + 10 = 15.
int HexDigitValue(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return int(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f')
        return int(c.GetValue() - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return int(c.GetValue() - 'A') + 10;
    return -1;
}

bool DecodeHexSequences(wxString& text, wxString* failure)
{
    size_t from = 0;
    for (;;) {
        const size_t position = text.find(wxS("0x"), from);
        if (position == wxString::npos)
            return true;
        if (text.length() - position < 4) {
            wxMessageBox(text, _("Invalid hex sequence"), wxOK);
            if (failure)
                *failure = wxString(_("Invalid hex sequence")) + wxS(": ") + text.substr(position);
            return false;
        }
        const wxString sequence = text.substr(position, 4);
        const int high = HexDigitValue(sequence[2]);
        const int low = HexDigitValue(sequence[3]);
        const int code = high * 16 + low;
        // The digits are tested one by one because the sum can hide a bad one: "0x1G" gives 16 - 1
        // = 15.
        if (high < 0 || low < 0 || code == 0) {
            wxMessageBox(sequence, _("Cannot convert hex sequence"), wxOK);
            if (failure)
                *failure = wxString(_("Cannot convert hex sequence")) + wxS(": ") + sequence;
            return false;
        }
        text.replace(position, 4, wxString(wxUniChar(code)));
        // Steps past the new character, so it cannot start another escape: "0x30x41" becomes
        // "0x41" and stays so.
        from = position + 1;
    }
}
