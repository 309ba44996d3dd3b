// ThumbGridCtrl: creation, the event table, the items and freezing.
#include "ThumbGridCtrl.h"

#include "ThumbGridTagImage.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

wxIMPLEMENT_CLASS(ThumbGridCtrl, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(ThumbGridCtrl, wxScrolledWindow) EVT_PAINT(ThumbGridCtrl::OnPaint)
    EVT_ERASE_BACKGROUND(ThumbGridCtrl::OnEraseBackground) EVT_SIZE(ThumbGridCtrl::OnSize)
        EVT_LEFT_DOWN(ThumbGridCtrl::OnLeftDown) EVT_RIGHT_DOWN(ThumbGridCtrl::OnRightDown)
            EVT_MIDDLE_DOWN(ThumbGridCtrl::OnMiddleDown) EVT_LEFT_DCLICK(ThumbGridCtrl::OnLeftDClick)
                EVT_CHAR(ThumbGridCtrl::OnChar) EVT_SET_FOCUS(ThumbGridCtrl::OnSetFocus)
                    EVT_KILL_FOCUS(ThumbGridCtrl::OnKillFocus)
                        EVT_MENU(wxID_SELECTALL, ThumbGridCtrl::OnSelectAll)
                            EVT_UPDATE_UI(wxID_SELECTALL, ThumbGridCtrl::OnUpdateSelectAll)
                                wxEND_EVENT_TABLE()

                                    ThumbGridCtrl* ThumbGridCtrl::sm_currentThumbnailCtrl = nullptr;

// Init runs before Create because Create works from the fields it sets. The default constructor
// runs Init alone, so Create can follow later as a separate step.
ThumbGridCtrl::ThumbGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style)
{
    Init();
    Create(parent, id, pos, size, style);
}

// Destroying m_items deletes the items still in the grid.
ThumbGridCtrl::~ThumbGridCtrl() = default;

void ThumbGridCtrl::Init()
{
    m_itemSize = wxSize(-1, -1);
    m_imageSize = wxSize(80, 80);
    m_spacing = 3;
    m_margin = 3;
    m_labelHeight = 0;
    m_freezeCount = 0;
    // In the anchor, the last selected item and the focus item, -1 means none.
    m_anchor = -1;
    m_lastSelected = -1;
    m_focusItem = -1;
    m_sortMode = 1;
    m_focusedSelectionColour = wxColour(140, 140, 140);
    m_unfocusedSelectionColour = wxColour(175, 175, 175);
    m_unselectedColour = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    m_focusRectColour = wxColour(100, 80, 80);
    m_typeColour = wxColour(0, 0, 200);
    m_tagColour = wxColour(0, 0, 255);
}

bool ThumbGridCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
{
    // The control paints its whole background itself, through its buffer.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The number of cells per row follows the client width, so a resize can move cells far from
    // the newly exposed edge and needs a repaint of the whole window.
    if (!wxScrolledWindow::Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE, "panel"))
        return false;
    if (!GetFont().IsOk())
        SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    ComputeItemSize();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
    m_tagBitmap = MakeThumbGridTagBitmap();
    SetInitialSize(size);
    EnsureBuffer(size);
    return true;
}

int ThumbGridCtrl::GetCount() const
{
    return static_cast<int>(m_items.GetCount());
}

ThumbGridItem* ThumbGridCtrl::GetItem(int index) const
{
    // The range is tested on the signed value, since a negative index cast to size_t would become
    // huge and Item does no check of its own.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items.Item(static_cast<size_t>(index));
}

void ThumbGridCtrl::ItemsChanged()
{
    // Thaw does this work once for all changes made while frozen: a hundred Appends between Freeze
    // and Thaw cost one layout.
    if (m_freezeCount > 0)
        return;
    UpdateScrollbars();
    Refresh(true);
}

int ThumbGridCtrl::Append(ThumbGridItem* item)
{
    const int index = GetCount();
    m_items.Add(item);
    // A new last item moves no other index, so selections and tags stay as they are; only the
    // anchor, last selected item and focus are dropped.
    m_anchor = m_lastSelected = m_focusItem = -1;
    // The result is not used: an item whose picture can't be loaded keeps its place in the grid.
    item->Load(this, false);
    ItemsChanged();
    return index;
}

