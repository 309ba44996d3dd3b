// Moving items and locations through the move dialog: the dialog itself,
// which command moves what, the refused move into a sublocation, the stored
// result, and a failed store that leaves everything where it was.
#include <string>

#include <wx/icon.h>

#include "BrowsingFixture.h"
#include "MoveDialogGUI.h"

namespace {

// What the test saw of one move dialog.
struct SeenDialog {
    wxString title;
    wxSize size;
    // Stays 0 unless the dialog carries exactly one icon, so a check of the width also checks the
    // icon count.
    int iconWidth = 0;
    wxString selected;
    // Counts the root and collapsed nodes as well.
    size_t nodes = 0;
    // Only nodes with children can add to this count, so it equals withChildren exactly when no
    // branch is collapsed.
    size_t expanded = 0;
    size_t withChildren = 0;
};

// Each test queues its dialogs with ExpectMove before it issues the command, because the handler
// runs while the command has the dialog open. The checks afterwards read m_seen, the model, the
// tree and the database.
class MainFrameMoveTest : public BrowsingTest {
protected:
    // Expects one move dialog: records it, selects the node labelled
    // `choice` (none for an empty text) and answers with `answer`.
    void ExpectMove(const wxString& choice, int answer = wxID_OK)
    {
        // The handler runs after ExpectMove has returned, so choice and answer are captured by
        // value; `this` is needed for m_seen.
        m_script->Expect<MoveDialogGUI>([this, choice, answer](MoveDialogGUI& dialog) {
            SeenDialog seen;
            seen.title = dialog.GetTitle();
            seen.size = dialog.GetSize();
            if (dialog.GetIcons().GetIconCount() == 1)
                seen.iconWidth = dialog.GetIcons().GetIconByIndex(0).GetWidth();
            LocationTree* tree = dialog.GetLocationTree();
            // An invalid id must not be asked for its text; an empty string records that nothing
            // was selected.
            seen.selected
                = tree->GetSelection().IsOk() ? tree->GetItemText(tree->GetSelection()) : wxString();
            for (wxTreeItemId node = tree->GetRootItem(); node.IsOk(); node = tree->GetNext(node)) {
                ++seen.nodes;
                if (tree->ItemHasChildren(node)) {
                    ++seen.withChildren;
                    seen.expanded += tree->IsExpanded(node) ? 1 : 0;
                }
            }
            // Recorded before a choice is made, so `selected` holds what the dialog itself
            // selected on opening.
            m_seen.push_back(seen);
            if (!choice.empty()) {
                // The loop does not stop at a match, so of several equal labels the last one stays
                // selected. A label that matches nothing leaves the dialog's own selection in
                // place.
                for (wxTreeItemId node = tree->GetRootItem(); node.IsOk(); node = tree->GetNext(node))
                    if (tree->GetItemText(node) == choice)
                        tree->SelectItem(node);
            }
            return answer;
        });
    }

    // Asks the database and not the model, so a move made only in memory would be noticed.
    std::string StoredItemLocation(const std::string& name)
    {
        return Stored("select location_id from item where id = " + ItemNamed(name) + ";");
    }

    // The names of a location's children in the model.
    std::vector<wxString> Children(const wxString& name) { return ChildNames(*Named(name)); }

    // The labels of a node's children in the tree.
    std::vector<wxString> ChildNodes(const wxString& name)
    {
        std::vector<wxString> labels;
        // Children of every node with this label are gathered; an unknown label gives an empty
        // list, the same as a node without children.
        for (wxTreeItemId node = Tree()->GetRootItem(); node.IsOk(); node = Tree()->GetNext(node)) {
            if (Tree()->GetItemText(node) != name)
                continue;
            // Holds the position of the walk for GetNextChild, so each node walked needs its own.
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = Tree()->GetFirstChild(node, cookie); c.IsOk();
                 c = Tree()->GetNextChild(node, cookie))
                labels.push_back(Tree()->GetItemText(c));
        }
        return labels;
    }

    // One entry for each dialog answered, in the order they opened. It is not cleared within a
    // test: index 1 is the second dialog.
    std::vector<SeenDialog> m_seen;
};

} // namespace

