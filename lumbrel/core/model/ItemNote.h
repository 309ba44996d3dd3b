// A dated note or change record of an item.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <vector>

struct ItemNote {
    wxString description;
    wxDateTime date; // only the day is stored; invalid for an undated note
    wxString cost;   // as the user typed it
};

using ItemNoteArray = std::vector<ItemNote>;
