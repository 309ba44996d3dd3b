// The virtual item list: columns, rows answered by the model, the thumbnails
// kept in step, and the remembered last location.
#include <new>

#include <wx/dcmemory.h>

#include "ColumnTable.h"
#include "ControlsTest.h"
#include "Item.h"
#include "ItemList.h"
#include "ItemThumbnail.h"
#include "SearchFilter.h"
#include "ThumbGridCtrl.h"

namespace {

// Holds a list and a hidden thumbnail grid linked to it, over a small model: Drill lies in Garage,
// Saw in Shelf inside Garage, and Broken lamp in the recycle bin. Garage and the bin are children
// of the root, so showing the root tests both nested items and the exclusion of the bin.
class ItemListTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_list = new ItemList(m_frame, 1004, wxDefaultPosition, wxSize(500, 300),
                              wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
        m_grid = new ThumbGridCtrl(m_frame, 1005);
        m_grid->SetThumbnailSize(128, 128);
        m_grid->Hide();
        m_list->SetThumbnailCtrl(m_grid);
        garage = AddLocation(root, "Garage", 1, 2);
        shelf = AddLocation(*garage, "Shelf", 3, 3);
        bin = AddLocation(root, "Recycle bin", 5, 1);
        drill = AddItem(*garage, {{"Name", "Drill"}, {"Value", "12.50"}, {"Comment", "Red\nwith case"}}, 10);
        saw = AddItem(*shelf, {{"Name", "Saw"}, {"Quantity", "2"}}, 11);
        AddItem(*bin, {{"Name", "Broken lamp"}}, 12);
    }

    void TearDown() override
    {
        // Has to come before the base class tear-down, which destroys the frame and the list with
        // it. The root is a member of the fixture and goes away later still, so the list lets go
        // of it while both exist.
        m_list->ForgetLocation(&root);
        ControlTest::TearDown();
    }

    // Gives an item photos whose thumbnails are in memory already.
    static void GivePhotos(Item* item, int count, const wxColour& colour = *wxBLUE)
    {
        // Each photo is 10 pixels wider than the one before, so three photos are 40, 50 and 60
        // pixels wide, all 30 high and filled with one colour.
        for (int i = 0; i < count; ++i) {
            wxImage picture(40 + 10 * i, 30, false);
            picture.SetRGB(wxRect(0, 0, picture.GetWidth(), 30), colour.Red(), colour.Green(), colour.Blue());
            item->AddThumbnail({wxBitmap(picture), 100 + i});
        }
    }

    // Reads the grid in display order as pairs of item name and photo index, so a test can compare
    // order and content in one step.
    std::vector<std::pair<wxString, int>> Thumbnails() const
    {
        std::vector<std::pair<wxString, int>> result;
        for (int i = 0; i < m_grid->GetCount(); ++i) {
            auto* thumbnail = dynamic_cast<ItemThumbnail*>(m_grid->GetItem(i));
            result.emplace_back(thumbnail->GetFilename(), thumbnail->GetPhotoIndex());
        }
        return result;
    }

    Location root {0, wxS("My Locations"), 0, nullptr};
    Location *garage, *shelf, *bin;
    Item *drill, *saw;
    ItemList* m_list = nullptr;
    ThumbGridCtrl* m_grid = nullptr;
};

} // namespace

TEST_F(ItemListTest, ANewListHasTheThirteenColumnsAndNoRows)
{
    const char* titles[]
        = {"Item name", "Category",  "Description, comment", "Quantity", "Serial number", "Bar code",
           "Color",     "Year made", "Warranty exp.",        "Value",    "Insured by",    "Policy",
           "Location"};
    ASSERT_EQ(m_list->GetColumnCount(), 13);
    for (int i = 0; i < 13; ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
        ASSERT_TRUE(m_list->GetColumn(i, column));
        EXPECT_EQ(column.GetText(), wxString::FromUTF8(titles[i]));
        // Quantity (3) and Value (9) are aligned right, Year made (7) is centred, and the other
        // ten columns are aligned left.
        const wxListColumnFormat format = i == 3 || i == 9 ? wxLIST_FORMAT_RIGHT
            : i == 7                                       ? wxLIST_FORMAT_CENTRE
                                                           : wxLIST_FORMAT_LEFT;
        EXPECT_EQ(column.GetAlign(), format) << i;
        EXPECT_EQ(m_list->GetColumnWidth(i), ColumnTable::GetDefaultWidth(i)) << i;
    }
    EXPECT_GT(ColumnTable::GetDefaultWidth(2), ColumnTable::GetDefaultWidth(6));
    EXPECT_EQ(m_list->GetItemCount(), 0);
    EXPECT_EQ(m_list->GetName(), wxS("listCtrl"));
}

