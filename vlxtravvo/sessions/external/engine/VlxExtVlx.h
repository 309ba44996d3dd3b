// TExtVlxTable: another engine table of the same local session as the
// external table of a transfer.  The export creates a new table from the
// column descriptions and the level it was given and appends one record per
// row; the import reads an existing table record by record.  Everything goes
// through the local session (creating, opening, closing the table) and the
// session's default accessor of the opened relation; values pass as wide
// text, in the engine's own forms.
//
// Writing: SetFileName, CopyStructure (or Level and AddColumnSpec per
// column), Writing = 1, Open creates the table and opens it, then per record
// Append, SetFieldText per column, Post; Close flushes and gives the
// relation back to the session.  Reading: Open, First, Next until Eof.
//
// A name without extension gets ".dat".  The table is opened with every
// write right, exclusively and writing every change through (mode 0xFBFF);
// a table of that name already open in the session is refused, so that
// Close never closes a relation that someone else opened.
//
// Failures raise ETable whose message names the table's file name and whose
// number is the engine's negative result (its message was recorded in the
// session): "Could not create Vellox table \"%s\".", "Could not open Vellox
// table \"%s\".", "Could not append to table \"%s\".", "Could not post to
// table \"%s\".", and, for a value, a record or a flush that fails,
// "Could not read from Vellox table \"%s\"." and "Could not write to Vellox
// table \"%s\".".
//
// Calls the local session and its accessor; the session must outlive the
// table's open time (Close looks the session up again by its number).
#pragma once

#include "VlxExtTable.h"
#include "VlxFieldSpec.h"

#include <cstdint>
#include <string>
#include <vector>

class TVlxAccessor;
class TVlxLocalSession;
class TVlxRelation;

class TExtVlxTable : public TExternalTable {
public:
    // Every write right, exclusive, written through, with a lock file.
    static constexpr int16_t kOpenMode = static_cast<int16_t>(0xFBFF);
    // The expected number of records of a new table unless CopyStructure
    // takes the source's.
    static constexpr int32_t kDefaultCapacity = 1000000;

    static constexpr const char* kCreateFailed = "Could not create Vellox table \"%s\".";
    static constexpr const char* kOpenFailed = "Could not open Vellox table \"%s\".";
    static constexpr const char* kAppendFailed = "Could not append to table \"%s\".";
    static constexpr const char* kPostFailed = "Could not post to table \"%s\".";
    static constexpr const char* kReadFailed = "Could not read from Vellox table \"%s\".";
    static constexpr const char* kWriteFailed = "Could not write to Vellox table \"%s\".";

    // The local session of that number owns the table.
    explicit TExtVlxTable(int16_t sessionNo);
    // Closes, swallowing a failure.
    ~TExtVlxTable() override;

    // The table level for creation (outside 1 to 5 the session makes 5).
    uint16_t Level = 0;
    int32_t Capacity = kDefaultCapacity;

    // One column of the table to create.
    void AddColumnSpec(const TVlxFieldSpec& spec);
    // The level, the capacity and one description per column of a relation,
    // calculated columns becoming stored ones (calculation text emptied,
    // flag bits 0 and 1 cleared).
    void CopyStructure(TVlxRelation& relation);
    const std::vector<TVlxFieldSpec>& ColumnSpecs() const { return columns_; }

    // Read from the open relation's column definitions.
    int32_t GetColumnCount() override;
    std::string GetColumnName(int32_t column) override;
    int32_t GetColumnType(int32_t column) override;
    // The column's stored size in bytes.
    int32_t GetColumnSize(int32_t column) override;
    // Records of the table, and the current record number - 1.
    int64_t GetRowCount() override;
    int64_t GetRowNo() override;
    std::u16string GetFieldText(int32_t column) override;
    // A RecordId column is left to the engine.
    void SetFieldText(int32_t column, const std::u16string& text) override;
    void Open() override;
    void Close() override;
    void First() override;
    // At the end (or on a failed read) the table has no current record.
    void Next() override;
    void Append() override;
    void Post() override;
    void Flush() override;
    bool Eof() override;
    // Does nothing: the column descriptions define the table.
    void AddColumn(const std::string&, int32_t, int32_t) override {}
    bool GivesStoredBlobs() const override { return true; }

    int16_t GetSessionNo() const { return sessionNo_; }
    // The table's number in its session while it is open, else 0.
    uint16_t GetRelationNo() const { return relationNo_; }
    TVlxAccessor* GetAccessor() const { return accessor_; }

private:
    [[noreturn]] void Fail(const char* pattern, int32_t result) const;
    // The open relation; raises ETable when the table is not open.
    TVlxRelation& Relation() const;
    TVlxAccessor& Accessor() const;
    // The column + 1 of the open relation; raises a list-index ETable
    // outside its columns.
    int32_t EngineColumn(int32_t column) const;
    // The session when it still holds the relation this table opened.
    TVlxLocalSession* OwningSession() const;

    int16_t sessionNo_;
    uint16_t relationNo_ = 0;
    TVlxRelation* relation_ = nullptr;
    TVlxAccessor* accessor_ = nullptr;
    // Used when opening; nothing sets it.
    std::u16string password_;
    std::vector<TVlxFieldSpec> columns_;
};
