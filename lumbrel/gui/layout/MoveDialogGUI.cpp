/*
 * Builds the window in one constructor: a panel holds the controls, and nested sizers stack label,
 * tree and button row from top to bottom. Clicks on the two buttons climb from the panel to
 * wxDialog, which acts on their standard ids. The choice itself stays in the tree, which callers
 * reach through the accessor.
 */
#include "MoveDialogGUI.h"

#include <wx/intl.h>

#include "LocationTree.h"

MoveDialogGUI::MoveDialogGUI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel"));
    auto* outerSizer = new wxBoxSizer(wxVERTICAL);
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);

    m_moveToLabel = new wxStaticText(m_panel, wxID_ANY, _("Move to:"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxS("staticText"));
    m_moveToLabel->Wrap(-1);
    innerSizer->Add(m_moveToLabel, 0, wxTOP | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    m_locationTree = new LocationTree(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTR_DEFAULT_STYLE | wxSUNKEN_BORDER);
    // Proportion 1 gives the tree the spare height; the label and the button row have 0 and keep
    // theirs.
    innerSizer->Add(m_locationTree, 1, wxBOTTOM | wxEXPAND, 5);

    m_buttonSizer = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(m_panel, wxID_OK, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, wxS("button"));
    m_buttonSizer->AddButton(m_okButton);
    m_cancelButton = new wxButton(m_panel, wxID_CANCEL, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxS("button"));
    m_buttonSizer->AddButton(m_cancelButton);
    // Realize puts the buttons in the platform's order, so it must follow both AddButton calls.
    m_buttonSizer->Realize();
    innerSizer->Add(m_buttonSizer, 0, wxTOP | wxEXPAND, 5);

    outerSizer->Add(innerSizer, 1, wxALL | wxEXPAND, 15);
    m_panel->SetSizer(outerSizer);
    m_panel->Layout();
    outerSizer->Fit(m_panel);

    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(dialogSizer);
    // Only the panel was fitted: the dialog keeps the size passed in.
    Layout();
}

MoveDialogGUI::~MoveDialogGUI() = default;