TEST_F(ItemListTest, RowsComeFromTheModelWithoutTheRecycleBin)
{
    // Drill and Saw make two rows: items of nested locations count, while the lamp is left out
    // although the bin is a child of the root.
    EXPECT_EQ(m_list->SetLocation(&root), 2);
    EXPECT_EQ(m_list->GetItemCount(), 2);
    EXPECT_EQ(m_list->GetItemText(0, 0), wxS("Drill"));
    // A comment of several lines shows its first line followed by three dots, since a row has room
    // for one line only.
    EXPECT_EQ(m_list->GetItemText(0, 2), wxS("Red..."));
    EXPECT_EQ(m_list->GetItemText(0, 9), wxS("12.50"));
    EXPECT_EQ(m_list->GetItemText(1, 0), wxS("Saw"));
    EXPECT_EQ(m_list->GetItemText(1, 3), wxS("2"));
    EXPECT_EQ(m_list->GetItemText(1, 12), wxS("Shelf"));
    EXPECT_EQ(m_list->GetItemAt(1), saw);
    // Row 2 is one past the last row and gives null.
    EXPECT_EQ(m_list->GetItemAt(2), nullptr);
    EXPECT_EQ(m_list->GetSelectedItem(), nullptr);
}

TEST_F(ItemListTest, ShowingTheSameLocationAgainDoesNothing)
{
    EXPECT_EQ(m_list->SetLocation(shelf), 1);
    AddItem(*shelf, {{"Name", "Hammer"}}, 13);
    // The result -1 means that nothing was loaded, so the count stays 1 although the shelf now
    // holds two items.
    EXPECT_EQ(m_list->SetLocation(shelf), -1);
    EXPECT_EQ(m_list->GetItemCount(), 1); // not taken again
    // Null also returns -1 and leaves the shown location in place, but it replaces the remembered
    // value. The next call with the shelf therefore loads again and finds both Saw and Hammer.
    EXPECT_EQ(m_list->SetLocation(nullptr), -1);
    EXPECT_EQ(m_list->GetLocation(), shelf);
    EXPECT_EQ(m_list->SetLocation(shelf), 2); // remembered value was null
    EXPECT_EQ(m_list->UpdateList(), 2);
}

TEST_F(ItemListTest, AForgottenLocationIsShownAgainEvenAtTheSameAddress)
{
    // A location destroyed and another built in its storage: without
    // forgetting, the list would take the new one for the old one.
    alignas(Location) unsigned char storage[sizeof(Location)];
    // Placement new puts both locations at the same address by construction, where two heap
    // allocations would do so only by chance. The root is passed as parent, but its children list
    // is not touched here.
    auto* first = new (storage) Location(2, wxS("First"), 20, &root);
    AddItem(*first, {{"Name", "One"}}, 21);
    EXPECT_EQ(m_list->SetLocation(first), 1);
    m_list->ForgetLocation(first);
    EXPECT_EQ(m_list->GetLocation(), nullptr);
    EXPECT_EQ(m_list->GetItemCount(), 0);
    // An object built with placement new needs an explicit destructor call; the storage itself
    // belongs to the test function.
    first->~Location();
    auto* second = new (storage) Location(2, wxS("Second"), 22, &root);
    AddItem(*second, {{"Name", "Two"}}, 23);
    AddItem(*second, {{"Name", "Three"}}, 24);
    EXPECT_EQ(m_list->SetLocation(second), 2);
    // The list must let go of the location before its destructor runs, as it did with the first
    // one.
    m_list->ForgetLocation(second);
    second->~Location();
}

TEST_F(ItemListTest, ForgettingAnAncestorClearsTheList)
{
    m_list->SetLocation(shelf);
    // The bin is not above the shelf in the hierarchy, so forgetting it leaves the list alone.
    // Garage is the parent of the shelf, so forgetting it clears the list too.
    m_list->ForgetLocation(bin);
    EXPECT_EQ(m_list->GetLocation(), shelf);
    m_list->ForgetLocation(garage);
    EXPECT_EQ(m_list->GetLocation(), nullptr);
    EXPECT_EQ(m_list->GetItemCount(), 0);
}

TEST_F(ItemListTest, ThumbnailsFollowTheRowsOnePerPhoto)
{
    GivePhotos(drill, 3);
    GivePhotos(saw, 1);
    m_list->SetLocation(&root);
    using Thumbs = std::vector<std::pair<wxString, int>>;
    EXPECT_EQ(Thumbnails(),
              (Thumbs {{wxS("Drill"), 0}, {wxS("Drill"), 1}, {wxS("Drill"), 2}, {wxS("Saw"), 0}}));

    // Sorting redraws the rows; the grid keeps the order of the last update.
    m_list->SortBy(0);
    // The rows began as Drill, Saw. Sorting by column 0 gives descending names here, while the
    // grid stays in the old order until UpdateList fills it again.
    EXPECT_EQ(m_list->GetItemText(0, 0), wxS("Saw"));
    EXPECT_EQ(Thumbnails()[0].first, wxS("Drill"));
    EXPECT_EQ(m_list->UpdateList(), 2);
    EXPECT_EQ(Thumbnails()[0].first, wxS("Saw"));
}

