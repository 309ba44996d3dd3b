// The standard cell painting, checked pixel by pixel on a memory bitmap, and
// the painting of a real window, saved as a picture for a person to look at.
#include "GuiTest.h"
#include "ThumbGridImageItem.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/settings.h>

namespace {
wxColour At(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Paints one cell at (10, 10) into a white bitmap with the control's
// standard painting and returns the picture.
wxImage PaintCell(ThumbGridCtrl* grid, ThumbGridItem& item, int state, wxRect* cellOut = nullptr,
                  wxRect* imageOut = nullptr)
{
    const wxSize cell = grid->GetItemSize();
    const wxRect cellRect(10, 10, cell.x, cell.y);
    const wxSize image = grid->GetThumbnailSize();
    // Repeats the control's own picture placement: centred in the cell, then half a label line
    // higher when there is no extension band. Callers measure against this rectangle, so it must
    // follow any change to the layout.
    wxRect imageRect(cellRect.x + (cell.x - image.x) / 2, cellRect.y + (cell.y - image.y) / 2, image.x,
                     image.y);
    if (!grid->HasFlag(THUMBGRID_SHOW_EXTENSIONS))
        imageRect.y -= grid->GetLabelHeight() / 2;
    // The bitmap is 20 pixels larger than the cell, which leaves a white border of 10 on each side
    // where painting outside the cell shows up.
    wxBitmap target(cell.x + 20, cell.y + 20, 24);
    {
        // The DC lives in a block of its own so that the bitmap is released from it before
        // ConvertToImage reads the pixels.
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // The state bits are passed in directly, so a test can paint a focused or selected cell
        // without the real window having focus or a selection.
        EXPECT_TRUE(item.DrawBackground(dc, grid, cellRect, imageRect, state, 0));
    }
    if (cellOut)
        *cellOut = cellRect;
    if (imageOut)
        *imageOut = imageRect;
    return target.ConvertToImage();
}
} // namespace

TEST(ThumbGridPaint, FillFollowsSelectionAndFocus)
{
    GridFrame f;
    ThumbGridItem item;
    struct Case {
        int state;
        wxColour fill;
    };
    // Focus alone does not change the fill. A selected cell is darker (140) while the control has
    // focus and lighter (175) when it has not, and a tag makes no difference.
    const Case cases[] = {
        {0, wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)},
        {THUMBGRID_DRAW_CTRL_FOCUSED, wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)},
        {THUMBGRID_DRAW_SELECTED | THUMBGRID_DRAW_CTRL_FOCUSED, wxColour(140, 140, 140)},
        {THUMBGRID_DRAW_SELECTED, wxColour(175, 175, 175)},
        {THUMBGRID_DRAW_SELECTED | THUMBGRID_DRAW_TAGGED, wxColour(175, 175, 175)},
    };
    for (const Case& c : cases) {
        wxRect cell;
        const wxImage image = PaintCell(f.grid, item, c.state, &cell);
        // The item has no picture, so the fill shows even at this point inside the picture area.
        EXPECT_EQ(At(image, cell.x + 20, cell.y + 20), c.fill) << "state " << c.state;
        EXPECT_EQ(At(image, cell.GetRight() - 5, cell.GetBottom() - 5), c.fill) << "state " << c.state;
        EXPECT_EQ(At(image, cell.x - 1, cell.y - 1), *wxWHITE) << "painted outside the cell";
        EXPECT_EQ(At(image, cell.GetRight() + 1, cell.GetBottom() + 1), *wxWHITE);
    }
}

