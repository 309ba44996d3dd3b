// Application object of the inventory program.
#include <wx/wx.h>

// Opens an empty, centred window of 800 by 550; returning true from OnInit lets the event loop
// start.
class LumbrelApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("Lumbrel"), wxDefaultPosition, wxSize(800, 550));
        frame->Centre();
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(LumbrelApp);
