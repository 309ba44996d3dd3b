// VlxEng: the flat interface of the engine. Plain functions that take and
// answer small integers, zero-terminated 8-bit or wide texts, caller buffers
// and the fixed records of VlxEngRecords.h. The dataset components and the
// batch move reach the engine only through them.
//
// Every function names its object by an integer handle (VlxEngHandles.h):
// a session number, a relation handle ((session - 1) * 256 + relation
// number), a cursor handle (1..255 a slot of the cursor table, from 256 on
// session * 256 + the server's cursor) or a statement handle. The handle is
// classified as local or remote: local handles work on the local session's
// objects, remote ones are forwarded unchanged to the remote session's
// operation of the same role (the `Remote` branch of each function), and an
// invalid handle answers the code of its kind (-105, -17, -101, -104).
//
// Results: zero or positive for success (0, a count, a handle, a number or a
// flag), a negative code of the error table (VlxEngErrors.h) for failure;
// the engine's own number and message stay in the session's error state,
// read with GetLastError. Engine exceptions are caught only where a function
// says so.
//
// Files by family: VlxEngUnit.cpp (start and end, constants, statements),
// VlxEngHandles.cpp (classifying handles), VlxEngSessions.cpp (sessions and
// databases), VlxEngTables.cpp (tables of a session by name),
// VlxEngRelations.cpp (open tables: definitions, indexes, links),
// VlxEngCursors.cpp (cursors: their life and column information),
// VlxEngCursorRecords.cpp (cursors: moves, records, buffers and blobs),
// VlxEngViews.cpp (cursors: orders, filters, searching, marks, full text),
// VlxEngLinks.cpp (master links, linked records, Link and Relation columns),
// VlxEngTransfer.cpp (the export and import loops) and
// VlxEngTransferFiles.cpp (export and import by external format).
#pragma once

#include "VlxEngErrors.h"
#include "VlxEngRecords.h"
#include "VlxFieldSpec.h"
#include "VlxServices.h"
#include "VlxTransferTypes.h"

#include <cstdint>
#include <functional>

class TExternalTable;

