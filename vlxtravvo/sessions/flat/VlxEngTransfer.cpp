// The export and import loops of the flat interface: the records of a local
// cursor written into an external table, and the rows of an external table
// applied to the cursor's table in one of the five batch modes. Both run to
// their end within one call: the external table is opened and closed, the
// locks taken and released inside it.
//
// Uses the cursor, its local session (relations, default accessors, locks,
// the StopRequested flag), the session's compiler and solver for the filter,
// and the external table's interface; never a format of its own.
#include "VlxEng.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxCoder.h"
#include "VlxCoreSolver.h"
#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxDbContext.h"
#include "VlxEngHandles.h"
#include "VlxEngText.h"
#include "VlxExtTable.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxRelationSets.h"
#include "VlxSolver.h"
#include "VlxTable.h"
#include "VlxTableColumns.h"
#include "kxReleaseGuard.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// Engine messages of the loops.
constexpr int32_t kOpenFailed = 1;       // "Cannot open file \"%s\""
constexpr int32_t kReadFailed = 2;       // "Error while reading from file \"%s\""
constexpr int32_t kWriteFailed = 3;      // "Error while writing to file \"%s\""
constexpr int32_t kInvalidCondition = 7; // "The search-condition is invalid: %s"
constexpr int32_t kNoPermission = 34;
constexpr int32_t kNoNullValues = 47; // "\"%s\" does not accept NULL values"
constexpr int32_t kCanceled = 114;
constexpr int32_t kExternalTable = 153; // "External table error: %s"
constexpr int32_t kUnknownError = 52;    // "Unknown error: %s"
constexpr int32_t kNotEnoughMemory = 99;

// Rows between two flushes of the external table.
constexpr int32_t kFlushRows = 100;

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The error number the session's state holds (positive), else the fallback.
int32_t RecordedError(TVlxServices& services, int32_t fallback)
{
    return services.ErrorNumber() < 0 ? -services.ErrorNumber() : fallback;
}

// Records the failure unless the operation that failed recorded one.
void RecordUnlessRecorded(TVlxServices& services, int32_t result, const std::string& text)
{
    if (services.ErrorNumber() >= 0)
        services.SetError(result < 0 ? -result : kReadFailed, text);
}

// Resets the session's StopRequested flag at the start and the end of a run.
class TStopFlag {
public:
    explicit TStopFlag(TVlxLocalSession& session) : session_(session) { session_.StopRequested = false; }
    ~TStopFlag() { session_.StopRequested = false; }
    TStopFlag(const TStopFlag&) = delete;
    TStopFlag& operator=(const TStopFlag&) = delete;

private:
    TVlxLocalSession& session_;
};

// Dates and numbers apart while a loop evaluates its filter: a date written
// as 10/2/1999 is a quotient, and comparing a date column with it is refused
// with a type mismatch rather than selecting by accident.
class TDatesApart {
public:
    explicit TDatesApart(TVlxSolver* solver) : solver_(solver)
    {
        if (solver_ != nullptr) {
            saved_ = solver_->DatesApartFromNumbers;
            solver_->DatesApartFromNumbers = 1;
        }
    }
    ~TDatesApart()
    {
        if (solver_ != nullptr)
            solver_->DatesApartFromNumbers = saved_;
    }
    TDatesApart(const TDatesApart&) = delete;
    TDatesApart& operator=(const TDatesApart&) = delete;

private:
    TVlxSolver* solver_;
    uint8_t saved_ = 0;
};

// The filter compiled for the cursor's relation: 0, or the failure (the
// compiler's error recorded, or 7 with the filter text when the condition
// reaches relations outside the cursor's set). An empty filter gives no
// code: every record passes.
int32_t CompileFilter(TVlxServices& services, TVlxCursor& cursor, const std::string& filter,
                      std::string& code)
{
    code.clear();
    if (filter.empty())
        return 0;
    TVlxCoder* coder = services.Coder();
    if (coder == nullptr) {
        services.SetError(kInvalidCondition, filter);
        return -kInvalidCondition;
    }
    TVlxTableSet tables {};
    const int16_t compiled
        = coder->CompileInSession(0, cursor.GetRelationNo(), AnsiToWide(filter), tables, code);
    if (compiled < 0) {
        RecordUnlessRecorded(services, compiled, filter);
        return compiled;
    }
    if (!VlxServices::RelSetIsSubset(tables, cursor.GetRelationSet())) {
        services.SetError(kInvalidCondition, filter);
        return -kInvalidCondition;
    }
    return 0;
}

