#include "Application.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "CloseRequest.h"
#include "TextConversion.h"

Application::~Application() = default;

bool Application::OnInit()
{
    std::set_terminate(FatalErrorHandler);
    wxInitAllImageHandlers();
    // A signal during the start ends its message boxes; the window closes
    // once the main loop runs.
    CloseOnSignals();
    wxFrame* frame = CreateMainFrame();
    if (!frame) {
        // The database could not be opened and the user closed the
        // program; OnRun ends it at once.
        m_startFailed = true;
        return true;
    }
    ShowMainFrame(*this, frame);
    // Once more: the database client, loaded meanwhile, sets handlers of
    // its own.
    CloseOnSignals();
    return true;
}

int Application::OnRun()
{
    if (m_startFailed)
        return 1;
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

wxSize MainFrameSize(wxFrame* frame)
{
    wxSize size(800, 550);
    // Where the toolbar is wider than that (GTK draws it with more room
    // around each tool than the toolkit the size was chosen for), the
    // window is as wide as the whole toolbar: no tool hides behind the
    // overflow arrow.
    if (wxToolBar* toolbar = frame->GetToolBar()) {
        const int border = frame->GetSize().x - frame->GetClientSize().x;
        size.x = std::max(size.x, toolbar->GetBestSize().x + border);
    }
    return size;
}

void ShowMainFrame(wxApp& application, wxFrame* frame)
{
    application.SetTopWindow(frame);
    frame->SetSize(MainFrameSize(frame));
    // The same size once more, as the client area it leaves: wxGTK then
    // shows the window at once.  Otherwise, under a window manager, it first
    // shows it hidden to learn the size of the frame the manager draws, and
    // lays the window out at a provisional size of a few pixels meanwhile
    // (GTK's menu bar and toolbar protest with a Gtk-CRITICAL) and forgets
    // the centring.  The window manager's frame comes around that size.
    frame->SetClientSize(frame->GetClientSize());
    frame->Centre(wxBOTH);
    frame->Show(true);
}
