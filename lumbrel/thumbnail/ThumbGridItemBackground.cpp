// The standard cell painting of every grid item: background, frame, labels,
// tag tick and focus rectangle.
#include "ThumbGridCtrl.h"
#include "ThumbGridItem.h"

#include <wx/dc.h>
#include <wx/filename.h>

#include <algorithm>

namespace {
void DrawClippedText(wxDC& dc, const wxString& text, const wxRect& area, bool centred)
{
    if (area.width <= 0 || area.height <= 0)
        return;
    wxDCClipper clip(dc, area);
    int x = area.x;
    if (centred) {
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(text, &width, &height);
        x = area.x + (area.width - width) / 2;
    }
    dc.DrawText(text, x, area.y);
}
} // namespace

bool ThumbGridItem::DrawBackground(wxDC& dc, ThumbGridCtrl* ctrl, const wxRect& rect, const wxRect& imageRect,
                                   int state, int)
{
    const bool selected = (state & THUMBGRID_DRAW_SELECTED) != 0;
    const bool tagged = (state & THUMBGRID_DRAW_TAGGED) != 0;
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const int m = ctrl->GetMargin();

    // 1. Fill.
    wxColour fill = ctrl->GetUnselectedColour();
    if (selected)
        fill = (state & THUMBGRID_DRAW_CTRL_FOCUSED) ? ctrl->GetFocusedSelectionColour()
                                                     : ctrl->GetUnfocusedSelectionColour();
    dc.SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(fill, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(rect);

    // 2. Frame: raised when plain, sunken when selected, coloured when tagged.
    const wxPen tagPen(ctrl->GetTagColour(), 1, wxPENSTYLE_SOLID);
    const wxPen& lowerRight = tagged ? tagPen : (selected ? *wxWHITE_PEN : *wxBLACK_PEN);
    const wxPen& upperLeft = tagged ? tagPen : (selected ? *wxBLACK_PEN : *wxWHITE_PEN);
    dc.SetPen(lowerRight);
    dc.DrawLine(x + w - 1, y, x + w - 1, y + h - 1);
    dc.DrawLine(x, y + h - 1, x + w, y + h - 1);
    dc.SetPen(upperLeft);
    dc.DrawLine(x, y, x + w - 1, y);
    dc.DrawLine(x, y, x, y + h - 1);

    const int d = (h - imageRect.height) / 2;
    const wxString& filename = GetFilename();
    if (!filename.empty()) {
        dc.SetFont(ctrl->GetFont());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

        // 3. The file name under the picture, centred and clipped to the cell.
        if (ctrl->HasFlag(THUMBGRID_SHOW_LABELS)) {
            dc.SetTextForeground(selected ? *wxWHITE : *wxBLACK);
            wxRect label(x + m, y + h - d + m, w - 2 * m, d - 2 * m);
            if (!ctrl->HasFlag(THUMBGRID_SHOW_EXTENSIONS)) {
                // Without the upper band the picture sits higher: the label
                // band starts a margin below it and reaches to the frame.
                label.y = imageRect.y + imageRect.height + m;
                label.height = std::min(ctrl->GetLabelHeight(), y + h - 1 - label.y);
            }
            DrawClippedText(dc, filename, label, true);
        }

        // 4. The upper-cased extension above the picture.
        wxString extension;
        wxFileName::SplitPath(filename, nullptr, nullptr, &extension);
        if (!extension.empty() && ctrl->HasFlag(THUMBGRID_SHOW_EXTENSIONS)) {
            dc.SetTextForeground(selected ? *wxWHITE : ctrl->GetTypeColour());
            DrawClippedText(dc, extension.Upper(), wxRect(x + m, y + m, w - 2 * m, d - 2 * m), false);
        }
    }

    // 5. The tick of a tagged cell.
    const wxBitmap& tick = ctrl->GetTagBitmap();
    if (tagged && tick.IsOk())
        dc.DrawBitmap(tick, x + w - tick.GetWidth() - m, y + m, true);

    // 6. The dotted focus rectangle around the picture.
    if (state & THUMBGRID_DRAW_FOCUS_ITEM) {
        dc.SetPen(wxPen(ctrl->GetFocusRectColour(), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(imageRect.x - 1, imageRect.y - 1, imageRect.width + 2, imageRect.height + 2);
    }
    return true;
}
