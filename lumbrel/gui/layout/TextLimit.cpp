#include "TextLimit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// Room left for new characters when they replace the selection.
unsigned long Room(wxTextCtrl* text, unsigned long maxLength)
{
    long from = 0;
    long to = 0;
    text->GetSelection(&from, &to);
    const unsigned long kept = text->GetValue().length() - static_cast<unsigned long>(to - from);
    return kept < maxLength ? maxLength - kept : 0;
}

// Whether the key would put a character into the field, rather than move,
// delete, or run a shortcut.
bool InsertsCharacter(const wxTextCtrl* text, const wxKeyEvent& event)
{
    const wxChar character = event.GetUnicodeKey();
    if (character == WXK_NONE || event.ControlDown() || event.AltDown())
        return false;
    if (character == WXK_RETURN)
        return text->IsMultiLine();
    return character >= 32 && character != WXK_DELETE;
}

// The text on the clipboard; false when there is none to read.
bool ClipboardText(wxString& pasted)
{
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return false;
    pasted = data.GetText();
    return true;
}

} // namespace

void LimitTyping(wxTextCtrl* text, unsigned long maxLength)
{
    text->Bind(wxEVT_CHAR, [text, maxLength](wxKeyEvent& event) {
        if (!InsertsCharacter(text, event) || Room(text, maxLength) > 0)
            event.Skip();
        else
            wxBell();
    });
    text->Bind(wxEVT_TEXT_PASTE, [text, maxLength](wxClipboardTextEvent& event) {
        wxString pasted;
        if (!ClipboardText(pasted)) {
            event.Skip();
            return;
        }
        const unsigned long room = Room(text, maxLength);
        if (pasted.length() <= room) {
            event.Skip();
            return;
        }
        if (room > 0)
            text->WriteText(pasted.Left(room));
        else
            wxBell();
    });
}
