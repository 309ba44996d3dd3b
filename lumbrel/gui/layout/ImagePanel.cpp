/*
 * Painting drives the state here: OnPaint works out the fit for the current client area, stores
 * scale, offset and shown size, and clips the crop corners to the picture. The mouse handlers only
 * record raw client positions and ask for a repaint. GetSelection then maps the corners back to
 * image pixels with the stored geometry, so its result refers to the last paint and not to a
 * resize still waiting to be painted.
 */
#include "ImagePanel.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/intl.h>

#include <algorithm>

PictureFit FitPicture(const wxSize& picture, const wxSize& client)
{
    // The picture's sides must not be zero, since both are divisors; OnPaint calls this only for a
    // valid image. Example: 400 by 300 in a client area of 200 by 200 gives ratios 0.5 and 0.67,
    // so scale 0.5, shown 200 by 150 and offset (0, 25).
    PictureFit fit;
    const double sx = double(client.x) / picture.x;
    const double sy = double(client.y) / picture.y;
    if (sx < 1.0 || sy < 1.0) {
        // The smaller ratio makes both sides fit. The lower bound of 0 keeps a negative client
        // size from giving a negative scale.
        fit.scale = std::max(0.0, std::min(sx, sy));
        fit.shown = wxSize(int(picture.x * fit.scale), int(picture.y * fit.scale));
    } else {
        fit.scale = 1.0;
        fit.shown = picture;
    }
    fit.offset = wxPoint((client.x - fit.shown.x) / 2, (client.y - fit.shown.y) / 2);
    return fit;
}

wxPoint ClipToPicture(const wxPoint& corner, const PictureFit& fit)
{
    wxPoint clipped = corner;
    // The far edge, offset plus shown, is allowed because the end of a rectangle is exclusive: a
    // corner there still takes in the last column.
    clipped.x = std::min(std::max(clipped.x, fit.offset.x), fit.offset.x + fit.shown.x);
    clipped.y = std::min(std::max(clipped.y, fit.offset.y), fit.offset.y + fit.shown.y);
    return clipped;
}

wxRect MapToImage(const wxPoint& start, const wxPoint& end, const PictureFit& fit)
{
    // The scale must not be 0; HasSelection checks this for GetSelection.
    const double s = fit.scale;
    int x = int((start.x - fit.offset.x) / s);
    int y = int((start.y - fit.offset.y) / s);
    int width = int((end.x - start.x) / s);
    int height = int((end.y - start.y) / s);
    // A drag to the left or upwards gives a negative size. With scale 0.5 and offset (0, 25), a
    // drag from (150, 125) to (50, 75) gives x 300 and width -200, which become x 100 and width
    // 200.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    return wxRect(x, y, width, height);
}

namespace {

void InvertPixel(unsigned char* data, int width, int x, int y)
{
    // Three bytes per pixel, row after row. The index is widened to size_t before multiplying so
    // that large pictures do not overflow int. The caller keeps x and y inside the picture.
    unsigned char* pixel = data + 3 * (size_t(y) * width + x);
    pixel[0] = 255 - pixel[0];
    pixel[1] = 255 - pixel[1];
    pixel[2] = 255 - pixel[2];
}

// Inverts the pixels of the rectangle's outline between two corners given in
// the picture's own coordinates; a rectangle without height or width is a
// line.  Inverting keeps the outline visible on any picture.  (The drawing
// contexts of wxGTK 3 ignore the wxINVERT logical function, so the picture
// is inverted before it is drawn.)
void InvertOutline(wxImage& picture, const wxPoint& a, const wxPoint& b)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    const auto clampX = [width](int x) { return std::min(std::max(x, 0), width - 1); };
    const auto clampY = [height](int y) { return std::min(std::max(y, 0), height - 1); };
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int x0 = clampX(left);
    const int y0 = clampY(top);
    // The larger coordinate is exclusive, hence the - 1: corners at 10 and 30 cover columns 10 to
    // 29. The outer max keeps a rectangle without width one pixel wide: 10 and 10 give column 10.
    const int x1 = clampX(std::max(left, std::max(a.x, b.x) - 1));
    const int y1 = clampY(std::max(top, std::max(a.y, b.y) - 1));
    unsigned char* data = picture.GetData();
    for (int x = x0; x <= x1; ++x) {
        InvertPixel(data, width, x, y0);
        // Inverting a pixel twice restores it, so when both edges fall on one row that row must be
        // handled once.
        if (y1 != y0)
            InvertPixel(data, width, x, y1);
    }
    // The first and last rows are left out because the loop above has already inverted the four
    // corner pixels.
    for (int y = y0 + 1; y < y1; ++y) {
        InvertPixel(data, width, x0, y);
        if (x1 != x0)
            InvertPixel(data, width, x1, y);
    }
}

} // namespace

