// NoteDialogGUI: the layout of the small dialog that edits one dated note of
// an item (date, description, cost).  It has no event table and no handlers:
// OK and Cancel end it through the dialog's standard handling, and its user
// (the item dialog's notes page) fills and reads the three fields itself.
// The fields are public, for that user and for the tests.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxDatePickerCtrl;
class wxPanel;
class wxStaticText;
class wxStdDialogButtonSizer;
class wxTextCtrl;

class NoteDialogGUI : public wxDialog {
public:
    NoteDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style);
    ~NoteDialogGUI() override;

    wxPanel* m_panel;
    wxStaticText* m_dateLabel;
    wxStaticText* m_descriptionLabel;
    wxStaticText* m_costLabel;
    wxStaticText* m_limitNote; // tells of typing or a paste cut at a field's limit
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
    wxDatePickerCtrl* m_datePicker;
    wxTextCtrl* m_descriptionText; // at most 1000 characters typed
    wxTextCtrl* m_costText;        // at most 50 characters typed
};