int ThumbGridCtrl::Insert(ThumbGridItem* item, int position)
{
    // The negative test must come before the cast; the array refuses positions above the count.
    // With 3 items, position 3 appends and 4 is refused.
    if (position < 0 || !m_items.Insert(item, static_cast<size_t>(position))) {
        // The control owns what it is given, even when it refuses it.
        delete item;
        return -1;
    }
    m_anchor = m_lastSelected = m_focusItem = -1;
    // Items from the position onwards have moved up by one, and their indices follow. Inserting at
    // 2 turns selections 1 and 4 into 1 and 5.
    for (int& selected : m_selections)
        if (selected >= position)
            ++selected;
    for (int& tagged : m_tags)
        if (tagged >= position)
            ++tagged;
    item->Load(this, false);
    ItemsChanged();
    return position;
}

void ThumbGridCtrl::Clear()
{
    // Everything that holds an item index is reset along with the items, so that none points past
    // the end of the empty list.
    m_anchor = m_lastSelected = m_focusItem = -1;
    m_items.Empty();
    m_selections.Clear();
    m_tags.Clear();
    ItemsChanged();
}

void ThumbGridCtrl::Delete(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    // The anchor, the last selected item and the focus follow their items:
    // gone with the deleted one, one place down when they lay after it.
    for (int* kept : {&m_anchor, &m_lastSelected, &m_focusItem}) {
        if (*kept == index)
            *kept = -1;
        else if (*kept > index)
            --*kept;
    }
    // The deleted index has to leave both lists before the later ones are shifted. If item 2 goes
    // while only 3 is selected, shifting first would turn 3 into 2, and this step would then drop
    // the wrong item's selection. Index is asked first because Remove asserts on a value that is
    // not in the array.
    if (m_selections.Index(index) != wxNOT_FOUND)
        m_selections.Remove(index);
    if (m_tags.Index(index) != wxNOT_FOUND)
        m_tags.Remove(index);
    m_items.RemoveAt(static_cast<size_t>(index));
    for (int& selected : m_selections)
        if (selected > index)
            --selected;
    for (int& tagged : m_tags)
        if (tagged > index)
            --tagged;
    ItemsChanged();
}

void ThumbGridCtrl::SetThumbnailSize(int width, int height)
{
    m_imageSize = wxSize(width, height);
    // The cell size is brought up to date even while frozen or empty; only the layout and repaint
    // wait. Items are not loaded again here.
    ComputeItemSize();
    if (GetCount() > 0 && m_freezeCount == 0) {
        UpdateScrollbars();
        Refresh(true);
    }
}

void ThumbGridCtrl::Freeze()
{
    ++m_freezeCount;
}

void ThumbGridCtrl::Thaw()
{
    // A surplus Thaw is ignored, so the count stays at zero or above and the next Freeze still
    // takes effect. After two Freezes, the first Thaw only lowers the count to 1.
    if (m_freezeCount <= 0)
        return;
    if (--m_freezeCount == 0) {
        UpdateScrollbars();
        Refresh(true);
    }
}

void ThumbGridCtrl::RefreshAll(bool eraseBackground)
{
    if (m_freezeCount == 0)
        Refresh(eraseBackground);
}

void ThumbGridCtrl::RefreshItem(int index)
{
    if (m_freezeCount > 0)
        return;
    wxRect rect;
    // The transformed rectangle is in window coordinates, which RefreshRect expects.
    if (GetItemRect(index, rect, true))
        RefreshRect(rect, false);
}

void ThumbGridCtrl::SendEvent(wxEventType type, int index, int flags)
{
    ThumbGridEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetIndex(index);
    event.SetFlags(flags);
    // ProcessEvent runs the handlers before it returns, so whatever they change is already in
    // place when the caller goes on.
    GetEventHandler()->ProcessEvent(event);
}
