// Item categories (a list of names of their own) and the colour choices (the
// distinct "Color" values that items have).
#pragma once

#include "dbc.h"

#include <wx/arrstr.h>

// The category names, ordered by name, without trailing white space.
wxArrayString LoadCategories(DBC::Database database);

void AddCategory(DBC::Database database, const wxString& name);

// Deletes the category unless items use it; returns the number of items
// using it (below 1: deleted). Raises JXError "Procedure delete_category
// failed." when the procedure answers nothing.
int DeleteCategory(DBC::Database database, const wxString& name);

// The distinct "Color" values, ordered by value, without trailing white space.
wxArrayString LoadColors(DBC::Database database);
