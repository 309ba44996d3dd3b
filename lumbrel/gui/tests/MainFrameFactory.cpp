// The program's main window for the application object: the tests that
// start the program the way its entry point does get the real window.
#include "Application.h"
#include "MainFrame.h"

wxFrame* CreateMainFrame()
{
    return new MainFrame(nullptr, wxID_ANY);
}
