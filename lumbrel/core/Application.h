// The application object of the inventory program: start-up, the main event
// loop that reports exceptions escaping an event handler and goes on, and
// the handler of fatal errors.
#pragma once

#include <wx/app.h>
#include <wx/frame.h>

class Application : public wxApp {
public:
    ~Application() override;

    // Installs the fatal-error handler, registers the image handlers, shows
    // the main window at 800 by 550 pixels in the middle of the screen, and
    // then makes SIGTERM and SIGINT close it (CloseRequest.h).
    bool OnInit() override;

    // Runs the main loop; a standard exception that leaves it is shown in an
    // "Error" box and a new loop is entered.
    int OnRun() override;

    void OnFatalException() override;

    // Rethrows the exception being handled, so that it leaves the event loop
    // and reaches OnRun instead of ending the program.
    bool OnExceptionInMainLoop() override;

private:
    // The main window could not open its database and was not shown: the
    // program ends with exit code 1 instead of running a loop.
    bool m_startFailed = false;
};

// Asks the user whether to keep running after a fatal error: Yes runs a new
// main loop and exits with its result, No exits with code 1.  Installed as
// the terminate handler of the run-time library.
[[noreturn]] void FatalErrorHandler();

// Creates the program's main window (no parent, any id); null when it could
// not open the database and the user chose to close the program.  Defined beside the
// program's entry point, so that the application object does not depend on
// the window classes.
wxFrame* CreateMainFrame();

// The size the main window opens at: 800 by 550 pixels, or wider where its
// toolbar needs more to show every tool.
wxSize MainFrameSize(wxFrame* frame);

// The start-up steps after the main window exists: it becomes the top window,
// gets its size (MainFrameSize), is centred on the screen and shown.
void ShowMainFrame(wxApp& application, wxFrame* frame);
