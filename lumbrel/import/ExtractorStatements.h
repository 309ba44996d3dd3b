// What an SQL line from the outside extractor program may be: a single
// "insert into" one of the import tables (category, location, item,
// item_property, item_note).  The extractor is not part of this program, so
// its lines are checked, after their "0x" sequences were decoded, before
// anything of them runs.
#pragma once

#include <wx/string.h>

// True for one insert statement into an import table: the first words are
// "insert", "into" and the table name (any case), and outside quoted texts
// there is no ';' except one at the very end (blanks may follow it).
bool IsAllowedImportStatement(const wxString& statement);

// The reason a refused line fails: "Statement not allowed in import: " and
// the first 50 characters of the line.
wxString StatementNotAllowedText(const wxString& line);
