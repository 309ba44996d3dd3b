/*
 * Reads and writes a dBase table one record at a time through the record buffer in file_. For
 * writing, CopyStructure sets up the fields, Open creates the files at the path TExportTarget
 * gives, and each record is an Append, the field setters and a Post; Close then commits the files
 * and Abandon gives them up. For reading, First and Next load the next undeleted record through
 * ReadFrom, and end_ tells Eof when none is left. Both setters meet in StoreValue, which notes
 * what the field cannot hold before storing.
 */
#include "VlxDBaseTable.h"

#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxDBaseConvert.h"
#include "VlxDBaseNumber.h"
#include "SysNumbers.h"
#include "VlxMessages.h"
#include "VlxTableColumns.h"
#include "WinPaths.h"

TDBaseTable::TDBaseTable(TkxFileSystem* fileSystem) : fileSystem_(fileSystem) {}

TDBaseTable::~TDBaseTable() = default;

// The result code does not say which column has the unknown type, so the columns are tried again
// one by one to name the type in the message. columnTypes_ is filled only after success and runs
// parallel to the fields, because NoteLosses reads it by field index.
void TDBaseTable::CopyStructure(const std::vector<TVlxDBaseColumnSource>& columns, int32_t n)
{
    const int32_t result = VlxDBase::DefineDbfFromColumns(file_, columns, n);
    if (result == -VlxDBase::kErrUnknownType) {
        for (const TVlxDBaseColumnSource& column : columns) {
            char type = 0;
            int32_t length = 0;
            int32_t decimals = 0;
            if (!VlxDBase::FieldForColumnType(column, type, length, decimals))
                throw ETable(FormatEngineMessage(VlxDBase::kErrUnknownType, {std::to_string(column.Type)}),
                             VlxDBase::kErrUnknownType);
        }
    }
    if (result < 0)
        throw ETable(FormatEngineMessage(-result), static_cast<int16_t>(-result));
    columnTypes_.clear();
    for (size_t c = 0; c < file_.Fields.size() && c < columns.size(); ++c)
        columnTypes_.push_back(columns[c].Type);
}

void TDBaseTable::CopyStructure(const TVlxRelation& relation, int32_t n)
{
    CopyStructure(VlxDBase::ColumnSourcesOf(relation), n);
}

void TDBaseTable::SetFileName(const std::string& name)
{
    fileName_ = VlxExtTable::WithDefaultExtension(name, ".dbf");
}

int32_t TDBaseTable::GetColumnCount()
{
    return file_.FieldCount();
}

std::string TDBaseTable::GetColumnName(int32_t column)
{
    VlxExtTable::CheckColumnIndex(column, file_.Fields.size());
    return VlxDBase::GetFieldName(file_, column + 1);
}

// Counts bytes, not records. While writing it adds the header, the posted records and one byte for
// the end marker: a header of 97 and 3 records of 20 bytes give 158.
int64_t TDBaseTable::GetRowCount()
{
    if (Writing != 0)
        return file_.HeaderSize() + file_.RecordCount() * file_.RecordSize() + 1;
    return file_.DataSize;
}

int64_t TDBaseTable::GetRowNo()
{
    if (Writing != 0)
        return GetRowCount();
    if (end_)
        return file_.DataSize;
    // Records are numbered from 1, so this is the offset just past the current one.
    return file_.HeaderSize() + recordNo_ * file_.RecordSize();
}

std::u16string TDBaseTable::GetFieldText(int32_t column)
{
    std::string text;
    GetFieldAnsi(column, text);
    return AnsiToWide(text);
}

void TDBaseTable::GetFieldAnsi(int32_t column, std::string& text)
{
    VlxExtTable::CheckColumnIndex(column, file_.Fields.size());
    text = VlxDBase::GetFieldText(file_, column + 1);
    if (CharSet == tcsOem)
        OemToAnsiStr(text);
}