namespace VlxEng {

// Progress of a long operation: (done, total).
using TVlxProgress = std::function<void(int32_t done, int32_t total)>;
// Progress of a search: (records done, record count); an answer of 1 asks
// to stop (the search then ends with what it found so far and records
// engine error 114).
using TVlxSearchProgress = std::function<int16_t(int32_t done, int32_t total)>;
// Called by a local cursor when a record was deleted and another record took
// its number: (session, cursor, the number now borne, the moved record's old
// number).
using TVlxRecordChangeCallback
    = std::function<void(int32_t session, int32_t cursor, int32_t newRecordNo, int32_t oldRecordNo)>;

constexpr int16_t kEngineVersion = 7017;
constexpr int16_t kCurrentTableLevel = 5;
// Open flags of OpenDatabase.
constexpr int32_t kOpenReadOnly = 1;
constexpr int32_t kOpenExclusive = 2;
constexpr int32_t kOpenSecureFlush = 4;
constexpr int32_t kOpenWithoutLockFile = 8;
// The open mode of the one open of a table that CreateTable makes: every bit
// but "no lock file".
constexpr int16_t kCreateCheckMode = static_cast<int16_t>(64511);

// ---- the unit

// Once at program start: seeds the random generator, empties the cursor
// slots, fills the error text table, creates the statement list.
void InitializeUnit();
// Frees the statement list with any statement left.
void FinalizeUnit();
int16_t GetEngineVersion();
int16_t GetCurrentTableLevel();
// Local: empties the statement's slot; remote: forwarded. 0 or -104.
int16_t CloseStatement(int32_t statement);

// ---- sessions and databases (VlxEngSessions.cpp)

// A location with "@" makes a remote session on it, unless it names a file
// or folder that exists here (a local path may hold "@"); any other makes a
// local one. The session handle; -53 when 100 sessions exist; the negative
// result of the session's Connect (the session then stays registered: the
// caller deletes it).
int16_t CreateSession(const char* location);
// Why the last CreateSession of this thread could not reach its server
// (-106), as text cut to maximum - 1 bytes; an empty text when it could.
// The text's length.
int32_t GetConnectFailure(char* buffer, int32_t maximum);
// Closes the session's cursors, disconnects it and frees its number.
int16_t DeleteSession(int32_t session);
// flags: kOpen... bits. 0; -58 when the location or the credentials are
// wrong; -53 on any other failure; -105.
int16_t OpenDatabase(int32_t session, const char* location, const char16_t* text, const char16_t* password,
                     int32_t cacheKB, int32_t flags);
// Frees the session's statements and cursors, then closes the database.
int16_t CloseDatabase(int32_t session);
// 1 for a single-file database, else 0; -105 without an open database.
int16_t IsSingleFileDatabase(int32_t session);
// Whether the catalogue is open, and the database's default encryption.
int16_t GetDatabaseInfo(int32_t session, int16_t* catalogue, int16_t* encryption);
// The error number as the session's error state holds it (negated) and its
// message, cut to maximum.
int16_t GetLastError(int32_t session, int16_t* errorNo, char* buffer, int32_t maximum);
// Index page and blob block sizes of the tables the session creates; needs
// an open database.
int16_t SetBlockSizes(int32_t session, int32_t indexPageSize, int32_t blobBlockSize);
// The debug log level 0..4 (other values are clamped); remote sessions: 0.
int16_t SetLogLevel(int32_t session, int32_t level);
// Stores id, user name, first name and further text; sets the private
// directory and creates it (a failure to create it is ignored).
int16_t SetConnectionInfo(int32_t session, const TVlxConnectionRecord* record);
// "AUTO", no private directory, "Undefined", no further text, a connection
// id drawn from the random generator (1..2147483646).
int16_t GetDefaultConnectionInfo(int32_t session, TVlxConnectionRecord* record);
// Asked when a table's password is wrong; remote sessions: 0, not kept.
int16_t SetPasswordCallback(int32_t session, TVlxPasswordCallback callback);
// Exact column names, the "^" exchange, the record lock wait (ms).
int16_t SetSessionOptions(int32_t session, int32_t exactColumnNames, int32_t caretSwap, int32_t lockWait);

// ---- tables of a session (VlxEngTables.cpp)

// Closes the relations no one uses; needs an open database.
int16_t CloseUnusedTables(int32_t session);
// 1 when the table file exists (".dat" added without an extension), else 0.
int16_t TableExists(int32_t session, const char* tableName);
// The relation handle of an open table of that name, 0 when none.
int16_t FindRelation(int32_t session, const char16_t* tableName);
// The relation handle; -2 when 255 tables are open, -12 for a wrong
// password (after the password callback), -1 for another failure, -102
// when the open raised (engine error 123 recorded).
int16_t OpenRelation(int32_t session, const char16_t* tableName, const char16_t* password, int16_t mode,
                     int32_t flag, int32_t datasetFlag);
// Creates the table and opens and closes it once: 0, -14, -105.
int16_t CreateTable(int32_t session, const TVlxTableDescriptor* descriptor, const char16_t* password,
                    int32_t columnCount, const TVlxFieldSpec* columns, int32_t keyCount,
                    const TVlxKeySpec* keys, int32_t checkCount, const TVlxCheckRecord* checks,
                    int32_t ruleCount, const TVlxForeignKeyRecord* rules);
// 0, -12 for wrong credentials, -51 for any other failure, -105.
int16_t DeleteTable(int32_t session, const char16_t* tableName, const char16_t* password);

// ---- open tables (VlxEngRelations.cpp)

// Closes the table and the relation tables of its Relation columns: 0, -51.
int16_t CloseRelation(int32_t relation);
// File name, level, language driver, encryption mode and capacity of an
// engine table.
int16_t GetTableInfo(int32_t relation, TVlxTableDescriptor* descriptor);
// The file name the relation gives a relation table of that name.
int16_t GetTableFileName(int32_t relation, const char* tableName, char* buffer, int32_t maximum);
// The record count (0 when the relation cannot count); -101 for an invalid
// handle.
int32_t GetHighestRecordNo(int32_t relation);
int16_t GetCheckCount(int32_t relation);
// index 0-based: 0, -16 outside the count.
int16_t GetCheck(int32_t relation, int32_t index, TVlxCheckRecord* record);
int16_t GetForeignKeyCount(int32_t relation);
// number 1-based: 0, -10 outside the count.
int16_t GetForeignKey(int32_t relation, int32_t number, TVlxForeignKeyRecord* record);
int16_t GetFulltextIndexCount(int32_t relation);
// Name, field list and dictionary table of full-text index number (1-based):
// 0; -16 for no such index; -32 after the name when it cannot be opened.
int16_t GetFulltextIndex(int32_t relation, int32_t number, TVlxFulltextIndexRecord* record);
// The next AutoInc value of an engine table follows the highest id of its
// record-id index; remote relations: -107.
int16_t UpdateAutoIncCounter(int32_t relation);
// The names of the index slots from the first to the last, joined by ",".
int16_t GetIndexNames(int32_t relation, char* buffer, int32_t maximum);
// The definition text: 2 for the primary index, 1 for another unique one,
// else 0; -16 unknown, -32 cannot be opened; -17 with an empty text.
int16_t GetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int32_t maximum,
                           int32_t option, int32_t flag);
