// Cell geometry, the scrolled area, item bookkeeping and scrolling into view.
#include "GuiTest.h"

#include <gtest/gtest.h>

TEST(ThumbGridLayout, CellSizeFollowsImageMarginAndLabels)
{
    struct Case {
        wxSize image;
        int margin, label;
        bool extensions;
        wxSize expected;
    };
    // Width is the image plus two margins: 80 + 2 * 3 = 86. Height is the image plus three margins
    // and one label line: 80 + 9 + 13 = 102. Showing extensions adds one more margin and line: 102
    // + 3 + 13 = 118.
    const Case cases[] = {
        {{80, 80}, 3, 13, false, {86, 102}},
        {{80, 80}, 3, 13, true, {86, 118}},
        {{128, 128}, 3, 13, false, {134, 150}},
        {{128, 64}, 5, 10, true, {138, 104}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbGridCtrl::CellSizeFor(c.image, c.margin, c.label, c.extensions), c.expected)
            << c.image.x << "x" << c.image.y << " extensions " << c.extensions;
}

TEST(ThumbGridLayout, CreationMeasuresTheLabelLine)
{
    GridFrame f;
    EXPECT_GT(f.grid->GetLabelHeight(), 0);
    // The label height comes from the font and differs between systems, so the cell is compared
    // with the formula and not with fixed numbers.
    EXPECT_EQ(f.grid->GetItemSize(),
              ThumbGridCtrl::CellSizeFor(wxSize(80, 80), 3, f.grid->GetLabelHeight(), false));
    EXPECT_TRUE(f.grid->HasFlag(wxFULL_REPAINT_ON_RESIZE));
    EXPECT_EQ(f.grid->GetBackgroundStyle(), wxBG_STYLE_PAINT);
}

TEST(ThumbGridLayout, TwentyItemsOnA300By200ClientArea)
{
    GridFrame f;
    // Fixed label and cell sizes make the numbers below independent of the font.
    f.grid->SetLabelHeight(13);
    f.grid->SetItemSize(wxSize(86, 102));
    f.AddItems(20);
    f.SetGridClientSize(wxSize(300, 200));
    ASSERT_EQ(f.grid->GetClientSize(), wxSize(300, 200));
    f.grid->UpdateScrollbars();

    // Cells are 86 wide with 3 pixels before each, so a column takes 89. Three columns end at 3 +
    // 3 * 89 = 270; a fourth would need 359 of the 300 available.
    EXPECT_EQ(f.grid->GetColumnCount(), 3);
    int row = -1, column = -1;
    ASSERT_TRUE(f.grid->GetItemRowColumn(19, f.grid->GetClientSize(), row, column));
    // 19 = 6 * 3 + 1, so the last item is in row 6, column 1. That makes seven rows of 102 + 3
    // pixels, and the height is 3 + 7 * 105 = 738.
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(f.grid->GetVirtualHeight(), 738);

    int unitX = -1, unitY = -1;
    f.grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitX, 0);
    EXPECT_EQ(unitY, 10);
    // The range counts whole units of 10 pixels: 738 / 10 gives 73, and the virtual size becomes
    // 73 * 10 = 730. The horizontal unit of 0 means no sideways scrolling.
    EXPECT_EQ(f.grid->GetScrollRange(wxVERTICAL), 73);
    EXPECT_EQ(f.grid->GetVirtualSize().y, 730);

    wxRect rect;
    ASSERT_TRUE(f.grid->GetItemRect(4, rect, false));
    // Item 4 is in row 1, column 1. The picture's offsets in the cell are (86 - 80) / 2 = 3 across
    // and (102 - 80) / 2 = 11 down, less 13 / 2 = 6 in whole numbers.
    EXPECT_EQ(rect, wxRect(3 + 89, 3 + 105, 86, 102));
    ASSERT_TRUE(f.grid->GetImageRect(4, rect, false));
    // Centred, then half a label line higher: no extension band.
    EXPECT_EQ(rect, wxRect(92 + 3, 108 + 11 - 6, 80, 80));
}

