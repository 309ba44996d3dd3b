/*
 * Lays out three pairs of label and field in a grid, with a line for limit messages and the
 * buttons below it. When LimitTyping refuses or cuts input, the field sends an event that climbs
 * to the panel, where AddLimitNote has bound the handler that shows the message. The text fields
 * must therefore stay below the panel given to AddLimitNote.
 */
#include "NoteDialogGUI.h"

#include "LayoutParts.h"
#include "TextLimit.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

NoteDialogGUI::NoteDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    // Zero rows means as many as needed. Cells fill from left to right, so each label must be
    // added just before its field.
    auto* grid = new wxFlexGridSizer(0, 2, 5, 5);
    grid->AddGrowableCol(1);
    // Rows count from 0: row 1 is the description, which takes the spare height.
    grid->AddGrowableRow(1);
    grid->SetFlexibleDirection(wxBOTH);

    m_dateLabel = new wxStaticText(m_panel, wxID_ANY, _("Date"));
    m_dateLabel->Wrap(-1);
    grid->Add(m_dateLabel, 0, wxALIGN_CENTER_VERTICAL, 5);
    // Always holds a date: no "no date" state.
    m_datePicker = new wxDatePickerCtrl(m_panel, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                        wxDefaultSize, wxDP_SHOWCENTURY);
    grid->Add(m_datePicker, 0, wxEXPAND, 5);

    m_descriptionLabel = new wxStaticText(m_panel, wxID_ANY, _("Description"));
    m_descriptionLabel->Wrap(-1);
    grid->Add(m_descriptionLabel, 0, wxTOP, 5);
    m_descriptionText
        = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    // With 990 characters present and none selected, a paste of 25 is cut to its first 10.
    LimitTyping(m_descriptionText, 1000);
    grid->Add(m_descriptionText, 1, wxEXPAND, 5);

    m_costLabel = new wxStaticText(m_panel, wxID_ANY, _("Cost"));
    m_costLabel->Wrap(-1);
    grid->Add(m_costLabel, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_costText = new wxTextCtrl(m_panel, wxID_ANY, _("0.00"), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // Selected text counts as room: a full field with 3 characters selected still takes 3.
    LimitTyping(m_costText, 50);
    grid->Add(m_costText, 0, wxEXPAND, 5);

    panelSizer->Add(grid, 1, wxTOP | wxRIGHT | wxLEFT | wxEXPAND, 15);
    m_limitNote = AddLimitNote(m_panel, panelSizer, wxTOP | wxRIGHT | wxLEFT, 15);

    m_buttonSizer = AddOkCancelButtons(m_panel, m_okButton, m_cancelButton);
    panelSizer->Add(m_buttonSizer, 0, wxALL | wxEXPAND, 15);

    SetFittedSizer(m_panel, panelSizer);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(dialogSizer);
    Layout();
}

NoteDialogGUI::~NoteDialogGUI() = default;
