/*
 * Mirrors the model's location hierarchy in a tree control. Each node made here carries a TreeItem
 * that points to its location, and lookups from node to location go through it. SetRootLocation
 * adds just the root node; Rebuild then walks down from it, and TreeItem::Update brings names,
 * icons and children in line with the model, keeping nodes that still match. A location's type
 * number doubles as its icon's index in the image list. The expand and collapse commands and the
 * popup menu work on the selected node.
 */
#include "LocationTree.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

#include "Images.h"
#include "Location.h"
#include "LocationMenu.h"

wxBEGIN_EVENT_TABLE(LocationTree, wxTreeCtrl) EVT_CONTEXT_MENU(LocationTree::OnContextMenu)
    EVT_SET_FOCUS(LocationTree::OnSetFocus) EVT_KILL_FOCUS(LocationTree::OnKillFocus) wxEND_EVENT_TABLE()

        LocationTree::LocationTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : wxTreeCtrl(parent, id, pos, size, style, wxDefaultValidator, wxS("treeCtrl"))
{
    SetLocationIcons(this);
}

LocationTree::~LocationTree() = default;

void LocationTree::SetRootLocation(Location* root)
{
    // The tree control takes ownership of the TreeItem and deletes it with the node; the location
    // itself is only pointed to.
    AddRoot(root->GetName(), root->GetType(), -1, new TreeItem(this, root));
    // The generic tree control selects a new root by itself; the tree has
    // no selection until a caller makes one.
    Unselect();
}

void LocationTree::Rebuild()
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return;
    if (auto* data = dynamic_cast<TreeItem*>(GetItemData(root)))
        data->Update();
}

Location* LocationTree::GetLocation(const wxTreeItemId& node) const
{
    if (!node.IsOk())
        return nullptr;
    auto* data = dynamic_cast<TreeItem*>(GetItemData(node));
    return data ? data->GetLocation() : nullptr;
}

Location* LocationTree::GetSelectedLocation() const
{
    return GetLocation(GetSelection());
}

bool LocationTree::SelectLocation(Location* location)
{
    // A node without a TreeItem answers null, so a null location could otherwise match it.
    if (!location)
        return false;
    const wxTreeItemId root = GetRootItem();
    return root.IsOk() && SelectLocationBelow(root, location);
}

bool LocationTree::SelectLocationBelow(const wxTreeItemId& node, Location* location)
{
    if (GetLocation(node) == location) {
        SelectItem(node);
        EnsureVisible(node);
        return true;
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(node, cookie); child.IsOk(); child = GetNextChild(node, cookie))
        if (SelectLocationBelow(child, location))
            return true;
    return false;
}

void LocationTree::ExpandSelected()
{
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk())
        ExpandAllChildren(selected);
}

void LocationTree::CollapseSelected()
{
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk())
        CollapseBelow(selected);
}

void LocationTree::CollapseBelow(const wxTreeItemId& node)
{
    wxTreeItemIdValue cookie;
    // Children are collapsed before their parent, so that opening the node again shows one level
    // only.
    for (wxTreeItemId child = GetFirstChild(node, cookie); child.IsOk(); child = GetNextChild(node, cookie))
        CollapseBelow(child);
    Collapse(node);
}

void LocationTree::OnContextMenu(wxContextMenuEvent& event)
{
    if (!m_popupEnabled) {
        event.Skip();
        return;
    }
    wxPoint point = ScreenToClient(event.GetPosition());
    int flags = 0;
    const wxTreeItemId hit = HitTest(point, flags);
    // The flags are bits; a hit on the node's row outside its button, icon and label does not
    // select it.
    if (hit.IsOk()
        && (flags & (wxTREE_HITTEST_ONITEMBUTTON | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL))) {
        SelectItem(hit);
    } else {
        // No node under the pointer, or a request from the keyboard: the
        // menu opens at the selected node's label.
        const wxTreeItemId selected = GetSelection();
        // With the label at y 40 and 20 pixels high, the menu opens at y 50.
        wxRect label;
        if (selected.IsOk() && GetBoundingRect(selected, label, true))
            point = wxPoint(label.x, label.y + label.height / 2);
    }
    // Read only now, after a click may have moved the selection, so that the menu fits the node it
    // will act on.
    const Location* selected = GetSelectedLocation();
    wxMenu menu;
    BuildLocationMenu(&menu, selected && selected->GetType() == RecycleBinType);
    // PopupMenu returns after the menu is dismissed, so a local menu lives long enough.
    PopupMenu(&menu, point);
}

