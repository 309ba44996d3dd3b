#include "LocationDialog.h"

#include "DatabaseConnection.h"
#include "EditingIcons.h"
#include "FailureGuard.h"
#include "InventoryStore.h"
#include "ItemDialog.h"
#include "Location.h"
#include "LocationTree.h"

#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace {

// The types offered, in tree order; the position from 1 is the type number.
// The root location (0) and the recycle bin (5) are never offered.
const char* const OfferedTypes[] = {"Building", "Room", "Box", "Other"};

} // namespace

LocationDialog::LocationDialog(wxWindow* parent, Location* location)
    : LocationDialogGUI(parent, wxID_ANY, _("Location properties"), wxDefaultPosition, wxSize(-1, -1),
                        wxDEFAULT_DIALOG_STYLE),
      m_location(location), m_photoDialog(nullptr)
{
    SetIcon(LocationPropertiesIcon());
    m_nameText->SetValue(location->GetName());
    m_descriptionText->SetValue(location->GetDescription());
    SetLocationIcons(m_typeTree);
    const wxTreeItemId root = m_typeTree->AddRoot(wxS("ROOT"), 0);
    wxTreeItemId current;
    int type = 0;
    for (const char* name : OfferedTypes) {
        ++type;
        const wxTreeItemId item = m_typeTree->AppendItem(root, wxGetTranslation(name), type);
        if (type == location->GetType())
            current = item;
    }
    // Any other type selects nothing: no offered type counts as chosen.
    if (current.IsOk())
        m_typeTree->SelectItem(current);
}

LocationDialog::~LocationDialog() = default;

void LocationDialog::Save()
{
    m_location->SetName(m_nameText->GetValue());
    m_location->SetDescription(m_descriptionText->GetValue());
    const wxTreeItemId selected = m_typeTree->GetSelection();
    wxTreeItemIdValue cookie;
    wxTreeItemId child = m_typeTree->GetFirstChild(m_typeTree->GetRootItem(), cookie);
    for (int type = 1; child.IsOk() && type <= 4; ++type) {
        if (child == selected) {
            m_location->SetType(type);
            break;
        }
        child = m_typeTree->GetNextChild(m_typeTree->GetRootItem(), cookie);
    }
    // Stored first: a new location's photos need its id.
    SaveLocation(GetDatabaseConnection().database, m_location);
    if (m_photoDialog) {
        m_photoDialog->UpdateItem();
        m_photoDialog->StoreNewPhotos();
    }
}

void LocationDialog::OnPhotos(wxCommandEvent&)
{
    RunShowingFailures([this] {
        if (!m_photoDialog) {
            // Kept before the photos load, so that a failure while loading
            // leaves the dialog with what it got.
            m_photoDialog = new ItemDialog(this, true);
            m_photoDialog->SetLocation(m_location);
        }
        if (m_photoDialog->ShowModal() == wxID_OK)
            return; // its changes wait for Save
        m_photoDialog->Destroy();
        m_photoDialog = nullptr;
    });
}