// Three openings of the same dialog: cancelled, confirmed with the present location, and used as a
// plain chooser that returns a location.
TEST_F(MainFrameMoveTest, TheDialogShowsTheWholeTreeWithTheItemsLocationSelected)
{
    StartBrowsing();
    // With the focus off the tree, Move acts on the item selected in the list and not on the
    // selected location.
    TreeFocus(false);
    Item* kettle = Listed(wxS("Kettle"));
    List()->SelectItem(kettle);
    ExpectMove(wxString(), wxID_CANCEL);
    Command(ID_MOVE);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].title, wxS("Move: Kettle"));
    EXPECT_EQ(m_seen[0].size, wxSize(296, 304));
    EXPECT_EQ(m_seen[0].iconWidth, 16);
    EXPECT_EQ(m_seen[0].selected, wxS("Kitchen"));
    EXPECT_EQ(m_seen[0].nodes, 7u); // the recycle bin too
    // Equal counts mean that every node that has children is expanded.
    EXPECT_EQ(m_seen[0].expanded, m_seen[0].withChildren);
    EXPECT_EQ(kettle->GetLocation(), Named(wxS("Kitchen")));

    // An item without a name: "Move: ".  Choosing its own location changes
    // nothing and says nothing.
    kettle->SetProperty(wxS("Name"), wxString());
    // The list is refilled after the name is cleared. The item is then selected through the
    // pointer kept from before, since the name no longer finds it.
    List()->UpdateList();
    List()->SelectItem(kettle);
    ExpectMove(wxS("Kitchen"));
    Command(ID_MOVE);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].title, wxS("Move: "));
    EXPECT_EQ(kettle->GetLocation(), Named(wxS("Kitchen")));
    EXPECT_TRUE(m_script->boxes.empty());

    // The chooser of the import: the root selected first, any title.
    ExpectMove(wxS("Garage"));
    // ChooseLocation only returns the chosen location. Its first argument is the node selected at
    // the start.
    EXPECT_EQ(m_frame->ChooseLocation(Named(wxS("My Locations")), wxS("Where to import data?")),
              Named(wxS("Garage")));
    EXPECT_EQ(m_seen[2].title, wxS("Where to import data?"));
    EXPECT_EQ(m_seen[2].selected, wxS("My Locations"));
    ExpectMove(wxS("Garage"), wxID_CANCEL);
    // Cancelling gives a null pointer; here there is no starting location either.
    EXPECT_EQ(m_frame->ChooseLocation(nullptr, wxS("Where to import data?")), nullptr);
    // A dialog that was expected but did not open would still be queued here.
    EXPECT_TRUE(m_script->dialogs.empty());
}

TEST_F(MainFrameMoveTest, AMovedItemIsStoredAndShownInItsNewLocation)
{
    StartBrowsing();
    TreeFocus(false);
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    List()->SelectItem(Listed(wxS("Kettle")));
    ExpectMove(wxS("Garage"));
    Command(ID_MOVE);
    EXPECT_TRUE(m_script->boxes.empty());
    // The tree follows the item to its new location, and the list then shows that location with
    // the item still selected.
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Garage")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Bicycle"), wxS("Kettle")}));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_EQ(ShownPhoto(), wxSize(300, 200));
    EXPECT_EQ(Status(), wxS("2 items in Garage. Total value: 435.00"));

    // Into the root and into the recycle bin, like any other location.
    ExpectMove(wxS("My Locations"));
    // Nothing is selected anew: this works only because the first move left the kettle selected in
    // the list.
    Command(ID_MOVE);
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("My Locations")));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    // The root is stored under id 0, the same value that its direct children carry as parent_id.
    EXPECT_EQ(StoredItemLocation("Kettle"), "0");
}

TEST_F(MainFrameMoveTest, AnItemMovedIntoTheRecycleBinLiesThereAndCanBeMovedOut)
{
    StartBrowsing();
    TreeFocus(false);
    // The toaster can be picked here because the root, selected at the start, lists the items of
    // the locations below it.
    List()->SelectItem(Listed(wxS("Toaster")));
    ExpectMove(wxS("Recycle bin"));
    Command(ID_MOVE);
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Recycle bin")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Broken lamp"), wxS("Toaster")}));
    EXPECT_EQ(SelectedName(), wxS("Toaster"));

    // With the bin selected, its items still move out through the list.
    List()->SelectItem(Listed(wxS("Broken lamp")));
    ExpectMove(wxS("Garage"));
    Command(ID_MOVE);
    // Only the lamp has left the bin and joined the bicycle; the toaster stays, as the stored id
    // below confirms.
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Bicycle"), wxS("Broken lamp")}));
    EXPECT_EQ(StoredItemLocation("Toaster"), "1"); // the shipped bin's id
}