// The name of the first Relation column that refers to the other relation
// (the buffer holds a list of such names, each ended by a zero).
int16_t GetLinkColumns(int32_t relation, int32_t otherRelationNo, char* buffer, int32_t maximum);

// Creates a user index from a definition text ("Name, -Qty"); the value is
// the expected record count, a flag other than 0 makes it unique. 0; -18
// when the table refuses (its message, e.g. -176 for an invalid name, in the
// session's error state); -17 for a relation that is no engine table.
int16_t CreateIndex(int32_t relation, const char* indexName, const char* definition, int32_t flag,
                    int32_t value, const TVlxProgress& progress);
// A full-text index over the columns (names joined by ",") with its
// dictionary table: 0, -18 when none was made, -32 when it cannot be opened,
// -102 when the table raised (engine error 123 recorded, e.g. a dictionary
// without an index on its keyword column), -17.
int16_t CreateFulltextIndex(int32_t relation, const char* indexName, const char* fieldList,
                            const char* dictionary, const TVlxProgress& progress);

// ---- cursors (VlxEngCursors.cpp): their life and column information

// The lowest free slot of the cursor table gets a cursor on the relation:
// its handle; -2 when all 255 slots are taken; -17; -102 when opening the
// cursor raised (engine error 123 recorded, the slot free again).
int16_t OpenCursor(int32_t relation, const char* cursorName);
// Closes and frees the cursor and empties its slot: 0, -101.
int16_t CloseCursor(int32_t cursor);
// The relation handle of the cursor's relation.
int16_t GetCursorRelation(int32_t cursor);
int16_t GetTableLevel(int32_t cursor);
// 1 when the relation was opened with a write right, else 0.
int16_t CanModify(int32_t cursor);
int16_t GetColumnCount(int32_t cursor);
// The engine type code; -10 for a column outside 1..count.
int16_t GetColumnType(int32_t cursor, int32_t column);
// Fills the column record (a Char column as String of size 1); -10 and the
// record untouched for a column outside 1..count.
int16_t GetColumnSpec(int32_t cursor, int32_t column, TVlxFieldSpec* spec);
// The column number of a name (cut to 40 characters); 0 for a qualified
// name ("t.c") or a name the relation does not have.
int16_t GetColumnNo(int32_t cursor, const char* columnName);
// The ordinal of a value text of an Enum column, 0 when it is none.
int16_t GetEnumOrdinal(int32_t cursor, int32_t column, const char* valueText);
// Bytes of the relation's record buffer.
int16_t GetRecordSize(int32_t cursor);

// ---- cursors (VlxEngCursorRecords.cpp): moves, records, buffers, blobs.
// Every function answers -101 for an invalid cursor handle.

