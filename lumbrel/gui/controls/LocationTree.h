// The tree control that shows the location hierarchy: one node per
// Location, labelled with its name and shown with the icon of its type.
// The nodes point into the model without owning it (TreeItem); Rebuild
// brings the nodes in line with the model after callers changed locations,
// changing only what differs, so expansion and selection survive.
//
// Uses the model (Location) and the location popup menu (LocationMenu.h).
#pragma once

#include <wx/treectrl.h>

class Location;

class LocationTree : public wxTreeCtrl {
public:
    LocationTree(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
    ~LocationTree() override;

    // Adds the root node for the root location, without children; Rebuild
    // follows.  Called once per tree.
    void SetRootLocation(Location* root);
    // Brings every node below the root in line with the model.
    void Rebuild();

    // The location of a node; null for an invalid id or a node without data.
    Location* GetLocation(const wxTreeItemId& node) const;
    Location* GetSelectedLocation() const;
    // Selects the first node (depth-first from the root) that shows the
    // location and scrolls it into view; false when none does.
    bool SelectLocation(Location* location);

    // Expands the selected node and every node below it.
    void ExpandSelected();
    // Collapses every node below the selected one, the deepest first, then
    // the selected node.
    void CollapseSelected();

    // Whether the tree had the keyboard focus last (true until it first
    // loses it).  Commands that can act on a location or an item ask this.
    bool IsFocused() const { return m_focused; }
    // Whether a right click or the menu key shows the location menu.
    void EnablePopupMenu(bool enable) { m_popupEnabled = enable; }

private:
    bool SelectLocationBelow(const wxTreeItemId& node, Location* location);
    void CollapseBelow(const wxTreeItemId& node);

    void OnContextMenu(wxContextMenuEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    bool m_focused = true;
    bool m_popupEnabled = false;

    wxDECLARE_EVENT_TABLE();
};

// The data of one node: the location it shows (not owned).
class TreeItem : public wxTreeItemData {
public:
    TreeItem(LocationTree* tree, Location* location);

    Location* GetLocation() const { return m_location; }
    // The direct child node that shows the location; invalid when none does.
    wxTreeItemId FindChild(const Location* location) const;
    // Brings this node and its whole subtree in line with the model: label,
    // icon, missing child nodes inserted in the order of the children list,
    // nodes of locations that left the list removed.
    void Update();

private:
    void PruneChildren(const wxTreeItemId& node);

    LocationTree* m_tree;
    Location* m_location;
};

// Gives the tree the six icons of the location types (root, building, room,
// box, other, recycle bin), indexed by type; the tree owns them.
void SetLocationIcons(wxTreeCtrl* tree);
