// The external table: a row-by-row view of a foreign file (delimited text,
// the XML data packet, dBase, another engine table) whose values pass as
// text.  The export and import loops of the flat interface see every format
// only through TExternalTable.  Also here: ETable, the exception of every
// external table, and TFileTable, the common base of the two text-file
// tables, which keeps the columns and the current row as plain lists.
//
// Columns and rows count from 0.  The current row holds 8-bit text in the
// ANSI code page (Windows-1252); wide text is UTF-16.  May call the platform
// layer only.
//
// Calling order that every implementation relies on:
//   export: SetFileName, AddColumn per column (dBase: its own structure),
//           Writing = 1, Open, then per record Append, SetFieldText per
//           column, Post; Flush after every 100 rows; Close at the end or
//           after any exception.
//   import: SetFileName, Writing = 0, Open, GetRowCount, First, then while
//           not Eof: GetFieldText of the mapped columns, GetRowNo, Next;
//           Close.
// Close releases the file in every case and may be called after a failed
// Open; it raises when the last bytes cannot be written, so that a failed
// export is never reported as complete.
#pragma once

#include "SysExceptions.h"
#include "SysFormat.h"
#include "SysObject.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The failure of an external table: a message and an error number (0 for
// the table's own messages, else the engine error code of the failure).
// The argument, when there is one, is the "%s" of the engine message that
// the loops record for the failure instead of their own.
class ETable : public Exception {
public:
    explicit ETable(std::string message, int16_t number = 0) : Exception(std::move(message)), number_(number)
    {
    }
    static ETable CreateFmt(const std::string& pattern, std::initializer_list<FormatArg> args,
                            int16_t number = 0)
    {
        return ETable(Format(pattern, args), number);
    }
    // The engine message of the number with its argument (VlxExtTable.cpp).
    static ETable Engine(int16_t number, const std::string& argument);
    int16_t ErrorNumber() const { return number_; }
    const std::string& Argument() const { return argument_; }
    bool HasArgument() const { return hasArgument_; }

private:
    int16_t number_;
    std::string argument_;
    bool hasArgument_ = false;
};

// The values a file holds otherwise than they were given (a number written
// as "*", a text cut to its field, a separator in a value written without
// quotes, a character the code page lacks): counted per column and kind, in
// the order they were first met.  The export reports them after the file is
// complete.
class TValueLosses {
public:
    // One value of the column; what: the kind, as the report names it
    // ("too large for the field, written as *").
    void Add(const std::string& column, const std::string& what);
    bool Empty() const { return entries_.empty(); }
    // "field AGE: 2 values too large for the field, written as *; field
    // CITY: 1 value cut to 254 characters".
    std::string Text() const;

private:
    struct TEntry {
        std::string Column;
        std::string What;
        int64_t Count = 0;
    };
    std::vector<TEntry> entries_;
};

class TExternalTable : public TObject {
public:
    TExternalTable() = default;
    ~TExternalTable() override = default;
    TExternalTable(const TExternalTable&) = delete;
    TExternalTable& operator=(const TExternalTable&) = delete;