// Local cursors only (remote: -101); an empty callback removes it.
int16_t SetCursorCallback(int32_t cursor, TVlxRecordChangeCallback callback);
// Records in the cursor's view.
int32_t GetRecordCount(int32_t cursor);
// 1 on the first or last record; -11 for an empty view, -201 on a read
// error.
int16_t First(int32_t cursor);
int16_t Last(int32_t cursor);
// Forwards (positive) or backwards: 0, -11 at an end, -201.
int16_t MoveBy(int32_t cursor, int32_t distance);
// The physical number of the current record (-1 without one, 0 for a new
// record not yet written).
int32_t GetRecordNo(int32_t cursor);
// The record number when it lies in the view, else -11.
int32_t GotoRecordNo(int32_t cursor, int32_t recordNo);
// The 1-based place of the current record in the view's order.
int32_t GetRecordPosition(int32_t cursor);
// The position, or -11.
int32_t GotoPosition(int32_t cursor, int32_t position);
// 1: positions are sequence numbers.
int16_t IsSequenced(int32_t cursor);
// Rebuilds the view; with a flag other than 0 the relations first take over
// the changes of other users. 0.
int16_t RefreshCursor(int32_t cursor, int32_t flag);
// 0 when record 1 comes first in the cursor's order, 1 at the same place, 2
// when record 2 comes first; -16 for an unknown index in index order.
int16_t CompareRecords(int32_t cursor, const char* indexName, int32_t recordNo1, int32_t recordNo2);

// Insert state with an empty record or a copy of the current one: 0, -25.
int16_t NewRecord(int32_t cursor);
int16_t DuplicateRecord(int32_t cursor);
// 0; -57 when not inserting; -25 when the write fails.
int16_t PostNewRecord(int32_t cursor);
// 0; -57 when not inserting.
int16_t CancelNewRecord(int32_t cursor);
// 0; -31 when the record cannot be edited.
int16_t EditRecord(int32_t cursor);
// 0; -57 when not editing; -25 when the write fails.
int16_t PostRecord(int32_t cursor);
int16_t CancelRecord(int32_t cursor);
// 0; -20 when the delete fails.
int16_t DeleteRecord(int32_t cursor);
// Copies min(size, record size) bytes of the current record: 0.
int16_t GetRecordBuffer(int32_t cursor, void* buffer, int32_t size);
// Copies min(size, record size) bytes into the current record: 0.
int16_t PutRecordBuffer(int32_t cursor, const void* buffer, int32_t size);
// The RecordId column's value, 0 without one.
int32_t GetRecordId(int32_t cursor);
// 0 (nothing written without a RecordId column); -101 for a relation that
// is no engine table.
int16_t SetRecordId(int32_t cursor, int32_t recordId);
// Loads a memo, blob or wide-memo value of the current record: its size in
// bytes, its type word in typeWord; -10 for another column, -100.
int32_t GetBlobSize(int32_t cursor, int32_t column, int32_t recordFlag, int16_t* typeWord);
// Copies at most length bytes of the loaded value, never more than it
// holds: 0, -100.
int16_t GetBlobData(int32_t cursor, void* buffer, int32_t length);
// Stores a value for the record being inserted or edited: 0; -10 for
// another column type or an odd wide-memo length; -57 when not editing;
// -100.
int16_t PutBlob(int32_t cursor, int32_t column, const void* buffer, int32_t length);

// ---- cursors (VlxEngViews.cpp): orders, filters, searching, marks and full
// text. Every function answers -101 for an invalid cursor handle.

// The order of an index by name, physical order for an empty name: 0; -16
// for an index that is missing or cannot be used.
int16_t SetIndex(int32_t cursor, const char* indexName);
// "" or "Nummer" physical order, "Markierung" the marked records (only with
// keepMarks), else an open index by name: 0; -15 for any other name.
int16_t SetAccessPath(int32_t cursor, const char* accessPath, int32_t keepMarks);
// Searches the key an index makes of the caller's record (size bytes, at
// most the record size are read): the record number found, or 0; -16 for an
// unknown index. partial in: only an equal key counts; out: whether the key
// found equals the one searched.
int32_t FindKey(int32_t cursor, const char* indexName, const void* record, int32_t size, uint8_t* partial);
// An SQL search condition as the cursor's filter (empty or absent: none);
// flags 0x10 compare texts without case, 0x20 make a trailing "*" a prefix.
// 0; -44 when the condition is not valid (its error in the session), the
// old filter then stays.
int16_t SetFilter(int32_t cursor, const char16_t* condition, int32_t flags);
// Shows the filtered records (flag other than 0) or all again: 0; -15 when
// switching off a filter that is not shown.
int16_t ActivateFilter(int32_t cursor, int32_t flag);
// An engine-language condition over the cursor's view: flags & 15 mark (1),
// toggle (2) or unmark (3) the matches in the marked-record list, or move to
// the first one (4, 5); flags 0x10 and 0x20 as for SetFilter. The number of
// matches; -44 for a condition that does not compile; -47, -203.
int32_t SearchRecords(int32_t cursor, const char16_t* condition, int32_t flags,
                      const TVlxSearchProgress& progress);
