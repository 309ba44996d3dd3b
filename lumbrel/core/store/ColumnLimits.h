// How many characters the database's text columns hold, and the check that
// refuses a text too long for its column before anything is written (the
// database would refuse it half-way through a save).
#pragma once

#include <wx/string.h>

class Item;
class Location;

constexpr unsigned long kLocationNameLength = 200;
constexpr unsigned long kLocationDescriptionLength = 2000;
constexpr unsigned long kPropertyValueLength = 8000;
constexpr unsigned long kNoteDescriptionLength = 2000;
constexpr unsigned long kNoteCostLength = 100;

// The message for a text of what (a name shown to the user, such as
// "Location name") that is longer than limit characters.
wxString TooLongText(const wxString& what, unsigned long limit);

// Raise JXError with TooLongText for the first text that does not fit.
void CheckLocationFits(const Location& location);
void CheckItemFits(const Item& item);
