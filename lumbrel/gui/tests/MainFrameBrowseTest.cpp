// Browsing in the main window: the status texts of a selected location, the
// search bar, sorting by a column, the thumbnails with their right click,
// going to an item's location, the views and the photo pane.
#include <clocale>
#include <string>

#include "Application.h"
#include "BrowsingFixture.h"
#include "ColumnTable.h"
#include "ItemDialog.h"
#include "ItemThumbnail.h"

namespace {

// The fixture's photos of the kettle, as stored.
const wxSize firstKettlePhoto(300, 200);
const wxSize secondKettlePhoto(120, 240);

class MainFrameBrowseTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        StartBrowsing();
    }

    void Search(const wxString& text, int field)
    {
        FieldChoice()->SetSelection(field);
        SearchText()->SetValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_SEARCH_TEXT);
        enter.SetEventObject(SearchText());
        SearchText()->GetEventHandler()->ProcessEvent(enter);
    }

    wxTextCtrl* SearchText() { return Find<wxTextCtrl>(ID_SEARCH_TEXT); }
    wxWindow* FindButton() { return Find<wxWindow>(ID_FIND); }
    wxWindow* ClearButton() { return Find<wxWindow>(ID_CLEAR_SEARCH); }
    wxChoice* FieldChoice() { return FindChild<wxChoice>(m_frame); }
};

} // namespace

TEST_F(MainFrameBrowseTest, ASelectedLocationShowsItsItemsAndTotals)
{
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Kettle"), wxS("Toaster")}));
    EXPECT_EQ(Status(), wxS("2 items in Kitchen. Total value: 55.00"));

    // The same location once more (an event for the selected node): nothing
    // changes, not even the status.
    m_frame->GetStatusBar()->SetStatusText(wxS("untouched"), 0);
    wxTreeEvent again(wxEVT_TREE_SEL_CHANGED, Tree(), Tree()->GetSelection());
    Tree()->GetEventHandler()->ProcessEvent(again);
    EXPECT_EQ(Status(), wxS("untouched"));

    // Sublocations count, the recycle bin does not; the total is written
    // with a point whatever the user's locale.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        Tree()->SelectLocation(Named(wxS("House")));
        EXPECT_EQ(Status(), wxS("3 items in House. Total value: 64.50"));
        std::setlocale(LC_NUMERIC, previous.c_str());
    } else {
        ADD_FAILURE() << "the locale de_DE.UTF-8 is missing";
    }
    Tree()->SelectLocation(Named(wxS("Recycle bin")));
    EXPECT_EQ(Status(), wxS("1 item in Recycle bin. Total value: 0.00"));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Broken lamp")});
}

TEST_F(MainFrameBrowseTest, SelectingARowShowsItsFirstPhotoAndThumbnail)
{
    Item* kettle = Listed(wxS("Kettle"));
    ASSERT_NE(kettle, nullptr);
    List()->SelectItem(kettle);
    ListEvent(wxEVT_LIST_ITEM_SELECTED, 2);
    EXPECT_EQ(ShownPhoto(), firstKettlePhoto);
    EXPECT_EQ(GridSelection(), (std::vector<int> {0}));

    // A repeated event for the same item does nothing: the pane keeps what
    // it shows.
    PhotoPane()->SetImage(wxImage(7, 7));
    ListEvent(wxEVT_LIST_ITEM_SELECTED, 2);
    EXPECT_EQ(ShownPhoto(), wxSize(7, 7));

    // An item without photos empties the pane; a row past the end as well.
    ListEvent(wxEVT_LIST_ITEM_SELECTED, 0);
    EXPECT_EQ(ShownPhoto(), wxSize(0, 0));
    EXPECT_TRUE(GridSelection().empty());
}

