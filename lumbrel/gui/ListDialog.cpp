/*
 * Keeps the list control in step with the stored categories. The constructor fills it; adding and
 * deleting change the database first and the row afterwards, so an exception from the database
 * call leaves the list as it was. "Add" is judged on text events and again after a deletion, the
 * delete button on update-UI events. Work that touches the database runs inside
 * RunShowingFailures.
 */
#include "ListDialog.h"

#include "Categories.h"
#include "DatabaseConnection.h"
#include "EditingIcons.h"
#include "FailureGuard.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

ListDialog::ListDialog(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style)
    : ListDialogGUI(parent, id, title, pos, size, style)
{
    RunShowingFailures([this] {
        SetIcon(CategoryListIcon());
        m_entryList->Clear();
        m_entryList->Append(LoadCategories(GetDatabaseConnection().database));
    });
}

ListDialog::~ListDialog() = default;

void ListDialog::OnTextChanged(wxCommandEvent&)
{
    wxString name = m_entryText->GetValue();
    // Only the right end is trimmed: "Tools  " matches a listed "tools" and disables "Add", while
    // " Tools" counts as new.
    name.Trim(true);
    // Trailing blanks do not make a new name: the stored names lose them
    // when they are read again.
    m_addButton->Enable(!name.empty() && m_entryList->FindString(name, false) == wxNOT_FOUND);
}

void ListDialog::OnAdd(wxCommandEvent&)
{
    RunShowingFailures([this] {
        // A copy, because the field is cleared before the name goes into the list.
        const wxString name = m_entryText->GetValue();
        AddCategory(GetDatabaseConnection().database, name);
        m_entryText->SetValue(wxEmptyString); // sends the text event: "Add" is judged again
        m_entryList->Append(name);
        m_entryList->SetStringSelection(name);
    });
}

void ListDialog::OnDeleteSelected(wxCommandEvent& event)
{
    RunShowingFailures([&] {
        // The button can be pressed before the idle-time update disables it.
        const int selection = m_entryList->GetSelection();
        if (selection == wxNOT_FOUND)
            return;
        // A count above zero means that items still use the category, so its row must stay.
        const int users = DeleteCategory(GetDatabaseConnection().database, m_entryList->GetString(selection));
        if (users > 0) {
            wxMessageBox(wxString::Format(wxPLURAL("There is %d item in this category.",
                                                   "There are %d items in this category.", users),
                                          users),
                         _("Delete failed."), wxOK | wxICON_ERROR, this);
            return;
        }
        m_entryList->Delete(selection);
        // The deleted name may be the one in the text field, which can now be added again.
        OnTextChanged(event);
    });
}

void ListDialog::OnClose(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void ListDialog::OnUpdateDeleteButton(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] {
        wxArrayInt selections;
        event.Enable(m_entryList->GetSelections(selections) > 0);
    });
}

// clang-format off
wxBEGIN_EVENT_TABLE(ListDialog, ListDialogGUI)
    EVT_UPDATE_UI(ID_DELETE_SELECTED, ListDialog::OnUpdateDeleteButton)
wxEND_EVENT_TABLE()