// Releases the table after a failure; what it could not write is the
// failure already recorded.
void CloseQuietly(TExternalTable& table)
{
    try {
        table.Close();
    } catch (...) {
    }
}

TVlxCoreSolver* CoreSolver(TVlxServices& services)
{
    return dynamic_cast<TVlxCoreSolver*>(services.Solver());
}

// Whether the engine column's text may start with blanks that the external
// table should not see.
bool IsPaddedNumber(int32_t type)
{
    return type == ftInt16 || type == ftFloat || type == ftByte || type == ftLongInt;
}

// The stored form of a blob holding the bytes: its type word (0, as the
// dataset writes it) and the bytes.
std::string BlobOfBytes(const std::string& bytes)
{
    std::string blob(2, '\0');
    blob += bytes;
    return blob;
}

// ---------------------------------------------------------------- export

// How the export reads a column, each straight from the record's stored
// value as the cursor read it (the export holds the read locks throughout):
// 8-bit text (every type but the wide and large ones), a memo's 8-bit text,
// wide text (WideString), a wide memo's text, or nothing (a blob).
enum class TExportForm : uint8_t { Ansi, Memo, Wide, WideMemo, Empty };

struct TExportColumn {
    int32_t Column;
    // 0-based column of the external table.
    int32_t Target;
    TExportForm Form;
    bool TrimLeft;
};

// The cursor's columns that reach the external table, in column order.
std::vector<TExportColumn> ExportColumns(TVlxRelation& relation, const TColumnList& columns,
                                         int32_t externalColumns)
{
    std::vector<TExportColumn> plan;
    const int32_t count = std::min<int32_t>(relation.GetColumnCount(), static_cast<int32_t>(columns.size()));
    for (int32_t column = 1; column <= count; ++column) {
        const int32_t target = columns[static_cast<size_t>(column - 1)];
        // A column list entry outside the external table's columns leaves
        // the column out.
        if (target < 1 || target > externalColumns)
            continue;
        const int32_t type = relation.GetColumnType(column);
        TExportForm form = TExportForm::Ansi;
        if (type == ftBlob)
            form = TExportForm::Empty;
        else if (type == ftMemo)
            form = TExportForm::Memo;
        else if (type == ftWideMemo)
            form = TExportForm::WideMemo;
        else if (type == ftWideString)
            form = TExportForm::Wide;
        plan.push_back({column, target - 1, form, IsPaddedNumber(type)});
    }
    return plan;
}

// The values of one record, read before any of them goes to the external
// table (a record is written whole or not at all). The texts keep their
// memory from record to record.
class TExportRow {
public:
    explicit TExportRow(std::vector<TExportColumn> plan)
        : plan_(std::move(plan)), ansi_(plan_.size()), wide_(plan_.size())
    {
    }

    // 0, or the failure of the first column whose text cannot be read.
    int32_t Read(TVlxAccessor& accessor, TVlxRelation& relation)
    {
        const uint8_t* record = accessor.GetRecordBuffer();
        for (size_t i = 0; i < plan_.size(); ++i) {
            const TExportColumn& column = plan_[i];
            std::string& text = ansi_[i];
            switch (column.Form) {
            case TExportForm::Empty:
                text.clear();
                break;
            case TExportForm::Memo: {
                const int32_t read = relation.ReadMemoField(record, column.Column, 1, -1, text);
                if (read < 0)
                    return read;
                break;
            }
            case TExportForm::Wide:
                relation.GetFieldAsWideText(record, column.Column, wide_[i]);
                break;
            case TExportForm::WideMemo: {
                const int32_t read = relation.ReadWideMemoField(record, column.Column, wide_[i]);
                if (read < 0)
                    return read;
                break;
            }
            case TExportForm::Ansi:
                relation.GetFieldAsText(record, column.Column, text);
                if (column.TrimLeft) {
                    const size_t first = text.find_first_not_of(' ');
                    text.erase(0, first == std::string::npos ? text.size() : first);
                }
                break;
            }
        }
        return 0;
    }