TEST(ThumbGridLayout, NarrowClientKeepsOneCellPerRow)
{
    GridFrame f;
    f.AddItems(3);
    // No cell fits into these widths, but the count stays at 1 or more, because rows and columns
    // are worked out by dividing by it.
    EXPECT_EQ(f.grid->GetColumnCount(10), 1);
    EXPECT_EQ(f.grid->GetColumnCount(0), 1);
    int row = -1, column = -1;
    ASSERT_TRUE(f.grid->GetItemRowColumn(2, wxSize(10, 100), row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    EXPECT_FALSE(f.grid->GetItemRowColumn(3, wxSize(10, 100), row, column));
}

TEST(ThumbGridLayout, EmptyControlHasNoScrollbars)
{
    GridFrame f;
    f.AddItems(30);
    // The vertical scrollbar takes room of its own while it is there.
    EXPECT_TRUE(YieldUntil([&] { return f.grid->GetClientSize().x < f.grid->GetSize().x; }));
    f.grid->Clear();
    // The native scrollbar goes away during later event handling, not inside Clear(), so the test
    // has to wait for the sizes to agree.
    EXPECT_TRUE(YieldUntil([&] { return f.grid->GetClientSize() == f.grid->GetSize(); }))
        << "a scrollbar is still shown";
    int unitX = -1, unitY = -1;
    f.grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 0);
    // An empty grid is a case of its own: the row formula with zero rows would still give the
    // leading spacing of 3.
    EXPECT_EQ(f.grid->GetVirtualHeight(), 0);
}

TEST(ThumbGridLayout, FreezeDefersTheScrollSetup)
{
    GridFrame f;
    f.grid->Freeze();
    f.AddItems(30);
    int unitX = -1, unitY = -1;
    f.grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    // Appending while frozen leaves the scroll unit at 0; the matching Thaw then does the setup
    // for all 30 items.
    EXPECT_EQ(unitY, 0) << "scrollbars set up while frozen";
    f.grid->Thaw();
    f.grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 10);
    EXPECT_EQ(f.grid->GetFreezeCount(), 0);
    f.grid->Thaw(); // an unpaired Thaw is ignored
    EXPECT_EQ(f.grid->GetFreezeCount(), 0);
}

TEST(ThumbGridLayout, SetThumbnailSizeWithoutItemsLeavesScrollbarsAlone)
{
    GridFrame f;
    f.grid->SetThumbnailSize(128, 128);
    EXPECT_EQ(f.grid->GetThumbnailSize(), wxSize(128, 128));
    EXPECT_EQ(f.grid->GetItemSize(),
              ThumbGridCtrl::CellSizeFor(wxSize(128, 128), 3, f.grid->GetLabelHeight(), false));
    int unitX = -1, unitY = -1;
    f.grid->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 0);
}

TEST(ThumbGridLayout, GetItemOutsideTheItemsIsNull)
{
    GridFrame f;
    f.AddItems(2);
    EXPECT_EQ(f.grid->GetItem(-1), nullptr);
    EXPECT_EQ(f.grid->GetItem(2), nullptr);
    ASSERT_NE(f.grid->GetItem(1), nullptr);
    EXPECT_EQ(f.grid->GetItem(1)->GetFilename(), "item1");
    wxRect rect;
    EXPECT_FALSE(f.grid->GetItemRect(2, rect));
    EXPECT_FALSE(f.grid->GetImageRect(-1, rect));
}

TEST(ThumbGridLayout, InsertAndDeleteShiftSelectionsAndTags)
{
    GridFrame f;
    f.AddItems(5);
    f.grid->Select(1);
    f.grid->Select(3);
    f.grid->Tag(0);
    f.grid->Tag(3);

    // Inserting at 0 moves every item up by one, so selections {1, 3} become {2, 4} and tags {0,
    // 3} become {1, 4}. The focus and the anchor are reset to -1 instead of being moved.
    EXPECT_EQ(f.grid->Insert(new ThumbGridItem("new"), 0), 0);
    EXPECT_EQ(f.grid->GetSelections(), Ints({2, 4}));
    EXPECT_EQ(f.grid->GetTags(), Ints({1, 4}));
    EXPECT_EQ(f.grid->GetFocusItem(), -1);
    EXPECT_EQ(f.grid->GetAnchor(), -1);
    EXPECT_EQ(f.grid->GetItem(0)->GetFilename(), "new");

    f.grid->Delete(0);
    EXPECT_EQ(f.grid->GetSelections(), Ints({1, 3}));
    EXPECT_EQ(f.grid->GetTags(), Ints({0, 3}));

    f.grid->Delete(0); // selected nowhere, tagged: dropped from the tags
    EXPECT_EQ(f.grid->GetSelections(), Ints({0, 2}));
    EXPECT_EQ(f.grid->GetTags(), Ints({2}));
    // Index 2 is both selected and tagged here, so it has to leave both lists.
    f.grid->Delete(2);
    EXPECT_EQ(f.grid->GetSelections(), Ints({0}));
    EXPECT_TRUE(f.grid->GetTags().IsEmpty());
    EXPECT_EQ(f.grid->GetCount(), 3);
}

TEST(ThumbGridLayout, DeleteKeepsTheFocusAndAnchorOnTheirItems)
{
    GridFrame f;
    f.AddItems(5);
    f.grid->Select(3);
    ASSERT_EQ(f.grid->GetFocusItem(), 3);
    f.grid->Delete(4);
    EXPECT_EQ(f.grid->GetFocusItem(), 3) << "a later delete keeps the focus index";
    f.grid->Delete(1);
    EXPECT_EQ(f.grid->GetFocusItem(), 2) << "an earlier delete moves the focus with its item";
    EXPECT_EQ(f.grid->GetAnchor(), 2);
    EXPECT_EQ(f.grid->GetLastSelected(), 2);
    EXPECT_EQ(f.grid->GetItem(2)->GetFilename(), "item3");
    // When the focus item itself goes, focus, anchor and last selection all become -1; the item
    // that slides into its index does not inherit them.
    f.grid->Delete(2);
    EXPECT_EQ(f.grid->GetFocusItem(), -1);
    EXPECT_EQ(f.grid->GetAnchor(), -1);
    EXPECT_EQ(f.grid->GetLastSelected(), -1);
}