// The next (direction > 0) or previous record of the marked-record list,
// from the first or last record with fromEnd: 1; -11 none (the cursor stays);
// -31 the table cannot be read-locked.
int32_t SeekMarkedRecord(int32_t cursor, int32_t direction, int32_t fromEnd);
// Sorts the marked-record list by an index (a name or a definition text;
// empty: record numbers): 0, -16.
int16_t SortMarkedRecords(int32_t cursor, const char* indexName);
// Restricts the view to the records a full-text search of the index (empty:
// the first) finds; mode 1 replaces the restriction, 2 toggles, 3 removes,
// 6 keeps only the hits of the filtered records. The search's result, or
// its failure (e.g. -6 for an unknown index). An empty text lifts the
// restriction.
int16_t SetFulltextFilter(int32_t cursor, const char* indexName, const char16_t* text, int32_t mode);
// The full-text restriction from a search record: its index table must be
// open in the cursor's session (-17); with flag the hits narrow the filtered
// records, without they replace the restriction.
int32_t FulltextSearch(int32_t cursor, const TVlxFulltextSearchRecord* record, int32_t flag,
                       const TVlxSearchProgress& progress);

// ---- export and import (VlxEngTransfer.cpp, VlxEngTransferFiles.cpp)
//
// Local cursors only: any other handle answers -101; the entry points by
// format answer -107 for a remote cursor (ExportToVlx is sent to the
// server). The session's StopRequested is false before and after each run.
// Failures leave the engine's number and message in the session's error
// state, and the source text of that state tells how far the run came
// ("Erfolgreich exportiert: n", "Erfolgreich importiert: n, Feld: text").

// Writes the records of the cursor's view that pass the filter (engine
// language, 8-bit; empty: every record) into the external table, one row
// each, the values of column i into column columns[i - 1] (entries outside
// the table's columns are left out). Progress about every hundredth record
// and at the start and end; an answer of 1 stops the export. The records
// written (also when stopped: error 114 recorded); -204 when the filter
// does not compile or uses other relations (7), the read locks are refused,
// a value cannot be read (2 with the table's file name; that record is not
// written) or the external table fails (3 with its file name).
int32_t ExportToTable(int32_t cursor, TExternalTable& table, const TColumnList& columns, const char* filter,
                      const TVlxTransferProgress& progress);
// Applies the rows of the external table to the cursor's table in the mode,
// column i filled from column columns[i - 1] (0 or above the table's
// columns: not filled; a RecordId column only with keepIds). The rows whose
// new record passes the filter are appended, rewrite or delete the record
// with the same key in the cursor's index order (no order: no key is
// found). Progress for every row. The records applied; -30 without write
// access (34); -205 at the first row that fails (its value, its append,
// rewrite or delete: errors counts it), when the file cannot be opened (1)
// or read (2), or the table cannot be flushed (3); the rows applied before
// stay. A row holding more values than the file has columns fails (153), and
// so does, with takenValues above 0 (the columns are taken by position), a
// row holding a value that is not empty past its first takenValues; a file
// whose rows all hold its declared columns (dBase, an engine table) and
// that declares more than takenValues fails so before any row is applied.
int32_t ImportFromTable(int32_t cursor, TExternalTable& table, TVlxBatchMode mode, const TColumnList& columns,
                        const char* filter, uint8_t reserved, bool keepIds,
                        const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues = 0);

// The entry points by format: each makes its external table for the file
// and runs the loop above. A failure to set up the table answers -204 or
// -205 (an ETable's number recorded).
int32_t ExportToDBase(int32_t cursor, const char* fileName, TVlxCharSet charSet, const TColumnList& columns,
                      const char* filter, const TVlxTransferProgress& progress);
int32_t ExportToText(int32_t cursor, const char* fileName, char quote, char separator, bool columnNames,
                     TVlxCharSet charSet, const TColumnList& columns, const char* filter,
                     const TVlxTransferProgress& progress);
int32_t ExportToXml(int32_t cursor, const char* fileName, const TColumnList& columns, const char* filter,
                    const TVlxTransferProgress& progress);
