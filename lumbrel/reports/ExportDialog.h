// The export dialog: where the items of the main window's item list go (an
// item file, a notes file, a photo folder) and whether notes go into the
// item file.  The main window creates it once, hands it the location its
// item list shows before every showing, and shows it modally; the export
// runs inside the dialog and leaves it open.  Calls the choosers and the
// error reporting of the core and the CSV export.
#pragma once

#include "ExportDialogGUI.h"

class Location;

class ExportDialog : public ExportDialogGUI {
public:
    explicit ExportDialog(wxWindow* parent);
    ~ExportDialog() override;

    // The location whose item list is exported; not owned, may be null.
    void SetLocation(Location* location);

protected:
    void OnBrowseItemFile(wxCommandEvent& event) override;
    void OnBrowseNotesFile(wxCommandEvent& event) override;
    void OnBrowsePhotoDirectory(wxCommandEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

    void OnUpdateExportButton(wxUpdateUIEvent& event);

    Location* m_location;

private:
    // Asks for a file to write and puts a chosen path into the field.
    void ChooseExportFile(const wxString& message, wxTextCtrl* field);

    wxDECLARE_EVENT_TABLE();
};