    void WriteTo(TExternalTable& table) const
    {
        for (size_t i = 0; i < plan_.size(); ++i) {
            if (plan_[i].Form == TExportForm::Wide || plan_[i].Form == TExportForm::WideMemo)
                table.SetFieldText(plan_[i].Target, wide_[i]);
            else
                table.SetFieldAnsi(plan_[i].Target, ansi_[i]);
        }
    }

private:
    std::vector<TExportColumn> plan_;
    std::vector<std::string> ansi_;
    std::vector<std::u16string> wide_;
};

class TExportRun {
public:
    TExportRun(TVlxCursor& cursor, TExternalTable& table, const TColumnList& columns,
               const TVlxTransferProgress& progress)
        : cursor_(cursor), session_(*cursor.GetSession()), services_(*session_.GetServices()), table_(table),
          columns_(columns), progress_(progress)
    {
    }

    int32_t Run(const std::string& filter)
    {
        TStopFlag stop(session_);
        TVlxRelation* relation = cursor_.GetRelation();
        if (relation == nullptr)
            return VlxEngResult::InvalidCursor;
        // What the session holds afterwards is this run's.
        services_.ClearError();
        const TVlxRelationSet relations = cursor_.GetRelationSet();
        std::string code;
        if (CompileFilter(services_, cursor_, filter, code) < 0)
            return Failed();
        const int32_t locked = session_.BeginReadRelations(relations);
        if (locked < 0) {
            RecordUnlessRecorded(services_, locked, relation->GetTableName());
            return Failed();
        }
        TVlxDbContext context(&session_);
        for (int32_t n = 1; n <= TVlxLocalSession::kMaxRelationNo; ++n)
            if (VlxServices::RelSetContains(relations, n))
                context.Bind(n,
                             n == cursor_.GetRelationNo() ? cursor_.GetAccessor() : session_.GetAccessor(n));
        context.SetCurrentRelation(cursor_.GetRelationNo());
        // Given back however the run ends (the caller's progress routine
        // may throw).
        TkxReleaseGuard reading([&] {
            context.Clear();
            session_.EndReadRelations(relations);
        });

        const int32_t total = std::max(cursor_.GetRecordCount(), 0);
        step_ = std::max(total / 100, 1);
        Report(0, total);
        bool failed = false;
        try {
            Walk(*relation, context, code, total);
            failed = failed_;
        } catch (const ETable& error) {
            // A table that refuses a value says why; anything else it
            // raised means the file could not be written.
            failed = true;
            table_.Abandon();
            if (error.HasArgument())
                services_.SetError(error.ErrorNumber(), error.Argument());
            else
                services_.SetError(kWriteFailed, table_.FileName());
        } catch (...) {
            failed = true;
            table_.Abandon();
            services_.SetError(kWriteFailed, table_.FileName());
        }
        if (!failed) {
            try {
                table_.Close();
            } catch (const ETable& error) {
                failed = true;
                if (error.HasArgument())
                    services_.SetError(error.ErrorNumber(), error.Argument());
                else
                    services_.SetError(kWriteFailed, table_.FileName());
            } catch (...) {
                failed = true;
                services_.SetError(kWriteFailed, table_.FileName());
            }
        }
        Report(visited_, total);
        reading.Release();
        if (failed)
            return Failed();
        // The file is complete; what it could not hold as given stays in
        // the session for the caller to report.
        if (cancelled_)
            services_.SetError(kCanceled, std::string());
        else if (!table_.Losses.Empty())
            services_.SetError(kExternalTable, table_.Losses.Text());
        return written_;
    }

private:
    void Report(int32_t done, int32_t total)
    {
        if (progress_)
            session_.StopRequested = progress_(done, total) == 1;
    }

