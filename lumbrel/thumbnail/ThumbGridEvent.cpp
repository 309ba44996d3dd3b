#include "ThumbGridEvent.h"

// Defined in this order, so the types are numbered in this order at start-up.
wxDEFINE_EVENT(wxEVT_THUMBGRID_ITEM_SELECTED, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_ITEM_DESELECTED, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_LEFT_CLICK, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_MIDDLE_CLICK, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_RIGHT_CLICK, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_LEFT_DCLICK, ThumbGridEvent);
wxDEFINE_EVENT(wxEVT_THUMBGRID_RETURN, ThumbGridEvent);

wxIMPLEMENT_DYNAMIC_CLASS(ThumbGridEvent, wxNotifyEvent);

ThumbGridEvent::ThumbGridEvent(wxEventType commandType, int id) : wxNotifyEvent(commandType, id) {}