TEST_F(MainFrameMoveTest, AMovedLocationTakesItsBranchAlongAndIsStored)
{
    StartBrowsing();
    // The tree has the focus: Move moves the selected location.
    Tree()->SelectLocation(Named(wxS("Cellar")));
    ExpectMove(wxS("Garage"));
    Command(ID_MOVE);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].title, wxS("Move: Cellar"));
    // For a location the dialog opens on the location itself, not on its parent; for an item it
    // opens on the item's location.
    EXPECT_EQ(m_seen[0].selected, wxS("Cellar"));
    EXPECT_EQ(Children(wxS("Garage")), std::vector<wxString> {wxS("Cellar")});
    EXPECT_EQ(Children(wxS("House")), std::vector<wxString> {wxS("Kitchen")});
    // The model was checked above; the tree nodes are rebuilt separately, so they get their own
    // check, down to the box that lies in the cellar.
    EXPECT_EQ(ChildNodes(wxS("Garage")), std::vector<wxString> {wxS("Cellar")});
    EXPECT_EQ(ChildNodes(wxS("Cellar")), std::vector<wxString> {wxS("Box of tools")});
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Cellar")));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Hammer")});

    // The popup's Move moves the location whatever has the focus.
    TreeFocus(false);
    // The focus is in the list with an item selected, the state in which ID_MOVE would take the
    // hammer. The popup command must still take the cellar.
    List()->SelectItem(Listed(wxS("Hammer")));
    ExpectMove(wxS("My Locations"));
    Command(992);
    EXPECT_EQ(m_seen[1].title, wxS("Move: Cellar"));
    EXPECT_EQ(Named(wxS("Cellar"))->GetParent(), Named(wxS("My Locations")));
    const std::string parent = Stored("select parent_id from location where name = 'Cellar';");
    EXPECT_EQ(parent, "0");
}

// The two targets cover both refusals: the box lies two levels down, in House, Cellar, Box of
// tools, and House is the location itself.
TEST_F(MainFrameMoveTest, ALocationIsNeverMovedIntoItselfOrBelowIt)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("House")));
    for (const wxString target : {wxS("Box of tools"), wxS("House")}) {
        // Cleared for each target, so that the size of 1 below counts this round's box alone.
        m_script->boxes.clear();
        ExpectMove(target);
        Command(ID_MOVE);
        ASSERT_EQ(m_script->boxes.size(), 1u) << target;
        EXPECT_EQ(m_script->boxes[0].caption, wxS("Invalid move"));
        EXPECT_EQ(m_script->boxes[0].message, wxS("Location cannot be moved into its sublocation"));
        // The mask compares only these two flags; other style bits may be set.
        EXPECT_EQ(m_script->boxes[0].style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
        EXPECT_EQ(Named(wxS("House"))->GetParent(), Named(wxS("My Locations")));
    }
    EXPECT_EQ(Stored("select parent_id from location where name = 'House';"), "0");
}

TEST_F(MainFrameMoveTest, TheRootLocationIsNeverMoved)
{
    StartBrowsing();
    // Everything below depends on the root being selected, so the test stops here if it is not.
    ASSERT_EQ(Tree()->GetSelection(), Tree()->GetRootItem());
    Command(ID_MOVE); // no dialog expected
    // Called directly as well, so that the refusal does not rest on the command alone.
    m_browsing->MoveSelection(true);
    EXPECT_TRUE(m_seen.empty());
    // m_seen grows only in a handler queued by ExpectMove; the recorded titles also cover a dialog
    // nobody expected.
    EXPECT_TRUE(m_script->dialogTitles.empty());
}

TEST_F(MainFrameMoveTest, AFailedStoreLeavesTheItemWhereItWas)
{
    // Put into the database before the window starts, so the trigger is there when the move tries
    // to write the item.
    Sql(FailingTrigger("item"));
    StartBrowsing();
    TreeFocus(false);
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    List()->SelectItem(Listed(wxS("Kettle")));
    ExpectMove(wxS("Garage"));
    Command(ID_MOVE);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Database Error"));
    // The engine's own text has to reach the user inside the message, wherever it stands in it.
    EXPECT_NE(m_script->boxes[0].message.Find(wxS("injected failure")), wxNOT_FOUND);
    // Looked up again after the failure, so the checks use the item that the list shows now.
    Item* kettle = Listed(wxS("Kettle"));
    ASSERT_NE(kettle, nullptr);
    EXPECT_EQ(kettle->GetLocation(), Named(wxS("Kitchen")));
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Kitchen")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Kettle"), wxS("Toaster")}));
    // Still the bicycle alone: the kettle must not be left in both locations.
    EXPECT_EQ(Named(wxS("Garage"))->GetOwnItems().size(), 1u);
    // The busy cursor has to end on the failing path too.
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(MainFrameMoveTest, AFailedStoreLeavesTheLocationWhereItWas)
{
    // Here the trigger is on the location table, since moving a location writes its parent_id and
    // not its items.
    Sql(FailingTrigger("location"));
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    ExpectMove(wxS("Garage"));
    Command(ID_MOVE);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Database Error"));
    // Back in its place among its siblings, in the model and in the tree.
    EXPECT_EQ(Children(wxS("House")), (std::vector<wxString> {wxS("Cellar"), wxS("Kitchen")}));
    // The order matters: a kitchen put back in front of the cellar would fail here.
    EXPECT_EQ(ChildNodes(wxS("House")), (std::vector<wxString> {wxS("Cellar"), wxS("Kitchen")}));
    EXPECT_TRUE(Children(wxS("Garage")).empty());
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Kitchen")));
    EXPECT_FALSE(wxIsBusy());
}
