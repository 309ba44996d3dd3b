/*
 * Looks up a property name in a fixed table.
 */
#include "PropertyNames.h"

wxString GetPropertyName(int index)
{
    static const char* const names[PropertyNameCount] = {
        "Name", "Category", "Comment", "Quantity", "Serial", "Barcode",  "Color",
        "Year", "Expires",  "Value",   "Insured",  "Policy", "Location",
    };
    // As unsigned, a negative index becomes huge, so one comparison rejects both ends.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(PropertyNameCount))
        return wxString();
    return wxString::FromAscii(names[index]);
}
