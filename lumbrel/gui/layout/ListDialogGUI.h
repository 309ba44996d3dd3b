// ListDialogGUI: the layout of the category list dialog: a text field with
// "Add" above a sorted list, "Delete selected" and "Close" below it.  Its
// event table sends the field's text changes and the three buttons to four
// virtual handlers that only skip the event; ListDialog overrides them.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxListBox;
class wxPanel;
class wxTextCtrl;

class ListDialogGUI : public wxDialog {
public:
    enum { ID_ADD = 1000, ID_DELETE_SELECTED = 1001, ID_CLOSE = 1002 };

    ListDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style);
    ~ListDialogGUI() override;

    // Public for the window class, its creator (which reads the list's
    // selection after the dialog has closed) and the tests.
    wxPanel* m_panel;
    wxTextCtrl* m_entryText; // at most 200 characters typed
    wxButton* m_addButton;
    wxButton* m_deleteButton;
    wxButton* m_closeButton;
    wxListBox* m_entryList;

protected:
    virtual void OnTextChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAdd(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDeleteSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClose(wxCommandEvent& event) { event.Skip(); }

private:
    // The table's entries: each reaches the most derived handler.
    void ForwardTextChanged(wxCommandEvent& event) { OnTextChanged(event); }
    void ForwardAdd(wxCommandEvent& event) { OnAdd(event); }
    void ForwardDeleteSelected(wxCommandEvent& event) { OnDeleteSelected(event); }
    void ForwardClose(wxCommandEvent& event) { OnClose(event); }

    wxDECLARE_EVENT_TABLE();
};