    // Opens the table and writes the records; a failure inside the loop
    // that raises nothing sets failed_ and leaves the table open.
    void Walk(TVlxRelation& relation, TVlxDbContext& context, std::string& code, int32_t total)
    {
        table_.Writing = 1;
        table_.Open();
        session_.StopRequested = false;
        const int32_t externalColumns = table_.GetColumnCount();
        TVlxCoreSolver* solver = code.empty() ? nullptr : CoreSolver(services_);
        if (!code.empty() && solver == nullptr) {
            services_.SetError(kInvalidCondition, std::string());
            Fail();
            return;
        }
        TDatesApart datesApart(solver);
        TVlxAccessor& accessor = *cursor_.GetAccessor();
        TExportRow row(ExportColumns(relation, columns_, externalColumns));
        int32_t moved = cursor_.First();
        while (moved >= 0 && !session_.StopRequested) {
            bool passes = true;
            if (solver != nullptr) {
                uint16_t level = 0;
                int16_t error = 0;
                passes
                    = solver->ExecuteInContext(&context, cursor_.GetRelationNo(), code, level, error, emRun);
                if (error != 0) {
                    RecordUnlessRecorded(services_, -error, relation.GetTableName());
                    Fail();
                    return;
                }
            }
            if (passes) {
                // A record is written whole or not at all.
                if (row.Read(accessor, relation) < 0) {
                    services_.SetError(kReadFailed, relation.GetFileName());
                    Fail();
                    return;
                }
                table_.Append();
                row.WriteTo(table_);
                table_.Post();
                ++written_;
                if (written_ % kFlushRows == 0)
                    table_.Flush();
            }
            ++visited_;
            if (visited_ % step_ == 0)
                Report(visited_, total);
            moved = cursor_.MoveBy(1);
        }
        cancelled_ = session_.StopRequested;
        // -11 is the end of the view; anything else a failed read whose
        // message the cursor left in the session.
        if (moved < 0 && moved != -11) {
            RecordUnlessRecorded(services_, kReadFailed, relation.GetFileName());
            Fail();
        }
    }

    void Fail()
    {
        failed_ = true;
        table_.Abandon();
    }

    int32_t Failed()
    {
        const int32_t number = RecordedError(services_, kWriteFailed);
        services_.SetSourceError(number, services_.ErrorText(), false,
                                 "Erfolgreich exportiert: " + std::to_string(written_), 0);
        return VlxEngResult::ExportFailed;
    }

    TVlxCursor& cursor_;
    TVlxLocalSession& session_;
    TVlxServices& services_;
    TExternalTable& table_;
    const TColumnList& columns_;
    const TVlxTransferProgress& progress_;
    int32_t step_ = 1;
    int32_t written_ = 0;
    int32_t visited_ = 0;
    bool failed_ = false;
    bool cancelled_ = false;
};

// ---------------------------------------------------------------- import

class TImportRun {
public:
    TImportRun(TVlxCursor& cursor, TExternalTable& table, TVlxBatchMode mode, const TColumnList& columns,
               bool keepIds, const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues)
        : cursor_(cursor), session_(*cursor.GetSession()), services_(*session_.GetServices()), table_(table),
          mode_(mode), columns_(columns), keepIds_(keepIds), takenValues_(takenValues), progress_(progress),
          errors_(errors)
    {
    }

