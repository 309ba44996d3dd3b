#include "StartupFrame.h"

#include <wx/intl.h>

StartupFrame::StartupFrame(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, wxString(_("Lumbrel Manager ")) + wxS("3.72"))
{
    Bind(wxEVT_CLOSE_WINDOW, &StartupFrame::OnClose, this);
}

void StartupFrame::OnClose(wxCloseEvent& event)
{
    event.Skip();
}
