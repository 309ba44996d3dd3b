// TDBaseTable: a dBase file with its memo file as an external table.
//
// Writing: SetFileName (".dbf" added to a name without extension),
// CopyStructure (the fields come from the engine columns, not from
// AddColumn), Open creates the files, then per record Append, SetFieldText
// per column and Post; the header's record count and the end marker are
// rewritten after every record and block 0 of the memo file after every
// memo, so both files are complete after each record.  A number that does
// not fit its field is written as "*" and kept as a warning.  Every value
// the file cannot hold as it was given joins Losses: a number written as
// "*", a text cut to its field (a time to its hours and minutes), a
// DateTime's time of day, a character that Windows-1252 lacks.  The header
// carries the code page mark of the character set.
//
// Reading: Open, First, Next until Eof.  Records flagged as deleted are
// skipped; reading ends at the first record past the end of the file.  The
// character set tcsOem converts texts between OEM and ANSI both ways.
//
// With NamesFromWorkingFolder a relative file name is taken from the
// working folder, like the names of the text tables, not from the file
// system's folder; messages name the file as it was given.
//
// Failures raise ETable whose number is the engine error: "Cannot create
// dBase file \"%s\"." (3), "Cannot open dBase file \"%s\"." (1, 2, or 200 for
// a version byte not accepted), "Error while appending to dBase file." (3).
//
// Calls VlxDBase, VlxDBaseColumns and VlxDBaseConvert.
#pragma once

#include "VlxDBase.h"
#include "VlxExportTarget.h"
#include "VlxDBaseColumns.h"
#include "VlxExtTable.h"
#include "VlxTransferTypes.h"

class TVlxRelation;

class TDBaseTable : public TExternalTable {
public:
    // At most this many warnings are kept; the count goes on.
    static constexpr size_t kMaxWarnings = 100;

    // The session's operating-system file system (not owned).
    explicit TDBaseTable(TkxFileSystem* fileSystem);
    ~TDBaseTable() override;

    TVlxCharSet CharSet = tcsAnsi;
    // A relative name is the working folder's (the export and import
    // loops), not the file system's.
    bool NamesFromWorkingFolder = false;

    // The fields for the first n columns (all when n < 1); raises ETable
    // with the engine error when a column has no field or the structure does
    // not fit the format.
    void CopyStructure(const std::vector<TVlxDBaseColumnSource>& columns, int32_t n);
    // The same from the columns of the source relation.
    void CopyStructure(const TVlxRelation& relation, int32_t n);

    void SetFileName(const std::string& name) override;
    int32_t GetColumnCount() override;
    std::string GetColumnName(int32_t column) override;
    // The data file's size, and the end of the current record in it.
    int64_t GetRowCount() override;
    int64_t GetRowNo() override;
    std::u16string GetFieldText(int32_t column) override;
    // Raises ETable (46) for a text that a numeric field cannot take.
    void SetFieldText(int32_t column, const std::u16string& text) override;
    void GetFieldAnsi(int32_t column, std::string& text) override;
    void SetFieldAnsi(int32_t column, const std::string& text) override;
    void Open() override;
    // Writing: the new file (and its memo file) take the place of the
    // files of the name; raises ETable when they cannot.
    void Close() override;
    void Abandon() override;
    void First() override;
    void Next() override;
    // Starts an empty record: blanks, F in logical fields.
    void Append() override;
    void Post() override;
    void Flush() override {}
    bool Eof() override;
    void AddColumn(const std::string&, int32_t, int32_t) override {}

    // Values that did not fit their fields ("field NAME of record n").
    const std::vector<std::string>& Warnings() const { return warnings_; }
    int64_t WarningCount() const { return warningCount_; }
    const TVlxDBaseFile& File() const { return file_; }

private:
    // Reads from record k on until a record that is not deleted; sets the
    // end flag past the last one.
    void ReadFrom(int64_t k);
    // The name the file system opens.
    std::string FilePath() const;
    void Warn(int32_t column);
    // Adds to Losses what the field will not hold of the value (ANSI).
    void NoteLosses(int32_t column, const std::string& value);
    // Stores the ANSI value in the record buffer; text: the value as the
    // caller gave it, for the message of a value that is not a number.
    void StoreValue(int32_t column, std::string& value, const std::string& text);

    TkxFileSystem* fileSystem_;
    TVlxDBaseFile file_;
    // Writing: where the new files go until Close moves them.
    std::unique_ptr<TExportTarget> target_;
    // Writing: the engine column type of each field.
    std::vector<int32_t> columnTypes_;
    int64_t recordNo_ = 0;
    bool end_ = true;
    std::vector<std::string> warnings_;
    int64_t warningCount_ = 0;
};
