#include "LocationDialog.h"

#include "ColumnLimits.h"
#include "DatabaseConnection.h"
#include "EditingIcons.h"
#include "FailureGuard.h"
#include "InventoryStore.h"
#include "ItemDialog.h"
#include "Location.h"
#include "LocationTree.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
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

bool LocationDialog::Validate()
{
    const struct {
        wxTextCtrl* text;
        unsigned long limit;
        wxString what;
    } fields[] = {{m_nameText, kLocationNameLength, _("Location name")},
                  {m_descriptionText, kLocationDescriptionLength, _("Description")}};
    for (const auto& field : fields) {
        if (field.text->GetValue().length() > field.limit) {
            wxMessageBox(TooLongText(field.what, field.limit), _("Error"), wxOK | wxICON_ERROR, this);
            field.text->SetFocus();
            return false;
        }
    }
    return LocationDialogGUI::Validate();
}

void LocationDialog::Save()
{
    const wxString oldName = m_location->GetName();
    const wxString oldDescription = m_location->GetDescription();
    const int oldType = m_location->GetType();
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
    // Stored first: a new location's photos need its id.  The model keeps
    // only what was stored.
    try {
        SaveLocation(GetDatabaseConnection().database, m_location);
    } catch (...) {
        m_location->SetName(oldName);
        m_location->SetDescription(oldDescription);
        m_location->SetType(oldType);
        throw;
    }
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
