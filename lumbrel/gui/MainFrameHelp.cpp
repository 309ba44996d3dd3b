// The Help menu of the main window: the user manual, a new window for each
// command, and the About box.  Neither touches the database or the model;
// a failure (such as lack of memory) is left to the application's loop.
#include "MainFrame.h"

#include "AboutBox.h"
#include "UserManual.h"

void MainFrame::OnUserManual(wxCommandEvent&)
{
    OpenUserManual(this);
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    wxAboutBox(MakeAboutInfo(), this);
}
