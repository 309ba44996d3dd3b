#include "ImagePanel.h"

#include "DialogTesting.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstring>
#include <memory>

TEST(ImagePanelGeometry, FitsScalesDownCentresAndMapsBack)
{
    struct Case {
        wxSize picture, client;
        double scale;
        wxPoint offset;
        wxSize shown;
    };
    const Case cases[] = {
        {{400, 300}, {800, 600}, 1.0, {200, 150}, {400, 300}},     // never enlarged
        {{1600, 1200}, {400, 400}, 0.25, {0, 50}, {400, 300}},     // the narrower side decides
        {{2000, 1}, {400, 300}, 0.2, {0, 150}, {400, 0}},          // thin: nothing to draw
        {{640, 480}, {0, 300}, 0.0, {0, 150}, {0, 0}},             // no client width
        {{300, 301}, {300, 300}, 300.0 / 301, {0, 0}, {299, 300}}, // sides truncated
    };
    for (const Case& c : cases) {
        const PictureFit fit = FitPicture(c.picture, c.client);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.picture.x << "x" << c.picture.y;
        EXPECT_EQ(fit.offset, c.offset) << c.picture.x << "x" << c.picture.y;
        EXPECT_EQ(fit.shown, c.shown) << c.picture.x << "x" << c.picture.y;
    }

    const PictureFit fit = FitPicture({1600, 1200}, {400, 400});
    EXPECT_EQ(ClipToPicture({-5, 10}, fit), wxPoint(0, 50));
    EXPECT_EQ(ClipToPicture({401, 351}, fit), wxPoint(400, 350)); // right and bottom edges are inside
    EXPECT_EQ(MapToImage({100, 100}, {200, 150}, fit), wxRect(400, 200, 400, 200));
    EXPECT_EQ(MapToImage({200, 150}, {100, 100}, fit), wxRect(400, 200, 400, 200));
}

namespace {

// A shown frame with the panel at a fixed client size.  The panel sits in a
// plain container, which does not resize it.
class ImagePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureImageHandlers();
        m_frame = new wxFrame(nullptr, wxID_ANY, wxS("Photo"), wxPoint(0, 0), wxSize(900, 700));
        auto* container = new wxPanel(m_frame);
        m_panel = new ImagePanel(container, wxID_ANY, wxPoint(0, 0), wxSize(800, 600), 0);
        m_panel->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++m_paints;
            event.Skip();
        });
        m_frame->Show();
        ASSERT_TRUE(YieldUntil([this] { return m_frame->IsShownOnScreen() && m_paints > 0; }));
    }

    void TearDown() override
    {
        m_frame->Destroy();
        YieldFor(2);
    }

    void SetClientSize(const wxSize& size)
    {
        m_panel->SetSize(size);
        ASSERT_EQ(m_panel->GetClientSize(), size);
    }

    // Repaints the panel and waits until the paint has run.
    void Paint()
    {
        const int before = m_paints;
        m_panel->Refresh();
        m_panel->Update();
        ASSERT_TRUE(YieldUntil([&] { return m_paints > before; })) << "the panel was not painted";
    }

    void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }

    // Presses the left button at the start, moves to the end and releases
    // it there, then lets the panel paint.
    void Drag(const wxPoint& from, const wxPoint& to)
    {
        Mouse(wxEVT_LEFT_DOWN, from.x, from.y, true);
        Mouse(wxEVT_MOTION, (from.x + to.x) / 2, (from.y + to.y) / 2, true);
        Mouse(wxEVT_MOTION, to.x, to.y, true);
        Mouse(wxEVT_LEFT_UP, to.x, to.y, false);
        Paint();
    }

    wxFrame* m_frame = nullptr;
    ImagePanel* m_panel = nullptr;
    int m_paints = 0;
};

} // namespace

TEST_F(ImagePanelTest, StartsEmptyInCropModeWithTheNormalCursor)
{
    EXPECT_EQ(m_panel->GetName(), wxS("panel"));
    EXPECT_TRUE(m_panel->GetCropMode());
    EXPECT_FALSE(m_panel->GetImage().IsOk());
    EXPECT_FALSE(m_panel->GetCursor().IsOk());
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_FALSE(m_panel->GetSelection().IsOk());

    m_panel->SetCropMode(true);
    EXPECT_TRUE(m_panel->GetCursor().IsSameAs(*wxCROSS_CURSOR));
}

TEST_F(ImagePanelTest, UnscaledPictureIsCentredAndCropsWhole)
{
    const wxImage picture = QuadrantImage(400, 300);
    m_panel->SetImage(picture);
    Paint();
    EXPECT_EQ(m_panel->GetScale(), 1.0);
    EXPECT_EQ(m_panel->GetOffset(), wxPoint(200, 150));

    Drag({200, 150}, {600, 450});
    ASSERT_TRUE(m_panel->HasSelection());
    const wxImage whole = m_panel->GetSelection();
    ASSERT_TRUE(whole.IsOk());
    EXPECT_EQ(whole.GetSize(), wxSize(400, 300));
    EXPECT_EQ(0, memcmp(whole.GetData(), picture.GetData(), 400 * 300 * 3));

    // At scale 1 the reverse drag selects the same part; corners outside
    // the picture are clipped to it.
    Drag({300, 200}, {250, 180});
    const wxImage forward = m_panel->GetSelection();
    Drag({250, 180}, {300, 200});
    const wxImage reverse = m_panel->GetSelection();
    ASSERT_TRUE(forward.IsOk() && reverse.IsOk());
    EXPECT_EQ(forward.GetSize(), wxSize(50, 20));
    EXPECT_EQ(reverse.GetSize(), forward.GetSize());
    Drag({0, 0}, {1000, 1000});
    EXPECT_EQ(m_panel->GetSelectionStart(), wxPoint(200, 150));
    EXPECT_EQ(m_panel->GetSelectionEnd(), wxPoint(600, 450));
    EXPECT_EQ(m_panel->GetSelection().GetSize(), wxSize(400, 300));
}

