/*
 * Opens the shared database connection while the window is built and disconnects it when the
 * window closes.
 */
#include "StartupFrame.h"

#include <wx/intl.h>

#include "DatabaseConnection.h"
#include "ErrorReporting.h"

StartupFrame::StartupFrame(wxWindow* parent, wxWindowID id)
    : wxFrame(parent, id, wxString(_("Lumbrel Manager ")) + wxS("3.72"))
{
    Bind(wxEVT_CLOSE_WINDOW, &StartupFrame::OnClose, this);
    CreateStatusBar();
    // Failures caught here are shown and not thrown on, so the window comes up even then.
    try {
        OpenDatabase(GetDatabaseConnection());
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void StartupFrame::OnClose(wxCloseEvent& event)
{
    try {
        DisconnectDatabase(GetDatabaseConnection());
    } catch (const std::exception&) {
        // Closing goes on whatever the engine says.
    }
    // Lets the default handler run, which destroys the window.
    event.Skip();
}
