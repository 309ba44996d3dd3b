/*
 * Reads and writes delimited text by joining the row lists of TFileTable to a TTextFileParser that
 * Open creates and Close or Abandon gives up. When reading, Open settles the encoding and the
 * column names, First goes back to the first data row, and Next replaces the row through ReadRow;
 * Eof reflects the parser's last read. When writing, the setters fill the row, converting it to
 * OEM where asked, and Post hands it to the parser.
 */
#include "VlxPlainTextTable.h"

#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxMessages.h"

#include <algorithm>

TPlainTextTable::~TPlainTextTable() = default;

TTextFileParser& TPlainTextTable::Parser()
{
    if (!parser_)
        throw ETable("The text file is not open", 0);
    return *parser_;
}

void TPlainTextTable::SetFieldText(int32_t column, const std::u16string& text)
{
    // The base call comes first: it checks the column, makes the entry and compares for lost
    // characters while the value is still ANSI.
    TFileTable::SetFieldText(column, text);
    if (CharSet == tcsOem)
        AnsiToOemStr(row_[static_cast<size_t>(column)]);
}

void TPlainTextTable::SetFieldAnsi(int32_t column, const std::string& text)
{
    TFileTable::SetFieldAnsi(column, text);
    if (CharSet == tcsOem)
        AnsiToOemStr(row_[static_cast<size_t>(column)]);
}

std::u16string TPlainTextTable::GetFieldText(int32_t column)
{
    if (!utf8_)
        return TFileTable::GetFieldText(column);
    if (column < 0 || static_cast<size_t>(column) >= row_.size())
        return std::u16string();
    return Utf8ToWide(row_[static_cast<size_t>(column)]);
}

void TPlainTextTable::GetFieldAnsi(int32_t column, std::string& text)
{
    text = *PeekFieldAnsi(column);
}

const std::string* TPlainTextTable::PeekFieldAnsi(int32_t column)
{
    if (!utf8_ || column < 0 || static_cast<size_t>(column) >= row_.size())
        return TFileTable::PeekFieldAnsi(column);
    const size_t i = static_cast<size_t>(column);
    if (ansiRow_.size() < row_.size()) {
        ansiRow_.resize(row_.size());
        converted_.resize(row_.size(), 0);
    }
    // An entry is converted once per row, at its first request, and ReadRow clears the flags.
    // Without them a second look at the same value would count its loss twice.
    if (converted_[i] == 0) {
        converted_[i] = 1;
        const std::u16string wide = Utf8ToWide(row_[i]);
        ansiRow_[i] = WideToAnsi(wide);
        if (AnsiToWide(ansiRow_[i]) != wide)
            Losses.Add(i < names_.size() ? names_[i] : Format("Column%d", {column + 1}),
                       "with characters that Windows-1252 lacks, stored as ?");
    }
    return &ansiRow_[i];
}

int64_t TPlainTextTable::GetRowCount()
{
    return parser_ ? parser_->GetSize() : 0;
}

int64_t TPlainTextTable::GetRowNo()
{
    return parser_ ? parser_->GetPosition() : 0;
}

