#include "MainFrame.h"

#include <algorithm>
#include <vector>

#include <wx/busyinfo.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ColumnWidths.h"
#include "ConnectionFailure.h"
#include "DatabaseConnection.h"
#include "ErrorReporting.h"
#include "ExchangeFolder.h"
#include "FailureGuard.h"
#include "ImagePanel.h"
#include "Images.h"
#include "InventoryStore.h"
#include "Item.h"
#include "ItemList.h"
#include "LocationMenu.h"
#include "LocationTree.h"
#include "StoreConflict.h"
#include "TextConversion.h"
#include "ThumbGridCtrl.h"
#include "ThumbGridEvent.h"
#include "VersionText.h"

namespace {
// The toolbar styles of the four text choices of the View menu.
constexpr long toolbarNoText = wxTB_HORIZONTAL | wxTB_FLAT;                // 0x0024
constexpr long toolbarTextUnder = toolbarNoText | wxTB_TEXT;               // 0x0124
constexpr long toolbarTextBeside = toolbarTextUnder | wxTB_HORZ_LAYOUT;    // 0x0924
constexpr long toolbarTextOnly = toolbarNoText | wxTB_TEXT | wxTB_NOICONS; // 0x01A4

} // namespace

MainFrame::MainFrame(wxWindow* parent, wxWindowID id)
    : MainFrameGUI(parent, id, GetVersionText(true), wxDefaultPosition, wxSize(880, 500),
                   wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      m_rootLocation(0, _("My Locations"), 0, nullptr, wxString())
{
    SetUpViews();
    // A window over a database that could not be opened cannot work: the
    // user tries again or the program ends (IsUsable).
    for (;;) {
        try {
            LoadInventory();
            m_usable = true;
            SetConnectionLostHandler([this](const DBC::Exception& error) { OnConnectionLost(error); });
            break;
        } catch (const std::exception& error) {
            wxMessageDialog box(this, StartFailureText(error), _("Database Error"), wxYES_NO | wxICON_ERROR);
            box.SetYesNoLabels(_("Try again"), _("Close"));
            if (box.ShowModal() != wxID_YES)
                break;
            ClearModel();
        }
    }
    // What an import of a program that was killed left in the temporary
    // folder (its private copy of the user's old database) goes now.
    RemoveLeftoverExchangeFolders();
}

void MainFrame::SetUpViews()
{
    m_mainSplitter->SetSashPosition(250, true);
    m_leftSplitter->SetSashPosition(300, true);

    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(cubes32_xpm));
    SetIcon(icon);

    m_locationTree->SetRootLocation(&m_rootLocation);
}

void MainFrame::LoadInventory()
{
    // Closed when the loading ends, or when a failure leaves this function,
    // before the failure is shown.
    wxBusyInfo busy(_("Loading database..."));

    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    LoadLocations(connection.database, &m_rootLocation);

    m_locationTree->Rebuild();
    if (!m_locationTree->IsEmpty())
        m_locationTree->ExpandAll();

    m_thumbnails->SetThumbnailSize(128, 128);
    m_itemList->SetThumbnailCtrl(m_thumbnails);
    const int count = m_itemList->SetLocation(&m_rootLocation);
    m_locationTree->SelectItem(m_locationTree->GetRootItem());
    m_statusBar->SetStatusText(
        wxString::Format(wxPLURAL("%ld item loaded from database.", "%ld items loaded from database.", count),
                         static_cast<long>(count)),
        0);

    m_imagePanel->SetCropMode(false);
    m_locationTree->EnablePopupMenu(true);
    m_locationTree->SetFocus();
    m_thumbnails->Hide();
    m_listPanel->Layout();

    ApplyColumnWidths();
}

void MainFrame::RunEditCommand(const std::function<void()>& work)
{
    bool refused = false;
    RunShowingFailures([&] {
        try {
            work();
        } catch (const StoreConflict& conflict) {
            // The command has unwound: nothing points into the model any
            // more but the views, which the reload takes care of.
            wxMessageBox(ToWxString(conflict.what()) + _("\n\nThe window now shows the inventory as it is stored."),
                         _("Changed by another user"), wxOK | wxICON_EXCLAMATION, this);
            refused = true;
        }
    });
    if (refused)
        RunShowingFailures([this] { ReloadInventory(); });
}

