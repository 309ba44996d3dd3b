/*
 * Builds the dialog's controls and its event table. The dialog's sizer holds one panel, whose
 * nested sizers stack the entry row, the list and the button row. Command events from the controls
 * rise through the panel to the dialog, where a table entry calls a Forward method and that calls
 * the virtual handler. The text entry accepts any id, so another text field added here would reach
 * OnTextChanged too.
 */
#include "ListDialogGUI.h"

#include "LayoutParts.h"
#include "TextLimit.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

ListDialogGUI::ListDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);

    auto* entryRow = new wxBoxSizer(wxHORIZONTAL);
    m_entryText = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString);
    LimitTyping(m_entryText, 200);
    // Expanded to the row's height, so no vertical alignment of its own.
    entryRow->Add(m_entryText, 1, wxTOP | wxBOTTOM | wxLEFT | wxEXPAND, 5);
    m_addButton = new wxButton(m_panel, ID_ADD, _("Add"));
    // The field starts empty, so there is nothing to add yet; enabling the button later is left to
    // the derived class.
    m_addButton->Enable(false);
    entryRow->Add(m_addButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    content->Add(entryRow, 0, wxEXPAND, 5);

    m_entryList = new wxListBox(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SORT);
    // With wxLB_SORT a new entry goes to its sorted place, so its index need not be the last one.
    m_entryList->Append(_("Computer hardware"));
    content->Add(m_entryList, 1, wxALL | wxEXPAND, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_deleteButton = new wxButton(m_panel, ID_DELETE_SELECTED, _("Delete selected"));
    m_deleteButton->Enable(false);
    buttonRow->Add(m_deleteButton, 0, wxALL, 5);
    // This stretching spacer takes the spare width and pushes Close to the right edge.
    buttonRow->Add(0, 0, 1, wxEXPAND, 0);
    m_closeButton = new wxButton(m_panel, ID_CLOSE, _("Close"));
    buttonRow->Add(m_closeButton, 0, wxALL, 5);
    content->Add(buttonRow, 0, wxEXPAND, 5);

    panelSizer->Add(content, 1, wxALL | wxEXPAND, 15);
    SetFittedSizer(m_panel, panelSizer);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    // Not fitted: the dialog keeps the size that its creator gave.
    SetSizer(dialogSizer);
    Layout();
}

ListDialogGUI::~ListDialogGUI() = default;

// clang-format off
wxBEGIN_EVENT_TABLE(ListDialogGUI, wxDialog)
    EVT_TEXT(wxID_ANY, ListDialogGUI::ForwardTextChanged)
    EVT_BUTTON(ID_ADD, ListDialogGUI::ForwardAdd)
    EVT_BUTTON(ID_DELETE_SELECTED, ListDialogGUI::ForwardDeleteSelected)
    EVT_BUTTON(ID_CLOSE, ListDialogGUI::ForwardClose)
wxEND_EVENT_TABLE()