void TDBaseTable::SetFieldText(int32_t column, const std::u16string& text)
{
    VlxExtTable::CheckColumnIndex(column, file_.Fields.size());
    std::string value = WideToAnsi(text);
    // A character the code page lacks does not survive the way to ANSI and back, so a difference
    // means a loss.
    if (AnsiToWide(value) != text)
        Losses.Add(file_.Fields[static_cast<size_t>(column)].Name(),
                   "with characters that Windows-1252 lacks, written as ?");
    StoreValue(column, value, WideToUtf8(text));
}

void TDBaseTable::SetFieldAnsi(int32_t column, const std::string& text)
{
    VlxExtTable::CheckColumnIndex(column, file_.Fields.size());
    // Every byte is a character of the code page: none is lost to it.
    std::string value = text;
    StoreValue(column, value, AnsiToUtf8(text));
}

// NoteLosses judges the ANSI value, so it comes before the OEM conversion, which changes value in
// place. A number too long only gives a warning and the record goes on. dfNotANumber is negative
// as well and is tested ahead of the general error to get its own message.
void TDBaseTable::StoreValue(int32_t column, std::string& value, const std::string& text)
{
    NoteLosses(column, value);
    if (CharSet == tcsOem)
        AnsiToOemStr(value);
    const int32_t result = VlxDBase::SetFieldText(file_, column + 1, value);
    if (result == VlxDBase::dfTooLong)
        Warn(column);
    else if (result == VlxDBase::dfNotANumber)
        throw ETable(FormatEngineMessage(46, {text}), 46);
    else if (result < 0)
        throw ETable(FormatEngineMessage(VlxDBase::kErrWrite, {fileName_}), VlxDBase::kErrWrite);
}

// Notes a cut only when it drops something that matters. The time "08:30:00.000" in a field of 5
// loses ":00.000", just zeros and separators, and is not noted; "08:30:15.000" is. Cut blanks do
// not count, nor does midnight behind the date of a DateTime. Without a known column type the type
// is -1 and the general rule for texts applies.
void TDBaseTable::NoteLosses(int32_t column, const std::string& value)
{
    const TVlxDBaseField& field = file_.Fields[static_cast<size_t>(column)];
    const int32_t type = static_cast<size_t>(column) < columnTypes_.size() ? columnTypes_[static_cast<size_t>(column)] : -1;
    const std::string name = field.Name();
    const size_t length = static_cast<size_t>(field.Length());
    if (field.Type() == 'C' && value.size() > length) {
        if (type == ftTime) {
            // "hh:nn:ss.zzz" keeps its hours and minutes.
            if (value.substr(length).find_first_not_of(":.0") != std::string::npos)
                Losses.Add(name, "cut to hours and minutes");
        } else if (value.find_first_not_of(' ', length) != std::string::npos) {
            Losses.Add(name, "cut to " + std::to_string(length) + " characters");
        }
    }
    // "dd.mm.yyyy_hh:nn:ss.zzz" in a D field keeps its date.
    if (field.Type() == 'D' && type == ftDateTime && value.size() > 11
        && value.substr(11).find_first_not_of(":.0") != std::string::npos)
        Losses.Add(name, "written without its time of day");
}

void TDBaseTable::Warn(int32_t column)
{
    Losses.Add(VlxDBase::GetFieldName(file_, column + 1), "too large for the field, written as *");
    ++warningCount_;
    if (warnings_.size() >= kMaxWarnings)
        return;
    // The record being filled is not posted yet, hence one more than the count.
    warnings_.push_back(Format(
        "%s: field %s of record %d",
        {EngineMessage(81), AnsiToUtf8(VlxDBase::GetFieldName(file_, column + 1)), file_.RecordCount() + 1}));
}

std::string TDBaseTable::FilePath() const
{
    return NamesFromWorkingFolder ? ExpandFileName(fileName_) : fileName_;
}

