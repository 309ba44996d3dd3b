/*
 * Lays out the item dialog from the outside in: the constructor creates two nested panels and the
 * notebook, then three build methods each create one page and append it. All the control pointers
 * are set during construction, so a derived class can use them as soon as this constructor has
 * returned. At run time the code only passes events on: the table calls a private Forward method,
 * which calls the virtual handler of the same purpose. OK and Cancel have no entry in that table.
 */
#include "ItemDialogGUI.h"

#include "ImagePanel.h"
#include "LayoutParts.h"
#include "TextLimit.h"
#include "ThumbGridCtrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Takes the next free cell of a two-column grid. The grids fill row by row, so each label must be
// followed by exactly one field, row sizer or spacer, or all later rows shift by a cell.
wxStaticText* AddLabel(wxWindow* parent, wxFlexGridSizer* grid, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->Wrap(-1);
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL, 5);
    return label;
}

// A text field of the grids, with its typing limit.
wxTextCtrl* AddText(wxWindow* parent, wxFlexGridSizer* grid, const wxString& value, long style,
                    unsigned long maxLength)
{
    auto* text = new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, style);
    LimitTyping(text, maxLength);
    // The top and bottom borders make the space between rows, as the grid itself has no vertical
    // gap. wxEXPAND lets the field follow the width of the growing column.
    grid->Add(text, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    return text;
}

wxFlexGridSizer* NewGrid()
{
    // Zero rows means as many as the contents need; there are two columns with 5 pixels between
    // them.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 5);
    // Columns count from 0, so this is the field column: it takes the spare width while the labels
    // keep theirs.
    grid->AddGrowableCol(1, 0);
    grid->SetFlexibleDirection(wxBOTH);
    return grid;
}

} // namespace

ItemDialogGUI::ItemDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_contentPanel = new wxPanel(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);
    // Must exist before the build methods run, since they create their pages as its children.
    m_notebook = new wxNotebook(m_contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);

    // The order of these calls is the order of the tabs, because AddPage appends.
    BuildGeneralPage();
    BuildPhotosPage();
    BuildNotesPage();
    // The notebook alone has proportion 1, so extra height goes to the pages and the lines below
    // keep their height.
    contentSizer->Add(m_notebook, 1, wxBOTTOM | wxEXPAND, 6);
    m_limitNote = AddLimitNote(m_contentPanel, contentSizer, wxBOTTOM, 6);

    m_buttonSizer = AddOkCancelButtons(m_contentPanel, m_okButton, m_cancelButton);
    contentSizer->Add(m_buttonSizer, 0, wxRIGHT | wxEXPAND, 0);

    // The sizers are set from the innermost window outwards, so that each outer one measures a
    // panel whose contents are already arranged.
    SetFittedSizer(m_contentPanel, contentSizer);
    panelSizer->Add(m_contentPanel, 1, wxALL | wxEXPAND, 5);
    SetFittedSizer(m_panel, panelSizer);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetFittedSizer(this, dialogSizer);
}

ItemDialogGUI::~ItemDialogGUI() = default;

