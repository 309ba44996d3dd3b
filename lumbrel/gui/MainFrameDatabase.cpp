// The main window's commands that hand the whole inventory, or the items in
// view, to another part: backup and restore of the database through the
// core (BackupRestore.h), with their file choosers, busy messages, question
// and reports, and the print and export dialogs of the reports, each made
// on first use and kept with the window.
#include "MainFrame.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "BackupRestore.h"
#include "Choosers.h"
#include "DatabaseConnection.h"
#include "ErrorReporting.h"
#include "ExportDialog.h"
#include "ItemList.h"
#include "PrintDialog.h"

namespace {

// Not translated, as the filters of every file chooser.
const wxChar* const backupWildcard = wxS("Database backup (*.fbk)|*.fbk|All files (*.*)|*.*");

} // namespace

void MainFrame::OnBackup(wxCommandEvent&)
{
    try {
        wxString path
            = ChooseFile(_("Backup database"), wxString(), wxString(), wxS("*.fbk"), backupWildcard,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, this);
        if (path.empty())
            return;
        // A name typed without an extension gets the backup's own, so that
        // the restore's chooser lists it; the chooser asked about the name
        // as typed, so a file of the longer name is asked about here.
        wxFileName name(path);
        if (!name.HasExt()) {
            name.SetExt(wxS("fbk"));
            path = name.GetFullPath();
            if (name.Exists()
                && wxMessageBox(wxString::Format(_("%s already exists.\nDo you want to replace it?"),
                                                 name.GetFullName()),
                                _("Backup database"), wxYES_NO | wxICON_EXCLAMATION, this)
                    != wxYES)
                return;
        }
        {
            wxBusyInfo busy(_("Database backup in progress. Please wait..."));
            BackupDatabase(GetDatabaseConnection(), path);
        }
        wxMessageBox(_("Backup completed successfully."), _("Backup"), wxOK | wxICON_INFORMATION, this);
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void MainFrame::OnRestore(wxCommandEvent&)
{
    try {
        if (wxMessageBox(_("Current data will be overwritten with data from backup file.\n\nAre you sure you "
                           "wish to restore?"),
                         _("Restore database"), wxYES_NO | wxICON_EXCLAMATION, this)
            != wxYES)
            return;
        const wxString path
            = ChooseFile(_("Select backup file"), wxString(), wxString(), wxString(), backupWildcard,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, this);
        if (path.empty())
            return;
        {
            wxBusyInfo busy(_("Database restore in progress. Please wait..."));
            RestoreDatabase(GetDatabaseConnection(), path);
        }
        wxMessageBox(
            _("Database restored successfully.\n\nProgram will now close, please\nrestart it to load "
              "the restored database."),
            _("Restore"), wxOK | wxICON_INFORMATION, this);
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
        return;
    } catch (const std::exception& error) {
        ShowError(error);
        return;
    }
    // The model in memory is the old data: the restored data is loaded at
    // the next start.
    Close(false);
}

void MainFrame::OnPrint(wxCommandEvent&)
{
    if (!m_printDialog)
        m_printDialog = new PrintDialog(this);
    m_printDialog->SetLocation(m_itemList->GetLocation());
    m_printDialog->ShowModal();
}

void MainFrame::OnExport(wxCommandEvent&)
{
    if (!m_exportDialog)
        m_exportDialog = new ExportDialog(this);
    m_exportDialog->SetLocation(m_itemList->GetLocation());
    m_exportDialog->ShowModal();
}
