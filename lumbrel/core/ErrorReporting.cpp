/*
 * Puts failures into message boxes, with a lost connection led to a replaceable handler instead.
 * The handler lives in a function's static variable, which the setter and ShowDatabaseError share;
 * without one, a lost connection gets the ordinary box.
 */
#include "ErrorReporting.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "ConnectionFailure.h"
#include "TextConversion.h"

#include <utility>

namespace {

std::function<void(const DBC::Exception&)>& ConnectionLostHandler()
{
    static std::function<void(const DBC::Exception&)> handler;
    return handler;
}

wxWindow* TopWindow()
{
    // Null while there is no application object, which gives a box with no parent.
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

} // namespace

void ShowError(const std::exception& error)
{
    wxMessageBox(ToWxString(error.what()), _("Error"), wxOK | wxICON_ERROR, TopWindow());
}

void SetConnectionLostHandler(std::function<void(const DBC::Exception&)> handler)
{
    ConnectionLostHandler() = std::move(handler);
}

void ShowDatabaseError(const DBC::Exception& error)
{
    if (ConnectionLostHandler() && IsConnectionLost(error)) {
        ConnectionLostHandler()(error);
        return;
    }
    wxMessageBox(DatabaseErrorText(ToWxString(error.what())), _("Database Error"), wxOK | wxICON_ERROR,
                 TopWindow());
}

wxString DatabaseErrorText(const wxString& message)
{
    static const wxString marker = wxS("Engine Message :");
    const size_t position = message.find(marker);
    if (position == wxString::npos)
        return message;
    // For a message ending in "Engine Message :abc" only abc follows the introduction; the marker
    // itself is skipped by its length.
    return wxString(_("Unexpected error while performing database operation.\n"
                      "Please report the following to developers:\n\n"))
        + message.substr(position + marker.length());
}
