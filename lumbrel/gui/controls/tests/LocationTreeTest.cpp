// The location tree follows the model incrementally: nodes that still match
// keep their id, place, expansion and selection.
#include <vector>

#include <wx/imaglist.h>

#include "ControlsTest.h"
#include "LocationTree.h"

namespace {

// Shows a model of seven locations: the root holds House, Garage and the recycle bin, House holds
// Kitchen and Cellar, and Cellar holds Box. Their types cover 0 to 5, with 2 used twice.
class LocationTreeTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_tree = new LocationTree(m_frame, 1000, wxDefaultPosition, wxDefaultSize,
                                  wxTR_DEFAULT_STYLE | wxNO_BORDER);
        house = AddLocation(root, "House", 1, 2);
        kitchen = AddLocation(*house, "Kitchen", 2, 3);
        cellar = AddLocation(*house, "Cellar", 2, 4);
        box = AddLocation(*cellar, "Box", 3, 5);
        garage = AddLocation(root, "Garage", 4, 6);
        bin = AddLocation(root, "Recycle bin", 5, 1);
        // The order matters: SetRootLocation adds the root node alone, and Rebuild then creates
        // the nodes below it.
        m_tree->SetRootLocation(&root);
        m_tree->Rebuild();
    }

    void TearDown() override
    {
        // Drops the pointer first, because the base class destroys the frame and the tree, its
        // child window, goes with it.
        m_tree = nullptr;
        ControlTest::TearDown();
    }

    wxTreeItemId Node(const Location* location) const { return Find(m_tree->GetRootItem(), location); }

    // Searches depth-first and returns an invalid id when no node shows the location. It compares
    // addresses only and never reads the location passed in, so a test can also ask for one that
    // has been deleted.
    wxTreeItemId Find(const wxTreeItemId& node, const Location* location) const
    {
        if (m_tree->GetLocation(node) == location)
            return node;
        // The cookie holds the state of one walk over the children, so each level of the recursion
        // needs its own.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree->GetFirstChild(node, cookie); c.IsOk();
             c = m_tree->GetNextChild(node, cookie))
            if (wxTreeItemId hit = Find(c, location); hit.IsOk())
                return hit;
        return wxTreeItemId();
    }

    // Collects the labels of the direct children only, in display order.
    std::vector<wxString> ChildLabels(const wxTreeItemId& node) const
    {
        std::vector<wxString> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree->GetFirstChild(node, cookie); c.IsOk();
             c = m_tree->GetNextChild(node, cookie))
            labels.push_back(m_tree->GetItemText(c));
        return labels;
    }

    Location root {0, wxS("My Locations"), 0, nullptr};
    Location *house, *kitchen, *cellar, *box, *garage, *bin;
    LocationTree* m_tree = nullptr;
};

using Labels = std::vector<wxString>;

} // namespace

TEST_F(LocationTreeTest, ShowsEveryLocationInListOrderWithTheIconOfItsType)
{
    const wxTreeItemId top = m_tree->GetRootItem();
    EXPECT_EQ(m_tree->GetItemText(top), wxS("My Locations"));
    EXPECT_EQ(ChildLabels(top), (Labels {wxS("House"), wxS("Garage"), wxS("Recycle bin")}));
    EXPECT_EQ(ChildLabels(Node(house)), (Labels {wxS("Kitchen"), wxS("Cellar")}));
    EXPECT_EQ(ChildLabels(Node(cellar)), (Labels {wxS("Box")}));
    for (const Location* location : {&root, house, kitchen, cellar, box, garage, bin}) {
        // The location type serves directly as the index into the icon list, so type and image
        // number must be equal.
        EXPECT_EQ(m_tree->GetItemImage(Node(location)), location->GetType()) << location->GetName();
        // No separate icon is set for the selected state, which wxWidgets reports as -1; a
        // selected node then shows its normal icon.
        EXPECT_EQ(m_tree->GetItemImage(Node(location), wxTreeItemIcon_Selected), -1);
    }
    EXPECT_EQ(m_tree->GetCount(), 7u);

    const wxImageList* icons = m_tree->GetImageList();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->GetImageCount(), 6);
    int width = 0, height = 0;
    icons->GetSize(0, width, height);
    EXPECT_EQ(wxSize(width, height), wxSize(16, 16));
}

