// The engine language's two whole-table dBase conversions on the tables of
// a local session: TableToDbf writes an engine table into a new dBase file
// with its memo file, DbfToTable makes a new engine table from a dBase file.
// The session's side lives here (finding or opening the table, the
// temporary accessor whose records are written, creating the new table and
// deleting it after a cancelled import); the record loops are those of
// VlxDBaseConvert.
//
// Results are 0, or the positive engine error recorded in the session's
// error state with the file or table name (a table that cannot be opened
// answers the session's negative result). Names are UTF-8.
//
// Calls VlxDBaseConvert, the local session and its accessors.
#pragma once

#include "VlxDBaseConvert.h"

#include <cstdint>
#include <string>

class TVlxLocalSession;

namespace VlxDBase {

// The open mode of a table that TableToDbf opens itself: shared, read-only.
constexpr int16_t kExportOpenMode = static_cast<int16_t>(0xFEF0);
// The open mode of the new table while DbfToTable fills it: shared, every
// write right.
constexpr int16_t kImportOpenMode = static_cast<int16_t>(0xFEFF);
// The name of the accessor whose view TableToDbf writes.
constexpr const char* kExportAccessorName = "Dat2Dbf_Temp";

// Writes the records of the table (one of the session's open relations, or
// opened by that name for the time of the export and closed again) into
// the dBase file (".dbf" always), fields for the first n columns (all when
// n is 0). Texts, memos included, are written in OEM for tables below level
// 2. A NULL Boolean is written F; a number that does not fit its field is
// filled with "*" and recorded as error 81 while the export goes on.
// Progress (may be empty): step = records / 20, before record k when k is a
// multiple of it, and (records, records) at the end; an answer of 1 cancels
// (114; both files deleted). 0, 3 (the file cannot be written; the records
// written so far stay in a complete file), 114, the source's read failure,
// or the negative result of opening the table.
int32_t TableToDbf(TVlxLocalSession& session, const std::string& tableName, const std::string& fileName,
                   int32_t n, const TVlxDbfProgress& progress);

// Creates the engine table (".dat" added) with one column per field of the
// dBase file (".DBF" added), at the level, and inserts the records that are
// not flagged as deleted. 72 when the table file exists (nothing changed),
// 129 for a version byte not accepted, 1 when the file cannot be opened,
// 144 for a field type without a column ("Unknown field type in table: %s"
// with the letter), 3 when the table cannot be created or filled, the
// import's own errors (46, 137, 81, 2) after which the rows inserted before
// stay; 114 when the progress callback cancels (the new table is deleted).
int32_t DbfToTable(TVlxLocalSession& session, const std::string& fileName, const std::string& tableName,
                   int16_t level, const TVlxDbfProgress& progress);

} // namespace VlxDBase
