#pragma once
// A grid item whose picture is read from an image file.

#include "ThumbGridItem.h"

#include <wx/bitmap.h>

class wxImage;

class ThumbGridImageItem : public ThumbGridItem {
public:
    explicit ThumbGridImageItem(const wxString& filename = wxEmptyString);

    // Draws the cached bitmap centred in the picture rectangle.
    bool Draw(wxDC& dc, ThumbGridCtrl* ctrl, const wxRect& imageRect, int state) override;

    // Reads the file and scales it to fit the control's thumbnail size (never
    // enlarging it). Without force an already loaded picture is kept.
    bool Load(ThumbGridCtrl* ctrl, bool force) override;

    const wxBitmap& GetBitmap() const { return m_bitmap; }

    // Scales an image to fit within the given size, keeping its proportions;
    // an image that already fits is left as it is. Each side stays at least
    // one pixel.
    static void ScaleToFit(wxImage& image, const wxSize& size);

protected:
    wxBitmap m_bitmap;

private:
    wxDECLARE_CLASS(ThumbGridImageItem);
};
