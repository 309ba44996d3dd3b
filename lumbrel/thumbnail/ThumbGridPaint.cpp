// ThumbGridCtrl: buffered painting of the cells that need it.
#include "ThumbGridCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/region.h>
#include <wx/settings.h>

void ThumbGridCtrl::OnPaint(wxPaintEvent&)
{
    // The buffer only grows; make sure it covers the area before drawing.
    EnsureBuffer();
    // The paint DC is created even while frozen, because a paint event has to be answered with
    // one. The buffer is copied to the window when it goes out of scope.
    wxBufferedPaintDC dc(this, m_bufferBitmap, wxBUFFER_CLIENT_AREA);
    PrepareDC(dc);
    if (m_freezeCount > 0)
        return;

    PaintBackground(dc);
    if (GetCount() == 0)
        return;

    const wxRegion& updateRegion = GetUpdateRegion();
    const bool focused = wxWindow::FindFocus() == this;
    for (int index = 0; index < GetCount(); ++index) {
        wxRect shown;
        // The update region is in window coordinates, so this test needs the scrolled rectangle;
        // the drawing below takes unscrolled ones because PrepareDC has shifted the origin.
        GetItemRect(index, shown, true);
        if (updateRegion.Contains(shown) == wxOutRegion)
            continue;
        int state = 0;
        if (IsSelected(index))
            state |= THUMBGRID_DRAW_SELECTED;
        if (IsTagged(index))
            state |= THUMBGRID_DRAW_TAGGED;
        if (focused) {
            state |= THUMBGRID_DRAW_CTRL_FOCUSED;
            if (index == m_focusItem)
                state |= THUMBGRID_DRAW_FOCUS_ITEM;
        }
        wxRect cell, image;
        GetItemRect(index, cell, false);
        GetImageRect(index, image, false);
        DrawItemBackground(index, dc, cell, image, state);
        DrawItem(index, dc, image, state);
    }
}

void ThumbGridCtrl::PaintBackground(wxDC& dc)
{
    wxColour colour = GetBackgroundColour();
    if (!colour.IsOk())
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The shifted DC needs the window corner in unscrolled coordinates: scrolled down by 50
    // pixels, (-2, -2) becomes (-2, 48). The 4 extra pixels below then leave 2 to spare on each
    // side.
    const wxPoint topLeft = CalcUnscrolledPosition(wxPoint(-2, -2));
    const wxSize client = GetClientSize();
    dc.DrawRectangle(topLeft.x, topLeft.y, client.x + 4, client.y + 4);
}

void ThumbGridCtrl::OnEraseBackground(wxEraseEvent&)
{
    // Painting covers the whole window; erasing first would only flicker.
}

void ThumbGridCtrl::OnSize(wxSizeEvent& event)
{
    // A new width can change the column count and so the scrolled height. This comes before the
    // buffer, since a scrollbar that appears or goes changes the client size.
    UpdateScrollbars();
    EnsureBuffer(GetClientSize());
    event.Skip();
}

bool ThumbGridCtrl::DrawItem(int index, wxDC& dc, const wxRect& imageRect, int state)
{
    ThumbGridItem* item = GetItem(index);
    if (!item)
        return false;
    return item->Draw(dc, this, imageRect, state);
}

bool ThumbGridCtrl::DrawItemBackground(int index, wxDC& dc, const wxRect& rect, const wxRect& imageRect,
                                       int state)
{
    ThumbGridItem* item = GetItem(index);
    if (!item)
        return false;
    return item->DrawBackground(dc, this, rect, imageRect, state, index);
}
