#include "AboutBox.h"

#include <wx/intl.h>

#include "VersionText.h"

wxAboutDialogInfo MakeAboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(wxS("Lumbrel Manager"));
    info.SetVersion(GetVersionText(false));
    info.SetDescription(_("Home Inventory System"));
    info.SetCopyright(_("Copyright (c) 2026 The Lumbrel Manager developers"));
    // With no description of its own, the address itself is the link text.
    info.SetWebSite(wxS("http://www.lumbrel.example/"), wxString());
    return info;
}
