// VlxBatchColumns: the column lists a file transfer hands to the engine's
// export and import loops: one 16-bit entry per column of the engine
// table, holding the 1-based column of the file or 0. Reads the engine
// table's columns through the flat interface by cursor handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStrings;

namespace VlxBatchMove {

using TColumnList = std::vector<int16_t>;

// Export: every column of the engine table goes to the file column of its
// own number.
TColumnList ExportColumns(int32_t cursor);

// Import. Without mapping lines every column takes the file column of its
// number, except record id columns when recalcAutoInc is set (they get new
// values). Each mapping line "target=$n" fills the engine column named (or
// "$numbered") by target from file column n; unmapped columns stay 0.
// Raises EDatabaseError "Wrong target column name '%s'", "Wrong source
// column name '%s'" or "Must not import into AutoInc field \"%s\" if
// property RecalcAutoInc is set" before any row is read, and
// EConvertError for a source number that is no 16-bit integer.
TColumnList ImportColumns(int32_t cursor, const TStrings& mappings, bool recalcAutoInc);

// Whether the import's columns fill the engine table's record id column
// from the file (true for a table without one). An import that keeps the
// file's ids keeps them only then: a record id column no file column fills
// gets new ids.
bool FillsRecordId(int32_t cursor, const TColumnList& columns);

// Import without mapping lines from a file that names its columns (names,
// in file order: a text file's first row, a dBase file's fields): raises
// EDatabaseError naming the columns the file holds at another place than
// the engine table, which the columns taken by number would fill with each
// other's values. `subject` leads the message ("The first row of file
// \"t.txt\" names").
void CheckColumnOrder(int32_t cursor, const std::vector<std::string>& names, const std::string& subject);

} // namespace VlxBatchMove