TEST_F(MainFrameBrowseTest, SearchBarFindsIgnoringCaseInOneFieldOrAll)
{
    EXPECT_FALSE(FindButton()->IsEnabled());
    SearchText()->SetValue(wxS("x"));
    EXPECT_TRUE(FindButton()->IsEnabled());
    SearchText()->SetValue(wxString());
    EXPECT_FALSE(FindButton()->IsEnabled());
    EXPECT_FALSE(ClearButton()->IsEnabled());

    // Enter on an empty field: the whole location; nothing was searched, so
    // nothing says "found".
    Search(wxString(), 0);
    EXPECT_EQ(Status(), wxS("4 items in My Locations. Total value: 474.50"));
    EXPECT_FALSE(ClearButton()->IsEnabled());

    // The kettle's comment says "Electric".
    List()->SelectItem(Listed(wxS("Kettle")));
    Search(wxS("electric"), 0); // in all fields
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Kettle")});
    EXPECT_EQ(Status(), wxS("1 item found in My Locations. Total value: 25.00"));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_EQ(ShownPhoto(), firstKettlePhoto);
    EXPECT_TRUE(ClearButton()->IsEnabled());

    Search(wxS("electric"), 3); // "Comment"
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Kettle")});
    Search(wxS("electric"), 5); // "Serial"
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Status(), wxS("0 items found in My Locations. Total value: 0.00"));
    EXPECT_EQ(ShownPhoto(), wxSize(0, 0));

    // The selected item no longer matches: the first row is selected.
    Search(wxS("e"), 1); // "Item name": Bicycle, Kettle, Toaster
    List()->SelectItem(Listed(wxS("Kettle")));
    Search(wxS("t"), 1); // Kettle and Toaster: the kettle stays
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    Search(wxS("toast"), 1);
    EXPECT_EQ(SelectedName(), wxS("Toaster"));

    // The filter holds for another location too, until it is cleared.
    Tree()->SelectLocation(Named(wxS("Garage")));
    EXPECT_TRUE(Rows().empty());
    wxCommandEvent clear(wxEVT_BUTTON, ID_CLEAR_SEARCH);
    clear.SetEventObject(ClearButton());
    ClearButton()->GetEventHandler()->ProcessEvent(clear);
    EXPECT_TRUE(SearchText()->GetValue().empty());
    EXPECT_FALSE(FindButton()->IsEnabled());
    EXPECT_FALSE(ClearButton()->IsEnabled());
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Bicycle")});
    // Cleared: the count no longer says "found".
    EXPECT_EQ(Status(), wxS("1 item in Garage. Total value: 410.00"));
    EXPECT_EQ(SelectedName(), wxS("Bicycle"));
}

TEST_F(MainFrameBrowseTest, AColumnClickedTwiceReversesTheOrderAndKeepsTheSelection)
{
    // No selected row: the first row becomes selected.
    ListEvent(wxEVT_LIST_COL_CLICK, -1, 9); // "Value", ascending
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Hammer"), wxS("Kettle"), wxS("Toaster"), wxS("Bicycle")}));
    EXPECT_EQ(SelectedName(), wxS("Hammer"));

    List()->SelectItem(Listed(wxS("Kettle")));
    ListEvent(wxEVT_LIST_COL_CLICK, -1, 9); // again: descending
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Bicycle"), wxS("Toaster"), wxS("Kettle"), wxS("Hammer")}));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_EQ(List()->GetSelectedItemCount(), 1);

    // A click beside the columns changes nothing.
    ListEvent(wxEVT_LIST_COL_CLICK, -1, -1);
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Bicycle"), wxS("Toaster"), wxS("Kettle"), wxS("Hammer")}));
}

TEST_F(MainFrameBrowseTest, ARightClickOnASecondPhotoSelectsItAloneAndOpensTheItemMenu)
{
    Command(ID_THUMBNAIL_VIEW);
    List()->SelectItem(Listed(wxS("Toaster")));
    // The grid holds the kettle's two photos.
    ASSERT_EQ(Grid()->GetCount(), 2);
    auto* second = dynamic_cast<ItemThumbnail*>(Grid()->GetItem(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPhotoIndex(), 1);
    Grid()->Select(0);

    GridEvent(wxEVT_THUMBGRID_RIGHT_CLICK, 1);
    EXPECT_EQ(GridSelection(), (std::vector<int> {1}));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_EQ(ShownPhoto(), secondKettlePhoto);
    ASSERT_EQ(m_browsing->popups.size(), 1u);
    const std::vector<MenuEntry>& menu = m_browsing->popups[0];
    ASSERT_EQ(menu.size(), 5u);
    const MenuEntry expected[]
        = {{ID_CLONE_ITEM, wxS("&Clone item..."), wxS("Creates identical copy of current item"), true},
           {ID_PROPERTIES, wxS("Pr&operties..."), wxS("Edit item"), true},
           {ID_DELETE, wxS("&Delete"), wxS("Delete selected item"), true},
           {ID_MOVE, wxS("&Move..."), wxS("Move item to different location"), true},
           {ID_GO_TO_LOCATION, wxS("&Go to location"), wxS("Select item location in the tree"), false}};
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].id, expected[i].id) << i;
        EXPECT_EQ(menu[i].label, expected[i].label) << i;
        EXPECT_EQ(menu[i].help, expected[i].help) << i;
        EXPECT_EQ(menu[i].hasBitmap, expected[i].hasBitmap) << i;
    }

    // A right click beside the thumbnails opens the menu all the same.
    GridEvent(wxEVT_THUMBGRID_RIGHT_CLICK, -1);
    EXPECT_EQ(m_browsing->popups.size(), 2u);
    EXPECT_EQ(GridSelection(), (std::vector<int> {1}));
}

