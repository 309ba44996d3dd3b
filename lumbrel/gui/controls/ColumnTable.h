// The columns of the item list: one per item property, in the order of the
// property names (PropertyNames.h), each with its title, alignment and
// default width.
#pragma once

#include <wx/listbase.h>
#include <wx/string.h>

namespace ColumnTable {

constexpr int Count = 13;

// The translated title of a column (looked up once, at first use).
const wxString& GetTitle(int index);
// wxLIST_FORMAT_RIGHT for the quantity and value, wxLIST_FORMAT_CENTRE for
// the year made, wxLIST_FORMAT_LEFT for every other column.
wxListColumnFormat GetAlignment(int index);
// The width of the title followed by "WWWW", measured on the screen.
int GetDefaultWidth(int index);

} // namespace ColumnTable
