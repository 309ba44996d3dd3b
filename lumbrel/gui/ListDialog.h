// ListDialog: the category list dialog.  It lists every item category,
// sorted, adds the name typed into its field unless a category of that name
// (ignoring case and trailing blanks) is listed, and deletes the selected
// category unless items use it.  Each change is stored at once through the
// core's category routines; the creator reads the list's selection after the
// dialog has closed.
#pragma once

#include "ListDialogGUI.h"

class wxUpdateUIEvent;

class ListDialog : public ListDialogGUI {
public:
    // Loads the categories; a failure is shown and leaves the list empty.
    ListDialog(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style);
    ~ListDialog() override;

    // Handlers, public so that tests can call them directly.
    void OnTextChanged(wxCommandEvent& event) override;
    void OnAdd(wxCommandEvent& event) override;
    void OnDeleteSelected(wxCommandEvent& event) override;
    void OnClose(wxCommandEvent& event) override;
    void OnUpdateDeleteButton(wxUpdateUIEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
