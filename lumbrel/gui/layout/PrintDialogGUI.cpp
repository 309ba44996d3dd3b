/*
 * Builds the print options in two columns, page style on the left and report properties on the
 * right, above a row of buttons. A click climbs from the panel to the dialog's event table, which
 * finds the private Route method by the button's id; that method calls the virtual On method, so a
 * derived class changes the behaviour by overriding and needs no table of its own for these
 * buttons. The radio buttons, radio boxes and check boxes have no table entries, so their state is
 * simply there to be read or bound by a derived class.
 */
#include "PrintDialogGUI.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// clang-format off
wxBEGIN_EVENT_TABLE(PrintDialogGUI, wxDialog)
    EVT_BUTTON(ID_UP_BUTTON, PrintDialogGUI::RouteMoveUp)
    EVT_BUTTON(ID_DOWN_BUTTON, PrintDialogGUI::RouteMoveDown)
    EVT_BUTTON(ID_PAGE_SETUP_BUTTON, PrintDialogGUI::RoutePageSetup)
    EVT_BUTTON(ID_PREVIEW_BUTTON, PrintDialogGUI::RoutePreview)
    EVT_BUTTON(wxID_PRINT, PrintDialogGUI::RoutePrint)
    EVT_BUTTON(ID_CLOSE_BUTTON, PrintDialogGUI::RouteClose)
