/*
 * Answers questions about a column from its index; the default width is derived from the
 * translated title, so it varies with the language.
 */
#include "ColumnTable.h"

#include <array>

#include <wx/dcscreen.h>
#include <wx/intl.h>

namespace ColumnTable {

const wxString& GetTitle(int index)
{
    // Filled at the first call, so the translations must be loaded before that.
    static const std::array<wxString, Count> titles
        = {_("Item name"), _("Category"),      _("Description, comment"),
           _("Quantity"),  _("Serial number"), _("Bar code"),
           _("Color"),     _("Year made"),     _("Warranty exp."),
           _("Value"),     _("Insured by"),    _("Policy"),
           _("Location")};
    // at() throws std::out_of_range for an index outside 0 to 12.
    return titles.at(index);
}

wxListColumnFormat GetAlignment(int index)
{
    switch (index) {
    case 3:
    case 9:
        return wxLIST_FORMAT_RIGHT;
    case 7:
        return wxLIST_FORMAT_CENTRE;
    default:
        return wxLIST_FORMAT_LEFT;
    }
}

int GetDefaultWidth(int index)
{
    wxScreenDC dc;
    wxCoord width = 0;
    wxCoord height = 0;
    dc.GetTextExtent(GetTitle(index) + wxS("WWWW"), &width, &height);
    return width;
}

} // namespace ColumnTable
