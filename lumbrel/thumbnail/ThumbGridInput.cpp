// ThumbGridCtrl: mouse and keyboard input, hit testing and navigation.
#include "ThumbGridCtrl.h"

#include <algorithm>

int ThumbGridCtrl::FlagsFromModifiers(bool shift, bool ctrl, bool alt)
{
    return (shift ? THUMBGRID_FLAG_SHIFT : 0) | (ctrl ? THUMBGRID_FLAG_CTRL : 0)
        | (alt ? THUMBGRID_FLAG_ALT : 0);
}

int ThumbGridCtrl::MouseFlags(const wxMouseEvent& event)
{
    return FlagsFromModifiers(event.ShiftDown(), event.ControlDown(), event.AltDown());
}

// Divides the point by the cell step to get a candidate, then lets the candidate's real rectangle
// decide. On failure the index is left untouched.
bool ThumbGridCtrl::HitTest(const wxPoint& pt, int& index) const
{
    const int stepX = m_itemSize.x + m_spacing;
    const int stepY = m_itemSize.y + m_spacing;
    // The step tests also protect the divisions below from a zero divisor.
    if (GetCount() == 0 || stepX <= 0 || stepY <= 0 || pt.x < 0)
        return false;
    int startX = 0, startY = 0, unitX = 0, unitY = 0;
    GetViewStart(&startX, &startY);
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const int virtualY = pt.y + startY * unitY;
    if (virtualY < 0)
        return false;
    const int column = pt.x / stepX;
    const int row = virtualY / stepY;
    // A point right of the last column yields an item of a later row: with 4 columns, column 4 of
    // row 0 gives item 4, which lies in row 1. The rectangle test rejects it, as it does points in
    // the gaps between cells.
    const int candidate = column + row * GetColumnCount();
    wxRect rect;
    if (candidate >= GetCount() || !GetItemRect(candidate, rect, true) || !rect.Contains(pt))
        return false;
    index = candidate;
    return true;
}

void ThumbGridCtrl::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    int index = -1;
    if (!HitTest(event.GetPosition(), index))
        return;
    const int flags = MouseFlags(event);
    // The index is settled before this call, because scrolling may put another cell under the
    // mouse. A press outside the items has already returned, leaving the selection alone.
    EnsureVisible(index);
    ApplySelection(index, flags);
    SendEvent(wxEVT_THUMBGRID_LEFT_CLICK, index, flags);
}

void ThumbGridCtrl::OnRightDown(wxMouseEvent& event)
{
    SetFocus();
    int index = -1;
    if (!HitTest(event.GetPosition(), index))
        return;
    // Only the focus item moves; ApplySelection is not called, so the right button does not run
    // the click's selection rule.
    if (index != m_focusItem)
        SetFocusItem(index);
    SendEvent(wxEVT_THUMBGRID_RIGHT_CLICK, index, MouseFlags(event));
}

void ThumbGridCtrl::OnMiddleDown(wxMouseEvent& event)
{
    int index = -1;
    if (HitTest(event.GetPosition(), index))
        SendEvent(wxEVT_THUMBGRID_MIDDLE_CLICK, index, MouseFlags(event));
}

void ThumbGridCtrl::OnLeftDClick(wxMouseEvent& event)
{
    int index = -1;
    if (HitTest(event.GetPosition(), index))
        SendEvent(wxEVT_THUMBGRID_LEFT_DCLICK, index, MouseFlags(event));
}

void ThumbGridCtrl::OnChar(wxKeyEvent& event)
{
    const int flags = FlagsFromModifiers(event.ShiftDown(), event.ControlDown(), event.AltDown());
    const int key = event.GetKeyCode();
    switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        // Not skipped, so the scrolled window's own key handling does not scroll a second time.
        Navigate(key, flags);
        break;
    case WXK_RETURN:
        SendEvent(wxEVT_THUMBGRID_RETURN, -1, flags);
        break;
    default:
        event.Skip();
    }
}

bool ThumbGridCtrl::Navigate(int keyCode, int flags)
{
    const int count = GetCount();
    if (count == 0)
        return false;
    const int perRow = GetColumnCount();
    // Whole rows that fit in the window, but at least one, so that the page keys still move in a
    // very low window.
    const int perPage = std::max(1, GetClientSize().y / (m_spacing + m_itemSize.y));

    // The focus item is the starting point; the last selected item stands in when there is none.
    const int current = m_focusItem != -1 ? m_focusItem : m_lastSelected;
    // With no usable starting point, whichever key was pressed goes to the first item.
    if (current == -1 || current >= count) {
        m_lastSelected = 0;
        ApplySelection(0, flags);
        ScrollForKey(0, keyCode);
        return true;
    }

    int target = current;
    switch (keyCode) {
    case WXK_RIGHT:
        target = current + 1;
        break;
    case WXK_LEFT:
        target = current - 1;
        break;
    case WXK_UP:
        target = current - perRow;
        break;
    case WXK_DOWN:
        target = current + perRow;
        break;
    case WXK_PAGEUP:
        // Page moves stop at the first or last item, while arrow moves that leave the grid are
        // dropped below. With 12 items, 5 per row and 2 rows per page, Page Down from 8 goes to
        // 11, but Down would reach 13 and stays at 8.
        target = std::max(0, current - perRow * perPage);
        break;
    case WXK_PAGEDOWN:
        target = std::min(count - 1, current + perRow * perPage);
        break;
    case WXK_HOME:
        target = 0;
        break;
    case WXK_END:
        target = count - 1;
        break;
    default:
        return true;
    }
    if (target < 0 || target >= count)
        return true;
    ApplySelection(target, flags);
    ScrollForKey(target, keyCode);
    return true;
}

void ThumbGridCtrl::OnSetFocus(wxFocusEvent&)
{
    // Selected cells are filled in a different colour when the control has the focus, so gaining
    // or losing it needs a repaint.
    if (GetCount() > 0)
        RefreshAll();
}

void ThumbGridCtrl::OnKillFocus(wxFocusEvent&)
{
    if (GetCount() > 0)
        RefreshAll();
}

void ThumbGridCtrl::OnSelectAll(wxCommandEvent&)
{
    SelectAll();
}

void ThumbGridCtrl::OnUpdateSelectAll(wxUpdateUIEvent& event)
{
    event.Enable(GetCount() > 0);
}
