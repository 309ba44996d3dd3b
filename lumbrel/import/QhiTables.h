// The table path of the import: the nine tables of an old single-file
// database, read one after the other, turned into import lines that create
// the old categories, locations and items with their properties, purchase
// notes, insurance and picture files below one target location.  Reads the
// tables through ExtractTable (or a reader a test gives); touches no
// database.
#pragma once

#include "DataPacket.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class ImportPrompts;
class Location;

// Reads one table's wanted columns into rows (values in the wanted order);
// false when the table could not be read, its failure shown.
using QhiTableReader
    = std::function<bool(const wxString& tableName, const std::vector<wxString>& wanted, QhiRows& rows)>;

// Converts the nine tables read by reader, numbering new locations and items
// down from nextId (left at the next free id) below the target location.
// False after the first failure, shown in an "Extract error" box; the lines
// appended before it stay.
bool ConvertQhiTables(ImportPrompts& prompts, wxArrayString& lines, const QhiTableReader& reader, int& nextId,
                      int targetId);

// The same through the exchange tool at toolPath, run on a copy of the
// database in a private folder that is removed afterwards.
bool ConvertQhiTables(ImportPrompts& prompts, wxArrayString& lines, const wxString& databasePath,
                      const wxString& toolPath, int& nextId, const Location& target);

// An old id: optional leading white space, an optional sign, at least one
// digit and nothing else, within 32 bits.
bool ReadOldInteger(const wxString& text, int& value);
