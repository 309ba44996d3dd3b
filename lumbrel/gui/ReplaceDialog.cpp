/*
 * Builds the dialog's controls in nested sizers and runs a replacement over a copy of the
 * location's item list. The button handler wraps the run in RunShowingFailures but picks out
 * StoreConflict itself: the conflict is kept in m_conflict and the dialog closes, so that the
 * caller can fetch it with TakeConflict. Other failures go to the wrapper and the dialog stays
 * open. SetLocation has to come before a run, as without a location the run covers no items and
 * reports zero.
 */
#include "ReplaceDialog.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FailureGuard.h"
#include "Item.h"
#include "Location.h"
#include "SearchFields.h"
#include "StoreConflict.h"

ReplaceDialog::ReplaceDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style, wxS("dialog"));
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel"));
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    // Two columns and as many rows as the cells need (four).
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_searchLabel = new wxStaticText(m_panel, wxID_ANY, _("Search for"));
    m_searchLabel->Wrap(-1);
    grid->Add(m_searchLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The sample text is the control's real value, not a hint: left as it is, it is what gets
    // searched for.
    m_searchText = new wxTextCtrl(m_panel, wxID_ANY, _("CasE sEnSiTiVe"));
    grid->Add(m_searchText, 0, wxALL | wxEXPAND, 5);

    m_fieldLabel = new wxStaticText(m_panel, wxID_ANY, _("In field"));
    m_fieldLabel->Wrap(-1);
    grid->Add(m_fieldLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_fieldChoice = new wxChoice(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, GetSearchFieldNames());
    m_fieldChoice->SetSelection(0);
    grid->Add(m_fieldChoice, 0, wxALL | wxEXPAND, 5);

    m_replaceLabel = new wxStaticText(m_panel, wxID_ANY, _("Replace with"));
    m_replaceLabel->Wrap(-1);
    grid->Add(m_replaceLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_replaceText = new wxTextCtrl(m_panel, wxID_ANY, wxString());
    grid->Add(m_replaceText, 0, wxALL | wxEXPAND, 5);

    // An empty cell under the labels pushes the buttons into the second column.
    grid->Add(0, 0, 1, wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_replaceAllButton = new wxButton(m_panel, wxID_ANY, _("&Replace all"));
    buttons->Add(m_replaceAllButton, 0, wxTOP | wxBOTTOM | wxLEFT, 5);
    m_closeButton = new wxButton(m_panel, wxID_ANY, _("&Close"));
    buttons->Add(m_closeButton, 0, wxALL, 5);
    grid->Add(buttons, 0, wxEXPAND, 5);

    panelSizer->Add(grid, 1, wxEXPAND, 5);
    m_progress = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    panelSizer->Add(m_progress, 0, wxALL | wxEXPAND, 5);

    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    dialogSizer->Add(m_panel, 1, wxALL | wxEXPAND, 5);
    SetSizer(dialogSizer);
    Layout();
    dialogSizer->Fit(this);

    m_replaceAllButton->Bind(wxEVT_BUTTON, &ReplaceDialog::OnReplaceAll, this);
    m_closeButton->Bind(wxEVT_BUTTON, &ReplaceDialog::OnCloseButton, this);
}

ReplaceDialog::~ReplaceDialog()
{
    // The child controls are destroyed later, by the base class destructor, so both buttons still
    // exist here.
    m_replaceAllButton->Unbind(wxEVT_BUTTON, &ReplaceDialog::OnReplaceAll, this);
    m_closeButton->Unbind(wxEVT_BUTTON, &ReplaceDialog::OnCloseButton, this);
}

void ReplaceDialog::OnReplaceAll(wxCommandEvent&)
{
    // Inside the modal run a failure must not leave the handler.
    RunShowingFailures([&] {
        try {
            ReplaceAll();
        } catch (const StoreConflict& conflict) {
            // The caught object ends with this handler, so a copy is kept for TakeConflict.
            m_conflict = std::make_unique<StoreConflict>(conflict);
            Close();
        }
    });
}

void ReplaceDialog::ReplaceAll()
{
    const long count = m_location ? m_location->GetItemCount() : 0;
    // A gauge needs a range of at least 1; an empty list runs all the same.
    const int range = static_cast<int>(std::max(count, 1L));
    m_progress->SetRange(range);
    // The pointers are copied so that the loop does not walk the location's own list while
    // ReplaceText changes and stores items.
    std::vector<Item*> items;
    if (m_location)
        items.assign(m_location->GetItems().begin(), m_location->GetItems().end());

    // Without a selection the choice answers wxNOT_FOUND, which is -1; that becomes entry 0.
    const int field = std::max(m_fieldChoice->GetSelection(), 0);
    const wxString from = m_searchText->GetValue();
    const wxString to = m_replaceText->GetValue();
    int total = 0;
    int done = 0;
    // An exception from ReplaceText leaves the loop at once: items already done keep their changes
    // and no summary appears.
    for (Item* item : items) {
        total += item->ReplaceText(field, from, to);
        // The old value of done is handed over: with three items the gauge gets 0, 1 and 2 here,
        // and 3 only after the loop.
        m_progress->SetValue(std::min(done++, range));
    }
    m_progress->SetValue(std::min(static_cast<int>(count), range));
    wxMessageBox(
        wxString::Format(wxPLURAL("%d replacement was made", "%d replacements were made", total), total),
        _("Complete"), wxOK | wxICON_INFORMATION, this);
}

void ReplaceDialog::OnCloseButton(wxCommandEvent&)
{
    Close();
}
