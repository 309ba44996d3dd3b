/*
 * Builds the whole window in the constructor and then leaves it alone: nested sizers place the
 * controls on one panel, which fills the dialog. The event table ties the five button ids to the
 * private Route methods, and each of those calls its virtual On method, so a derived class changes
 * a button's effect by overriding and never touches the table. The id given to a button here must
 * be the one in its table entry, or its clicks reach no handler.
 */
#include "ExportDialogGUI.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// clang-format off
wxBEGIN_EVENT_TABLE(ExportDialogGUI, wxDialog)
    EVT_BUTTON(ID_ITEM_FILE_BUTTON, ExportDialogGUI::RouteBrowseItemFile)
    EVT_BUTTON(ID_NOTES_FILE_BUTTON, ExportDialogGUI::RouteBrowseNotesFile)
    EVT_BUTTON(ID_PHOTO_DIRECTORY_BUTTON, ExportDialogGUI::RouteBrowsePhotoDirectory)
    EVT_BUTTON(ID_EXPORT_BUTTON, ExportDialogGUI::RouteExport)
    EVT_BUTTON(ID_CANCEL_BUTTON, ExportDialogGUI::RouteCancel)
wxEND_EVENT_TABLE()
    // clang-format on

    ExportDialogGUI::ExportDialogGUI(wxWindow* parent, wxWindowID id, const wxString& title, wxPoint pos,
                                     wxSize size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Default sizes set no lower or upper limit, so the user may resize the dialog freely if the
    // style allows it.
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);

    m_itemFileLabel
        = new wxStaticText(m_panel, wxID_ANY, _("File for item data"), wxDefaultPosition, wxDefaultSize, 0);
    // A width of -1 turns wrapping off: the label breaks only where its text has a line break.
    m_itemFileLabel->Wrap(-1);
    contentSizer->Add(m_itemFileLabel, 0, wxTOP | wxRIGHT | wxLEFT | wxEXPAND, 5);

    auto* itemFileRow = new wxBoxSizer(wxHORIZONTAL);
    m_itemFileText = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // Proportion 1 against the button's 0 gives the path field all the spare width of the row.
    itemFileRow->Add(m_itemFileText, 1, wxTOP | wxLEFT, 5);
    m_itemFileButton = new wxButton(m_panel, ID_ITEM_FILE_BUTTON, _("..."), wxDefaultPosition, wxDefaultSize,
                                    wxBU_EXACTFIT);
    itemFileRow->Add(m_itemFileButton, 0, wxTOP | wxRIGHT | wxLEFT, 5);
    contentSizer->Add(itemFileRow, 0, wxEXPAND, 5);

    m_includeNotesCheck = new wxCheckBox(m_panel, wxID_ANY, _("Include notes and changes"), wxDefaultPosition,
                                         wxDefaultSize, 0);
    // Set before any handler could care: SetValue sends no check box event.
    m_includeNotesCheck->SetValue(true);
    contentSizer->Add(m_includeNotesCheck, 0, wxBOTTOM | wxRIGHT | wxLEFT, 5);

    m_notesFileLabel
        = new wxStaticText(m_panel, wxID_ANY, _("Separate file for notes and changes (optional)"),
                           wxDefaultPosition, wxDefaultSize, 0);
    m_notesFileLabel->Wrap(-1);
    contentSizer->Add(m_notesFileLabel, 0, wxTOP | wxRIGHT | wxLEFT | wxEXPAND, 5);

    auto* notesFileRow = new wxBoxSizer(wxHORIZONTAL);
    m_notesFileText = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    notesFileRow->Add(m_notesFileText, 1, wxTOP | wxBOTTOM | wxLEFT, 5);
    m_notesFileButton = new wxButton(m_panel, ID_NOTES_FILE_BUTTON, _("..."), wxDefaultPosition,
                                     wxDefaultSize, wxBU_EXACTFIT);
    notesFileRow->Add(m_notesFileButton, 0, wxALL, 5);
    contentSizer->Add(notesFileRow, 0, wxEXPAND, 5);

    m_photoDirectoryLabel = new wxStaticText(m_panel, wxID_ANY, _("Directory for photos (optional)"),
                                             wxDefaultPosition, wxDefaultSize, 0);
    m_photoDirectoryLabel->Wrap(-1);
    contentSizer->Add(m_photoDirectoryLabel, 0, wxTOP | wxRIGHT | wxLEFT | wxEXPAND, 5);

    auto* photoDirectoryRow = new wxBoxSizer(wxHORIZONTAL);
    m_photoDirectoryText
        = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    photoDirectoryRow->Add(m_photoDirectoryText, 1, wxTOP | wxBOTTOM | wxLEFT, 5);
    m_photoDirectoryButton = new wxButton(m_panel, ID_PHOTO_DIRECTORY_BUTTON, _("..."), wxDefaultPosition,
                                          wxDefaultSize, wxBU_EXACTFIT);
    photoDirectoryRow->Add(m_photoDirectoryButton, 0, wxALL, 5);
    contentSizer->Add(photoDirectoryRow, 0, wxEXPAND, 5);

    // An empty strip that sets the least width: 320 here plus the border of 15 on both sides makes
    // the panel at least 350 pixels wide, even when the translated labels are short.
    contentSizer->Add(320, 10, 0, 0, 0);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // A stretching gap of proportion 1 that pushes both buttons to the right edge.
    buttonRow->Add(0, 0, 1, wxEXPAND, 0);
    m_exportButton
        = new wxButton(m_panel, ID_EXPORT_BUTTON, _("&Export"), wxDefaultPosition, wxDefaultSize, 0);
    // Nothing in this class enables the button again; the derived class has to do it before
    // OnExport can be reached by a click.
    m_exportButton->Enable(false);
    buttonRow->Add(m_exportButton, 0, wxALL, 5);
    // The id is not wxID_CANCEL, so the built-in closing of wxDialog does not answer this click.
    // Only an override of OnCancel can close the dialog from here.
    m_cancelButton
        = new wxButton(m_panel, ID_CANCEL_BUTTON, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0);
    buttonRow->Add(m_cancelButton, 0, wxALL, 5);
    contentSizer->Add(buttonRow, 0, wxEXPAND, 5);

    panelSizer->Add(contentSizer, 1, wxEXPAND | wxALL, 15);
    // The window takes ownership of the sizer. The panel is laid out and fitted before the dialog,
    // because the outer sizer measures the panel.
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    dialogSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(dialogSizer);
    Layout();
    // Shrinks or grows the dialog to its contents, which replaces the size passed to the
    // constructor.
    dialogSizer->Fit(this);
}

ExportDialogGUI::~ExportDialogGUI() = default;