TEST(ThumbGridLayout, OutOfRangeInsertAndDeleteDoNothing)
{
    GridFrame f;
    f.AddItems(3);
    f.grid->Select(1);
    // The grid takes ownership even of an item it refuses and deletes it, so the test must not. An
    // index equal to the count is still valid and appends, as the insert at 3 shows.
    EXPECT_EQ(f.grid->Insert(new ThumbGridItem("far"), 4), -1);
    EXPECT_EQ(f.grid->Insert(new ThumbGridItem("negative"), -1), -1);
    EXPECT_EQ(f.grid->Insert(new ThumbGridItem("end"), 3), 3);
    f.grid->Delete(4);
    f.grid->Delete(-1);
    EXPECT_EQ(f.grid->GetCount(), 4);
    EXPECT_EQ(f.grid->GetItem(3)->GetFilename(), "end");
    EXPECT_EQ(f.grid->GetSelections(), Ints({1}));
}

TEST(ThumbGridLayout, HitTestFindsCellsButNotTheSpacing)
{
    GridFrame f;
    f.AddItems(4);
    f.SetGridClientSize(wxSize(300, 200));
    const wxSize cell = f.grid->GetItemSize();
    int index = -1;
    EXPECT_TRUE(f.grid->HitTest(wxPoint(3, 3), index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(f.grid->HitTest(wxPoint(3 + cell.x + 3 + 1, 10), index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(f.grid->HitTest(wxPoint(10, 3 + cell.y + 3 + 5), index));
    EXPECT_EQ(index, 3);
    // The reset lets the last check prove that a failed hit test leaves the caller's index
    // untouched.
    index = -1;
    EXPECT_FALSE(f.grid->HitTest(wxPoint(1, 1), index));               // spacing before the first cell
    EXPECT_FALSE(f.grid->HitTest(wxPoint(3 + cell.x + 1, 10), index)); // between two cells
    EXPECT_FALSE(f.grid->HitTest(wxPoint(10, 3 + cell.y + 1), index)); // between two rows
    EXPECT_FALSE(
        f.grid->HitTest(wxPoint(3 + 2 * (cell.x + 3) + 10, 3 + cell.y + 10), index)); // after the last
    // x = 3 * 89 + 5 = 272 is inside the client area but past the third column. Without a check on
    // the column, column 3 of row 0 would be taken for item 3, the first of the next row.
    EXPECT_FALSE(f.grid->HitTest(wxPoint(3 * (cell.x + 3) + 5, 10), index)); // right of the last column
    EXPECT_EQ(index, -1);
}

TEST(ThumbGridLayout, EnsureVisibleScrollsByWholeUnits)
{
    GridFrame f;
    f.grid->SetLabelHeight(13);
    f.grid->SetItemSize(wxSize(86, 102));
    f.AddItems(20);
    f.SetGridClientSize(wxSize(300, 200));
    f.grid->UpdateScrollbars();
    // GetViewStart reports scroll units, so the result is multiplied by the 10 pixels of a unit.
    auto viewTop = [&] {
        int x = 0, y = 0;
        f.grid->GetViewStart(&x, &y);
        return y * 10;
    };
    ASSERT_EQ(viewTop(), 0);

    f.grid->EnsureVisible(1); // already visible
    EXPECT_EQ(viewTop(), 0);
    // Item 9 is in row 3 at y 318; its bottom 420 lies below 200: the new top
    // is 318 - (200 - 102 - 3) = 223, in units of 10: 22.
    f.grid->EnsureVisible(9);
    EXPECT_EQ(viewTop(), 220);
    int index = -1;
    // HitTest takes window coordinates and adds the scroll offset itself: 318 - 220 + 5 = 103 in
    // the window is 323 in the content, inside item 9.
    ASSERT_TRUE(f.grid->HitTest(wxPoint(10, 318 - 220 + 5), index));
    EXPECT_EQ(index, 9);
    // Item 0 lies above the view: the top goes to its y, 3, giving unit 0.
    f.grid->EnsureVisible(0);
    EXPECT_EQ(viewTop(), 0);
    // The last row: 3 + 6 * 105 = 633, new top 633 - 95 = 538.
    f.grid->EnsureVisible(19);
    // 538 is cut to 53 units. That is also as far as the view can go: 730 - 200 = 530.
    EXPECT_EQ(viewTop(), 530);
}