ImagePanel::ImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, wxS("panel")), m_cropMode(true), m_scale(1.0)
{
}

ImagePanel::~ImagePanel() = default;

void ImagePanel::SetCropMode(bool cropMode)
{
    m_cropMode = cropMode;
    if (cropMode)
        SetCursor(*wxCROSS_CURSOR);
}

void ImagePanel::SetImage(const wxImage& image)
{
    // When the owner passes back the reference from GetImage, only the rectangle is cleared and
    // the panel repainted.
    if (&image != &m_image)
        m_image = image;
    // Equal corners mean no selection, and the next paint clips both to the same point, so they
    // stay equal.
    m_selectionStart = wxPoint(0, 0);
    m_selectionEnd = wxPoint(0, 0);
    Refresh(true);
}

bool ImagePanel::HasSelection() const
{
    return m_image.IsOk() && m_scale != 0.0 && m_selectionStart.x != m_selectionEnd.x
        && m_selectionStart.y != m_selectionEnd.y;
}

wxImage ImagePanel::GetSelection() const
{
    if (!HasSelection())
        return wxImage();
    PictureFit fit;
    fit.scale = m_scale;
    fit.offset = m_offset;
    fit.shown = m_shown;
    wxRect part = MapToImage(m_selectionStart, m_selectionEnd, fit);
    // The clipped corners map inside the image; the intersection only guards
    // against corners that no paint has clipped yet.
    part.Intersect(wxRect(m_image.GetSize()));
    // GetSubImage needs a non-empty rectangle that lies wholly inside the image.
    if (part.IsEmpty())
        return wxImage();
    return m_image.GetSubImage(part);
}

void ImagePanel::OnPaint(wxPaintEvent&)
{
    // A paint handler must create its wxPaintDC even when it draws nothing, so this stands before
    // the early returns.
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    if (!m_image.IsOk()) {
        const wxString text = _("[No item photo]");
        wxCoord width = 0;
        wxCoord height = 0;
        dc.GetTextExtent(text, &width, &height);
        dc.DrawText(text, (client.x - width) / 2, (client.y - height) / 2);
        return;
    }

    const PictureFit fit = FitPicture(m_image.GetSize(), client);
    // Stored before the return for an empty picture, so that HasSelection sees a scale of 0 and
    // MapToImage never divides by it.
    m_scale = fit.scale;
    m_offset = fit.offset;
    m_shown = fit.shown;
    m_selectionStart = ClipToPicture(m_selectionStart, fit);
    m_selectionEnd = ClipToPicture(m_selectionEnd, fit);

    // A picture scaled to nothing on one side (a very thin photo, or an empty
    // client area) is not drawn: no bitmap can be made of it.
    if (fit.shown.x <= 0 || fit.shown.y <= 0)
        return;
    wxImage picture
        = fit.scale < 1.0 ? m_image.Scale(fit.shown.x, fit.shown.y, wxIMAGE_QUALITY_NORMAL) : m_image;
    // One differing coordinate is enough to draw, so a flat drag shows as a line although
    // HasSelection, which needs both to differ, reports nothing.
    if (m_selectionStart.x != m_selectionEnd.x || m_selectionStart.y != m_selectionEnd.y) {
        if (fit.scale >= 1.0)
            picture = picture.Copy(); // the shown image stays untouched
        InvertOutline(picture, m_selectionStart - m_offset, m_selectionEnd - m_offset);
    }
    dc.DrawBitmap(wxBitmap(picture), m_offset, false);
}

void ImagePanel::OnSize(wxSizeEvent&)
{
    // A new size moves and rescales the picture, so the whole panel is repainted, not just the
    // newly exposed part.
    Refresh(true);
}

void ImagePanel::OnLeftDown(wxMouseEvent& event)
{
    // The end corner keeps its old value until the next motion or release, so no repaint is asked
    // for yet.
    if (m_cropMode)
        m_selectionStart = event.GetPosition();
}

void ImagePanel::OnMotion(wxMouseEvent& event)
{
    if (!m_cropMode || !event.LeftIsDown())
        return;
    m_selectionEnd = event.GetPosition();
    Refresh(true);
}

void ImagePanel::OnLeftUp(wxMouseEvent& event)
{
    if (!m_cropMode)
        return;
    // A click without a drag ends where it started, which leaves equal corners and so removes an
    // earlier rectangle.
    m_selectionEnd = event.GetPosition();
    Refresh(true);
}

// clang-format off
wxBEGIN_EVENT_TABLE(ImagePanel, wxPanel)
    EVT_PAINT(ImagePanel::OnPaint)
    EVT_SIZE(ImagePanel::OnSize)
    EVT_LEFT_DOWN(ImagePanel::OnLeftDown)
    EVT_MOTION(ImagePanel::OnMotion)
    EVT_LEFT_UP(ImagePanel::OnLeftUp)
wxEND_EVENT_TABLE()