    // Every operation but SetFileName raises EAbstractError in this class.
    virtual void SetFileName(const std::string& name);
    virtual int32_t GetColumnCount();
    virtual std::string GetColumnName(int32_t column);
    // The engine column type code (0 Char ... 21 Guid).
    virtual int32_t GetColumnType(int32_t column);
    virtual int32_t GetColumnSize(int32_t column);
    // The total and the position for progress reports: bytes for files,
    // records for engine tables.
    virtual int64_t GetRowCount();
    virtual int64_t GetRowNo();
    virtual std::u16string GetFieldText(int32_t column);
    // An empty text means no value.
    virtual void SetFieldText(int32_t column, const std::u16string& text);
    // The same values as ANSI text (Windows-1252), for the loops' columns
    // that hold 8-bit text: the tables whose rows are 8-bit text take and
    // give them without passing through wide text.  The defaults go through
    // GetFieldText and SetFieldText.
    virtual void GetFieldAnsi(int32_t column, std::string& text);
    virtual void SetFieldAnsi(int32_t column, const std::string& text);
    // GetFieldAnsi's text without a copy: the table's own entry, valid until
    // the table moves to another row or changes the entry.  Null (the
    // default) for tables that hold no such entry; a table that gives its
    // own GetFieldAnsi gives this one too.
    virtual const std::string* PeekFieldAnsi(int32_t column);
    virtual void Open();
    virtual void Close();
    // Ends a write that failed or was refused: the table releases its file
    // and leaves the file of its name as it was before the export (the
    // default closes the table).  Raises nothing.
    virtual void Abandon();
    virtual void First();
    virtual void Next();
    virtual void Append();
    virtual void Post();
    virtual void Flush();
    virtual bool Eof();
    virtual void AddColumn(const std::string& name, int32_t type, int32_t size);
    // Reading: how many values the current row holds; more than the
    // columns when it has values no column takes.  The default: the
    // columns.
    virtual int32_t GetRowValueCount() { return GetColumnCount(); }
    // Whether every row holds the columns the file declares (a dBase
    // header, an engine table), so that values past a limit can be seen
    // before the first row is read.  A text file's rows vary.
    virtual bool DeclaresRowColumns() const { return true; }
    // Whether a blob value the table gives is the engine's stored form (its
    // type word first, one character a byte), as another engine table gives
    // it; a file's text is the blob's bytes alone.
    virtual bool GivesStoredBlobs() const { return false; }

    const std::string& FileName() const { return fileName_; }
    // 1 while the table is written (set by the export before Open), 0 while
    // it is read.
    uint8_t Writing = 0;
    // What the written file could not hold as it was given.
    TValueLosses Losses;

    // Raises ETable with the message and number 0.
    [[noreturn]] static void Error(const std::string& message);

protected:
    std::string fileName_;
};

// Columns (names, engine types, sizes) and the current row as lists.
class TFileTable : public TExternalTable {
public:
    int32_t GetColumnCount() override;
    std::string GetColumnName(int32_t column) override;
    int32_t GetColumnType(int32_t column) override;
    int32_t GetColumnSize(int32_t column) override;
    // The row's entry as wide text; empty for a column the row lacks.
    std::u16string GetFieldText(int32_t column) override;
    // Stores the text in the ANSI code page (a character it lacks becomes
    // "?"), adding empty entries up to the column.  The column must be one
    // of the table's columns.
    void SetFieldText(int32_t column, const std::u16string& text) override;
    void GetFieldAnsi(int32_t column, std::string& text) override;
    void SetFieldAnsi(int32_t column, const std::string& text) override;
    const std::string* PeekFieldAnsi(int32_t column) override;
    // Empties every value of the current row; needs writing mode.
    void Append() override;
    void AddColumn(const std::string& name, int32_t type, int32_t size) override;

    const std::vector<std::string>& CurrentRow() const { return row_; }

protected:
    // The row's entry for the column, entries added up to it (the column
    // checked against the declared ones).
    std::string& RowEntry(int32_t column);
    // Raises "Cannot post in non-writing mode" unless the table is written.
    void CheckPostMode() const;
    // Raises a list-index error for a column outside the declared ones.
    void CheckColumn(int32_t column, size_t count) const;

    std::vector<std::string> names_;
    std::vector<int32_t> types_;
    std::vector<int32_t> sizes_;
    std::vector<std::string> row_;
};

namespace VlxExtTable {

// True when the last component of the name (after "/" or "\") holds a point
// followed by at least one character.
bool HasFileExtension(const std::string& name);
// The name, with the extension (".txt", ".xml" ...) added when it has none.
std::string WithDefaultExtension(const std::string& name, const std::string& extension);
// Raises ETable "List index out of bounds (%d)" unless 0 <= column < count.
void CheckColumnIndex(int32_t column, size_t count);

} // namespace VlxExtTable