    int32_t Run(const std::string& filter)
    {
        TStopFlag stop(session_);
        TVlxRelation* relation = cursor_.GetRelation();
        if (relation == nullptr)
            return VlxEngResult::InvalidCursor;
        if (cursor_.CanModify() == 0) {
            services_.SetError(kNoPermission, relation->GetTableName());
            return VlxEngResult::ReadOnlyTable;
        }
        std::string code;
        if (CompileFilter(services_, cursor_, filter, code) < 0)
            return Failed();
        accessor_ = session_.GetAccessor(cursor_.GetRelationNo());
        engineTable_ = dynamic_cast<TVlxTable*>(relation);
        if (accessor_ == nullptr || engineTable_ == nullptr) {
            services_.SetError(kNoPermission, relation->GetTableName());
            return VlxEngResult::ReadOnlyTable;
        }
        accessor_->CopyStateFrom(*cursor_.GetAccessor(), 2);
        errors_ = 0;
        relation_ = relation;
        record_.assign(static_cast<size_t>(std::max(relation->GetRecordSize(), 1)) + 1, 0);

        table_.Writing = 0;
        try {
            table_.Open();
        } catch (const ETable& error) {
            // A table that refuses its file says why.
            CloseQuietly(table_);
            services_.SetError(error.HasArgument() ? error.ErrorNumber() : kOpenFailed,
                               error.HasArgument() ? error.Argument() : table_.FileName());
            return Failed();
        } catch (...) {
            CloseQuietly(table_);
            services_.SetError(kOpenFailed, table_.FileName());
            return Failed();
        }
        if (!DeclaredColumnsFit()) {
            CloseQuietly(table_);
            return Failed();
        }
        bool failed = false;
        bool locked = false;
        // Given back however the run ends (the caller's progress routine
        // may throw).
        TkxReleaseGuard writing([&] {
            if (locked)
                relation->EndWrite();
        });
        try {
            const int32_t total = Clamp32(table_.GetRowCount());
            if (progress_)
                progress_(0, total);
            const int16_t granted = relation->BeginWrite();
            if (granted < 0) {
                RecordUnlessRecorded(services_, granted, relation->GetTableName());
                failed = true;
            } else {
                locked = true;
                // Appends without a filter hold the keys of indexes that
                // allow equal keys back and put them in sorted.
                const bool deferred = code.empty() && (mode_ == tbmAppend || mode_ == tbmCopy)
                    && engineTable_->BeginDeferredKeys();
                try {
                    failed = !Walk(code, total);
                } catch (...) {
                    // The rows applied before the failure keep their keys.
                    if (deferred)
                        engineTable_->EndDeferredKeys();
                    throw;
                }
                // The keys still held back go in with the flush below (its
                // failure fails it); the write lock's end ends the mode.
            }
        } catch (const ETable& error) {
            // A table that refuses a row says why.
            failed = true;
            services_.SetError(error.HasArgument() ? error.ErrorNumber() : kReadFailed,
                               error.HasArgument() ? error.Argument() : table_.FileName());
        } catch (...) {
            failed = true;
            services_.SetError(kReadFailed, table_.FileName());
        }
        if (locked) {
            if (keepIds_ && relation->HasRecordIdColumn())
                engineTable_->UpdateAutoIncFromIndex();
            if (relation->Flush() < 0 && !failed) {
                RecordUnlessRecorded(services_, -kWriteFailed, relation->GetFileName());
                failed = true;
            }
            if (applied_ > 0 || failed)
                cursor_.RecordsChanged();
            if (!failed && progress_)
                progress_(100, 100);
        }
        writing.Release();
        try {
            table_.Close();
        } catch (...) {
            if (!failed)
                services_.SetError(kReadFailed, table_.FileName());
            failed = true;
        }
        if (failed)
            return Failed();
        // What the table does not hold as the file gave it stays in the
        // session for the caller to report.
        if (!table_.Losses.Empty())
            services_.SetError(kExternalTable, table_.Losses.Text());
        return applied_;
    }

private:
    // The rows from the first to the end: true when every row was applied
    // or passed over, false at the first failure (recorded).
    bool Walk(std::string& code, int32_t total)
    {
        if (mode_ == tbmCopy) {
            const int32_t emptied = relation_->EmptyTable();
            if (emptied < 0) {
                RecordUnlessRecorded(services_, emptied, relation_->GetTableName());
                return false;
            }
        }
        TVlxSolver* solver = code.empty() ? nullptr : services_.Solver();
        TDatesApart datesApart(solver);
        // Appending kept ids without a filter (no code of the user's runs
        // between the rows) tracks the highest id the table holds.
        trackIds_ = keepIds_ && solver == nullptr && (mode_ == tbmAppend || mode_ == tbmCopy)
            && relation_->HasRecordIdColumn();
        table_.First();
        while (!session_.StopRequested && !table_.Eof()) {
            services_.ClearError();
            ++rowNo_;
            failedColumn_ = 0;
            if (!RowFits())
                return false;
            accessor_->ClearRecord(!keepIds_);
            if (!FillRecord())
                return DescribeRow();
            bool passes = true;
            if (solver != nullptr) {
                uint16_t level = 0;
                int16_t error = 0;
                passes = solver->EvaluateCondition(cursor_.GetRelationNo(), code, level, error, emRun);
                if (error != 0) {
                    RecordUnlessRecorded(services_, -error, lastText_);
                    return false;
                }
            }
            if (passes) {
                services_.ClearError();
                if (!ApplyGuarded())
                    return DescribeRow();
            } else {
                ReleaseNewId();
            }
            if (progress_)
                progress_(Clamp32(table_.GetRowNo()), total);
            table_.Next();
        }
        return true;
    }

