/*
 * Shows an image file as a small bitmap kept in memory. Load reads the file, shrinks it to the
 * control's thumbnail size and stores the result, and Draw only copies that bitmap to the screen.
 * Drawing therefore never touches the disk, and a cell has no picture until a Load has succeeded.
 */
#include "ThumbGridImageItem.h"

#include "ThumbGridCtrl.h"

#include <wx/dc.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>

wxIMPLEMENT_CLASS(ThumbGridImageItem, ThumbGridItem);

ThumbGridImageItem::ThumbGridImageItem(const wxString& filename) : ThumbGridItem(filename) {}

bool ThumbGridImageItem::Draw(wxDC& dc, ThumbGridCtrl*, const wxRect& imageRect, int)
{
    if (m_bitmap.IsOk()) {
        // Half of the spare room goes on each side: a bitmap 60 wide in an 80 wide area starts 10
        // pixels in.
        const int x = imageRect.x + (imageRect.width - m_bitmap.GetWidth()) / 2;
        const int y = imageRect.y + (imageRect.height - m_bitmap.GetHeight()) / 2;
        dc.DrawBitmap(m_bitmap, x, y, false);
    }
    return true;
}

void ThumbGridImageItem::ScaleToFit(wxImage& image, const wxSize& size)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const double sx = double(size.x) / double(w);
    const double sy = double(size.y) / double(h);
    // One side too long is enough to shrink, and the smaller factor serves both sides. For 160 by
    // 80 into 80 by 80 the factors are 0.5 and 1.0, giving 80 by 40.
    if (sx < 1.0 || sy < 1.0) {
        const double s = std::min(sx, sy);
        // A very thin picture would otherwise lose a side altogether.
        const int newWidth = std::max(1, int(w * s));
        const int newHeight = std::max(1, int(h * s));
        image.Rescale(newWidth, newHeight, wxIMAGE_QUALITY_NORMAL);
    }
}

bool ThumbGridImageItem::Load(ThumbGridCtrl* ctrl, bool force)
{
    // The bitmap is replaced only at the very end, so a forced reload that fails returns false and
    // leaves the earlier picture in place.
    if (m_bitmap.IsOk() && !force)
        return true;
    if (GetFilename().empty() || !wxFileExists(GetFilename()))
        return false;

    wxImage image;
    {
        // An unreadable file leaves the cell empty; no message is shown.
        wxLogNull noLog;
        if (!image.LoadFile(GetFilename(), wxBITMAP_TYPE_ANY) || !image.IsOk())
            return false;
    }
    // Without a control there is no size to fit, and the picture keeps its full dimensions.
    if (ctrl)
        ScaleToFit(image, ctrl->GetThumbnailSize());
    m_bitmap = wxBitmap(image, wxBITMAP_SCREEN_DEPTH);
    return true;
}
