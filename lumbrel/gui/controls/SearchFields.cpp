/*
 * Supplies the search field choices as a fresh array copied from a fixed table, whose length alone
 * sets the number of entries.
 */
#include "SearchFields.h"

#include <iterator>

wxArrayString GetSearchFieldNames()
{
    static const wxString names[] = {
        wxS("in all fields"), wxS("Item name"),  wxS("Category"),     wxS("Comment"), wxS("Quantity"),
        wxS("Serial"),        wxS("Bar code"),   wxS("Color"),        wxS("Year"),    wxS("Warranty expires"),
        wxS("Value"),         wxS("Insured by"), wxS("Policy number")};
    return wxArrayString(std::size(names), names);
}