    // The mapped values of the current row into the accessor's record:
    // 8-bit text for the columns that take it as such, wide text for
    // WideString, WideMemo and blob columns.
    // False (the failure recorded) for a row holding values that no column
    // of the file takes, or, with the columns taken by position, values past
    // the ones the table takes: they would be lost.  Empty values past the
    // table's columns lose nothing.
    bool RowFits()
    {
        const int32_t columns = table_.GetColumnCount();
        int32_t values = table_.GetRowValueCount();
        if (values > columns) {
            services_.SetError(kExternalTable, Format("row %d holds %d values, more than the file's %d columns",
                                                      {rowNo_, values, columns}));
            ++errors_;
            return false;
        }
        if (takenValues_ <= 0 || values <= takenValues_)
            return true;
        while (values > takenValues_) {
            table_.GetFieldAnsi(values - 1, spareText_);
            if (!spareText_.empty())
                break;
            --values;
        }
        if (values <= takenValues_)
            return true;
        services_.SetError(kExternalTable, Format("row %d holds %d values, more than the table's %d columns",
                                                  {rowNo_, values, takenValues_}));
        ++errors_;
        return false;
    }

    // False (the failure recorded) for a file whose rows all hold more
    // columns than the table takes by position: the values of the columns
    // past them would be lost, and that is known before any row is applied.
    bool DeclaredColumnsFit()
    {
        if (takenValues_ <= 0 || !table_.DeclaresRowColumns())
            return true;
        const int32_t columns = table_.GetColumnCount();
        if (columns <= takenValues_)
            return true;
        std::string names;
        for (int32_t column = takenValues_; column < columns; ++column)
            names += (names.empty() ? "" : ", ") + table_.GetColumnName(column);
        services_.SetError(kExternalTable, Format("the file has %d fields, more than the table's %d columns: %s",
                                                  {columns, takenValues_, names}));
        return false;
    }

    bool FillRecord()
    {
        const int32_t externalColumns = table_.GetColumnCount();
        const int32_t count
            = std::min<int32_t>(relation_->GetColumnCount(), static_cast<int32_t>(columns_.size()));
        // The text of the last value set: the table's own entry where it
        // lends one, else lastText_, which gets a copy once the row is done.
        const std::string* last = &lastText_;
        for (int32_t column = 1; column <= count; ++column) {
            const int32_t entry = columns_[static_cast<size_t>(column - 1)];
            if (entry < 1 || entry > externalColumns)
                continue;
            const int32_t type = relation_->GetColumnType(column);
            if (type == ftRecordId && !keepIds_)
                continue;
            int32_t set = 0;
            if (type == ftBlob && !table_.GivesStoredBlobs()) {
                // A file's text is the blob's bytes: stored behind the type
                // word that every reader of the column skips.
                table_.GetFieldAnsi(entry - 1, lastText_);
                last = &lastText_;
                set = lastText_.empty() ? accessor_->SetText(column, std::string(), true)
                                        : accessor_->SetText(column, BlobOfBytes(lastText_), false);
            } else if (type == ftWideString || type == ftWideMemo || type == ftBlob) {
                const std::u16string text = table_.GetFieldText(entry - 1);
                lastText_ = WideToAnsi(text);
                last = &lastText_;
                set = accessor_->SetWideText(column, text, text.empty());
            } else {
                last = table_.PeekFieldAnsi(entry - 1);
                if (last == nullptr) {
                    table_.GetFieldAnsi(entry - 1, lastText_);
                    last = &lastText_;
                }
                // An empty id would be stored as 0, shared by every such
                // record: the file must give the id it keeps.
                if (type == ftRecordId && last->empty()) {
                    services_.SetError(kNoNullValues, relation_->GetColumnName(column));
                    set = -kNoNullValues;
                } else {
                    set = accessor_->SetText(column, *last, last->empty());
                }
            }
            if (set < 0) {
                KeepLastText(last);
                RecordUnlessRecorded(services_, set, lastText_);
                failedColumn_ = column;
                ++errors_;
                ReleaseNewId();
                return false;
            }
        }
        KeepLastText(last);
        return true;
    }

    void KeepLastText(const std::string* last)
    {
        if (last != &lastText_)
            lastText_ = *last;
    }

    // Apply, with a failure that escapes as an exception (an evaluation of
    // a calculated column) recorded as the row's: it is no fault of the
    // file being read.
    bool ApplyGuarded()
    {
        try {
            return Apply();
        } catch (const EVlxEngine& e) {
            VlxTable::RecordEngineError(&services_, e);
        } catch (const std::bad_alloc&) {
            services_.SetError(kNotEnoughMemory, std::string());
        } catch (const std::exception& e) {
            services_.SetError(kUnknownError, std::string(e.what()));
        }
        ++errors_;
        ReleaseNewId();
        return false;
    }