TEST(ThumbGridPaint, FrameIsRaisedSunkenOrTagColoured)
{
    GridFrame f;
    ThumbGridItem item;
    struct Case {
        int state;
        wxColour upperLeft, lowerRight;
    };
    const wxColour tag(0, 0, 255);
    // Light from the upper left makes a plain cell look raised; selection swaps the two colours,
    // so it looks sunken. The tag colour replaces both and wins over selection.
    const Case cases[] = {
        {0, *wxWHITE, *wxBLACK},
        {THUMBGRID_DRAW_SELECTED, *wxBLACK, *wxWHITE},
        {THUMBGRID_DRAW_TAGGED, tag, tag},
        {THUMBGRID_DRAW_TAGGED | THUMBGRID_DRAW_SELECTED, tag, tag},
    };
    for (const Case& c : cases) {
        wxRect cell;
        const wxImage image = PaintCell(f.grid, item, c.state, &cell);
        // Edges are sampled at their middle, because a corner pixel belongs to two lines that may
        // differ in colour.
        const int midX = cell.x + cell.width / 2, midY = cell.y + cell.height / 2;
        EXPECT_EQ(At(image, midX, cell.y), c.upperLeft) << "top, state " << c.state;
        EXPECT_EQ(At(image, cell.x, midY), c.upperLeft) << "left, state " << c.state;
        EXPECT_EQ(At(image, cell.GetRight(), midY), c.lowerRight) << "right, state " << c.state;
        EXPECT_EQ(At(image, midX, cell.GetBottom()), c.lowerRight) << "bottom, state " << c.state;
    }
}