void TDBaseTable::Open()
{
    // No record is current until First finds one, so a reader that skips First sees the end at
    // once.
    end_ = true;
    recordNo_ = 0;
    if (Writing != 0) {
        file_.Header[VlxDBase::kCodePageByte] = CharSet == tcsOem ? VlxDBase::kCodePageOem : VlxDBase::kCodePageAnsi;
        target_ = std::make_unique<TExportTarget>(FilePath(), fileName_);
        // Called for its side effect: unless the target is written in place, it lists the memo
        // file so that Close and Abandon handle it with the data file.
        if (file_.HasMemoFields())
            target_->CompanionPath(".dbt");
        const int32_t result = VlxDBase::CreateDbf(fileSystem_, target_->WritePath(), file_);
        if (result < 0) {
            // The files are closed before the target deletes them.
            VlxDBase::CloseDbf(file_);
            target_.reset();
            throw ETable(Format("Cannot create dBase file \"%s\".", {fileName_}),
                         static_cast<int16_t>(-result));
        }
        return;
    }
    const int32_t result = VlxDBase::OpenDbf(fileSystem_, FilePath(), file_);
    if (result < 0) {
        VlxDBase::CloseDbf(file_);
        if (result == -VlxDBase::kErrVersion)
            throw ETable::Engine(
                153, Format("\"%s\" is %s (version byte 0x%s), which cannot be read: only dBase III, dBase IV "
                            "and FoxPro 2 tables (version bytes 0x03, 0x83, 0x8B, 0xF5) can",
                            {fileName_, VlxDBase::VersionKind(file_.Header[0]),
                             IntToHex(file_.Header[0], 2)}));
        throw ETable(Format("Cannot open dBase file \"%s\".", {fileName_}), static_cast<int16_t>(-result));
    }
}

void TDBaseTable::Close()
{
    VlxDBase::CloseDbf(file_);
    end_ = true;
    if (!target_)
        return;
    // Taken out of the member first: should Commit raise, target_ is already empty and a second
    // Close does not try again. CloseDbf has run by then, so the files are not moved while still
    // in use.
    std::unique_ptr<TExportTarget> target = std::move(target_);
    target->Commit();
}

void TDBaseTable::Abandon()
{
    VlxDBase::CloseDbf(file_);
    end_ = true;
    target_.reset();
}

// recordNo_ moves only when an undeleted record is found: with record 1 deleted, First stops at 2.
// The end is reached when record k does not exist or when the end marker stands where its first
// byte, the deletion flag, would be.
void TDBaseTable::ReadFrom(int64_t k)
{
    for (;; ++k) {
        if (!VlxDBase::RecordExists(file_, k)) {
            end_ = true;
            return;
        }
        if (VlxDBase::ReadRecord(file_, k) != 0)
            throw ETable(FormatEngineMessage(VlxDBase::kErrRead, {fileName_}), VlxDBase::kErrRead);
        if (static_cast<uint8_t>(file_.Record[0]) == VlxDBase::kFileEnd) {
            end_ = true;
            return;
        }
        if (!VlxDBase::IsDeleted(file_))
            break;
    }
    recordNo_ = k;
    end_ = false;
}

void TDBaseTable::First()
{
    recordNo_ = 0;
    ReadFrom(1);
}

void TDBaseTable::Next()
{
    if (!end_)
        ReadFrom(recordNo_ + 1);
}

bool TDBaseTable::Eof()
{
    return end_;
}

void TDBaseTable::Append()
{
    if (Writing == 0)
        Error("Must be in writing mode to append");
    // Clears the buffer, so that no value of the record before carries over into a column left
    // unset.
    VlxDBase::BlankRecord(file_);
}

void TDBaseTable::Post()
{
    if (Writing == 0)
        Error("Cannot post in non-writing mode");
    const int32_t result = VlxDBase::AppendRecord(file_, -1);
    if (result < 0)
        throw ETable("Error while appending to dBase file.", static_cast<int16_t>(-result));
}