TEST_F(ImagePanelTest, ScaledPictureMapsTheRectangleToImagePixels)
{
    SetClientSize({400, 400});
    m_panel->SetImage(QuadrantImage(1600, 1200));
    Paint();
    EXPECT_DOUBLE_EQ(m_panel->GetScale(), 0.25);
    EXPECT_EQ(m_panel->GetOffset(), wxPoint(0, 50));

    Drag({100, 100}, {200, 150});
    wxImage part = m_panel->GetSelection();
    ASSERT_TRUE(part.IsOk());
    EXPECT_EQ(part.GetSize(), wxSize(400, 200)); // x 400, y 200: inside the red quadrant
    EXPECT_EQ(PixelText(part, 0, 0), "255,0,0");
    EXPECT_EQ(PixelText(part, 399, 199), "255,0,0");

    // Across the middle: image x 600..999 and y 200..799.
    Drag({150, 100}, {250, 250});
    part = m_panel->GetSelection();
    ASSERT_TRUE(part.IsOk());
    ASSERT_EQ(part.GetSize(), wxSize(400, 600));
    EXPECT_EQ(PixelText(part, 199, 399), "255,0,0");
    EXPECT_EQ(PixelText(part, 200, 399), "0,255,0");
    EXPECT_EQ(PixelText(part, 199, 400), "0,0,255");
    EXPECT_EQ(PixelText(part, 200, 400), "255,255,0");
    EXPECT_EQ(PixelText(part, 399, 599), "255,255,0");
}

TEST_F(ImagePanelTest, LinesAndMarginsAreNoSelection)
{
    m_panel->SetImage(QuadrantImage(400, 300)); // picture from (200,150) to (600,450)
    Paint();

    Drag({10, 200}, {100, 300}); // wholly in the left margin: a line on the left edge
    EXPECT_EQ(m_panel->GetSelectionStart().x, 200);
    EXPECT_EQ(m_panel->GetSelectionEnd().x, 200);
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_FALSE(m_panel->GetSelection().IsOk());

    Drag({250, 200}, {350, 200}); // horizontal line
    EXPECT_FALSE(m_panel->HasSelection());

    Drag({300, 300}, {300, 300}); // a click
    EXPECT_FALSE(m_panel->HasSelection());

    // A release without a press in the panel still ends the rectangle.
    Drag({250, 200}, {350, 260});
    Mouse(wxEVT_LEFT_UP, 260, 210, false);
    Paint();
    EXPECT_EQ(m_panel->GetSelectionEnd(), wxPoint(260, 210));
    EXPECT_EQ(m_panel->GetSelection().GetSize(), wxSize(10, 10));
    // Motion without the button changes nothing.
    Mouse(wxEVT_MOTION, 400, 400, false);
    EXPECT_EQ(m_panel->GetSelectionEnd(), wxPoint(260, 210));
}

TEST_F(ImagePanelTest, SetImageClearsTheRectangleAndCropModeOffIgnoresTheMouse)
{
    const wxImage picture = QuadrantImage(400, 300);
    m_panel->SetImage(picture);
    Paint();
    Drag({250, 200}, {350, 260});
    ASSERT_TRUE(m_panel->HasSelection());
    m_panel->SetImage(m_panel->GetImage()); // the same image
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_EQ(m_panel->GetSelectionStart(), wxPoint(0, 0));
    EXPECT_EQ(m_panel->GetSelectionEnd(), wxPoint(0, 0));
    EXPECT_TRUE(m_panel->GetImage().IsSameAs(picture)); // shared, not copied

    m_panel->SetCropMode(false);
    Drag({250, 200}, {350, 260});
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_EQ(m_panel->GetSelectionEnd(), wxPoint(200, 150)); // (0,0) clipped by the paint

    m_panel->SetCropMode(true);
    Drag({250, 200}, {350, 260});
    EXPECT_TRUE(m_panel->HasSelection());
    m_panel->SetImage(wxImage());
    Paint();
    EXPECT_FALSE(m_panel->HasSelection());
}

TEST_F(ImagePanelTest, ThinPicturesAndEmptyAreasPaintWithoutFailing)
{
    SetClientSize({400, 300});
    m_panel->SetImage(SolidImage(2000, 1, 10, 20, 30)); // scaled to 400 by 0 pixels
    Paint();
    EXPECT_DOUBLE_EQ(m_panel->GetScale(), 0.2);
    Drag({10, 10}, {300, 290});
    EXPECT_FALSE(m_panel->HasSelection());
    EXPECT_FALSE(m_panel->GetSelection().IsOk());

    // The drawing inverts the outline on a copy, never on the shown image.
    const wxImage picture = SolidImage(100, 100, 0, 0, 0);
    m_panel->SetImage(picture);
    Paint();
    Drag({160, 110}, {240, 190}); // the picture lies at (150,100)
    EXPECT_TRUE(m_panel->HasSelection());
    EXPECT_EQ(PixelText(m_panel->GetImage(), 10, 10), "0,0,0");
    EXPECT_EQ(PixelText(m_panel->GetSelection(), 0, 0), "0,0,0");
}
