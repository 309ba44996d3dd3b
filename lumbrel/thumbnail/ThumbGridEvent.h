#pragma once
// The event that a ThumbGridCtrl sends to its parents, and its seven types.

#include <wx/event.h>

class ThumbGridEvent : public wxNotifyEvent {
public:
    explicit ThumbGridEvent(wxEventType commandType = wxEVT_NULL, int id = 0);
    ThumbGridEvent(const ThumbGridEvent& other) = default;

    wxEvent* Clone() const override { return new ThumbGridEvent(*this); }

    // Index of the item concerned, -1 for none.
    int GetIndex() const { return m_itemIndex; }
    void SetIndex(int index) { m_itemIndex = index; }

    // Modifier keys at the time of the input (THUMBGRID_FLAG_...).
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

private:
    int m_itemIndex = -1;
    int m_flags = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(ThumbGridEvent);
};

// A click or key made or kept an item selected.
wxDECLARE_EVENT(wxEVT_THUMBGRID_ITEM_SELECTED, ThumbGridEvent);
// A click or key took an item's selection away.
wxDECLARE_EVENT(wxEVT_THUMBGRID_ITEM_DESELECTED, ThumbGridEvent);
// The left button was pressed on an item, after the selection changed.
wxDECLARE_EVENT(wxEVT_THUMBGRID_LEFT_CLICK, ThumbGridEvent);
// The middle button was pressed on an item.
wxDECLARE_EVENT(wxEVT_THUMBGRID_MIDDLE_CLICK, ThumbGridEvent);
// The right button was pressed on an item, after the focus moved to it.
wxDECLARE_EVENT(wxEVT_THUMBGRID_RIGHT_CLICK, ThumbGridEvent);
// An item was double-clicked with the left button.
wxDECLARE_EVENT(wxEVT_THUMBGRID_LEFT_DCLICK, ThumbGridEvent);
// The Return key was pressed (index -1).
wxDECLARE_EVENT(wxEVT_THUMBGRID_RETURN, ThumbGridEvent);

typedef void (wxEvtHandler::*ThumbGridEventFunction)(ThumbGridEvent&);

#define ThumbGridEventHandler(func) wxEVENT_HANDLER_CAST(ThumbGridEventFunction, func)

#define wx__DECLARE_THUMBGRIDEVT(evt, id, fn)                                                                \
    wx__DECLARE_EVT1(wxEVT_THUMBGRID_##evt, id, ThumbGridEventHandler(fn))

#define EVT_THUMBGRID_ITEM_SELECTED(id, fn) wx__DECLARE_THUMBGRIDEVT(ITEM_SELECTED, id, fn)
#define EVT_THUMBGRID_ITEM_DESELECTED(id, fn) wx__DECLARE_THUMBGRIDEVT(ITEM_DESELECTED, id, fn)
#define EVT_THUMBGRID_LEFT_CLICK(id, fn) wx__DECLARE_THUMBGRIDEVT(LEFT_CLICK, id, fn)
#define EVT_THUMBGRID_MIDDLE_CLICK(id, fn) wx__DECLARE_THUMBGRIDEVT(MIDDLE_CLICK, id, fn)
#define EVT_THUMBGRID_RIGHT_CLICK(id, fn) wx__DECLARE_THUMBGRIDEVT(RIGHT_CLICK, id, fn)
#define EVT_THUMBGRID_LEFT_DCLICK(id, fn) wx__DECLARE_THUMBGRIDEVT(LEFT_DCLICK, id, fn)
#define EVT_THUMBGRID_RETURN(id, fn) wx__DECLARE_THUMBGRIDEVT(RETURN, id, fn)