void TPlainTextTable::Open()
{
    parser_ = std::make_unique<TTextFileParser>(Writing);
    fileName_ = VlxExtTable::WithDefaultExtension(fileName_, ".txt");
    parser_->FileName = fileName_;
    parser_->Quote = QuoteChar;
    // Comes before OpenFile, so that a separator 0 is refused while no file is open yet.
    parser_->SetSeparator(SeparatorChar);
    parser_->CharSet = CharSet;
    parser_->OpenFile();

    if (Writing == 0) {
        names_.clear();
        types_.clear();
        sizes_.clear();
        utf8_ = parser_->DetectUtf8();
        // The parser would otherwise run its OEM conversion over the UTF-8 bytes and break their
        // sequences.
        if (utf8_)
            parser_->CharSet = tcsAnsi;
        if (ColumnNameRow) {
            std::vector<std::string> names;
            if (parser_->ReadLine(names) == TTextFileParser::rlFailed)
                throw ETable(FormatEngineMessage(2, {fileName_}), 2);
            if (utf8_)
                for (std::string& name : names)
                    name = WideToAnsi(Utf8ToWide(name));
            names_ = std::move(names);
        } else {
            // names_ is empty here, so ReadRow pads nothing and the row's size is the number of
            // values in the first line. First later rewinds and delivers that line as data.
            ReadRow();
            for (size_t i = 1; i <= row_.size(); ++i)
                names_.push_back(Format("Column%d", {static_cast<int32_t>(i)}));
        }
        return;
    }
    // The column names take the same steps as a data row and so get the same quoting, OEM
    // conversion and loss check.
    if (ColumnNameRow) {
        Append();
        for (size_t i = 0; i < names_.size(); ++i)
            SetFieldText(static_cast<int32_t>(i), AnsiToWide(names_[i]));
        Post();
    }
}

void TPlainTextTable::Close()
{
    if (!parser_)
        return;
    // Moved to a local first, so that the parser is destroyed and the table counts as closed even
    // when CloseFile raises.
    std::unique_ptr<TTextFileParser> parser = std::move(parser_);
    parser->CloseFile();
}

void TPlainTextTable::Abandon()
{
    if (!parser_)
        return;
    std::unique_ptr<TTextFileParser> parser = std::move(parser_);
    parser->AbandonFile();
}

void TPlainTextTable::ReadRow()
{
    const uint8_t result = Parser().ReadLine(row_);
    if (result == TTextFileParser::rlFailed)
        throw ETable(FormatEngineMessage(2, {fileName_}), 2);
    std::fill(converted_.begin(), converted_.end(), 0);
    // At the end of the file the row stays empty instead of being padded.
    if (result != TTextFileParser::rlRow)
        return;
    if (row_.size() < names_.size())
        row_.resize(names_.size());
}

int32_t TPlainTextTable::GetRowValueCount()
{
    // With 3 columns, the values a, b, c, d and an empty fifth count as 4; if the fourth is empty
    // too, they count as 3.
    size_t values = row_.size();
    while (values > names_.size() && row_[values - 1].empty())
        --values;
    return static_cast<int32_t>(values);
}

void TPlainTextTable::First()
{
    Parser().Rewind();
    if (ColumnNameRow) {
        std::vector<std::string> names;
        if (parser_->ReadLine(names) == TTextFileParser::rlFailed)
            throw ETable(FormatEngineMessage(2, {fileName_}), 2);
    }
    ReadRow();
}

void TPlainTextTable::Next()
{
    ReadRow();
}

void TPlainTextTable::Post()
{
    CheckPostMode();
    if (QuoteChar == 0)
        NoteUnquotedLosses();
    Parser().WriteLine(row_);
}

void TPlainTextTable::NoteUnquotedLosses()
{
    // What the reading grammar does to a plain field: it ends at the
    // separator or a line break and loses blanks and control characters at
    // its ends.
    auto trimmed = [](unsigned char c) { return c <= ' '; };
    for (size_t i = 0; i < row_.size() && i < names_.size(); ++i) {
        const std::string& value = row_[i];
        if (value.empty())
            continue;
        // A value is counted under one kind at most, and the separator or line break goes first.
        if (value.find_first_of(std::string {SeparatorChar, '\r', '\n'}) != std::string::npos)
            Losses.Add(names_[i], "holding the separator or a line break, written without quotes");
        else if (trimmed(static_cast<unsigned char>(value.front()))
                 || trimmed(static_cast<unsigned char>(value.back())))
            Losses.Add(names_[i], "with blanks at an end, written without quotes");
    }
}

void TPlainTextTable::Flush()
{
    if (parser_)
        parser_->Flush();
}

bool TPlainTextTable::Eof()
{
    return !parser_ || parser_->LastResult() == TTextFileParser::rlEndOfFile;
}