wxEND_EVENT_TABLE()
    // clang-format on

    PrintDialogGUI::PrintDialogGUI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    // The controls are children of this panel, not of the dialog. Button clicks still reach the
    // dialog's event table because command events travel up through the parents.
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* marginSizer = new wxBoxSizer(wxVERTICAL);
    auto* optionsSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);

    m_pageStyleLabel
        = new wxStaticText(m_panel, wxID_ANY, _("Page style:"), wxDefaultPosition, wxDefaultSize, 0);
    m_pageStyleLabel->Wrap(-1);
    leftSizer->Add(m_pageStyleLabel, 0, wxALL | wxEXPAND, 5);

    // wxRB_GROUP opens a new radio group, and the first button of a group starts out selected, so
    // the dialog opens in table style.
    m_tableRadio = new wxRadioButton(m_panel, ID_TABLE_RADIO, _("&Table with items as rows"),
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    leftSizer->Add(m_tableRadio, 0, wxALL | wxEXPAND, 5);

    auto* groupingSizer = new wxBoxSizer(wxHORIZONTAL);
    // A fixed spacer 25 pixels wide indents the grouping box, so that it reads as belonging to the
    // radio button above it.
    groupingSizer->Add(25, 2, 0, 0, 0);
    // The position in this array is what the radio box reports as its selection: 0 for category, 1
    // for location, 2 for no grouping. Reordering the texts changes the meaning of the number for
    // code that reads it; WXSIZEOF below keeps the count in step when one is added.
    const wxString groupChoices[] = {_("Group by category"), _("Group by location"), _("No grouping")};
    m_groupRadioBox = new wxRadioBox(m_panel, wxID_ANY, _("Group items"), wxDefaultPosition, wxDefaultSize,
                                     WXSIZEOF(groupChoices), groupChoices, 1, wxRA_SPECIFY_COLS);
    groupingSizer->Add(m_groupRadioBox, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    leftSizer->Add(groupingSizer, 0, wxEXPAND, 5);

    // Without wxRB_GROUP this button joins the group opened by the table button, so selecting one
    // clears the other. A further radio button with that flag created between them would split the
    // pair.
    m_itemsRadio = new wxRadioButton(m_panel, ID_ITEMS_RADIO, _("&Each item separately"), wxDefaultPosition,
                                     wxDefaultSize, 0);
    leftSizer->Add(m_itemsRadio, 0, wxALL | wxEXPAND, 5);

    auto* itemOptionsRow = new wxBoxSizer(wxHORIZONTAL);
    itemOptionsRow->Add(25, 2, 0, 0, 0);
    auto* itemOptionsColumn = new wxBoxSizer(wxVERTICAL);
    const wxString photoChoices[]
        = {_("One large photo"), _("All large photos"), _("Thumbnails"), _("No photos")};
    m_photosRadioBox = new wxRadioBox(m_panel, wxID_ANY, _("Photos"), wxDefaultPosition, wxDefaultSize,
                                      WXSIZEOF(photoChoices), photoChoices, 1, wxRA_SPECIFY_COLS);
    // The photo, notes and separate-page options sit under the item style and start disabled,
    // which matches the table style selected at the start. Nothing in this class enables them when
    // the style changes.
    m_photosRadioBox->Enable(false);
    itemOptionsColumn->Add(m_photosRadioBox, 0, wxALL | wxEXPAND, 5);

    m_notesCheck = new wxCheckBox(m_panel, wxID_ANY, _("Include ch&anges and notes"), wxDefaultPosition,
                                  wxDefaultSize, 0);
    itemOptionsColumn->Add(m_notesCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    m_separatePagesCheck = new wxCheckBox(m_panel, wxID_ANY, _("&Separate page for each item"),
                                          wxDefaultPosition, wxDefaultSize, 0);
    m_notesCheck->Enable(false);
    m_separatePagesCheck->Enable(false);
    // The tick is set although the box is disabled: a disabled control keeps its value, so
    // separate pages are already chosen once the box is enabled. SetValue sends no event.
    m_separatePagesCheck->SetValue(true);
    itemOptionsColumn->Add(m_separatePagesCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    itemOptionsRow->Add(itemOptionsColumn, 1, wxEXPAND, 5);
    leftSizer->Add(itemOptionsRow, 1, wxEXPAND, 5);
    optionsSizer->Add(leftSizer, 1, wxRIGHT | wxEXPAND, 12);

    auto* rightSizer = new wxBoxSizer(wxVERTICAL);
    m_propertiesLabel = new wxStaticText(m_panel, wxID_ANY, _("Include item properties:"), wxDefaultPosition,
                                         wxDefaultSize, 0);
    m_propertiesLabel->Wrap(-1);
    rightSizer->Add(m_propertiesLabel, 0, wxALL | wxEXPAND, 5);

    // The list gets only these texts and no client data, so a row is known by its index or its
    // title. At the start the indexes run from 0 for the item name to 12 for the policy number;
    // they no longer match this array once rows are moved.
    const wxString titles[] = {_("Item name"),
                               _("Category"),
                               _("Location"),
                               _("Serial number"),
                               _("Bar code"),
                               _("Color"),
                               _("Comment, description"),
                               _("Quantity"),
                               _("Year made"),
                               _("Value"),
                               _("Warranty expires"),
                               _("Insured by"),
                               _("Policy number")};
    // wxLB_MULTIPLE concerns the highlighted rows, which are separate from the ticked ones. No row
    // is ticked here.
    m_propertyList = new wxCheckListBox(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(titles),
                                        titles, wxLB_MULTIPLE);
    // This minimum counts in the final fitting, so the list gets at least 200 by 200 pixels
    // however short its titles are.
    m_propertyList->SetMinSize(wxSize(200, 200));
    rightSizer->Add(m_propertyList, 1, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 5);

    auto* moveSizer = new wxBoxSizer(wxHORIZONTAL);
    // An empty spacer with proportion 1 takes the spare width and pushes the buttons to the right
    // edge; the button row below does the same.
    moveSizer->Add(0, 0, 1, wxEXPAND, 0);
    m_upButton = new wxButton(m_panel, ID_UP_BUTTON, _("&Up"), wxDefaultPosition, wxDefaultSize, 0);
    moveSizer->Add(m_upButton, 0, wxALL, 5);
    m_downButton = new wxButton(m_panel, ID_DOWN_BUTTON, _("&Down"), wxDefaultPosition, wxDefaultSize, 0);
    moveSizer->Add(m_downButton, 0, wxALL, 5);
    rightSizer->Add(moveSizer, 0, wxEXPAND, 5);
    optionsSizer->Add(rightSizer, 1, wxEXPAND, 5);
    marginSizer->Add(optionsSizer, 1, wxTOP | wxEXPAND, 5);

    auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonSizer->Add(0, 0, 1, wxEXPAND, 0);
    m_pageSetupButton
        = new wxButton(m_panel, ID_PAGE_SETUP_BUTTON, _("Page set&up"), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_pageSetupButton, 0, wxALL, 5);
    m_previewButton
        = new wxButton(m_panel, ID_PREVIEW_BUTTON, _("Pre&view"), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_previewButton, 0, wxALL, 5);
    m_printButton = new wxButton(m_panel, wxID_PRINT, _("&Print..."), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_printButton, 0, wxALL, 5);
    // By default wxDialog does not end itself for this id, as it does for wxID_CANCEL, so closing
    // is left to the override of OnClose.
    m_closeButton = new wxButton(m_panel, ID_CLOSE_BUTTON, _("&Close"), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_closeButton, 0, wxALL, 5);
    marginSizer->Add(buttonSizer, 0, wxTOP | wxEXPAND, 5);

    panelSizer->Add(marginSizer, 1, wxALL | wxEXPAND, 12);
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(dialogSizer);
    Layout();
    // Fitting the dialog replaces the size passed to the constructor with the smallest one that
    // holds the contents. It has to come after the controls and their minimum sizes are in place,
    // since what is added later is not counted.
    dialogSizer->Fit(this);
}

// Nothing is deleted by hand: the child windows go with their parent, and the sizers with the
// window they were set on.
PrintDialogGUI::~PrintDialogGUI() = default;
