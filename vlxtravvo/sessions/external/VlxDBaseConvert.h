// Whole tables to dBase and back, at the level of a relation: the record
// loops of the engine language's two conversions.  The session finds or
// opens the engine table, makes the temporary accessor whose view is written
// and creates or deletes the new table; these routines do the rest:
//
//   RelationToDbf   the dBase file (".dbf" always) with its memo file from
//                   the first n columns of a relation, one record per record
//                   of the view, with progress, cancelling and the warnings
//                   of numbers that do not fit their fields;
//   OpenDbfForImport, ImportDbfRecords
//                   a dBase file opened for a new table (".DBF" added) and
//                   its records inserted into the relation made from its
//                   fields, deleted records skipped.
//
// Failures are recorded in the session's error state (through the relation,
// or the services object before there is one) with the file or table name,
// and answered as the positive engine error number; 0 is success.
//
// Calls VlxDBase, VlxDBaseColumns, the relation base and the storage's file
// systems.
#pragma once

#include "VlxDBase.h"
#include "VlxDBaseColumns.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TVlxRelation;
class TVlxServices;

// The records written by the export, walked from First to the end: the view
// of the session's temporary accessor on the relation.
class TVlxDbfRecordSource {
public:
    virtual ~TVlxDbfRecordSource() = default;
    // The records of the view (for progress).
    virtual int64_t RecordCount() = 0;
    // Make the first or next record current; false when there is none.
    virtual bool First() = 0;
    virtual bool Next() = 0;
    // The 8-bit text of column (from 1) of the current record, in the
    // engine's text forms: a memo's whole text, a wide memo's converted to
    // 8-bit, empty for no value.  0, or a negative engine error that the
    // source has recorded.
    virtual int32_t GetText(int32_t column, std::string& text) = 0;
};

// Called with (done, total) records; an answer of 1 cancels.
using TVlxDbfProgress = std::function<int32_t(int64_t done, int64_t total)>;

// What a conversion did.
struct TVlxDbfTransfer {
    // Records written to the dBase file, or inserted into the table.
    int64_t Records = 0;
    // Values written as "*" because they do not fit their fields.
    int64_t Warnings = 0;
};

namespace VlxDBase {

// The columns of a relation as dBase fields are made from them.
std::vector<TVlxDBaseColumnSource> ColumnSourcesOf(const TVlxRelation& relation);
// Header and fields for the first n columns of the relation (all when n is
// below 1 or above their number); see DefineDbfFromColumns.
int32_t DefineDbfFromRelation(TVlxDBaseFile& file, const TVlxRelation& relation, int32_t n);
// Where each column of the relation lies in its record image.
std::vector<TVlxDbfColumnLayout> RecordLayoutOf(const TVlxRelation& relation);

// Writes the records of the view into a new dBase file: the name gets the
// extension ".dbf" (any other is replaced); fields for the first n columns
// (all when n < 1); texts and memos converted to OEM for tables below level
// 2.  Progress: step = records / 20 (at least 1); before record k is written
// when k is a multiple of the step, and once more with (records, records)
// after the last.  Results:
//   0      done (values too long for their fields are filled with "*";
//          each is recorded as error 81 naming the field and the record,
//          and counted)
//   3      the file cannot be created or written (error 3, the file name);
//          the records written so far stay
//   114    cancelled (error 114): both files are deleted
//   144, 152  a column without a field, a structure too large for dBase
//   other  a text the source cannot give (its own error), or a text that a
//          number field cannot take (46)
int32_t RelationToDbf(TVlxRelation& relation, TVlxDbfRecordSource& records, TkxFileSystem* fileSystem,
                      const std::string& fileName, int32_t n, const TVlxDbfProgress& progress,
                      TVlxDbfTransfer* transfer = nullptr);

// The dBase file name of an import: ".DBF" added to the name (the file layer
// finds the file whatever its letter case).
std::string ImportFileName(const std::string& name);
// Opens the dBase file of an import for reading: 0, 129 for a version byte
// not accepted ("The version of the dBase file is unknown"), else 1 ("Cannot
// open file", the file name); recorded in the services' error state.
int32_t OpenDbfForImport(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& fileName,
                         TVlxDBaseFile& file);
// Inserts the records 1 to the header's record count into the open relation
// (made from the file's fields, column i from field i) and flushes it.
// Records flagged as deleted are skipped whole.  Progress: step = count / 20
// (at least 1), before record k is read when k is a multiple of the step.
// Results (recorded through the relation):
//   0      done
//   2      a record cannot be read (the dBase file name)
//   3      a record cannot be inserted or the table not flushed (the table
//          name)
//   46, 137  a field that is not a number or not a date (its text)
//   81     a number outside its column's range, or a date that does not
//          exist (the field and the record)
//   114    cancelled; the caller deletes the new table
//   other  a memo that cannot be stored (the relation's own error)
// The records inserted before a failure stay in the table.
int32_t ImportDbfRecords(TVlxRelation& relation, TVlxDBaseFile& file, const TVlxDbfProgress& progress,
                         TVlxDbfTransfer* transfer = nullptr);

} // namespace VlxDBase
