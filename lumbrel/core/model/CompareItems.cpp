/*
 * Orders two items by the column and direction in the shared sort order, which is read anew for
 * each comparison and so must not change during a sort.
 */
#include "CompareItems.h"

#include "Item.h"
#include "PropertyNames.h"
#include "SortOrder.h"
#include "TextCase.h"
#include "TextTrim.h"

namespace {

wxString AscendingSortText(const wxString& value)
{
    wxString text = TrimTrailingWhitespace(value);
    return text.empty() ? wxString(wxS("~~~")) : text;
}

} // namespace

bool CompareItems(const Item* a, const Item* b)
{
    const SortOrder& order = GetSortOrder();
    const bool ascending = order.IsAscending();
    const wxString name = GetPropertyName(order.GetColumn());

    if (name == wxS("Value") || name == wxS("Quantity")) {
        // Empty numbers are asked to count as largest only when ascending, which puts them at the
        // end there.
        const double x = a->GetNumericValue(name, ascending);
        const double y = b->GetNumericValue(name, ascending);
        return ascending ? x < y : x > y;
    }

    wxString s = a->GetProperty(name);
    wxString t = b->GetProperty(name);
    if (ascending) {
        s = AscendingSortText(s);
        t = AscendingSortText(t);
    }
    const int result = CompareNoCase(s, t);
    if (result == 0)
        return CompareNoCase(a->GetProperty(wxS("Name")), b->GetProperty(wxS("Name"))) < 0;
    return ascending ? result < 0 : result > 0;
}
