// The print dialog: the report's options, the order of its columns, and
// preview and printing of the report through wxWidgets' HTML printing.  The
// main window creates it once, hands it the location its item list shows
// before every showing, and shows it modally.  Calls the report builder,
// the error reporting of the core and wxWidgets.
#pragma once

#include "PrintDialogGUI.h"

#include "HtmlReport.h"
#include "ReportPrinting.h"

#include <wx/arrstr.h>

class Location;

class PrintDialog : public PrintDialogGUI {
public:
    explicit PrintDialog(wxWindow* parent);
    ~PrintDialog() override;

    // The location whose item list is reported; not owned, may be null.
    void SetLocation(Location* location);

    // The number of checked entries of the property list.
    int GetCheckedCount() const;

    // The report document for the options as they stand; see
    // BuildInventoryReport.
    wxString BuildHtml();

protected:
    void OnMoveUp(wxCommandEvent& event) override;
    void OnMoveDown(wxCommandEvent& event) override;
    void OnPageSetup(wxCommandEvent& event) override;
    void OnPreview(wxCommandEvent& event) override;
    void OnPrint(wxCommandEvent& event) override;
    void OnClose(wxCommandEvent& event) override;

    void OnTableStyle(wxCommandEvent& event);
    void OnItemsStyle(wxCommandEvent& event);
    void OnUpdateMoveUp(wxUpdateUIEvent& event);
    void OnUpdateMoveDown(wxUpdateUIEvent& event);

    // The options of the controls, read once per build.
    ReportOptions ReadOptions() const;

    ReportPrinting m_printing;
    Location* m_location;
    wxArrayString m_imageFiles;

private:
    // Builds the report and previews or prints it, reporting every failure.
    void ShowReport(bool print);
    // The selected indexes of the property list, ascending.
    wxArrayInt GetSelectedEntries() const;
    // Moves the entry to the index, keeping its check mark and selecting it.
    void MoveEntry(int from, int to);
    // Enables the options of the chosen page style.
    void EnablePageStyleOptions(bool table);

    wxDECLARE_EVENT_TABLE();
};
