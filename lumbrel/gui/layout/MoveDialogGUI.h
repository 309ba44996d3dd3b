// The layout of the move dialog: a location tree under the label "Move to:"
// with OK and Cancel.  It has no handlers of its own and is used as it is.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class LocationTree;

class MoveDialogGUI : public wxDialog {
public:
    MoveDialogGUI(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(296, 304),
                  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    ~MoveDialogGUI() override;

    // The tree the user chooses the location in.
    LocationTree* GetLocationTree() const { return m_locationTree; }

protected:
    wxPanel* m_panel;
    wxStaticText* m_moveToLabel;
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
    LocationTree* m_locationTree;
};
