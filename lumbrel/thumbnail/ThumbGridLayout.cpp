// ThumbGridCtrl: cell geometry, the scrolled area and scrolling items into view.
#include "ThumbGridCtrl.h"

#include <wx/dcclient.h>

#include <algorithm>

// Both layouts share one width. With an image of 100 by 80, margin 3 and label 13 it is 106. The
// plain height is 80 + 9 + 13 = 102; with extensions it is 80 + 2 * (13 + 6) = 118, the same band
// above and below the image.
wxSize ThumbGridCtrl::CellSizeFor(const wxSize& imageSize, int margin, int labelHeight, bool extensions)
{
    const int width = imageSize.x + 2 * margin;
    const int height
        = extensions ? imageSize.y + 2 * (labelHeight + 2 * margin) : imageSize.y + 3 * margin + labelHeight;
    return wxSize(width, height);
}

// The label height comes from the current font, so this must run again after a change of font,
// image size, margin or the extensions style.
void ThumbGridCtrl::ComputeItemSize()
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("X", &width, &height);
    m_labelHeight = height;
    m_itemSize = CellSizeFor(m_imageSize, m_margin, m_labelHeight, HasFlag(THUMBGRID_SHOW_EXTENSIONS));
}

int ThumbGridCtrl::GetColumnCount(int clientWidth) const
{
    // Each column carries the gap on its left, so n columns end at exactly n * step: cells of 106
    // with a gap of 5 fit 400 / 111 = 3 times into a width of 400.
    const int step = m_itemSize.x + m_spacing;
    if (step <= 0)
        return 1;
    // At least 1 even in a window narrower than a cell, because callers divide by this count.
    return std::max(1, clientWidth / step);
}

int ThumbGridCtrl::GetColumnCount() const
{
    return GetColumnCount(GetClientSize().x);
}

bool ThumbGridCtrl::GetItemRowColumn(int index, const wxSize& clientSize, int& row, int& column) const
{
    if (index < 0 || index >= GetCount())
        return false;
    const int perRow = GetColumnCount(clientSize.x);
    // Rows fill from left to right: with 3 columns, index 7 is row 2, column 1.
    row = index / perRow;
    column = index % perRow;
    return true;
}

// With transform the rectangle is relative to the visible client area, otherwise to the whole
// scrolled area. For an index out of range rect is left alone.
bool ThumbGridCtrl::GetItemRect(int index, wxRect& rect, bool transform) const
{
    int row = 0, column = 0;
    if (!GetItemRowColumn(index, GetClientSize(), row, column))
        return false;
    int x = m_spacing + column * (m_itemSize.x + m_spacing);
    int y = m_spacing + row * (m_itemSize.y + m_spacing);
    if (transform) {
        int startX = 0, startY = 0, unitX = 0, unitY = 0;
        GetViewStart(&startX, &startY);
        GetScrollPixelsPerUnit(&unitX, &unitY);
        x -= startX * unitX;
        y -= startY * unitY;
    }
    rect = wxRect(x, y, m_itemSize.x, m_itemSize.y);
    return true;
}

bool ThumbGridCtrl::GetImageRect(int index, wxRect& rect, bool transform) const
{
    wxRect cell;
    if (!GetItemRect(index, cell, transform))
        return false;
    const int x = cell.x + (cell.width - m_imageSize.x) / 2;
    int y = cell.y + (cell.height - m_imageSize.y) / 2;
    // A plain cell reserves height for one label only, so the centred image moves up by half of
    // it: in the CellSizeFor example from 11 to 11 - 6 = 5.
    if (!HasFlag(THUMBGRID_SHOW_EXTENSIONS))
        y -= m_labelHeight / 2;
    rect = wxRect(x, y, m_imageSize.x, m_imageSize.y);
    return true;
}

int ThumbGridCtrl::GetVirtualHeight() const
{
    const int count = GetCount();
    if (count == 0)
        return 0;
    // Rounds up without adding a row when the last one is full: with 3 columns, 6 items give 2
    // rows and 7 give 3.
    const int rows = (count - 1) / GetColumnCount() + 1;
    return m_spacing + rows * (m_itemSize.y + m_spacing);
}