    // The failure of the current row with where it happened: the row of the
    // file (counted from 1), and for a value the field and its text, or the
    // calculated column whose evaluation failed. False.
    bool DescribeRow()
    {
        std::string where = "row " + std::to_string(rowNo_);
        if (failedColumn_ > 0)
            where += ", field " + AnsiToUtf8(relation_->GetColumnName(failedColumn_)) + ", text \""
                + AnsiToUtf8(lastText_) + "\"";
        else if (const int32_t calculated = engineTable_ ? engineTable_->FailedCalculatedColumn() : 0;
                 calculated > 0)
            where += ", calculated field " + AnsiToUtf8(relation_->GetColumnName(calculated));
        const std::string reason = services_.GetErrorMessage();
        services_.SetError(kExternalTable, where + ": " + reason);
        return false;
    }

    // The record of the index order with the new record's key: its number,
    // 0 when there is none or the order is no index, or the failure.
    int32_t FindExisting()
    {
        if (accessor_->GetAccessPath() != apIndex || accessor_->GetIndexSlot() < 0)
            return 0;
        return relation_->FindKeyOfRecord(accessor_->GetRecordBuffer(), accessor_->GetIndexSlot());
    }

    bool Apply()
    {
        int32_t found = 0;
        if (mode_ == tbmUpdate || mode_ == tbmAppendUpdate || mode_ == tbmDelete) {
            found = FindExisting();
            if (found < 0)
                return Refused(found);
        }
        switch (mode_) {
        case tbmAppend:
        case tbmCopy:
            return Append();
        case tbmAppendUpdate:
            return found == 0 ? Append() : Rewrite(found);
        case tbmUpdate:
            if (found == 0) {
                ReleaseNewId();
                return true;
            }
            return Rewrite(found);
        case tbmDelete:
            ReleaseNewId();
            return found == 0 || Delete(found);
        }
        ReleaseNewId();
        return true;
    }

    bool Append()
    {
        // The image written: the id it was stored with stays in it.
        uint8_t* image = accessor_->GetRecordBuffer();
        VouchForKeptId(image);
        const int32_t result = accessor_->WriteRecord(0);
        if (result < 0)
            return Refused(result);
        ++applied_;
        if (keepIds_) {
            RaiseIdCounter(image);
            NoteAppendedId(image);
        }
        return true;
    }

    // The table's id counter stays above every id it holds.  While the ids
    // are tracked, a raise reaches kIdsAhead ids past the stored one, so
    // that the rows after it with ids below that need none; the import ends
    // by setting the counter from the highest id the table holds
    // (UpdateAutoIncFromIndex), as before.
    void RaiseIdCounter(uint8_t* image)
    {
        constexpr int32_t kIdsAhead = 1024;
        int32_t id = 0;
        if (!trackIds_ || highestId_ < 0 || relation_->GetRecordId(image, id) < 0 || id < 1) {
            relation_->RegisterAutoInc(image);
            return;
        }
        if (id < raisedTo_)
            return;
        const int32_t ahead = id + std::min(kIdsAhead - 1, std::numeric_limits<int32_t>::max() - id);
        idImage_.assign(image, image + relation_->GetRecordSize());
        relation_->SetRecordId(idImage_.data(), ahead);
        relation_->RegisterAutoInc(idImage_.data());
        raisedTo_ = ahead;
    }

    // A kept id above the highest one the table holds is in no record: the
    // accessor need not look it up. That highest id is read from the table
    // again whenever its run stamp shows anything but this loop's appends
    // since it was read (the write lock is held throughout, so no other
    // session writes meanwhile).
    void VouchForKeptId(const uint8_t* image)
    {
        int32_t id = 0;
        if (!trackIds_ || relation_->GetRecordId(image, id) < 0 || id < 1)
            return;
        if (highestId_ < 0 || engineTable_->RunStamp() != idStamp_) {
            highestId_ = relation_->HighestRecordId();
            idStamp_ = engineTable_->RunStamp();
            raisedTo_ = 0;
        }
        if (highestId_ >= 0 && id > highestId_)
            accessor_->VouchIdFree(id);
    }

