// LocationDialogGUI: the layout of the location dialog: the location's name
// with the "&Photos" button, a small tree of location types beside the
// description, a line that tells of text cut at a field's limit, and OK and
// Cancel.  Its event table sends the button's click
// to the one virtual handler, which only skips the event; LocationDialog
// overrides it.  The fields are public for the window class and its tests.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxPanel;
class wxStaticText;
class wxStdDialogButtonSizer;
class wxTextCtrl;
class wxTreeCtrl;

class LocationDialogGUI : public wxDialog {
public:
    enum { ID_PHOTOS = 1000 };

    LocationDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style);
    ~LocationDialogGUI() override;

    wxPanel* m_panel;
    wxPanel* m_contentPanel;
    wxStaticText* m_nameLabel;
    wxTextCtrl* m_nameText;
    wxButton* m_photosButton;
    wxStaticText* m_iconLabel;
    wxStaticText* m_descriptionLabel;
    wxTreeCtrl* m_typeTree;
    wxTextCtrl* m_descriptionText;
    wxStaticText* m_limitNote; // tells of typing or a paste cut at a field's limit
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;

protected:
    virtual void OnPhotos(wxCommandEvent& event) { event.Skip(); }

private:
    // The table's entry: it reaches the most derived handler.
    void ForwardPhotos(wxCommandEvent& event) { OnPhotos(event); }

    wxDECLARE_EVENT_TABLE();
};