void ThumbGridCtrl::UpdateScrollbars()
{
    if (m_freezeCount > 0)
        return;
    if (GetCount() == 0) {
        // Zero units turn scrolling off; ScrollToTop, EnsureVisible and ScrollForKey test for this
        // and do nothing.
        SetScrollbars(0, 0, 0, 0, 0, 0);
        return;
    }
    const int virtualHeight = GetVirtualHeight();
    int startX = 0, startY = 0;
    GetViewStart(&startX, &startY);
    const int clientHeight = GetClientSize().y;
    // Keeps the old position unless the content became too short for it: a height of 326 in a
    // client area of 300 allows 26 / 10 = 2 units, so 8 becomes 2.
    const int posY = std::min(startY, std::max(0, virtualHeight - clientHeight) / 10);
    const int posX = startX <= 0 ? startX : 0;
    SetScrollbars(0, 10, 0, virtualHeight / 10, posX, posY, false);
}

bool ThumbGridCtrl::EnsureBuffer(const wxSize& size)
{
    wxSize wanted = size;
    if (wanted == wxDefaultSize)
        wanted = GetClientSize();
    if (wanted.x < 1 || wanted.y < 1)
        return false;
    if (!m_bufferBitmap.IsOk() || m_bufferBitmap.GetWidth() < wanted.x
        || m_bufferBitmap.GetHeight() < wanted.y) {
        // Grow to cover both the old and the new size, so the buffer never shrinks.
        if (m_bufferBitmap.IsOk()) {
            wanted.x = std::max(wanted.x, m_bufferBitmap.GetWidth());
            wanted.y = std::max(wanted.y, m_bufferBitmap.GetHeight());
        }
        m_bufferBitmap = wxBitmap(wanted.x, wanted.y, wxBITMAP_SCREEN_DEPTH);
    }
    return m_bufferBitmap.IsOk();
}

void ThumbGridCtrl::ScrollToTop(int top)
{
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY == 0)
        return;
    top = std::max(0, top);
    // Positions are whole units, so top is rounded down: 57 pixels with a unit of 10 scrolls to
    // 50.
    SetScrollbars(unitX, unitY, 0, GetVirtualHeight() / unitY, 0, top / unitY);
}

namespace {
enum class ScrollTest { BottomFirst, TopFirst };
}

static bool NewTopFor(const wxRect& cell, int viewTop, int clientHeight, int spacing, ScrollTest order,
                      int& newTop)
{
    // Both tests can hold only for a cell taller than the view, which is the one case where the
    // order decides.
    const bool belowView = cell.y + cell.height > viewTop + clientHeight;
    const bool aboveView = cell.y < viewTop;
    // Leaves one gap under the cell: at y 219 with height 102, client height 300 and gap 5 this is
    // 219 - 193 = 26, and the view then ends at 326.
    const int bottomAlignedTop = cell.y - (clientHeight - cell.height - spacing);
    if (order == ScrollTest::BottomFirst) {
        if (belowView)
            newTop = bottomAlignedTop;
        else if (aboveView)
            newTop = cell.y;
        else
            return false;
    } else {
        if (aboveView)
            newTop = cell.y;
        else if (belowView)
            newTop = bottomAlignedTop;
        else
            return false;
    }
    return true;
}

void ThumbGridCtrl::EnsureVisible(int index)
{
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    wxRect cell;
    if (unitY == 0 || !GetItemRect(index, cell, false))
        return;
    int startX = 0, startY = 0;
    GetViewStart(&startX, &startY);
    int newTop = 0;
    // The cell was fetched without transform, so the view start is turned from units into pixels
    // of the same unscrolled area.
    if (NewTopFor(cell, startY * unitY, GetClientSize().y, m_spacing, ScrollTest::BottomFirst, newTop))
        ScrollToTop(newTop);
}

// For a cell taller than the view, forward keys align its bottom and backward keys its top. Other
// keys never scroll.
void ThumbGridCtrl::ScrollForKey(int index, int keyCode)
{
    ScrollTest order;
    switch (keyCode) {
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_END:
    case WXK_PAGEDOWN:
        order = ScrollTest::BottomFirst;
        break;
    case WXK_HOME:
    case WXK_LEFT:
    case WXK_UP:
    case WXK_PAGEUP:
        order = ScrollTest::TopFirst;
        break;
    default:
        return;
    }
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    wxRect cell;
    if (unitY == 0 || !GetItemRect(index, cell, false))
        return;
    int startX = 0, startY = 0;
    GetViewStart(&startX, &startY);
    int newTop = 0;
    if (NewTopFor(cell, startY * unitY, GetClientSize().y, m_spacing, order, newTop))
        ScrollToTop(newTop);
}
