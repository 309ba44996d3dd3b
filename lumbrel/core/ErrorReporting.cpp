#include "ErrorReporting.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "TextConversion.h"

namespace {

wxWindow* TopWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

} // namespace

void ShowError(const std::exception& error)
{
    wxMessageBox(ToWxString(error.what()), _("Error"), wxOK | wxICON_ERROR, TopWindow());
}

void ShowDatabaseError(const DBC::Exception& error)
{
    wxMessageBox(DatabaseErrorText(ToWxString(error.what())), _("Database Error"), wxOK | wxICON_ERROR,
                 TopWindow());
}

wxString DatabaseErrorText(const wxString& message)
{
    static const wxString marker = wxS("Engine Message :");
    const size_t position = message.find(marker);
    if (position == wxString::npos)
        return message;
    return wxString(_("Unexpected error while performing database operation.\n"
                      "Please report the following to developers:\n\n"))
        + message.substr(position + marker.length());
}
