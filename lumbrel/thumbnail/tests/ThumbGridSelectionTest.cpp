// Selection rules, focus, tags, navigation keys and the order of the events,
// through direct calls and through real mouse clicks and key presses.
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>

namespace {
// References: the event types get their numbers during start-up.
const auto& SELECTED = wxEVT_THUMBGRID_ITEM_SELECTED;
const auto& DESELECTED = wxEVT_THUMBGRID_ITEM_DESELECTED;
const auto& LEFT_CLICK = wxEVT_THUMBGRID_LEFT_CLICK;

using Events = std::vector<RecordedEvent>;

void ExpectEvents(const Events& actual, const Events& expected)
{
    EXPECT_EQ(Describe(actual), Describe(expected));
}

// A grid of 12 items, 3 per row, in a 300 by 200 client area.
struct SelectionGrid : GridFrame {
    // The base GridFrame is built first, so grid already exists when recorder attaches to it. The
    // default style allows multiple selection, and tests for single selection pass their own
    // style.
    explicit SelectionGrid(long style = THUMBGRID_MULTIPLE_SELECTION | wxVSCROLL | wxHSCROLL)
        : GridFrame(style), recorder(grid)
    {
        // Cells of 86 by 102 whatever the font: rows of 105 pixels.
        grid->SetLabelHeight(13);
        // Row r starts at y 3 + 105 * r, so row 2 is at 213 and row 3 at 318. The scrolling and
        // paging expectations below are worked out from these sizes.
        grid->SetItemSize(wxSize(86, 102));
        AddItems(12);
        SetGridClientSize(wxSize(300, 200));
    }
    EventRecorder recorder;
};
} // namespace

