// The program's core library names its main window; the benches that load
// the core never start the program, so they have none.
#include "Application.h"

wxFrame* CreateMainFrame()
{
    return nullptr;
}