void MainFrame::OnConnectionLost(const DBC::Exception& lost)
{
    // Every command fails while the connection is gone: the user hears of
    // it once, not once per command.
    if (m_connectionLost)
        return;
    m_connectionLost = true;
    wxString text = ConnectionLostText(lost);
    for (;;) {
        wxMessageDialog box(this, text, _("Connection lost"), wxYES_NO | wxICON_ERROR);
        box.SetYesNoLabels(_("Reconnect"), _("Close"));
        if (box.ShowModal() != wxID_YES) {
            // Closed from the main loop, after the command that failed
            // has ended; the flag keeps further failures quiet meanwhile.
            CallAfter([this] { Close(true); });
            return;
        }
        try {
            wxBusyCursor busy;
            DatabaseConnection& connection = GetDatabaseConnection();
            try {
                DisconnectDatabase(connection);
            } catch (const DBC::Exception&) {
                // The old attachment is gone with the connection.
            }
            OpenDatabase(connection);
            // The window keeps what it shows: every save compares with the
            // stored rows, so nothing another user did meanwhile is lost.
            m_connectionLost = false;
            return;
        } catch (const std::exception& error) {
            text = StartFailureText(error);
        }
    }
}

void MainFrame::ReloadInventory()
{
    const Location* shown = m_locationTree->GetSelectedLocation();
    const int locationId = shown ? shown->GetId() : 0;
    const Item* selected = m_itemList->GetSelectedItem();
    const int itemId = selected ? selected->GetId() : 0;

    ClearModel();
    wxBusyCursor busy;
    try {
        LoadLocations(GetDatabaseConnection().database, &m_rootLocation);
    } catch (...) {
        // Whatever was read is shown.
        m_locationTree->Rebuild();
        m_itemList->SetLocation(&m_rootLocation);
        throw;
    }
    m_locationTree->Rebuild();
    m_locationTree->ExpandAll();
    Location* location = m_rootLocation.FindLocation(locationId);
    if (!location)
        location = &m_rootLocation;
    m_locationTree->SelectLocation(location);
    if (m_itemList->GetLocation() != location)
        m_itemList->SetLocation(location);
    RefreshList();
    if (Item* item = itemId != 0 ? location->FindItem(itemId) : nullptr)
        ShowItemPhoto(m_itemList->SelectItem(item), 0);
}

void MainFrame::ClearModel()
{
    // The views let go of the model before it goes: the tree keeps only its
    // root node, the list and the thumbnails show nothing.
    m_lastSelectedItem = nullptr;
    ShowItemPhoto(nullptr, 0);
    m_locationTree->SelectItem(m_locationTree->GetRootItem());
    m_locationTree->DeleteChildren(m_locationTree->GetRootItem());
    m_itemList->ForgetLocation(&m_rootLocation);
    while (!m_rootLocation.GetChildren().empty()) {
        Location* child = m_rootLocation.GetChildren().front();
        m_rootLocation.RemoveChild(child);
        delete child;
    }
    const std::vector<Item*> items(m_rootLocation.GetOwnItems().begin(), m_rootLocation.GetOwnItems().end());
    for (Item* item : items) {
        m_rootLocation.RemoveItem(item);
        delete item;
    }
}

void MainFrame::ApplyColumnWidths()
{
    std::vector<int> widths;
    LoadColumnWidths(GetDatabaseConnection().database, widths);
    // Stored rows beyond the list's columns (a file from elsewhere) are
    // left out: the list has no column to take them.
    const size_t columns = std::min(widths.size(), static_cast<size_t>(m_itemList->GetColumnCount()));
    for (size_t i = 0; i < columns; ++i)
        m_itemList->SetColumnWidth(static_cast<int>(i), widths[i]);
}

MainFrame::~MainFrame()
{
    if (m_usable)
        SetConnectionLostHandler(nullptr);
    // The controls outlive the model by a moment (the base class destroys
    // them): let them point at nothing meanwhile.
    m_itemList->ForgetLocation(&m_rootLocation);
    m_itemList->SetThumbnailCtrl(nullptr);
    m_thumbnails->Clear();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // Closing goes on whatever happens here.  The database is detached also
    // when the widths could not be stored (they are lost then), for example
    // after a start that stopped before the upgrade made their table.
    DatabaseConnection& connection = GetDatabaseConnection();
    try {
        std::vector<int> widths;
        for (int i = 0; i < m_itemList->GetColumnCount(); ++i)
            widths.push_back(m_itemList->GetColumnWidth(i));
        SaveColumnWidths(connection.database, widths);
    } catch (...) {
    }
    try {
        DisconnectDatabase(connection);
    } catch (...) {
    }
    if (event.CanVeto())
        event.Skip();
    else
        Destroy();
}

void MainFrame::OnExit(wxCommandEvent&)
{
    Close(false);
}

void MainFrame::OnShowToolbar(wxCommandEvent&)
{
    if (GetToolBar()) {
        m_toolBar->Hide();
        SetToolBar(nullptr);
    } else {
        m_toolBar->Show();
        SetToolBar(m_toolBar);
    }
}

void MainFrame::OnToolbarTextBeside(wxCommandEvent&)
{
    m_toolBar->SetWindowStyleFlag(toolbarNoText);
    m_toolBar->SetWindowStyleFlag(toolbarTextBeside);
}