    // The id the record was stored with raises the highest one.
    void NoteAppendedId(const uint8_t* image)
    {
        int32_t id = 0;
        if (!trackIds_ || highestId_ < 0 || relation_->GetRecordId(image, id) < 0)
            return;
        highestId_ = std::max(highestId_, id);
        idStamp_ = engineTable_->RunStamp();
    }

    bool Rewrite(int32_t found)
    {
        const int16_t read = relation_->ReadRecord(found, record_.data());
        if (read < 0)
            return Refused(read);
        if (relation_->HasRecordIdColumn() && !keepIds_) {
            ReleaseNewId();
            int32_t id = 0;
            relation_->GetRecordId(record_.data(), id);
            relation_->SetRecordId(accessor_->GetRecordBuffer(), id);
        }
        const int32_t result = accessor_->WriteRecord(found);
        if (result < 0)
            return Refused(result);
        ++applied_;
        return true;
    }

    bool Delete(int32_t found)
    {
        const int16_t read = relation_->ReadRecord(found, record_.data());
        if (read < 0)
            return Refused(read);
        const int32_t result = relation_->DeleteRecord(record_.data(), found);
        if (result < 0)
            return Refused(result);
        ++applied_;
        return true;
    }

    bool Refused(int32_t result)
    {
        RecordUnlessRecorded(services_, result, relation_->GetTableName());
        ++errors_;
        return false;
    }

    // A new record image with default values took an AutoInc id that no
    // record will keep: the relation may give it again.
    void ReleaseNewId()
    {
        if (keepIds_ || !relation_->HasRecordIdColumn())
            return;
        int32_t id = 0;
        if (relation_->GetRecordId(accessor_->GetRecordBuffer(), id) >= 0 && id > 0)
            relation_->ReleaseAutoInc(id);
    }

    int32_t Failed()
    {
        const int32_t number = RecordedError(services_, kReadFailed);
        services_.SetSourceError(
            number, table_.FileName(), false,
            "Erfolgreich importiert: " + std::to_string(applied_) + ", Feld: " + lastText_, 0);
        return VlxEngResult::ImportFailed;
    }

    TVlxCursor& cursor_;
    TVlxLocalSession& session_;
    TVlxServices& services_;
    TExternalTable& table_;
    TVlxBatchMode mode_;
    const TColumnList& columns_;
    bool keepIds_;
    int32_t takenValues_;
    const TVlxTransferProgress& progress_;
    int32_t& errors_;
    TVlxAccessor* accessor_ = nullptr;
    TVlxRelation* relation_ = nullptr;
    TVlxTable* engineTable_ = nullptr;
    std::vector<uint8_t> record_;
    int32_t applied_ = 0;
    std::string lastText_;
    std::string spareText_;
    int64_t rowNo_ = 0;
    int32_t failedColumn_ = 0;
    // Kept ids: tracked (VouchForKeptId), the highest the table holds (-1:
    // unknown) and the table's run stamp when it was known.
    bool trackIds_ = false;
    int32_t highestId_ = -1;
    uint64_t idStamp_ = 0;
    // While tracked: the id the counter was last raised past (0: none), and
    // the image that raise wrote from.
    int32_t raisedTo_ = 0;
    std::vector<uint8_t> idImage_;
};

} // namespace

namespace VlxEng {

int32_t ExportToTable(int32_t cursor, TExternalTable& table, const TColumnList& columns, const char* filter,
                      const TVlxTransferProgress& progress)
{
    if (!IsLocalCursor(cursor))
        return VlxEngResult::InvalidCursor;
    TExportRun run(*VlxCursorTable::GetCursor(cursor), table, columns, progress);
    return run.Run(Text8(filter));
}

int32_t ImportFromTable(int32_t cursor, TExternalTable& table, TVlxBatchMode mode, const TColumnList& columns,
                        const char* filter, uint8_t /*reserved*/, bool keepIds,
                        const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues)
{
    if (!IsLocalCursor(cursor))
        return VlxEngResult::InvalidCursor;
    TImportRun run(*VlxCursorTable::GetCursor(cursor), table, mode, columns, keepIds, progress, errors,
                   takenValues);
    return run.Run(Text8(filter));
}

} // namespace VlxEng
