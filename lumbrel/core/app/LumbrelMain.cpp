// Entry point of the inventory program.  The program takes no arguments.
#include "Application.h"
#include "MainFrame.h"

wxFrame* CreateMainFrame()
{
    return new MainFrame(nullptr, wxID_ANY);
}

wxIMPLEMENT_APP(Application);
