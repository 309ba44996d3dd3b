// Starting the main window on an inventory, on no database, and storing the
// column widths when it closes.
#include <algorithm>
#include <filesystem>

#include <wx/display.h>
#include <wx/toolbar.h>

#include "Application.h"
#include "ColumnTable.h"
#include "MainFrameFixture.h"

namespace {

// Every node below (and with) the given one, depth first.
void Collect(LocationTree* tree, const wxTreeItemId& node, std::vector<wxTreeItemId>& nodes)
{
    // The node goes in before its children, which gives the top-down order the labels are compared
    // in. Nodes are appended; the vector is not cleared first.
    nodes.push_back(node);
    // Local to each call, so the recursion into a child does not disturb the walk of its parent.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(node, cookie); c.IsOk(); c = tree->GetNextChild(node, cookie))
        Collect(tree, c, nodes);
}

// The commands that must be disabled when no database could be opened. 993, backup and about are
// left out, because the same test expects those to stay untouched.
const int commandsWithRules[]
    = {ID_ADD_LOCATION, ID_ADD_ITEM,     ID_CLONE_ITEM,     ID_PROPERTIES, ID_DELETE, ID_MOVE, ID_PRINT,
       ID_EXPORT,       ID_FIND_REPLACE, ID_GO_TO_LOCATION, 990,           991,       992};

} // namespace

TEST_F(MainFrameTest, StartsOnTheInventoryWithTheRootShownInListView)
{
    // The inventory has to be in the database before the start, which is when it is read.
    StoreInventory();
    Start();
    EXPECT_TRUE(m_boxes->boxes.empty());
    EXPECT_EQ(m_frame->GetTitle(), wxS("Lumbrel Manager 3.72"));
    EXPECT_TRUE(m_frame->GetIcon().IsOk());
    EXPECT_EQ(m_frame->GetIcon().GetWidth(), 32);
    // Constructing the frame does not show it; ShowMainFrame does that further down.
    EXPECT_FALSE(m_frame->IsShown());
    // The bin's lamp is not counted.
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), wxS("4 items loaded from database."));

    LocationTree* tree = Tree();
    EXPECT_EQ(tree->GetSelection(), tree->GetRootItem());
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), wxS("My Locations"));
    std::vector<wxTreeItemId> nodes;
    Collect(tree, tree->GetRootItem(), nodes);
    ASSERT_EQ(nodes.size(), 7u);
    std::vector<wxString> labels;
    for (const wxTreeItemId& node : nodes) {
        labels.push_back(tree->GetItemText(node));
        // A location's type is used directly as the index of its image, so the order of the images
        // has to match the type values.
        EXPECT_EQ(tree->GetItemImage(node), tree->GetLocation(node)->GetType());
        // A leaf is not expanded, so only nodes with children are asked.
        if (tree->ItemHasChildren(node)) {
            EXPECT_TRUE(tree->IsExpanded(node)) << tree->GetItemText(node);
        }
    }
    // Depth first: the box of tools comes between the cellar and the kitchen because it lies in
    // the cellar.
    EXPECT_EQ(labels,
              (std::vector<wxString> {wxS("My Locations"), wxS("Garage"), wxS("House"), wxS("Cellar"),
                                      wxS("Box of tools"), wxS("Kitchen"), wxS("Recycle bin")}));

    ItemList* list = List();
    // The root lists the items of all locations below it except those in the recycle bin.
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetColumnCount(), 13);
    EXPECT_EQ(list->GetItemText(0, 0), wxS("Bicycle"));
    EXPECT_EQ(list->GetColumnWidth(2), ColumnTable::GetDefaultWidth(2));
    EXPECT_TRUE(list->IsShown());
    EXPECT_FALSE(Grid()->IsShown());
    EXPECT_EQ(Grid()->GetCount(), 2); // the kettle's two photos
    EXPECT_EQ(Grid()->GetThumbnailSize(), wxSize(128, 128));

    // The program shows it 550 high, 800 wide or as wide as its whole
    // toolbar (GTK's toolbar needs more), centred on the screen.
    ShowMainFrame(*wxTheApp, m_frame);
    const int toolbarWidth = m_frame->GetToolBar()->GetBestSize().x;
    // The toolbar lies in the client area, so the frame's borders are added to its width. A
    // toolbar of 900 with borders of 10 gives 910; one of 700 gives 800.
    const int width = std::max(800, toolbarWidth + m_frame->GetSize().x - m_frame->GetClientSize().x);
    EXPECT_EQ(m_frame->GetSize(), wxSize(width, 550));
    EXPECT_GE(m_frame->GetToolBar()->GetSize().x, toolbarWidth); // no tool behind the overflow arrow
    const wxRect screen = wxDisplay(m_frame).GetGeometry();
    // The display need not begin at 0, so its origin is added. The tolerance of 1 allows for
    // rounding when an odd remainder is halved.
    EXPECT_NEAR(m_frame->GetPosition().x, screen.x + (screen.width - width) / 2, 1);
    EXPECT_NEAR(m_frame->GetPosition().y, screen.y + (screen.height - 550) / 2, 1);
    // The application outlives the test and must not keep this frame as its top window.
    wxTheApp->SetTopWindow(nullptr);
}

