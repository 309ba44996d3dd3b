// The least main window: it lets the program start, attach and upgrade its
// database and report a failure.  The full main window takes its place.
#pragma once

#include <wx/frame.h>

class StartupFrame : public wxFrame {
public:
    StartupFrame(wxWindow* parent, wxWindowID id);

private:
    void OnClose(wxCloseEvent& event);
};
