// Entry point of the inventory program.  The program takes no arguments.
#include "Application.h"
#include "MainFrame.h"

wxFrame* CreateMainFrame()
{
    auto* frame = new MainFrame(nullptr, wxID_ANY);
    if (frame->IsUsable())
        return frame;
    frame->Destroy();
    return nullptr;
}

wxIMPLEMENT_APP(Application);