TEST_F(MainFrameBrowseTest, ChoosingASecondPhotoShowsItAndKeepsItsThumbnailSelected)
{
    Command(ID_THUMBNAIL_VIEW);
    Grid()->ApplySelection(1, 0); // a click on the second photo
    EXPECT_EQ(GridSelection(), (std::vector<int> {1}));
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_EQ(ShownPhoto(), secondKettlePhoto);
    Grid()->ApplySelection(0, 0);
    EXPECT_EQ(GridSelection(), (std::vector<int> {0}));
    EXPECT_EQ(ShownPhoto(), firstKettlePhoto);
}

TEST_F(MainFrameBrowseTest, ARightClickOnARowSelectsItAndOpensTheItemMenu)
{
    ListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 3);
    EXPECT_EQ(SelectedName(), wxS("Toaster"));
    ListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, -1); // no row: the menu all the same
    EXPECT_EQ(SelectedName(), wxS("Toaster"));
    EXPECT_EQ(m_browsing->popups.size(), 2u);
}

TEST_F(MainFrameBrowseTest, ActivatingARowOrDoubleClickingAThumbnailEditsTheItem)
{
    List()->SelectItem(Listed(wxS("Toaster")));
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), wxS("Item properties  (location: Kitchen)"));
        dialog.m_nameText->SetValue(wxS("Toaster oven"));
        return int(wxID_OK);
    });
    ListEvent(wxEVT_LIST_ITEM_ACTIVATED, 3);
    EXPECT_TRUE(m_script->dialogs.empty());
    EXPECT_EQ(SelectedName(), wxS("Toaster oven"));

    // Cancel writes nothing.
    Command(ID_THUMBNAIL_VIEW);
    Grid()->ApplySelection(1, 0);
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Kettle"));
        dialog.m_nameText->SetValue(wxS("Not stored"));
        return int(wxID_CANCEL);
    });
    GridEvent(wxEVT_THUMBGRID_LEFT_DCLICK, 1);
    EXPECT_TRUE(m_script->dialogs.empty());
    EXPECT_EQ(SelectedName(), wxS("Kettle"));
    EXPECT_TRUE(m_script->boxes.empty());

    CloseFrame();
    EXPECT_EQ(m_db->Value("select count(*) from item_property where property_value = 'Toaster oven';"), "1");
    EXPECT_EQ(m_db->Value("select count(*) from item_property where property_value = 'Not stored';"), "0");
}

TEST_F(MainFrameBrowseTest, GoToLocationSelectsTheItemsLocation)
{
    TreeFocus(false);
    List()->SelectItem(Listed(wxS("Hammer")));
    Command(ID_GO_TO_LOCATION);
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Box of tools")));
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Hammer")});
    EXPECT_EQ(Status(), wxS("1 item in Box of tools. Total value: 9.50"));
}

TEST_F(MainFrameBrowseTest, ViewsSwitchBetweenListAndThumbnails)
{
    wxToolBar* toolbar = m_frame->GetToolBar();
    wxMenuBar* menus = m_frame->GetMenuBar();
    Command(ID_THUMBNAIL_VIEW);
    EXPECT_TRUE(Grid()->IsShown());
    EXPECT_FALSE(List()->IsShown());
    EXPECT_TRUE(toolbar->GetToolState(ID_THUMBNAIL_VIEW));
    EXPECT_FALSE(toolbar->GetToolState(ID_LIST_VIEW));
    EXPECT_TRUE(menus->IsChecked(ID_THUMBNAIL_VIEW));
    EXPECT_FALSE(menus->IsChecked(ID_LIST_VIEW));

    Command(ID_LIST_VIEW);
    EXPECT_FALSE(Grid()->IsShown());
    EXPECT_TRUE(List()->IsShown());
    EXPECT_TRUE(toolbar->GetToolState(ID_LIST_VIEW));
    EXPECT_FALSE(toolbar->GetToolState(ID_THUMBNAIL_VIEW));
    EXPECT_TRUE(menus->IsChecked(ID_LIST_VIEW));

    List()->SetColumnWidth(3, 11);
    Command(ID_RESET_COLUMN_WIDTHS);
    for (int column = 0; column < ColumnTable::Count; ++column)
        EXPECT_EQ(List()->GetColumnWidth(column), ColumnTable::GetDefaultWidth(column)) << column;
}

TEST_F(MainFrameBrowseTest, HidingAndShowingThePhotoPutsTheSashInTheMiddle)
{
    ShowMainFrame(*wxTheApp, m_frame);
    YieldFor();
    wxSplitterWindow* left = Splitters(m_frame)[1];
    Command(ID_SHOW_PHOTO);
    EXPECT_FALSE(left->IsSplit());
    EXPECT_FALSE(PhotoPane()->IsShown());
    Command(ID_SHOW_PHOTO);
    ASSERT_TRUE(left->IsSplit());
    EXPECT_EQ(left->GetWindow1(), Tree()->GetParent());
    EXPECT_EQ(left->GetWindow2(), PhotoPane());
    EXPECT_NEAR(left->GetSashPosition(), left->GetClientSize().y / 2, left->GetSashSize());
}
