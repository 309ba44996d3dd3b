/*
 * Collects the export's targets from three text fields and a check box and starts the export with
 * them. The browse handlers only fill the fields, so a typed path and a chosen one are treated
 * alike. SetLocation has to supply the location before the export button is used, and that object
 * must stay alive while the export runs. A successful export ends the modal dialog; after a
 * failure it stays open with its fields unchanged.
 */
#include "ExportDialog.h"

#include "Choosers.h"
#include "CsvExport.h"
#include "ErrorReporting.h"
#include "Images.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/textctrl.h>

// clang-format off
wxBEGIN_EVENT_TABLE(ExportDialog, ExportDialogGUI)
    EVT_UPDATE_UI(ID_EXPORT_BUTTON, ExportDialog::OnUpdateExportButton)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{
    // The field's text without its trailing white space.
    wxString TrimmedText(const wxTextCtrl* field)
    {
        // Only the right end is trimmed; leading spaces stay part of the path. A field holding
        // nothing but spaces becomes empty, which the export takes as output not wanted.
        wxString text = field->GetValue();
        text.Trim(true);
        return text;
    }

} // namespace

ExportDialog::ExportDialog(wxWindow* parent)
    : ExportDialogGUI(parent, wxID_ANY, _("Export database"), wxDefaultPosition, wxSize(-1, -1),
                      wxDEFAULT_DIALOG_STYLE),
      m_location(nullptr)
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(download16_xpm));
    SetIcon(icon);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::SetLocation(Location* location)
{
    // With a null pointer the export returns false without a message, and the dialog stays open.
    m_location = location;
}

void ExportDialog::ChooseExportFile(const wxString& message, wxTextCtrl* field)
{
    // wxFD_CHANGE_DIR moves the working directory to the chosen folder, so a relative path in any
    // of the fields is resolved against that folder afterwards. An empty result leaves the field
    // as it was.
    const wxString path = ChooseFile(message, wxEmptyString, wxEmptyString, wxS("*.csv"),
                                     wxS("CSV format (*.csv,*.txt)|*.csv;*.txt|All files (*.*)|*.*"),
                                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, this, -1, -1);
    if (!path.empty())
        field->SetValue(path);
}

void ExportDialog::OnBrowseItemFile(wxCommandEvent&)
{
    ChooseExportFile(_("File to export item data"), m_itemFileText);
}

void ExportDialog::OnBrowseNotesFile(wxCommandEvent&)
{
    ChooseExportFile(_("File to export notes and changes"), m_notesFileText);
}

void ExportDialog::OnBrowsePhotoDirectory(wxCommandEvent&)
{
    wxString path;
    if (ChooseDirectory(this, _("Directory for photos"), wxEmptyString, wxDD_DEFAULT_STYLE, path))
        m_photoDirectoryText->SetValue(path);
}

void ExportDialog::OnUpdateExportButton(wxUpdateUIEvent& event)
{
    // One filled field is enough, since each output can be exported alone.
    event.Enable(!m_itemFileText->GetValue().empty() || !m_notesFileText->GetValue().empty()
                 || !m_photoDirectoryText->GetValue().empty());
}

void ExportDialog::OnExport(wxCommandEvent&)
{
    // The export runs inside this modal dialog: its failures are reported
    // here, so that the dialog stays usable.
    try {
        ExportRequest request;
        request.itemFile = TrimmedText(m_itemFileText);
        request.notesFile = TrimmedText(m_notesFileText);
        request.photoDirectory = TrimmedText(m_photoDirectoryText);
        request.includeNotes = m_includeNotesCheck->GetValue();
        // Done once the files are written: the dialog closes after the
        // report, as an export command does.
        if (RunCsvExport(m_location, request, this) && IsModal())
            EndModal(wxID_OK);
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void ExportDialog::OnCancel(wxCommandEvent&)
{
    // Without force, this sends a close event that a handler may veto, instead of ending the modal
    // loop directly.
    Close(false);
}