TEST_F(MainFrameTest, WithoutADatabaseOneErrorAndEveryCommandDisabled)
{
    // Removed before the start, so that opening the database is what fails.
    std::filesystem::remove(m_db->File());
    Start();
    ASSERT_EQ(m_boxes->boxes.size(), 1u);
    EXPECT_EQ(m_boxes->boxes[0].caption, wxS("Database Error"));
    // What failed, the setting to check, and the engine's cause.
    const wxString message = m_boxes->boxes[0].message;
    // Only the beginning is compared in full, because the cause after it is the engine's own text.
    EXPECT_TRUE(message.StartsWith(wxS("The inventory database could not be opened.\n\nThe database file cannot be "
                                       "opened: check the folder named in LUMBREL_DIRECTORY and that it holds "
                                       "lumbrel.fdb.\n\nDatabase: ")
                                   + wxString::FromUTF8(m_db->File()) + wxS(" (LUMBREL_DIRECTORY)\n\nCause:\n")))
        << message;
    EXPECT_TRUE(message.Contains(wxS("No such file or directory"))) << message;
    // The box asks a question: Yes tries again, as the next test does, and any other answer here
    // ends the start.
    EXPECT_EQ(m_boxes->boxes[0].style & (wxYES_NO | wxICON_ERROR), wxYES_NO | wxICON_ERROR);
    // Closed: the program ends without showing the window.
    EXPECT_FALSE(m_frame->IsUsable());

    LocationTree* tree = Tree();
    // The tree still gets its root node, but nothing is selected and the list has no location.
    EXPECT_EQ(tree->GetCount(), 1u);
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), wxS("My Locations"));
    EXPECT_FALSE(tree->GetSelection().IsOk());
    EXPECT_EQ(List()->GetLocation(), nullptr);
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), wxString());
    EXPECT_TRUE(Grid()->IsShown());
    for (int id : commandsWithRules)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Untouched(993)); // no recycle bin: left as it is
    EXPECT_TRUE(Untouched(ID_BACKUP));
    EXPECT_TRUE(Untouched(ID_ABOUT));

    CloseFrame();
    EXPECT_EQ(m_boxes->boxes.size(), 1u); // closing adds nothing
}

