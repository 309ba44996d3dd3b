// ThumbGridCtrl: selection, tags and the focus item. None of these send events.
#include "ThumbGridCtrl.h"

#include <algorithm>

// Selecting and deselecting both make index the anchor, the last selected and the focus item, so a
// caller that wants other values must set them afterwards.
void ThumbGridCtrl::Select(int index, bool select)
{
    if (index < 0 || index >= GetCount())
        return;
    // This test keeps each index in the list at most once, so a single Remove is enough.
    const bool present = m_selections.Index(index) != wxNOT_FOUND;
    if (select && !present)
        m_selections.Add(index);
    else if (!select && present)
        m_selections.Remove(index);
    const int oldFocus = m_focusItem;
    m_anchor = m_lastSelected = m_focusItem = index;
    RefreshItem(index);
    // The previous focus item has to lose its focus mark, but it may no longer exist.
    if (oldFocus != index && oldFocus >= 0 && oldFocus < GetCount())
        RefreshItem(oldFocus);
}

void ThumbGridCtrl::SelectRange(int from, int to, bool select)
{
    Freeze();
    for (int index = std::min(from, to); index < std::max(from, to); ++index)
        Select(index, select);
    m_focusItem = to;
    Thaw();
}

void ThumbGridCtrl::SelectAll()
{
    Freeze();
    for (int index = 0; index < GetCount(); ++index)
        Select(index, true);
    // With no items this is -1, which stands for no focus item.
    m_focusItem = GetCount() - 1;
    Thaw();
}

// Goes through Select, so the last item ends up as anchor and focus item, whereas ClearSelections
// sets both to -1.
void ThumbGridCtrl::DeselectAll()
{
    Freeze();
    for (int index = 0; index < GetCount(); ++index)
        Select(index, false);
    Thaw();
}

void ThumbGridCtrl::ClearSelections()
{
    m_selections.Clear();
    m_anchor = m_lastSelected = m_focusItem = -1;
    if (GetCount() > 0)
        RefreshAll();
}

// The list keeps the order in which items were added, so this need not be the lowest selected
// index.
int ThumbGridCtrl::GetSelection() const
{
    return m_selections.IsEmpty() ? -1 : m_selections[0];
}

bool ThumbGridCtrl::IsSelected(int index) const
{
    return m_selections.Index(index) != wxNOT_FOUND;
}

// Accepts -1 to remove the focus; the selection and the anchor stay as they are.
void ThumbGridCtrl::SetFocusItem(int index)
{
    if (index < -1 || index >= GetCount())
        return;
    const int oldFocus = m_focusItem;
    m_focusItem = index;
    if (oldFocus != -1)
        RefreshItem(oldFocus);
    if (index != -1)
        RefreshItem(index);
}

void ThumbGridCtrl::Tag(int index, bool tag)
{
    if (index < 0 || index >= GetCount())
        return;
    const bool present = m_tags.Index(index) != wxNOT_FOUND;
    if (tag && !present)
        m_tags.Add(index);
    else if (!tag && present)
        m_tags.Remove(index);
    RefreshItem(index);
}

bool ThumbGridCtrl::IsTagged(int index) const
{
    return m_tags.Index(index) != wxNOT_FOUND;
}

void ThumbGridCtrl::ClearTags()
{
    m_tags.Clear();
    if (GetCount() > 0)
        RefreshAll();
}

void ThumbGridCtrl::ApplySelection(int index, int flags)
{
    if (index < 0 || index >= GetCount())
        return;
    wxArrayInt changed;
    auto record = [&changed](int i) {
        if (changed.Index(i) == wxNOT_FOUND)
            changed.Add(i);
    };
    const bool multiple = HasFlag(THUMBGRID_MULTIPLE_SELECTION);

    if (multiple && (flags & THUMBGRID_FLAG_CTRL)) {
        Select(index, !IsSelected(index));
        record(index);
    } else if (multiple && (flags & THUMBGRID_FLAG_SHIFT)) {
        // The run from the anchor replaces the old selection, which is copied first so that items
        // dropped from it can be redrawn. With anchor 2 and index 5 the loop adds 2, 3 and 4, and
        // Select adds 5.
        const wxArrayInt oldSelections = m_selections;
        m_selections.Clear();
        const int anchor = m_anchor;
        const bool walk = anchor != -1 && anchor < GetCount() && anchor != index;
        if (walk) {
            const int step = index >= anchor ? 1 : -1;
            for (int i = anchor; i != index; i += step) {
                m_selections.Add(i);
                record(i);
                RefreshItem(i);
            }
        }
        for (int old : oldSelections)
            if (!IsSelected(old))
                RefreshItem(old);
        Select(index, true);
        record(index);
        // Select moved the anchor to index; restoring it lets the next Shift selection start from
        // the same item.
        if (walk)
            m_anchor = anchor;
    } else {
        for (int old : m_selections) {
            RefreshItem(old);
            record(old);
        }
        m_selections.Clear();
        Select(index, true);
        record(index);
    }

    // Events wait until the selection is final and go out once per index: with 1 and 3 selected, a
    // plain selection of 3 reports 1 as deselected and 3 as selected.
    for (int i : changed)
        SendEvent(IsSelected(i) ? wxEVT_THUMBGRID_ITEM_SELECTED : wxEVT_THUMBGRID_ITEM_DESELECTED, i, 0);
}