void ItemDialogGUI::BuildGeneralPage()
{
    // The notebook must be the parent of a window that is passed to its AddPage.
    m_generalPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxPanel* page = m_generalPage;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* leftGrid = NewGrid();
    m_nameLabel = AddLabel(page, leftGrid, _("Item name"));
    m_nameText = AddText(page, leftGrid, wxEmptyString, 0, 2000);

    m_categoryLabel = AddLabel(page, leftGrid, _("Category"));
    auto* categoryRow = new wxBoxSizer(wxHORIZONTAL);
    const wxString sampleCategory = _("Computer hardware");
    // The constructor takes a count and a pointer to an array, so the single string goes in by its
    // address with a count of 1.
    m_categoryChoice = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, &sampleCategory, 0);
    // The choice fills the row's height, so a vertical alignment would add nothing.
    categoryRow->Add(m_categoryChoice, 1, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    m_categoriesButton
        = new wxButton(page, ID_CATEGORIES, _("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    categoryRow->Add(m_categoriesButton, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
    // The choice and its button share one cell through this row sizer, which keeps the alternation
    // of label and field in the grid.
    leftGrid->Add(categoryRow, 1, wxEXPAND, 5);

    m_quantityLabel = AddLabel(page, leftGrid, _("Quantity"));
    m_quantityText = AddText(page, leftGrid, _("1"), wxTE_RIGHT, 20);

    m_colorLabel = AddLabel(page, leftGrid, _("Color"));
    // The bracketed hint is the real value of the field, not a grey placeholder: code that reads
    // the field gets this translated text until the user or the derived class replaces it. The
    // list starts empty, and wxCB_SORT keeps entries added later in alphabetical order.
    m_colorCombo = new wxComboBox(page, wxID_ANY, _("[select or type]"), wxDefaultPosition, wxDefaultSize, 0,
                                  nullptr, wxCB_DROPDOWN | wxCB_SORT);
    leftGrid->Add(m_colorCombo, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    left->Add(leftGrid, 0, wxEXPAND, 5);

    // Stands above its field in the column's box sizer and not beside it in the grid, so AddLabel
    // and AddText do not serve here and the typing limit is set separately.
    m_commentLabel = new wxStaticText(page, wxID_ANY, _("Comment, description"));
    m_commentLabel->Wrap(-1);
    left->Add(m_commentLabel, 0, wxTOP, 10);
    m_commentText
        = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    LimitTyping(m_commentText, 2000);
    // Takes all the height that the grid above, with proportion 0, leaves over in the left column.
    left->Add(m_commentText, 1, wxTOP | wxEXPAND, 5);
    // Both columns have proportion 1 and share spare width equally. The border of 10 here and the
    // one on the right column's left side make a gap of 20.
    columns->Add(left, 1, wxRIGHT | wxEXPAND, 10);

    auto* right = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* rightGrid = NewGrid();
    m_serialLabel = AddLabel(page, rightGrid, _("Serial number"));
    m_serialText = AddText(page, rightGrid, wxEmptyString, 0, 2000);
    m_barcodeLabel = AddLabel(page, rightGrid, _("Bar code"));
    m_barcodeText = AddText(page, rightGrid, wxEmptyString, 0, 2000);
    m_yearLabel = AddLabel(page, rightGrid, _("Year made"));
    // The limit of 4 leaves room for a year of four digits, such as the initial text.
    m_yearText = AddText(page, rightGrid, _("2007"), wxTE_RIGHT, 4);

    m_expiresLabel = AddLabel(page, rightGrid, _("Warranty expires"));
    // wxDP_ALLOWNONE is what permits a picker without a date; without this style the invalid date
    // set below would not be accepted.
    m_expiresPicker = new wxDatePickerCtrl(page, wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                                           wxDefaultSize, wxDP_ALLOWNONE);
    // The generic picker starts on today even when created without a date.
    m_expiresPicker->SetValue(wxDefaultDateTime);
    rightGrid->Add(m_expiresPicker, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);

    m_valueLabel = AddLabel(page, rightGrid, _("Value"));
    m_valueText = AddText(page, rightGrid, _("0.00"), wxTE_RIGHT, 100);

    m_insuranceLabel = new wxStaticText(page, wxID_ANY, _("Insurance"));
    m_insuranceLabel->Wrap(-1);
    // A fixed bold font sets the heading apart from the row labels; the larger top border of 20
    // separates the insurance rows from those above.
    m_insuranceLabel->SetFont(
        wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxS("Sans")));
    rightGrid->Add(m_insuranceLabel, 0, wxTOP, 20);
    // An empty cell beside the heading. Without it the next label would land in the field column
    // and every pair after it would be split.
    rightGrid->Add(10, 5, 1, wxEXPAND, 0);

    m_insuredLabel = AddLabel(page, rightGrid, _("Insured by"));
    m_insuredText = AddText(page, rightGrid, wxEmptyString, 0, 2000);
    m_policyLabel = AddLabel(page, rightGrid, _("Policy number"));
    m_policyText = AddText(page, rightGrid, wxEmptyString, 0, 2000);
    right->Add(rightGrid, 1, wxEXPAND, 5);
    columns->Add(right, 1, wxLEFT | wxEXPAND, 10);

    pageSizer->Add(columns, 1, wxALL | wxEXPAND, 15);
    SetFittedSizer(page, pageSizer);
    // The last argument selects the page, so the dialog opens on it; the other two pages pass
    // false.
    m_notebook->AddPage(page, _("General"), true);
}

void ItemDialogGUI::BuildPhotosPage()
{
    m_photosPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxPanel* page = m_photosPage;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    // Only this control has proportion 1 in the row, so the photo view gets all the width gained
    // when the dialog is enlarged.
    m_imagePanel
        = new ImagePanel(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxSIMPLE_BORDER);
    row->Add(m_imagePanel, 1, wxRIGHT | wxEXPAND, 5);
    // ID_THUMBNAILS has no entry in the event table, so events of the strip reach no virtual
    // handler of this class; a derived class has to bind them itself.
    m_thumbnails = new ThumbGridCtrl(page, ID_THUMBNAILS, wxDefaultPosition, wxDefaultSize,
                                     wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER);
    m_thumbnails->SetScrollRate(5, 5);
    // With proportion 0 the strip keeps this width of 156. The height of 256 also holds for the
    // row, so the photo view beside it, which expands, is at least as tall.
    m_thumbnails->SetMinSize(wxSize(156, 256));
    row->Add(m_thumbnails, 0, wxLEFT | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_addPhotoButton = new wxButton(page, ID_ADD_PHOTO, _("&Add photo"));
    // No top border, unlike the buttons below, so that the first button lines up with the top of
    // the photo view.
    buttons->Add(m_addPhotoButton, 0, wxLEFT | wxBOTTOM | wxEXPAND, 5);
    m_removePhotoButton = new wxButton(page, ID_REMOVE_PHOTO, _("&Remove photo"));
    buttons->Add(m_removePhotoButton, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    m_cropButton = new wxButton(page, ID_CROP, _("&Crop"));
    buttons->Add(m_cropButton, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    m_rotateButton = new wxButton(page, ID_ROTATE, _("&Rotate"));
    buttons->Add(m_rotateButton, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    m_exportPhotoButton = new wxButton(page, ID_EXPORT_PHOTO, _("&Export to file"));
    buttons->Add(m_exportPhotoButton, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    row->Add(buttons, 0, wxEXPAND, 5);

    pageSizer->Add(row, 1, wxALL | wxEXPAND, 15);
    SetFittedSizer(page, pageSizer);
    m_notebook->AddPage(page, _("Photos"), false);
}

void ItemDialogGUI::BuildNotesPage()
{
    m_notesPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxPanel* page = m_notesPage;
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    // Several rows can be selected.
    m_notesList = new wxListCtrl(page, ID_NOTES_LIST, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxSUNKEN_BORDER);
    row->Add(m_notesList, 1, wxRIGHT | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_addNoteButton = new wxButton(page, ID_ADD_NOTE, _("&Add note"));
    buttons->Add(m_addNoteButton, 0, wxLEFT | wxBOTTOM | wxEXPAND, 5);
    m_editNoteButton = new wxButton(page, ID_EDIT_NOTE, _("&Edit"));
    buttons->Add(m_editNoteButton, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
    m_removeNoteButton = new wxButton(page, ID_REMOVE_NOTE, _("&Remove"));
    buttons->Add(m_removeNoteButton, 0, wxLEFT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    row->Add(buttons, 0, wxEXPAND, 5);

    pageSizer->Add(row, 1, wxALL | wxEXPAND, 15);
    SetFittedSizer(page, pageSizer);
    m_notebook->AddPage(page, _("Changes and notes"), false);
}

// Defined here and not in the header, where wxListEvent is only declared: calling Skip needs the
// full type from wx/listctrl.h.
void ItemDialogGUI::OnNoteActivated(wxListEvent& event)
{
    event.Skip();
}

// Reached when a row is double-clicked or Enter is pressed on it, and only for the list with
// ID_NOTES_LIST.
void ItemDialogGUI::ForwardNoteActivated(wxListEvent& event)
{
    OnNoteActivated(event);
}

// clang-format off
wxBEGIN_EVENT_TABLE(ItemDialogGUI, wxDialog)
    EVT_BUTTON(ID_CATEGORIES, ItemDialogGUI::ForwardEditCategories)
    EVT_BUTTON(ID_ADD_PHOTO, ItemDialogGUI::ForwardAddPhoto)
    EVT_BUTTON(ID_REMOVE_PHOTO, ItemDialogGUI::ForwardRemovePhoto)
    EVT_BUTTON(ID_CROP, ItemDialogGUI::ForwardCropPhoto)
    EVT_BUTTON(ID_ROTATE, ItemDialogGUI::ForwardRotatePhoto)
    EVT_BUTTON(ID_EXPORT_PHOTO, ItemDialogGUI::ForwardExportPhoto)
    EVT_LIST_ITEM_ACTIVATED(ID_NOTES_LIST, ItemDialogGUI::ForwardNoteActivated)
    EVT_BUTTON(ID_ADD_NOTE, ItemDialogGUI::ForwardAddNote)
    EVT_BUTTON(ID_EDIT_NOTE, ItemDialogGUI::ForwardEditNote)
    EVT_BUTTON(ID_REMOVE_NOTE, ItemDialogGUI::ForwardRemoveNote)
wxEND_EVENT_TABLE()
