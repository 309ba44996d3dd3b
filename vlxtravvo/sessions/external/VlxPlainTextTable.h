// TPlainTextTable: a delimited text file ("sdf") as an external table.  The
// file is read and written by TTextFileParser (its grammar is described
// there).  Options, set by the creator before Open: the character set
// (tcsOem converts names and values between OEM and ANSI both ways), whether
// the first line holds the column names, the quote character (0 for none)
// and the separator.
//
// Reading without a column-name row names the columns "Column1",
// "Column2" ... by the number of values in the first line, which is also
// the first row.  Rows shorter than the columns are padded with empty
// values; a row with more keeps them (GetRowValueCount counts them, the
// import refuses such a row).  A row that cannot be read raises ETable with
// engine error 2 (nothing of it is delivered).  A file that starts with a UTF-8 byte-order mark, or whose
// bytes are well-formed UTF-8 with sequences of several bytes, is read as
// UTF-8 (the OEM option then has no effect): wide texts get every
// character, ANSI texts the Windows-1252 ones, and a character Windows-1252
// lacks becomes "?" and joins Losses.  No column types or sizes are known while
// reading.  Progress counts bytes of the file.  Written without a quote
// character, a value that holds the separator or a line break, or has
// blanks at an end, is written as it is and joins Losses.
//
// Calls VlxExtTable and VlxTextFileParser.
#pragma once

#include "VlxExtTable.h"
#include "VlxTextFileParser.h"
#include "VlxTransferTypes.h"

#include <memory>

class TPlainTextTable : public TFileTable {
public:
    TPlainTextTable() = default;
    ~TPlainTextTable() override;

    TVlxCharSet CharSet = tcsAnsi;
    bool ColumnNameRow = false;
    char QuoteChar = 0;
    char SeparatorChar = ',';

    // Also converts the stored value to OEM with the OEM character set.
    void SetFieldText(int32_t column, const std::u16string& text) override;
    void SetFieldAnsi(int32_t column, const std::string& text) override;
    std::u16string GetFieldText(int32_t column) override;
    void GetFieldAnsi(int32_t column, std::string& text) override;
    const std::string* PeekFieldAnsi(int32_t column) override;
    // Whether the file read is UTF-8 text (after Open).
    bool ReadsUtf8() const { return utf8_; }
    // The row's values up to its last one that is not empty, at least the
    // columns.
    int32_t GetRowValueCount() override;
    bool DeclaresRowColumns() const override { return false; }
    int64_t GetRowCount() override;
    int64_t GetRowNo() override;
    // Adds ".txt" to a name without extension; a separator 0 fails before
    // any file is touched.
    void Open() override;
    void Close() override;
    void Abandon() override;
    void First() override;
    void Next() override;
    void Post() override;
    // Rows go to the file through the parser's buffer; Flush writes it.
    void Flush() override;
    bool Eof() override;

private:
    void ReadRow();
    // Writing without a quote character: the values of the row that a
    // reader would not get back (Losses).
    void NoteUnquotedLosses();
    TTextFileParser& Parser();

    std::unique_ptr<TTextFileParser> parser_;
    // Reading UTF-8: the ANSI texts of the row's entries made so far.
    bool utf8_ = false;
    std::vector<std::string> ansiRow_;
    std::vector<uint8_t> converted_;
};