void LocationTree::OnSetFocus(wxFocusEvent& event)
{
    m_focused = true;
    // Skip lets the control's own focus handling run as well.
    event.Skip();
}

void LocationTree::OnKillFocus(wxFocusEvent& event)
{
    m_focused = false;
    event.Skip();
}

TreeItem::TreeItem(LocationTree* tree, Location* location) : m_tree(tree), m_location(location) {}

wxTreeItemId TreeItem::FindChild(const Location* location) const
{
    const wxTreeItemId node = GetId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(node, cookie); child.IsOk();
         child = m_tree->GetNextChild(node, cookie))
        if (m_tree->GetLocation(child) == location)
            return child;
    return wxTreeItemId();
}

void TreeItem::Update()
{
    // Valid only once the node is in the tree, which is why Update is called after the insertion
    // below.
    const wxTreeItemId node = GetId();
    if (!node.IsOk() || !m_location)
        return;
    if (m_tree->GetItemText(node) != m_location->GetName())
        m_tree->SetItemText(node, m_location->GetName());
    if (m_tree->GetItemImage(node) != m_location->GetType())
        m_tree->SetItemImage(node, m_location->GetType());

    // The node handled last marks where a missing one goes: for children A, B, C with nodes A and
    // C, B is inserted after A; a missing first child is prepended.
    wxTreeItemId previous;
    for (Location* child : m_location->GetChildren()) {
        wxTreeItemId childNode = FindChild(child);
        TreeItem* data;
        if (!childNode.IsOk()) {
            data = new TreeItem(m_tree, child);
            if (previous.IsOk())
                childNode = m_tree->InsertItem(node, previous, child->GetName(), child->GetType(), -1, data);
            else
                childNode = m_tree->PrependItem(node, child->GetName(), child->GetType(), -1, data);
        } else {
            data = static_cast<TreeItem*>(m_tree->GetItemData(childNode));
        }
        data->Update();
        previous = childNode;
    }
    // Pruning comes last, so a node whose children were all replaced is never empty in between and
    // need not collapse.
    PruneChildren(node);
}

void TreeItem::PruneChildren(const wxTreeItemId& node)
{
    const LocationPtrList& children = m_location->GetChildren();
    if (children.empty()) {
        if (m_tree->GetChildrenCount(node, false) > 0) {
            m_tree->Collapse(node);
            m_tree->DeleteChildren(node);
        }
        return;
    }
    // Only the pointers are compared: a node of a location that was taken
    // out of the list and destroyed is never read through.
    bool removed = false;
    wxTreeItemIdValue cookie;
    wxTreeItemId child = m_tree->GetFirstChild(node, cookie);
    while (child.IsOk()) {
        const Location* shown = m_tree->GetLocation(child);
        if (std::find(children.begin(), children.end(), shown) == children.end()) {
            m_tree->Delete(child);
            removed = true;
            // The deleted node cannot lead to the next one, so the walk restarts at the first
            // child.
            child = m_tree->GetFirstChild(node, cookie);
        } else {
            child = m_tree->GetNextChild(node, cookie);
        }
    }
    if (removed && m_tree->GetChildrenCount(node, false) == 0)
        m_tree->Collapse(node);
}

void SetLocationIcons(wxTreeCtrl* tree)
{
    // The order is tied to the type numbers: a location of type 1 shows the second picture.
    static const char* const* const pictures[]
        = {cubes16_xpm, house16_xpm, sheet16_xpm, box16_xpm, brick16_xpm, bin16_xpm};
    auto* icons = new wxImageList(16, 16, true, 1);
    for (const char* const* picture : pictures) {
        const wxBitmap bitmap(picture);
        if (!bitmap.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons->Add(icon);
    }
    // AssignImageList hands the list to the tree, which deletes it.
    tree->AssignImageList(icons);
}
