/*
 * Turns the dialog's controls into a report and hands it to the HTML printing. Preview and print
 * both go through ShowReport, which reads the options, builds the document and reports what fails
 * on the way, so a run uses the controls as they stand at that moment. The order of the property
 * list becomes the order of the report's titles, and the move buttons change it one entry at a
 * time. The names of the stored photos stay in a member between runs, so that the next build can
 * release them.
 */
#include "PrintDialog.h"

#include "ErrorReporting.h"
#include "Images.h"
#include "ReportImages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>

#include <algorithm>

// clang-format off
wxBEGIN_EVENT_TABLE(PrintDialog, PrintDialogGUI)
    EVT_RADIOBUTTON(ID_TABLE_RADIO, PrintDialog::OnTableStyle)
    EVT_RADIOBUTTON(ID_ITEMS_RADIO, PrintDialog::OnItemsStyle)
    EVT_UPDATE_UI(ID_UP_BUTTON, PrintDialog::OnUpdateMoveUp)
    EVT_UPDATE_UI(ID_DOWN_BUTTON, PrintDialog::OnUpdateMoveDown)
wxEND_EVENT_TABLE()
    // clang-format on

    PrintDialog::PrintDialog(wxWindow* parent)
    : PrintDialogGUI(parent, wxID_ANY, _("Print settings"), wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_printing(_("Printing"), this), m_location(nullptr)
{
    // Without the handler the printouts could not open the "memory:" names of the photos.
    RegisterReportImageHandler();

    // These are positions in the list as the base class filled it; another order there would check
    // other titles here.
    for (unsigned int index : {0u, 2u, 3u, 4u, 6u})
        m_propertyList->Check(index);

    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(printer16_xpm));
    SetIcon(icon);

    m_printing.SetPageFooter(wxS("<div align=\"right\">Page @PAGENUM@ of @PAGESCNT@</div>"));
}

PrintDialog::~PrintDialog() = default;

void PrintDialog::SetLocation(Location* location)
{
    m_location = location;
}

int PrintDialog::GetCheckedCount() const
{
    int count = 0;
    for (unsigned int index = 0; index < m_propertyList->GetCount(); ++index)
        if (m_propertyList->IsChecked(index))
            ++count;
    return count;
}

ReportOptions PrintDialog::ReadOptions() const
{
    ReportOptions options;
    options.tableForm = m_tableRadio->GetValue();
    // The position in the radio box is used as the enum value, so the choices must stand in the
    // enum's order: the third photo choice gives 2, Thumbnails.
    options.grouping = m_groupRadioBox->GetSelection();
    options.photos = m_photosRadioBox->GetSelection();
    options.notes = m_notesCheck->GetValue();
    options.separatePages = m_separatePagesCheck->GetValue();
    for (unsigned int index = 0; index < m_propertyList->GetCount(); ++index)
        if (m_propertyList->IsChecked(index))
            options.titles.Add(m_propertyList->GetString(index));
    return options;
}

wxString PrintDialog::BuildHtml()
{
    return BuildInventoryReport(m_location, ReadOptions(), m_imageFiles);
}

void PrintDialog::OnPreview(wxCommandEvent&)
{
    ShowReport(false);
}

void PrintDialog::OnPrint(wxCommandEvent&)
{
    ShowReport(true);
}

void PrintDialog::ShowReport(bool print)
{
    try {
        const wxString html = BuildHtml();
        const bool done = print ? m_printing.PrintReport(html) : m_printing.PreviewReport(html);
        // A false result also comes from a cancelled print dialog, so only a printer error gets a
        // message.
        if (!done && wxPrinter::GetLastError() == wxPRINTER_ERROR)
            wxMessageBox(_("Printing failed."), _("Printer error"), wxOK | wxICON_ERROR, this);
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void PrintDialog::OnPageSetup(wxCommandEvent&)
{
    m_printing.PageSetup();
}

void PrintDialog::OnClose(wxCommandEvent&)
{
    Close(false);
}

void PrintDialog::OnTableStyle(wxCommandEvent&)
{
    EnablePageStyleOptions(m_tableRadio->GetValue());
}

void PrintDialog::OnItemsStyle(wxCommandEvent&)
{
    EnablePageStyleOptions(!m_itemsRadio->GetValue());
}

void PrintDialog::EnablePageStyleOptions(bool table)
{
    m_groupRadioBox->Enable(table);
    m_photosRadioBox->Enable(!table);
    m_notesCheck->Enable(!table);
    m_separatePagesCheck->Enable(!table);
}

wxArrayInt PrintDialog::GetSelectedEntries() const
{
    wxArrayInt selections;
    m_propertyList->GetSelections(selections);
    // Callers take element 0 as the topmost selected entry, the one that moves.
    std::sort(selections.begin(), selections.end());
    return selections;
}

void PrintDialog::OnUpdateMoveUp(wxUpdateUIEvent& event)
{
    const wxArrayInt selections = GetSelectedEntries();
    event.Enable(!selections.empty() && selections[0] > 0);
}

void PrintDialog::OnUpdateMoveDown(wxUpdateUIEvent& event)
{
    const wxArrayInt selections = GetSelectedEntries();
    event.Enable(!selections.empty() && selections[0] < static_cast<int>(m_propertyList->GetCount()) - 1);
}

void PrintDialog::OnMoveUp(wxCommandEvent&)
{
    const wxArrayInt selections = GetSelectedEntries();
    if (selections.empty() || selections[0] <= 0)
        return;
    MoveEntry(selections[0], selections[0] - 1);
}

void PrintDialog::OnMoveDown(wxCommandEvent&)
{
    const wxArrayInt selections = GetSelectedEntries();
    // The empty check comes first: with an entry selected the count is at least 1, so the unsigned
    // subtraction cannot wrap.
    if (selections.empty() || static_cast<unsigned int>(selections[0]) >= m_propertyList->GetCount() - 1)
        return;
    MoveEntry(selections[0], selections[0] + 1);
}

// Deletes before inserting, so the target is an index in the shortened list: when 2 moves to 3,
// its follower slides to 2 and the insertion at 3 lands behind it. The check mark is read first
// because the deletion loses it.
void PrintDialog::MoveEntry(int from, int to)
{
    const wxString text = m_propertyList->GetString(from);
    const bool checked = m_propertyList->IsChecked(from);
    m_propertyList->Delete(from);
    m_propertyList->Insert(text, to);
    m_propertyList->SetSelection(to); // adds to the selection of this multiple-choice list
    if (checked)
        m_propertyList->Check(to);
}
