#include "TextLimit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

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

// Tells the field's dialog that the limit refused or cut what came in.
void TellLimit(wxTextCtrl* text, unsigned long maxLength)
{
    wxBell();
    wxCommandEvent event(wxEVT_TEXT_MAXLEN, text->GetId());
    event.SetEventObject(text);
    event.SetInt(static_cast<int>(maxLength));
    text->ProcessWindowEvent(event);
}

} // namespace

void LimitTyping(wxTextCtrl* text, unsigned long maxLength)
{
    text->Bind(wxEVT_CHAR, [text, maxLength](wxKeyEvent& event) {
        if (!InsertsCharacter(text, event) || Room(text, maxLength) > 0)
            event.Skip();
        else
            TellLimit(text, maxLength);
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
        TellLimit(text, maxLength);
    });
    // Everything else (a middle-click paste, a drop): the toolkit marks the
    // field modified for a change of the user's, never for one of the
    // program's, and leaves the cursor behind what came in.  The length
    // before is taken at every change and whenever the program is idle, so
    // that a value set without an event counts too.
    auto before = std::make_shared<size_t>(text->GetValue().length());
    const auto remember = [text, before](wxEvent& event) {
        event.Skip();
        *before = text->GetValue().length();
    };
    text->Bind(wxEVT_SET_FOCUS, remember);
    text->Bind(wxEVT_UPDATE_UI, remember);
    text->Bind(wxEVT_TEXT, [text, maxLength, before](wxCommandEvent& event) {
        event.Skip();
        const wxString value = text->GetValue();
        const bool byUser = text->IsModified();
        text->DiscardEdits();
        const size_t allowed = std::max<size_t>(maxLength, *before);
        if (!byUser || value.length() <= allowed) {
            *before = value.length();
            return;
        }
        const size_t excess = value.length() - allowed;
        *before = allowed;
        // What came in ends at the cursor once the toolkit has placed it
        // there, after its insertion: the end of it goes.
        text->CallAfter([text, maxLength, value, excess] {
            if (text->GetValue() != value)
                return;
            const size_t cursor = std::min<size_t>(static_cast<size_t>(text->GetInsertionPoint()), value.length());
            const size_t from = cursor > excess ? cursor - excess : 0;
            text->ChangeValue(value.Left(from) + value.Mid(from + excess));
            text->SetInsertionPoint(static_cast<long>(from));
            TellLimit(text, maxLength);
        });
    });
}

wxStaticText* AddLimitNote(wxWindow* parent, wxSizer* sizer, int flags, int border)
{
    auto* note = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    note->SetMinSize(wxSize(-1, note->GetCharHeight()));
    sizer->Add(note, 0, flags | wxEXPAND, border);
    parent->Bind(wxEVT_TEXT_MAXLEN, [note](wxCommandEvent& event) {
        event.Skip();
        note->SetLabel(wxString::Format(_("Only %d characters fit in this field."), event.GetInt()));
    });
    return note;
}
