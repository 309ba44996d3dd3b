// The application object names the program's main window; these tests never
// start the program, so they have none.  Weak, so that a test binary which
// links the real main window keeps it.
#include "Application.h"

__attribute__((weak)) wxFrame* CreateMainFrame()
{
    return nullptr;
}