TEST_F(LocationTreeTest, ARenameKeepsTheNodeItsPlaceItsExpansionAndTheSelection)
{
    m_tree->ExpandAll();
    // Leaves House open and Cellar closed, so the test sees that Rebuild keeps both states and
    // does not just open or close everything.
    m_tree->Collapse(Node(cellar));
    m_tree->SelectItem(Node(kitchen));
    // The node id is taken before the change. Finding the same id afterwards shows that the node
    // was updated in place, not removed and inserted again.
    const wxTreeItemId before = Node(house);
    house->SetName(wxS("Zebra house")); // would sort last, stays first
    house->SetType(3);
    m_tree->Rebuild();
    EXPECT_EQ(Node(house), before);
    EXPECT_EQ(m_tree->GetItemText(before), wxS("Zebra house"));
    EXPECT_EQ(m_tree->GetItemImage(before), 3);
    EXPECT_EQ(ChildLabels(m_tree->GetRootItem()),
              (Labels {wxS("Zebra house"), wxS("Garage"), wxS("Recycle bin")}));
    EXPECT_TRUE(m_tree->IsExpanded(before));
    EXPECT_FALSE(m_tree->IsExpanded(Node(cellar)));
    EXPECT_EQ(m_tree->GetSelectedLocation(), kitchen);
}

TEST_F(LocationTreeTest, NewChildrenGoWhereTheListHasThem)
{
    const wxTreeItemId kitchenNode = Node(kitchen);
    auto* attic = new Location(2, wxS("Attic"), 7, nullptr);
    house->AddChild(attic); // front of the list
    // Hall goes straight into the children list without AddChild, so its parent is given to the
    // constructor. With Attic in front the list is Attic, Kitchen, Cellar; inserting at position 2
    // puts Hall before Cellar.
    auto* hall = new Location(2, wxS("Hall"), 8, house);
    auto& children = house->GetChildren();
    children.insert(std::next(children.begin(), 2), hall); // after Kitchen
    m_tree->Rebuild();
    EXPECT_EQ(ChildLabels(Node(house)), (Labels {wxS("Attic"), wxS("Kitchen"), wxS("Hall"), wxS("Cellar")}));
    // Inserting nodes before and after Kitchen must not replace its own node.
    EXPECT_EQ(Node(kitchen), kitchenNode);
    EXPECT_EQ(m_tree->GetItemImage(Node(hall)), 2);
}

TEST_F(LocationTreeTest, RemovingTheLastChildLeavesTheParentCollapsedWithoutButton)
{
    m_tree->ExpandAll();
    // RemoveChild only detaches the box, so the test deletes it. Until Rebuild runs, the tree
    // still has a node that points to the deleted location, so no lookup may come in between.
    cellar->RemoveChild(box);
    delete box;
    m_tree->Rebuild();
    EXPECT_FALSE(Node(box).IsOk());
    EXPECT_EQ(m_tree->GetChildrenCount(Node(cellar)), 0u);
    EXPECT_FALSE(m_tree->IsExpanded(Node(cellar)));
    // Without children the node must lose its expand button as well as its expanded state. House
    // keeps a child and stays open.
    EXPECT_FALSE(m_tree->ItemHasChildren(Node(cellar)));
    EXPECT_TRUE(m_tree->IsExpanded(Node(house)));
}

