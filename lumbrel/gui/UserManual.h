// The built-in user manual: its HTML text and the window that shows it.
// Each Help command opens a window of its own, owned by its parent (the main
// window) and destroyed when the user closes it or the parent goes.  Uses
// the program's pictures (controls/Images.h) and wxHtmlWindow; reads no file
// and touches neither the database nor the model.
#pragma once

#include <wx/string.h>

class wxFrame;
class wxWindow;

// The manual as one HTML document, shown unchanged (not translated).
extern const wchar_t* const userManualText;

// Opens a new manual window over the parent: 600 by 450 pixels, centred on
// the parent, with the program's icon and a status bar; the page's title
// ("User Manual") becomes the window's title.  Returns the shown frame.
wxFrame* OpenUserManual(wxWindow* parent);
