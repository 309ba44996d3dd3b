// The widths of the item list's columns, kept in the database.
#pragma once

#include "dbc.h"

#include <vector>

// Appends the stored widths in column order.
void LoadColumnWidths(DBC::Database database, std::vector<int>& widths);

// Replaces the stored widths as a whole.
void SaveColumnWidths(DBC::Database database, const std::vector<int>& widths);