TEST_F(LocationTreeTest, AMovedBranchIsRebuiltCollapsedUnderItsNewParent)
{
    m_tree->ExpandAll();
    // Cellar is expanded at this point. The move gives it a new node under Garage, so the old id
    // and the expansion are lost, while the subtree with Box is built again.
    const wxTreeItemId oldNode = Node(cellar);
    house->RemoveChild(cellar);
    garage->AddChild(cellar);
    m_tree->Rebuild();
    EXPECT_EQ(ChildLabels(Node(house)), (Labels {wxS("Kitchen")}));
    EXPECT_EQ(ChildLabels(Node(garage)), (Labels {wxS("Cellar")}));
    EXPECT_EQ(ChildLabels(Node(cellar)), (Labels {wxS("Box")}));
    EXPECT_NE(Node(cellar), oldNode);
    EXPECT_FALSE(m_tree->IsExpanded(Node(cellar)));
    EXPECT_FALSE(m_tree->IsExpanded(Node(garage)));
}

TEST_F(LocationTreeTest, SelectsAndFindsLocations)
{
    // Filling the tree selects nothing by itself.
    EXPECT_EQ(m_tree->GetSelectedLocation(), nullptr);
    EXPECT_TRUE(m_tree->SelectLocation(box));
    EXPECT_EQ(m_tree->GetSelectedLocation(), box);
    EXPECT_TRUE(m_tree->IsExpanded(Node(cellar))); // made visible

    // This location is in no node, so the search fails. A failed search, with null too, leaves the
    // selection on the box.
    Location stranger(2, wxS("Elsewhere"), 99, nullptr);
    EXPECT_FALSE(m_tree->SelectLocation(&stranger));
    EXPECT_FALSE(m_tree->SelectLocation(nullptr));
    EXPECT_EQ(m_tree->GetSelectedLocation(), box);
    EXPECT_EQ(m_tree->GetLocation(wxTreeItemId()), nullptr);
}

TEST_F(LocationTreeTest, ExpandsAndCollapsesTheSelectedBranch)
{
    m_tree->ExpandSelected(); // nothing selected: nothing happens
    m_tree->SelectItem(Node(house));
    m_tree->ExpandSelected();
    EXPECT_TRUE(m_tree->IsExpanded(Node(house)));
    EXPECT_TRUE(m_tree->IsExpanded(Node(cellar)));
    EXPECT_FALSE(m_tree->IsExpanded(Node(garage)));
    // Cellar is checked as well as House, because closing a parent alone does not reset the
    // expanded state of the nodes below it.
    m_tree->CollapseSelected();
    EXPECT_FALSE(m_tree->IsExpanded(Node(house)));
    EXPECT_FALSE(m_tree->IsExpanded(Node(cellar)));
}

TEST_F(LocationTreeTest, TracksTheKeyboardFocus)
{
    EXPECT_TRUE(m_tree->IsFocused()); // before it ever had the focus
    // Focus events are built and sent by hand, so the result does not depend on whether the
    // desktop gives the test window the real focus.
    wxFocusEvent lost(wxEVT_KILL_FOCUS, m_tree->GetId());
    lost.SetEventObject(m_tree);
    m_tree->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(m_tree->IsFocused());
    wxFocusEvent got(wxEVT_SET_FOCUS, m_tree->GetId());
    got.SetEventObject(m_tree);
    m_tree->GetEventHandler()->ProcessEvent(got);
    EXPECT_TRUE(m_tree->IsFocused());
}

TEST_F(LocationTreeTest, ADisabledPopupPassesTheContextMenuRequestOn)
{
    bool reachedParent = false;
    // The popup is off by default and the test leaves it so. A context menu event travels up to
    // the parent window when the tree does not consume it, and this handler records its arrival at
    // the frame.
    m_frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent&) { reachedParent = true; });
    wxContextMenuEvent request(wxEVT_CONTEXT_MENU, m_tree->GetId(), wxDefaultPosition);
    request.SetEventObject(m_tree);
    m_tree->GetEventHandler()->ProcessEvent(request);
    EXPECT_TRUE(reachedParent);
}