TEST(ThumbGridPaint, TagTickAndFocusRectangle)
{
    GridFrame f;
    ThumbGridItem item;
    wxRect cell, picture;
    const int m = f.grid->GetMargin();

    // The tick's lowest dot (row 8, column 3) is black; its transparent
    // corner shows the fill.
    wxImage image = PaintCell(f.grid, item, THUMBGRID_DRAW_TAGGED, &cell, &picture);
    // The tick is 10 pixels wide and sits one margin in from the top right corner. With a cell at
    // 10, 86 wide and a margin of 3, it starts at x = 10 + 86 - 10 - 3 = 83, y = 13.
    const int tickX = cell.x + cell.width - 10 - m, tickY = cell.y + m;
    EXPECT_EQ(At(image, tickX + 3, tickY + 8), *wxBLACK);
    EXPECT_EQ(At(image, tickX + 0, tickY + 0), wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
    image = PaintCell(f.grid, item, 0, &cell, &picture);
    EXPECT_NE(At(image, tickX + 3, tickY + 8), *wxBLACK);

    // The dotted rectangle lies one pixel outside the picture, only for the
    // focus item of a focused control.
    // Dots are drawn antialiased: count pixels pulled toward (100, 80, 80).
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    // Walks the line just above the picture, one pixel beyond it on both sides. A pixel counts
    // when it is clearly darker than the fill and reddish, with equal green and blue, which leaves
    // out the grey fill and the black or white frame.
    auto countFocusPixels = [&](const wxImage& painted) {
        int count = 0;
        for (int x = picture.x - 1; x <= picture.GetRight() + 1; ++x) {
            const wxColour c = At(painted, x, picture.y - 1);
            count += c.Red() < fill.Red() - 60 && c.Red() > c.Blue() && c.Green() == c.Blue();
        }
        return count;
    };
    image = PaintCell(f.grid, item, THUMBGRID_DRAW_CTRL_FOCUSED | THUMBGRID_DRAW_FOCUS_ITEM, &cell, &picture);
    const int dots = countFocusPixels(image);
    // For an 80 pixel picture the line has 82 pixels. More than 20 must be coloured, or the line
    // is missing, and at least one must not be, or it is solid.
    EXPECT_GT(dots, picture.width / 4) << "dotted line missing";
    EXPECT_LT(dots, picture.width + 2) << "the line is not dotted";
    // A focused control alone is not enough; the cell must also be the focus item.
    image = PaintCell(f.grid, item, THUMBGRID_DRAW_CTRL_FOCUSED, &cell, &picture);
    EXPECT_EQ(countFocusPixels(image), 0);
}

TEST(ThumbGridPaint, LabelsNeedTheirStylesAndAFileName)
{
    TempFolder folder;
    auto darkPixels = [](const wxImage& image, const wxRect& area, const wxColour& ink) {
        int count = 0;
        for (int y = area.y; y < area.GetBottom(); ++y)
            for (int x = area.x; x < area.GetRight(); ++x) {
                const wxColour c = At(image, x, y);
                // Text edges are blended with the fill, so a pixel counts as ink when its three
                // channel differences add up to less than 120, not just on an exact match.
                count += std::abs(c.Red() - ink.Red()) + std::abs(c.Green() - ink.Green())
                        + std::abs(c.Blue() - ink.Blue())
                    < 120;
            }
        return count;
    };
    struct Case {
        long style;
        wxString name;
        bool nameLabel, extensionLabel;
    };
    // The name is drawn in black below the picture and the extension in blue above it. The fourth
    // case has the extension style but a name without an extension, and the last an empty name, so
    // neither draws a label.
    const Case cases[] = {
        {0, "/pictures/house.jpg", false, false},
        {THUMBGRID_SHOW_LABELS, "/pictures/house.jpg", true, false},
        {THUMBGRID_SHOW_LABELS | THUMBGRID_SHOW_EXTENSIONS, "/pictures/house.jpg", true, true},
        {THUMBGRID_SHOW_EXTENSIONS, "/pictures/house", false, false},
        {THUMBGRID_SHOW_LABELS | THUMBGRID_SHOW_EXTENSIONS, "", false, false},
    };
    for (const Case& c : cases) {
        // Each case needs a new grid, since the style is given at creation and also decides the
        // cell height.
        GridFrame f(c.style | wxVSCROLL);
        ThumbGridItem item(c.name);
        wxRect cell, picture;
        const wxImage image = PaintCell(f.grid, item, 0, &cell, &picture);
        // Both areas stay one pixel inside the cell, because the black lines of the frame would
        // otherwise count as label text.
        const wxRect below(cell.x + 1, picture.GetBottom() + 1, cell.width - 2,
                           cell.GetBottom() - picture.GetBottom() - 1);
        const wxRect above(cell.x + 1, cell.y + 1, cell.width - 2, picture.y - cell.y - 1);
        EXPECT_EQ(darkPixels(image, below, *wxBLACK) > 0, c.nameLabel) << c.style << " " << c.name;
        EXPECT_EQ(darkPixels(image, above, wxColour(0, 0, 200)) > 0, c.extensionLabel)
            << c.style << " " << c.name;
    }
}

TEST(ThumbGridScreen, RealWindowShowsSelectionAndIsSavedForReview)
{
    REQUIRE_EXCLUSIVE_DISPLAY();
    TempFolder folder;
    GridFrame f(THUMBGRID_MULTIPLE_SELECTION | THUMBGRID_SHOW_LABELS | THUMBGRID_SHOW_EXTENSIONS | wxVSCROLL
                    | wxHSCROLL | wxSUNKEN_BORDER,
                wxSize(420, 320));
    const wxColour colours[] = {{200, 40, 40}, {40, 160, 40}, {40, 40, 200}, {220, 180, 30}, {120, 40, 160}};
    const wxSize sizes[] = {{400, 300}, {100, 400}, {60, 40}, {300, 300}, {1, 500}};
    f.grid->Freeze();
    // Even indexes are written as PNG and odd ones as JPEG. The sizes cover wide, tall, smaller
    // than the cell, square and extremely thin pictures.
    for (int i = 0; i < 5; ++i)
        f.grid->Append(new ThumbGridImageItem(
            folder.WritePicture(wxString::Format("photo%d.%s", i + 1, i % 2 ? "jpg" : "png"), sizes[i].x,
                                sizes[i].y, i % 2 ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG, colours[i])));
    f.grid->Thaw();
    f.grid->SetFocus();
    f.grid->Select(1);
    f.grid->Tag(2);
    f.grid->Update();
    YieldFor(20);

    const wxImage image = SaveScreenshot(f.grid, "thumbgrid.png");
    wxRect selected;
    ASSERT_TRUE(f.grid->GetItemRect(1, selected, true));
    // The window system may refuse the focus, so the expected fill depends on who really has it.
    const wxColour selectedFill
        = wxWindow::FindFocus() == f.grid ? wxColour(140, 140, 140) : wxColour(175, 175, 175);
    EXPECT_EQ(At(image, selected.x + 4, selected.y + selected.height - 4), selectedFill);
    wxRect tagged;
    ASSERT_TRUE(f.grid->GetItemRect(2, tagged, true));
    // Any point on the left edge will do for the tag colour, as a tagged frame is blue on all four
    // sides.
    EXPECT_EQ(At(image, tagged.x, tagged.y + 20), wxColour(0, 0, 255));
    wxRect picture;
    ASSERT_TRUE(f.grid->GetImageRect(0, picture, true));
    // The 400x300 red picture is scaled to 80x60 and centred.
    EXPECT_EQ(At(image, picture.x + 40, picture.y + 40), wxColour(200, 40, 40));
}