// A new engine table (".dat" added without an extension) with the columns
// and level of the cursor's table, calculated columns becoming stored ones.
int32_t ExportToVlx(int32_t cursor, const char* fileName, const TColumnList& columns, const char* filter,
                    const TVlxTransferProgress& progress);
int32_t ImportFromDBase(int32_t cursor, const char* fileName, TVlxBatchMode mode, TVlxCharSet charSet,
                        const TColumnList& columns, const char* filter, uint8_t reserved, bool keepIds,
                        const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues = 0);
int32_t ImportFromText(int32_t cursor, const char* fileName, TVlxBatchMode mode, char quote, char separator,
                       bool columnNames, TVlxCharSet charSet, const TColumnList& columns, const char* filter,
                       uint8_t reserved, bool keepIds, const TVlxTransferProgress& progress, int32_t& errors,
                       int32_t takenValues = 0);
// The password and the value are accepted and have no effect.
int32_t ImportFromVlx(int32_t cursor, const char* fileName, const char* password, int16_t value,
                      TVlxBatchMode mode, const TColumnList& columns, const char* filter, uint8_t reserved,
                      bool keepIds, const TVlxTransferProgress& progress, int32_t& errors,
                      int32_t takenValues = 0);
// ---- links (VlxEngLinks.cpp)

// How the table hangs below its master in the session's link model: the
// master's relation handle with the key texts of both sides (for a table
// reached through an n:m relation table, the Relation column's name on the
// side that owns it); 0 without a master (buffers untouched); -103 when a
// side is longer than its maximum; -95 when the detail's index cannot be
// opened.
int16_t GetMasterLink(int32_t relation, char* masterSide, char* detailSide, int32_t masterMaximum,
                      int32_t detailMaximum);
// GetMasterLink with the other relation (a relation handle or number of the
// same session) as the model's root for the time of the call: 2 when the
// table hangs directly below it, 1 when through other tables, else
// GetMasterLink's result.
int16_t GetLinkFieldsTo(int32_t relation, int32_t otherRelationNo, char* masterSide, char* detailSide,
                        int32_t masterMaximum, int32_t detailMaximum);
// Insert state with the link columns taken from the master cursor's current
// record; both must be local cursors (-101): 0, -25.
int16_t NewLinkedRecord(int32_t cursor, int32_t masterCursor);
// Restricts the cursor to the records linked to record masterRecordNo of
// the master cursor's relation through the link text
// ("$Detail[$a]=$Master[$b]"; empty: the session's own links; "[]" on one
// side: the Relation column the other side names), sorted by the key fields
// (an index definition) when given: 0; -16 for a master of another session;
// -154 for "[]" on a column that is no Relation column; -50 when the join
// cannot be built.
int16_t SetMasterLink(int32_t cursor, int32_t masterCursor, int32_t masterRecordNo, const char* linkSpec,
                      const char* keyFields);
// For a Link or Relation column: the record id of the linked table's record
// whose indication is the text (match 2) or the next one (match 1); 0 with
// match 0 when none follows; -10 for other columns, -11 without an
// indication index, -1 when the linked table is not open.
int32_t ResolveLink(int32_t cursor, int32_t column, const char16_t* text, int16_t* match);
// The indication of the linked table's record with the id, cut to maximum
// characters and terminated, copied only on success: 0, -10.
int16_t GetLinkedRecordText(int32_t cursor, int32_t column, int32_t recordId, char16_t* buffer, int32_t maximum);
// A cursor "RelTable_Access" on the relation table of the Relation column,
// limited to the entries of the record's id (from the buffer, else the
// current record): its handle; -22 without a record id column, -10 for a
// name that is no Relation column, -154 when the relation table is not
// open, or OpenCursor's failure.
int16_t OpenRelationCursor(int32_t cursor, const void* record, int32_t bufferSize, const char* columnName);
// On a relation-table cursor: the entry (source, old) becomes (source, new);
// old 0 inserts (source, new), new 0 deletes the entry; 0 when old equals
// new; -11 when the entry is not there; a failed write's negative result.
int16_t UpdateRelationEntry(int32_t cursor, int32_t sourceId, int32_t oldTargetId, int32_t newTargetId);

} // namespace VlxEng
