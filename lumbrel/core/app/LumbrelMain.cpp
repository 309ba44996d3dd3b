// Entry point of the inventory program.  The program takes no arguments.
#include "Application.h"
#include "StartupFrame.h"

wxFrame* CreateMainFrame()
{
    return new StartupFrame(nullptr, wxID_ANY);
}

wxIMPLEMENT_APP(Application);
