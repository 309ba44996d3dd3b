// The find-and-replace command of the main window: a warning before the
// first use, then the replace dialog (kept for later uses) over the list's
// location, and the rows redrawn so that they show the new texts.  A run
// that met another user's change is told as the other edits tell theirs,
// and the inventory is shown as it is stored.
#include "MainFrame.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "ItemList.h"
#include "ReplaceDialog.h"
#include "StoreConflict.h"

void MainFrame::OnFindReplace(wxCommandEvent&)
{
    if (!m_replaceDialog) {
        wxMessageBox(_("This option changes multiple items at once. It is recommended that you backup the "
                       "database before proceeding."),
                     _("Warning"), wxOK | wxICON_EXCLAMATION, this);
        m_replaceDialog = new ReplaceDialog(this, wxID_ANY, _("Find and replace"), wxDefaultPosition,
                                            wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    }
    m_replaceDialog->SetLocation(m_itemList->GetLocation());
    m_replaceDialog->ShowModal();
    if (const std::unique_ptr<StoreConflict> conflict = m_replaceDialog->TakeConflict()) {
        RunEditCommand([&] { throw *conflict; });
        return;
    }
    // The texts changed in place: the rows keep their count, order and
    // filter until the list is next rebuilt.
    const long rows = m_itemList->GetItemCount();
    if (rows > 0)
        m_itemList->RefreshItems(0, rows - 1);
    ShowListTotals();
}
