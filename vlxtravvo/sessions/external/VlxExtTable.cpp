/*
 * Supplies the common ground of the external tables: error and loss records, a base table whose
 * operations mostly raise until a derived class replaces them, and a list-based table for text
 * files. The latter keeps its columns in three parallel lists and the current row in a fourth. To
 * write a row, Append empties it and the field setters fill it through RowEntry. This base stores
 * ANSI text, so wide text is converted on the way in and out, and characters lost on the way in
 * are counted in Losses.
 */
#include "VlxExtTable.h"

#include "SysUnicode.h"
#include "VlxMessages.h"

#include <algorithm>

namespace {

// Marked noreturn so that operations with a result can consist of this call alone, without a
// return statement.
[[noreturn]] void Abstract()
{
    throw EAbstractError("Abstract Error");
}

} // namespace

ETable ETable::Engine(int16_t number, const std::string& argument)
{
    ETable error(FormatEngineMessage(number, {argument}), number);
    error.argument_ = argument;
    error.hasArgument_ = true;
    return error;
}

void TValueLosses::Add(const std::string& column, const std::string& what)
{
    // A linear search keeps the entries in the order first met. A column and kind share one entry,
    // so the report grows with the kinds of loss and not with the rows.
    for (TEntry& entry : entries_) {
        if (entry.Column == column && entry.What == what) {
            ++entry.Count;
            return;
        }
    }
    entries_.push_back({column, what, 1});
}

std::string TValueLosses::Text() const
{
    std::string text;
    for (const TEntry& entry : entries_) {
        if (!text.empty())
            text += "; ";
        text += "field " + AnsiToUtf8(entry.Column) + ": " + std::to_string(entry.Count)
            + (entry.Count == 1 ? " value " : " values ") + entry.What;
    }
    return text;
}

void TExternalTable::SetFileName(const std::string& name)
{
    fileName_ = name;
}

int32_t TExternalTable::GetColumnCount()
{
    Abstract();
}

std::string TExternalTable::GetColumnName(int32_t)
{
    Abstract();
}

int32_t TExternalTable::GetColumnType(int32_t)
{
    Abstract();
}

int32_t TExternalTable::GetColumnSize(int32_t)
{
    Abstract();
}

int64_t TExternalTable::GetRowCount()
{
    Abstract();
}

int64_t TExternalTable::GetRowNo()
{
    Abstract();
}

std::u16string TExternalTable::GetFieldText(int32_t)
{
    Abstract();
}

void TExternalTable::SetFieldText(int32_t, const std::u16string&)
{
    Abstract();
}

// The two ANSI defaults go through the wide-text virtuals, so a table that overrides only
// GetFieldText and SetFieldText serves both forms.
void TExternalTable::GetFieldAnsi(int32_t column, std::string& text)
{
    text = WideToAnsi(GetFieldText(column));
}

void TExternalTable::SetFieldAnsi(int32_t column, const std::string& text)
{
    SetFieldText(column, AnsiToWide(text));
}

const std::string* TExternalTable::PeekFieldAnsi(int32_t)
{
    return nullptr;
}

void TExternalTable::Open()
{
    Abstract();
}

void TExternalTable::Close()
{
    Abstract();
}

void TExternalTable::Abandon()
{
    try {
        Close();
    } catch (...) {
        // The failure that ended the write is the one to report.
    }
}

void TExternalTable::First()
{
    Abstract();
}

void TExternalTable::Next()
{
    Abstract();
}

void TExternalTable::Append()
{
    Abstract();
}

void TExternalTable::Post()
{
    Abstract();
}

void TExternalTable::Flush()
{
    Abstract();
}

bool TExternalTable::Eof()
{
    Abstract();
}

void TExternalTable::AddColumn(const std::string&, int32_t, int32_t)
{
    Abstract();
}

void TExternalTable::Error(const std::string& message)
{
    throw ETable(message, 0);
}

void TFileTable::CheckColumn(int32_t column, size_t count) const
{
    VlxExtTable::CheckColumnIndex(column, count);
}

void TFileTable::CheckPostMode() const
{
    if (Writing == 0)
        Error("Cannot post in non-writing mode");
}

int32_t TFileTable::GetColumnCount()
{
    return static_cast<int32_t>(names_.size());
}

std::string TFileTable::GetColumnName(int32_t column)
{
    CheckColumn(column, names_.size());
    return names_[static_cast<size_t>(column)];
}

int32_t TFileTable::GetColumnType(int32_t column)
{
    CheckColumn(column, types_.size());
    return types_[static_cast<size_t>(column)];
}

int32_t TFileTable::GetColumnSize(int32_t column)
{
    CheckColumn(column, sizes_.size());
    return sizes_[static_cast<size_t>(column)];
}

std::u16string TFileTable::GetFieldText(int32_t column)
{
    // Unlike the column queries, an index outside the row gives an empty text instead of raising,
    // because a row may be shorter than the column list.
    if (column < 0 || static_cast<size_t>(column) >= row_.size())
        return std::u16string();
    return AnsiToWide(row_[static_cast<size_t>(column)]);
}

std::string& TFileTable::RowEntry(int32_t column)
{
    CheckColumn(column, names_.size());
    // The row only grows here: with 1 entry and column 3 it gets 4 entries, the new ones empty.
    // The reference returned holds until the row is resized again.
    if (row_.size() <= static_cast<size_t>(column))
        row_.resize(static_cast<size_t>(column) + 1);
    return row_[static_cast<size_t>(column)];
}

void TFileTable::SetFieldText(int32_t column, const std::u16string& text)
{
    std::string& value = RowEntry(column);
    value = WideToAnsi(text);
    // Converting back and comparing finds the characters the code page lacks. RowEntry has already
    // checked the column against names_, so the index below is in range.
    if (AnsiToWide(value) != text)
        Losses.Add(names_[static_cast<size_t>(column)], "with characters that Windows-1252 lacks, written as ?");
}

void TFileTable::GetFieldAnsi(int32_t column, std::string& text)
{
    text = *PeekFieldAnsi(column);
}

const std::string* TFileTable::PeekFieldAnsi(int32_t column)
{
    // Static because the caller keeps a pointer to it after the return. The result is thus never
    // null, which GetFieldAnsi needs when it dereferences it.
    static const std::string kNoValue;
    if (column < 0 || static_cast<size_t>(column) >= row_.size())
        return &kNoValue;
    return &row_[static_cast<size_t>(column)];
}

void TFileTable::SetFieldAnsi(int32_t column, const std::string& text)
{
    // Every byte is a character of the code page: nothing is lost.
    RowEntry(column) = text;
}

void TFileTable::Append()
{
    if (Writing == 0)
        Error("Must be in writing mode to append");
    // The entries keep their memory for the next row.
    row_.resize(std::max(row_.size(), names_.size()));
    for (std::string& value : row_)
        value.clear();
}

void TFileTable::AddColumn(const std::string& name, int32_t type, int32_t size)
{
    names_.push_back(name);
    types_.push_back(type);
    sizes_.push_back(size);
}

namespace VlxExtTable {

bool HasFileExtension(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The point must lie in the last component: in "dir.x/data" it is at 3 and the component
    // starts at 6, so there is no extension. A point at the very end does not count either.
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot >= start && dot + 1 < name.size();
}

std::string WithDefaultExtension(const std::string& name, const std::string& extension)
{
    return HasFileExtension(name) ? name : name + extension;
}

void CheckColumnIndex(int32_t column, size_t count)
{
    if (column < 0 || static_cast<size_t>(column) >= count)
        throw ETable(Format("List index out of bounds (%d)", {column}), 0);
}

} // namespace VlxExtTable