TEST_F(ItemListTest, SelectingAnItemSelectsItsRowAndFirstThumbnail)
{
    GivePhotos(drill, 2);
    GivePhotos(saw, 2);
    m_list->SetLocation(&root);
    EXPECT_EQ(m_list->SelectItem(saw), saw);
    EXPECT_EQ(m_list->GetSelectedItem(), saw);
    EXPECT_EQ(m_list->GetSelectedItemCount(), 1);
    EXPECT_EQ(m_grid->GetSelections().size(), 1u);
    // Drill's two photos take grid places 0 and 1, so the first photo of Saw is at place 2.
    EXPECT_EQ(m_grid->GetSelection(), 2);

    // An item the search hides selects the first row.
    GetSearchFilter().Set(wxS("DRILL"), 0);
    // The upper-case text matches "Drill", and the filter shows in the rows once UpdateList has
    // run. Saw drops out and one row is left.
    EXPECT_EQ(m_list->UpdateList(), 1);
    EXPECT_EQ(m_list->SelectItem(saw), drill);
    EXPECT_EQ(m_grid->GetSelection(), 0);
}

TEST_F(ItemListTest, SelectingInAnEmptyListReturnsNullAndKeepsTheGrid)
{
    m_list->SetLocation(bin); // only the bin's own items: one
    GetSearchFilter().Set(wxS("NOTHING MATCHES"), 0);
    EXPECT_EQ(m_list->UpdateList(), 0);
    // With no rows there is no first row to fall back on, so the result is null rather than
    // another item.
    EXPECT_EQ(m_list->SelectItem(drill), nullptr);
    EXPECT_EQ(m_list->GetSelectedItem(), nullptr);
}

TEST_F(ItemListTest, ResetColumnWidthsBringsBackTheDefaults)
{
    // Moves the first and the last column away from their defaults, one wider and one very narrow,
    // so the reset has something to undo at both ends.
    m_list->SetColumnWidth(0, 400);
    m_list->SetColumnWidth(12, 3);
    m_list->ResetColumnWidths();
    ASSERT_EQ(m_list->GetColumnCount(), 13);
    EXPECT_EQ(m_list->GetColumnWidth(0), ColumnTable::GetDefaultWidth(0));
    EXPECT_EQ(m_list->GetColumnWidth(12), ColumnTable::GetDefaultWidth(12));
}

TEST_F(ItemListTest, AThumbnailIsDrawnCentredWithoutAMask)
{
    GivePhotos(drill, 1, wxColour(200, 0, 0));
    ItemThumbnail thumbnail(drill, 0);
    EXPECT_EQ(thumbnail.GetItem(), drill);
    wxBitmap canvas(140, 140, 24);
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    EXPECT_TRUE(thumbnail.Draw(dc, m_grid, wxRect(0, 0, 128, 128), 0));
    // Releases the bitmap from the device context before its pixels are read, as wxWidgets asks
    // for a bitmap that was drawn on.
    dc.SelectObject(wxNullBitmap);
    const wxImage drawn = canvas.ConvertToImage();
    // 40 x 30 centred in 128 x 128: columns 44 to 83, rows 49 to 78.
    EXPECT_EQ(drawn.GetRed(44, 49), 200);
    EXPECT_EQ(drawn.GetRed(83, 78), 200);
    // Green tells picture and background apart: it is 0 in the picture colour (200, 0, 0) and 255
    // in white. The four points lie one pixel outside the left, right, top and bottom edges.
    EXPECT_EQ(drawn.GetGreen(43, 49), 255);
    EXPECT_EQ(drawn.GetGreen(84, 78), 255);
    EXPECT_EQ(drawn.GetGreen(44, 48), 255);
    EXPECT_EQ(drawn.GetGreen(44, 79), 255);

    // The item has a single photo, so index 5 has no picture behind it; Draw must still answer
    // true.
    ItemThumbnail missing(drill, 5);
    EXPECT_TRUE(missing.Draw(dc, m_grid, wxRect(0, 0, 128, 128), 0));
    // A thumbnail without an item has an empty name.
    ItemThumbnail none(nullptr, 0);
    EXPECT_EQ(none.GetFilename(), wxString());
}
