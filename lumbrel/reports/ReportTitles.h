// The report's own column titles: which item property each one shows, how
// its table cells are aligned, and the two orders of the grouped table.
// Titles are compared as the print dialog shows them, that is after the
// translation lookup.  Calls the model (Item) only.
#pragma once

#include <wx/string.h>

class Item;

// The property name of a report column title; throws JXError
// "Cannot match property: <title>" for a title that is not in the table.
wxString GetPropertyForTitle(const wxString& title);

// "right" for "Quantity" and "Value", "center" for "Year made", "left" for
// every other text.
wxString GetColumnAlignment(const wxString& title);

// Order by category (or by the name of the item's own location), then by
// item name, both without regard to case; true when a comes before b.
bool LessByCategory(const Item* a, const Item* b);
bool LessByLocation(const Item* a, const Item* b);
