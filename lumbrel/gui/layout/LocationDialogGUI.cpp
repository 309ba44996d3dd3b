/*
 * Builds the location dialog as two nested panels, the inner one holding a two-column grid, a note
 * and the OK and Cancel row. The constructor creates the controls, adds them to their sizers and
 * at the end fits the windows from the inside out. The event table handles just the Photos click,
 * which goes through ForwardPhotos to the virtual OnPhotos; OK and Cancel are left to wxDialog.
 */
#include "LocationDialogGUI.h"

#include "LayoutParts.h"
#include "TextLimit.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

LocationDialogGUI::LocationDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size,
                                     long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    Centre(wxBOTH);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_contentPanel = new wxPanel(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);

    // Zero rows means as many as needed: the six cells fill three rows from left to right in the
    // order of the Add calls, so a cell added in between shifts those after it.
    auto* grid = new wxFlexGridSizer(0, 2, 3, 10);
    // Extra width goes to the right column alone.
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);

    // In a vertical column, vertical alignment has no effect: the label and
    // the field keep only their borders and the field's expansion.
    auto* nameColumn = new wxBoxSizer(wxVERTICAL);
    m_nameLabel = new wxStaticText(m_contentPanel, wxID_ANY, _("Location name"));
    m_nameLabel->Wrap(-1);
    nameColumn->Add(m_nameLabel, 0, wxTOP | wxBOTTOM | wxRIGHT, 3);
    m_nameText = new wxTextCtrl(m_contentPanel, wxID_ANY, wxEmptyString);
    LimitTyping(m_nameText, 200);
    nameColumn->Add(m_nameText, 0, wxEXPAND, 5);
    grid->Add(nameColumn, 1, wxEXPAND, 5);
    m_photosButton = new wxButton(m_contentPanel, ID_PHOTOS, _("&Photos"));
    grid->Add(m_photosButton, 0, wxALIGN_RIGHT | wxALIGN_BOTTOM, 5);

    m_iconLabel = new wxStaticText(m_contentPanel, wxID_ANY, _("Location icon"));
    m_iconLabel->Wrap(-1);
    grid->Add(m_iconLabel, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 10);
    m_descriptionLabel = new wxStaticText(m_contentPanel, wxID_ANY, _("Description, notes, etc."));
    m_descriptionLabel->Wrap(-1);
    grid->Add(m_descriptionLabel, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 10);

    // The tree's one root is hidden, so the entries that the user sees must be added below it.
    m_typeTree = new wxTreeCtrl(m_contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT
                                    | wxTR_SINGLE | wxSUNKEN_BORDER);
    m_typeTree->SetMinSize(wxSize(200, 100));
    grid->Add(m_typeTree, 1, wxEXPAND, 5);
    m_descriptionText = new wxTextCtrl(m_contentPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, wxTE_MULTILINE);
    LimitTyping(m_descriptionText, 2000);
    // Both columns are now at least 200 wide; with the gap of 10 the grid needs at least 410
    // pixels, or 430 with the border around the content panel.
    m_descriptionText->SetMinSize(wxSize(200, 100));
    grid->Add(m_descriptionText, 1, wxEXPAND, 5);
    contentSizer->Add(grid, 1, wxEXPAND, 5);

    contentSizer->Add(10, 10, 0, 0, 0);
    m_limitNote = AddLimitNote(m_contentPanel, contentSizer, wxBOTTOM, 5);

    m_buttonSizer = AddOkCancelButtons(m_contentPanel, m_okButton, m_cancelButton);
    contentSizer->Add(m_buttonSizer, 0, wxEXPAND, 5);

    // Each Fit measures the window's contents, so the inner panel goes before the outer one and
    // the dialog. The last call also replaces the size passed to the constructor.
    SetFittedSizer(m_contentPanel, contentSizer);
    panelSizer->Add(m_contentPanel, 1, wxEXPAND | wxALL, 10);
    SetFittedSizer(m_panel, panelSizer);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 10);
    SetFittedSizer(this, dialogSizer);
}

LocationDialogGUI::~LocationDialogGUI() = default;

// clang-format off
wxBEGIN_EVENT_TABLE(LocationDialogGUI, wxDialog)
    EVT_BUTTON(ID_PHOTOS, LocationDialogGUI::ForwardPhotos)
wxEND_EVENT_TABLE()