TEST_F(MainFrameTest, TryAgainAfterAFailedStartLoadsTheInventory)
{
    // Renamed and not removed, so that the file can come back while the program is asking.
    const std::string kept = m_db->File() + ".kept";
    std::filesystem::rename(m_db->File(), kept);
    // Answers every box with Yes. It must be in place before the frame is made, because the
    // constructor already opens the database and shows the boxes.
    m_boxes = std::make_unique<MessageBoxRecorder>(wxID_YES);
    // The first two attempts fail. The file returns during the second box, so the Yes to that box
    // leads to a third attempt that succeeds.
    m_boxes->onBox = [&](size_t count) {
        if (count == 2)
            std::filesystem::rename(kept, m_db->File());
    };
    m_frame = new MainFrame(nullptr, wxID_ANY);
    EXPECT_EQ(m_boxes->boxes.size(), 2u);
    EXPECT_TRUE(m_frame->IsUsable());
    // No inventory was stored in this test, so only these two locations exist and no items are
    // loaded.
    EXPECT_EQ(Tree()->GetCount(), 2u); // the root and the recycle bin
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), wxS("0 items loaded from database."));
}

TEST_F(MainFrameTest, AFailedUpgradeStepIsShownOnceAndALaterStartFinishes)
{
    // A constraint of the same name makes step 7 fail.
    Sql(ScriptForVersion(6)
        + "alter table ITEM_IMAGE add constraint CHK_ITEM_IMAGE_1 check (image_number > 0); commit;");
    Start();
    ASSERT_EQ(m_boxes->boxes.size(), 1u);
    EXPECT_EQ(m_boxes->boxes[0].caption, wxS("Database Error"));
    // A failed upgrade leaves the window as it is without a database: the root node alone.
    EXPECT_EQ(Tree()->GetCount(), 1u);
    CloseFrame();
    // The version stays at the last step that finished, so the next start begins again with step
    // 7.
    EXPECT_EQ(m_db->Value("select database_version from current_version;"), "6");

    // With the conflicting constraint gone, the second start can carry out step 7 and the ones
    // after it, up to version 10.
    Sql("alter table ITEM_IMAGE drop constraint CHK_ITEM_IMAGE_1; commit;");
    Start();
    EXPECT_TRUE(m_boxes->boxes.empty());
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), wxS("0 items loaded from database."));
    CloseFrame();
    EXPECT_FALSE(GetDatabaseConnection().database->Connected());
    EXPECT_EQ(m_db->Value("select database_version from current_version;"), "10");
}

TEST_F(MainFrameTest, ClosingStoresTheColumnWidthsAndTheNextStartAppliesThem)
{
    Start();
    // Each column gets its own width, 40 to 52, so widths stored for the wrong column would show.
    for (int i = 0; i < 13; ++i)
        List()->SetColumnWidth(i, 40 + i);
    // The widths are written on closing, so the database is queried only after this.
    CloseFrame();
    EXPECT_FALSE(GetDatabaseConnection().database->Connected());
    EXPECT_EQ(m_db->Value("select count(*) from column_widths;"), "13");
    // Ids count from 0 like the columns: the last one, 12, has the width 40 + 12 = 52.
    EXPECT_EQ(m_db->Value("select width from column_widths where id = 12;"), "52");

    Start();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(List()->GetColumnWidth(i), 40 + i) << i;
}

TEST_F(MainFrameTest, MoreStoredWidthsThanColumnsAreAppliedToTheColumnsThereAre)
{
    Start(); // upgrades the file, which makes the table
    CloseFrame();
    // Closing has just stored a row for each column; they are removed so that the ids below do not
    // collide with them.
    std::string script = "delete from column_widths;\n";
    // Ids 0 to 19 with widths 60 to 79. There are 13 columns, so the rows from 13 on have no
    // column to go to.
    for (int i = 0; i < 20; ++i)
        script += "insert into column_widths (id, width) values (" + std::to_string(i) + ", "
            + std::to_string(60 + i) + ");\n";
    Sql(script + "commit;");
    Start();
    EXPECT_TRUE(m_boxes->boxes.empty());
    // The surplus rows must not add columns; the check comes first because the widths below are
    // read by column index.
    ASSERT_EQ(List()->GetColumnCount(), 13);
    EXPECT_EQ(List()->GetColumnWidth(0), 60);
    // The last column takes its own row, 60 + 12 = 72, and not one of the surplus ones.
    EXPECT_EQ(List()->GetColumnWidth(12), 72);
}