void MainFrame::OnToolbarTextUnder(wxCommandEvent&)
{
    m_toolBar->SetWindowStyleFlag(toolbarNoText);
    m_toolBar->SetWindowStyleFlag(toolbarTextUnder);
}

void MainFrame::OnToolbarTextOnly(wxCommandEvent&)
{
    m_toolBar->SetWindowStyleFlag(toolbarTextOnly);
}

void MainFrame::OnToolbarNoText(wxCommandEvent&)
{
    m_toolBar->SetWindowStyleFlag(toolbarNoText);
}

bool MainFrame::NotInRecycleBin()
{
    return m_locationTree->GetSelectedLocation() != m_rootLocation.FindRecycleBin();
}

bool MainFrame::LocationSelected()
{
    const wxTreeItemId selected = m_locationTree->GetSelection();
    return NotInRecycleBin() && selected.IsOk() && selected != m_locationTree->GetRootItem();
}

bool MainFrame::ListHasSelection() const
{
    return m_itemList->GetItemCount() >= 1 && m_itemList->GetSelectedItemCount() > 0;
}

void MainFrame::OnUpdateEmptyRecycleBin(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] {
        if (Location* bin = m_rootLocation.FindRecycleBin())
            event.Enable(bin->GetItemCount() > 0);
    });
}

void MainFrame::OnUpdateAddLocation(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] { event.Enable(NotInRecycleBin()); });
}

void MainFrame::OnUpdateLocationSelected(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] { event.Enable(LocationSelected()); });
}

void MainFrame::OnUpdateItemSelected(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] { event.Enable(NotInRecycleBin() && ListHasSelection()); });
}

void MainFrame::OnUpdateListNotEmpty(wxUpdateUIEvent& event)
{
    RunShowingFailures([&] { event.Enable(NotInRecycleBin() && m_itemList->GetItemCount() > 0); });
}

void MainFrame::OnUpdateItemOrLocation(wxUpdateUIEvent& event)
{
    RunShowingFailures(
        [&] { event.Enable(m_locationTree->IsFocused() ? LocationSelected() : ListHasSelection()); });
}

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, MainFrameGUI)
    EVT_TREE_SEL_CHANGED(ID_LOCATION_TREE, MainFrame::OnTreeSelectionChanged)
    EVT_THUMBGRID_ITEM_SELECTED(ID_THUMBNAILS, MainFrame::OnThumbnailSelected)
    EVT_THUMBGRID_RIGHT_CLICK(ID_THUMBNAILS, MainFrame::OnThumbnailRightClick)
    EVT_THUMBGRID_LEFT_DCLICK(ID_THUMBNAILS, MainFrame::OnThumbnailDoubleClick)
    EVT_UPDATE_UI(ID_ADD_ITEM, MainFrame::OnUpdateLocationSelected)
    EVT_UPDATE_UI(ID_PROPERTIES, MainFrame::OnUpdateItemOrLocation)
    EVT_UPDATE_UI(ID_DELETE, MainFrame::OnUpdateItemOrLocation)
    EVT_UPDATE_UI(ID_CLONE_ITEM, MainFrame::OnUpdateItemSelected)
    EVT_UPDATE_UI(ID_MOVE, MainFrame::OnUpdateItemOrLocation)
    EVT_UPDATE_UI(ID_PRINT, MainFrame::OnUpdateListNotEmpty)
    EVT_UPDATE_UI(ID_EXPORT, MainFrame::OnUpdateListNotEmpty)
    EVT_UPDATE_UI(ID_FIND_REPLACE, MainFrame::OnUpdateListNotEmpty)
    EVT_UPDATE_UI(ID_ADD_LOCATION, MainFrame::OnUpdateAddLocation)
    EVT_UPDATE_UI(ID_GO_TO_LOCATION, MainFrame::OnUpdateItemSelected)
    EVT_MENU(ID_LOCATION_PROPERTIES, MainFrame::OnLocationProperties)
    EVT_MENU(ID_LOCATION_DELETE, MainFrame::OnLocationDelete)
    EVT_MENU(ID_LOCATION_MOVE, MainFrame::OnMoveLocation)
    EVT_MENU(ID_EMPTY_RECYCLE_BIN, MainFrame::OnEmptyRecycleBin)
    EVT_UPDATE_UI(ID_EMPTY_RECYCLE_BIN, MainFrame::OnUpdateEmptyRecycleBin)
    EVT_UPDATE_UI(ID_LOCATION_MOVE, MainFrame::OnUpdateLocationSelected)
    EVT_UPDATE_UI(ID_LOCATION_DELETE, MainFrame::OnUpdateLocationSelected)
    EVT_UPDATE_UI(ID_LOCATION_PROPERTIES, MainFrame::OnUpdateLocationSelected)
wxEND_EVENT_TABLE()