TEST(ThumbGridSelection, SingleSelectionReplacesTheSelection)
{
    // This style replaces the default one, so THUMBGRID_MULTIPLE_SELECTION is off.
    SelectionGrid g(wxVSCROLL);
    g.grid->ApplySelection(3, 0);
    g.recorder.events.clear();
    g.grid->ApplySelection(5, 0);
    ExpectEvents(g.recorder.events, {{DESELECTED, 3, 0}, {SELECTED, 5, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({5}));

    g.recorder.events.clear();
    // Selecting the item that is already selected still reports SELECTED, but no DESELECTED comes
    // before it.
    g.grid->ApplySelection(5, 0);
    ExpectEvents(g.recorder.events, {{SELECTED, 5, 0}});

    // Without the multiple-selection style Ctrl and Shift change nothing.
    g.recorder.events.clear();
    g.grid->ApplySelection(7, THUMBGRID_FLAG_CTRL);
    g.grid->ApplySelection(9, THUMBGRID_FLAG_SHIFT);
    ExpectEvents(g.recorder.events,
                 {{DESELECTED, 5, 0}, {SELECTED, 7, 0}, {DESELECTED, 7, 0}, {SELECTED, 9, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({9}));
}

TEST(ThumbGridSelection, ShiftExtendsFromAFixedAnchor)
{
    SelectionGrid g;
    g.grid->ApplySelection(2, 0);
    g.recorder.events.clear();
    // The range is walked from the anchor to the target, and item 2 is reported again although it
    // was already selected.
    g.grid->ApplySelection(6, THUMBGRID_FLAG_SHIFT);
    ExpectEvents(g.recorder.events,
                 {{SELECTED, 2, 0}, {SELECTED, 3, 0}, {SELECTED, 4, 0}, {SELECTED, 5, 0}, {SELECTED, 6, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({2, 3, 4, 5, 6}));
    EXPECT_EQ(g.grid->GetAnchor(), 2);
    EXPECT_EQ(g.grid->GetFocusItem(), 6);

    g.recorder.events.clear();
    g.grid->ApplySelection(0, THUMBGRID_FLAG_SHIFT);
    // Items 3 to 6 lose their selection quietly (repainted, no events).
    ExpectEvents(g.recorder.events, {{SELECTED, 2, 0}, {SELECTED, 1, 0}, {SELECTED, 0, 0}});
    // The list keeps the order of the walk from anchor 2 down to 0; it is not sorted.
    EXPECT_EQ(g.grid->GetSelections(), Ints({2, 1, 0}));
    EXPECT_EQ(g.grid->GetAnchor(), 2);
    EXPECT_EQ(g.grid->GetFocusItem(), 0);
}

TEST(ThumbGridSelection, ShiftWithoutAnAnchorSelectsOnlyTheItem)
{
    SelectionGrid g;
    g.grid->SelectRange(0, 3);
    g.grid->ClearSelections();
    g.grid->Select(1);
    g.grid->Delete(11); // resets nothing of interest
    g.AddItems(1);      // appending clears the anchor
    // Everything after this needs a grid without an anchor, so the test stops here if one is left.
    ASSERT_EQ(g.grid->GetAnchor(), -1);
    g.recorder.events.clear();
    // With nothing to extend from, Shift acts as a plain selection: item 4 alone is selected and
    // becomes the anchor for the next Shift. Item 1 is not reported as deselected.
    g.grid->ApplySelection(4, THUMBGRID_FLAG_SHIFT);
    ExpectEvents(g.recorder.events, {{SELECTED, 4, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({4}));
    EXPECT_EQ(g.grid->GetAnchor(), 4);
}

TEST(ThumbGridSelection, CtrlToggles)
{
    SelectionGrid g;
    g.grid->ApplySelection(1, 0);
    g.grid->ApplySelection(4, THUMBGRID_FLAG_CTRL);
    EXPECT_EQ(g.grid->GetSelections(), Ints({1, 4}));
    g.recorder.events.clear();
    // Item 1 is already selected, so Ctrl takes out just that one and {1, 4} becomes {4}.
    g.grid->ApplySelection(1, THUMBGRID_FLAG_CTRL);
    ExpectEvents(g.recorder.events, {{DESELECTED, 1, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({4}));
    // Ctrl wins over Shift.
    g.recorder.events.clear();
    g.grid->ApplySelection(8, THUMBGRID_FLAG_CTRL | THUMBGRID_FLAG_SHIFT);
    ExpectEvents(g.recorder.events, {{SELECTED, 8, 0}});
    EXPECT_EQ(g.grid->GetSelections(), Ints({4, 8}));
}

TEST(ThumbGridSelection, RangesAllAndNone)
{
    SelectionGrid g;
    // The lower bound is included and the upper one is not, whichever comes first: (5, 2) and (2,
    // 5) both select 2, 3 and 4. The focus goes to the second argument, so the later call puts it
    // on 5, which is outside the selection.
    g.grid->SelectRange(5, 2);
    EXPECT_EQ(g.grid->GetSelections(), Ints({2, 3, 4}));
    EXPECT_EQ(g.grid->GetFocusItem(), 2);
    // ClearSelections drops the focus item as well, whereas DeselectAll further down leaves it on
    // 11.
    g.grid->ClearSelections();
    EXPECT_EQ(g.grid->GetFocusItem(), -1);
    g.grid->SelectRange(2, 5);
    EXPECT_EQ(g.grid->GetSelections(), Ints({2, 3, 4}));
    EXPECT_EQ(g.grid->GetFocusItem(), 5);

    g.grid->SelectAll();
    EXPECT_EQ(g.grid->GetSelections().size(), 12u);
    EXPECT_EQ(g.grid->GetFocusItem(), 11);
    g.grid->DeselectAll();
    EXPECT_TRUE(g.grid->GetSelections().IsEmpty());
    EXPECT_EQ(g.grid->GetFocusItem(), 11);
    EXPECT_EQ(g.grid->GetSelection(), -1);
    EXPECT_TRUE(g.recorder.events.empty()) << "selection calls send no events";
    // A count above zero would mean that one of the bulk calls froze the grid without thawing it,
    // and a frozen window does not repaint.
    EXPECT_EQ(g.grid->GetFreezeCount(), 0);
}

TEST(ThumbGridSelection, FocusItemAndTags)
{
    SelectionGrid g;
    g.grid->SetFocusItem(4);
    EXPECT_EQ(g.grid->GetFocusItem(), 4);
    g.grid->SetFocusItem(12); // not an item: ignored
    EXPECT_EQ(g.grid->GetFocusItem(), 4);
    // Unlike 12, the value -1 is accepted and means that no item has the focus.
    g.grid->SetFocusItem(-1);
    EXPECT_EQ(g.grid->GetFocusItem(), -1);

    g.grid->Tag(3);
    // Tagging an item twice keeps one entry, so a single Tag(3, false) is enough to remove it.
    g.grid->Tag(3);
    g.grid->Tag(5);
    EXPECT_EQ(g.grid->GetTags(), Ints({3, 5}));
    EXPECT_TRUE(g.grid->IsTagged(5));
    EXPECT_FALSE(g.grid->IsSelected(5)) << "tags and selection are independent";
    g.grid->Tag(3, false);
    EXPECT_EQ(g.grid->GetTags(), Ints({5}));
    g.grid->ClearTags();
    EXPECT_TRUE(g.grid->GetTags().IsEmpty());
}

TEST(ThumbGridSelection, NavigationKeys)
{
    SelectionGrid g; // 12 items, 3 per row, rows of 105 pixels, 1 row per page
    struct Case {
        int start, key, expected;
    };
    // A page is one row because only one whole row of 105 pixels fits into 200. Up and Down stay
    // put when there is no item in that direction, but paging stops at the ends instead: from 10,
    // Down stays at 10 while Page Down aims at 13 and lands on 11. From 1, Page Up aims at -2 and
    // lands on 0.
    const Case cases[] = {
        {4, WXK_RIGHT, 5},    {4, WXK_LEFT, 3},   {4, WXK_UP, 1},         {4, WXK_DOWN, 7},
        {11, WXK_RIGHT, 11},  {0, WXK_LEFT, 0},   {1, WXK_UP, 1},         {10, WXK_DOWN, 10},
        {4, WXK_HOME, 0},     {4, WXK_END, 11},   {10, WXK_PAGEDOWN, 11}, {1, WXK_PAGEUP, 0},
        {4, WXK_PAGEDOWN, 7}, {7, WXK_PAGEUP, 4},
    };
    for (const Case& c : cases) {
        g.grid->ApplySelection(c.start, 0);
        g.recorder.events.clear();
        // Navigate returns true even when the key cannot move the selection, as with Right on item
        // 11.
        EXPECT_TRUE(g.grid->Navigate(c.key, 0));
        EXPECT_EQ(g.grid->GetSelections(), Ints({c.expected})) << "from " << c.start << " key " << c.key;
        // At an edge the item is not selected again, so no event is sent, in contrast to
        // ApplySelection on a selected item.
        if (c.expected == c.start) {
            EXPECT_TRUE(g.recorder.events.empty()) << "from " << c.start << " key " << c.key;
        }
    }
}

TEST(ThumbGridSelection, NavigationWithoutPositionSelectsTheFirstItem)
{
    for (int key : {WXK_END, WXK_DOWN, WXK_PAGEUP}) {
        // Each key needs a fresh grid, because the first Navigate gives the grid a position.
        SelectionGrid g;
        ASSERT_EQ(g.grid->GetFocusItem(), -1);
        EXPECT_TRUE(g.grid->Navigate(key, 0));
        EXPECT_EQ(g.grid->GetSelections(), Ints({0})) << key;
        ExpectEvents(g.recorder.events, {{SELECTED, 0, 0}});
    }
    // With no items there is nothing to select, and Navigate reports that by returning false.
    GridFrame empty;
    EXPECT_FALSE(empty.grid->Navigate(WXK_DOWN, 0));
}

TEST(ThumbGridSelection, NavigationScrollsTheTargetIntoView)
{
    SelectionGrid g;
    // GetViewStart answers in scroll units, not pixels. A unit is 10 pixels here, so the view top
    // is a multiple of 10.
    auto viewTop = [&] {
        int x = 0, y = 0;
        g.grid->GetViewStart(&x, &y);
        return y * 10;
    };
    g.grid->ApplySelection(0, 0);
    // The row ends at 318 + 105 = 423, and 423 - 200 gives the top of 223, which is cut to 22
    // whole units.
    g.grid->Navigate(WXK_END, 0); // item 11: row 3 at y 318 -> top 223 -> 220
    EXPECT_EQ(viewTop(), 220);
    g.grid->Navigate(WXK_UP, 0); // item 8 at y 213, above 220: top 213 -> 210
    EXPECT_EQ(viewTop(), 210);
    g.grid->Navigate(WXK_HOME, 0);
    EXPECT_EQ(viewTop(), 0);
}

// Real input through the X server.
class ThumbGridInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_EXCLUSIVE_DISPLAY();
        g = std::make_unique<SelectionGrid>();
        g->grid->SetFocus();
        // Simulated keys go to the window that has the focus, and the focus arrives through the
        // event loop, so wait for it. If it never comes, the fatal failure keeps the test body
        // from running.
        ASSERT_TRUE(YieldUntil([&] { return wxWindow::FindFocus() == g->grid; }));
    }
    void TearDown() override
    {
        // g is still null when SetUp ended before building the grid, and then no keys were pressed
        // either.
        if (!g)
            return;
        // Release every modifier a failed test may have left pressed.
        wxUIActionSimulator sim;
        for (int key : {WXK_SHIFT, WXK_CONTROL, WXK_ALT})
            sim.KeyUp(key);
        // Lets the key releases be handled while the grid still exists.
        YieldFor(3);
        g.reset();
    }

    // The simulator moves the pointer in screen coordinates, hence the conversion. EXPECT is used
    // because the fatal ASSERT macros cannot be used in a function that returns a value.
    wxPoint CellCentre(int index)
    {
        wxRect rect;
        EXPECT_TRUE(g->grid->GetItemRect(index, rect, true));
        return g->grid->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }

    // Clicks a cell and waits until the control has answered.
    void Click(int index, int modifiers = 0, int button = wxMOUSE_BTN_LEFT)
    {
        wxUIActionSimulator sim;
        sim.MouseMove(CellCentre(index));
        YieldFor(2);
        // Comparing with the count before the click makes the wait work whether or not the caller
        // has cleared the events.
        const size_t before = g->recorder.events.size();
        if (modifiers & wxMOD_SHIFT)
            sim.KeyDown(WXK_SHIFT);
        if (modifiers & wxMOD_CONTROL)
            sim.KeyDown(WXK_CONTROL);
        YieldFor(2);
        sim.MouseClick(button);
        // The result is not checked here: if no event arrives, the caller's comparison of the
        // events fails.
        YieldUntil([&] { return g->recorder.events.size() > before; });
        // The wait ends at the first new event, but one click can send several, such as
        // DESELECTED, SELECTED and LEFT_CLICK. This gives the others time to arrive.
        YieldFor(2);
        // The modifiers are released only after the click has been handled; otherwise the grid
        // could see a plain click.
        if (modifiers & wxMOD_CONTROL)
            sim.KeyUp(WXK_CONTROL);
        if (modifiers & wxMOD_SHIFT)
            sim.KeyUp(WXK_SHIFT);
        YieldFor(2);
    }

    // Types one key into the focused window and waits as Click does. A key that sends no event
    // keeps this waiting until YieldUntil gives up.
    void Key(int key)
    {
        wxUIActionSimulator sim;
        const size_t before = g->recorder.events.size();
        sim.Char(key);
        YieldUntil([&] { return g->recorder.events.size() > before; });
        YieldFor(2);
    }

    std::unique_ptr<SelectionGrid> g;
};

TEST_F(ThumbGridInput, ClicksSelectThenReport)
{
    Click(3);
    g->recorder.events.clear();
    Click(5);
    // The selection is already changed and reported when the click event comes, so a click handler
    // sees the new state.
    ExpectEvents(g->recorder.events, {{DESELECTED, 3, 0}, {SELECTED, 5, 0}, {LEFT_CLICK, 5, 0}});

    g->recorder.events.clear();
    Click(2, wxMOD_CONTROL);
    // The modifier is passed on with the click event only; the selection events carry 0.
    ExpectEvents(g->recorder.events, {{SELECTED, 2, 0}, {LEFT_CLICK, 2, THUMBGRID_FLAG_CTRL}});
    EXPECT_EQ(g->grid->GetSelections(), Ints({5, 2}));

    // The test display drops pointer clicks made while the simulated Shift
    // key is down, so this Shift-click is a mouse event made by hand.
    g->recorder.events.clear();
    wxRect cell;
    ASSERT_TRUE(g->grid->GetItemRect(6, cell, true));
    wxMouseEvent shiftClick(wxEVT_LEFT_DOWN);
    shiftClick.SetPosition(wxPoint(cell.x + 5, cell.y + 5));
    shiftClick.SetShiftDown(true);
    shiftClick.SetEventObject(g->grid);
    g->grid->GetEventHandler()->ProcessEvent(shiftClick);
    // The Ctrl-click moved the anchor to 2, so the range runs from 2 to 6 and reports item 5 again
    // although it was selected.
    ExpectEvents(g->recorder.events,
                 {{SELECTED, 2, 0},
                  {SELECTED, 3, 0},
                  {SELECTED, 4, 0},
                  {SELECTED, 5, 0},
                  {SELECTED, 6, 0},
                  {LEFT_CLICK, 6, THUMBGRID_FLAG_SHIFT}});
    EXPECT_EQ(g->grid->GetAnchor(), 2);
}

TEST_F(ThumbGridInput, ShiftKeysExtendARange)
{
    Click(2);
    g->recorder.events.clear();
    wxUIActionSimulator sim;
    sim.Char(WXK_RIGHT, wxMOD_SHIFT);
    // Waits for the full number of events expected, so that the comparison does not run on half a
    // range.
    YieldUntil([&] { return g->recorder.events.size() >= 2; });
    ExpectEvents(g->recorder.events, {{SELECTED, 2, 0}, {SELECTED, 3, 0}});
    g->recorder.events.clear();
    // Down moves the focus from 3 to 6, one row of 3 items, but the range is still measured from
    // anchor 2 and so covers five items.
    sim.Char(WXK_DOWN, wxMOD_SHIFT);
    YieldUntil([&] { return g->recorder.events.size() >= 5; });
    ExpectEvents(g->recorder.events,
                 {{SELECTED, 2, 0}, {SELECTED, 3, 0}, {SELECTED, 4, 0}, {SELECTED, 5, 0}, {SELECTED, 6, 0}});
    EXPECT_EQ(g->grid->GetAnchor(), 2);
    EXPECT_EQ(g->grid->GetFocusItem(), 6);
}

TEST_F(ThumbGridInput, RightClickMovesOnlyTheFocus)
{
    Click(1);
    g->recorder.events.clear();
    Click(4, 0, wxMOUSE_BTN_RIGHT);
    ExpectEvents(g->recorder.events, {{wxEVT_THUMBGRID_RIGHT_CLICK, 4, 0}});
    EXPECT_EQ(g->grid->GetSelections(), Ints({1}));
    EXPECT_EQ(g->grid->GetFocusItem(), 4);

    g->recorder.events.clear();
    // The middle button changes even less than the right one: the event names item 2, while the
    // focus stays on 4.
    Click(2, 0, wxMOUSE_BTN_MIDDLE);
    ExpectEvents(g->recorder.events, {{wxEVT_THUMBGRID_MIDDLE_CLICK, 2, 0}});
    EXPECT_EQ(g->grid->GetFocusItem(), 4);
}

TEST_F(ThumbGridInput, DoubleClickAndKeys)
{
    wxUIActionSimulator sim;
    sim.MouseMove(CellCentre(1));
    YieldFor(2);
    sim.MouseDblClick();
    // Waits for the double-click itself, because the first press of the pair sends events of its
    // own.
    YieldUntil([&] {
        for (const RecordedEvent& e : g->recorder.events)
            if (e.type == wxEVT_THUMBGRID_LEFT_DCLICK)
                return true;
        return false;
    });
    // back() on an empty vector is undefined, so the test must stop here if nothing was recorded.
    ASSERT_FALSE(g->recorder.events.empty());
    EXPECT_EQ(Describe({g->recorder.events.back()}), Describe({{wxEVT_THUMBGRID_LEFT_DCLICK, 1, 0}}));
    EXPECT_EQ(g->grid->GetSelections(), Ints({1}));

    g->recorder.events.clear();
    Key(WXK_RIGHT);
    ExpectEvents(g->recorder.events, {{DESELECTED, 1, 0}, {SELECTED, 2, 0}});
    g->recorder.events.clear();
    Key(WXK_DOWN);
    ExpectEvents(g->recorder.events, {{DESELECTED, 2, 0}, {SELECTED, 5, 0}});
    g->recorder.events.clear();
    // Return reports -1 instead of an item, so a handler has to ask the grid for the selection,
    // which is unchanged.
    Key(WXK_RETURN);
    ExpectEvents(g->recorder.events, {{wxEVT_THUMBGRID_RETURN, -1, 0}});
    EXPECT_EQ(g->grid->GetSelections(), Ints({5}));
}

TEST_F(ThumbGridInput, ClickOutsideTheItemsOnlyTakesTheFocus)
{
    wxUIActionSimulator sim;
    // This point is 4 pixels from the right edge and 5 from the bottom of the client area, clear
    // of the cells.
    sim.MouseMove(g->grid->ClientToScreen(wxPoint(296, 195)));
    YieldFor(2);
    sim.MouseClick();
    // No event is expected, so there is nothing to wait for and a fixed number of rounds has to
    // do.
    YieldFor(10);
    EXPECT_TRUE(g->recorder.events.empty());
    EXPECT_TRUE(g->grid->GetSelections().IsEmpty());
}

TEST(ThumbGridSelection, SelectAllCommandFollowsTheItems)
{
    SelectionGrid g;
    // Both events are passed straight to the grid's handler, so the test needs no menu. The
    // command is enabled only when there are items to select.
    wxUpdateUIEvent update(wxID_SELECTALL);
    update.SetEventObject(g.grid);
    g.grid->GetEventHandler()->ProcessEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    wxCommandEvent command(wxEVT_MENU, wxID_SELECTALL);
    g.grid->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(g.grid->GetSelections().size(), 12u);

    GridFrame empty;
    wxUpdateUIEvent emptyUpdate(wxID_SELECTALL);
    empty.grid->GetEventHandler()->ProcessEvent(emptyUpdate);
    EXPECT_FALSE(emptyUpdate.GetEnabled());
}
