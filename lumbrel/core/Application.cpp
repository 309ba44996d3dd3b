#include "Application.h"

#include <cstdlib>
#include <exception>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "CloseRequest.h"
#include "TextConversion.h"

Application::~Application() = default;

bool Application::OnInit()
{
    std::set_terminate(FatalErrorHandler);
    wxInitAllImageHandlers();
    ShowMainFrame(*this, CreateMainFrame());
    // From here on the main window holds what a close saves.  A signal
    // that comes earlier ends the program at once, as it always did: the
    // start has nothing to save, and each upgrade step is a transaction.
    CloseOnSignals();
    return true;
}

int Application::OnRun()
{
    for (;;) {
        try {
            return wxApp::OnRun();
        } catch (const std::exception& error) {
            wxMessageBox(ToWxString(error.what()), _("Error"), wxOK | wxICON_ERROR, nullptr);
        }
    }
}

void Application::OnFatalException()
{
    FatalErrorHandler();
}

bool Application::OnExceptionInMainLoop()
{
    throw;
}

void FatalErrorHandler()
{
    const int answer = wxMessageBox(_("A fatal error has occured. If you know how to\n"
                                      "reproduce the problem, please contact the author.\n\n"
                                      "The program can try to keep running so that you\n"
                                      "can save your data. Do you wish to try?\n"),
                                    _("Fatal error"), wxYES_NO | wxICON_ERROR, nullptr);
    if (answer == wxYES && wxTheApp)
        std::exit(wxTheApp->OnRun());
    std::exit(1);
}

void ShowMainFrame(wxApp& application, wxFrame* frame)
{
    application.SetTopWindow(frame);
    frame->SetSize(wxSize(800, 550));
    frame->Centre(wxBOTH);
    frame->Show(true);
}
