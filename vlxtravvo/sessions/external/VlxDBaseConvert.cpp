/*
 * Moves whole tables between an engine relation and a dBase file, one record at a time. The export
 * describes the relation's columns, makes a field for each of the first n, then fills the file's
 * single record buffer from the record source and appends it. The import goes the other way: each
 * record read is turned into an engine record image, which is inserted into the relation. Both
 * pair column i with field i, so column order must not change in between. Errors are recorded
 * where they are found and handed back as positive numbers.
 */
#include "VlxDBaseConvert.h"

#include "SysFormat.h"
#include "VlxColumnDefs.h"
#include "VlxDBaseNumber.h"
#include "VlxExtText.h"
#include "VlxRelation.h"
#include "VlxRelationServices.h"
#include "VlxTableColumns.h"
#include "WinPaths.h"
#include "kxByteOrder.h"

#include <algorithm>

namespace VlxDBase {

namespace {

// Kept positive, as they are reported. The column routines answer them negated, so their results
// are compared with the negative value and change sign before they are returned.
constexpr int32_t kErrCanceled = 114;
constexpr int32_t kErrNotANumber = 46;
constexpr int32_t kErrOutOfRange = 81;
constexpr int32_t kErrBadParameter = 49;
constexpr int32_t kErrUnknownVersion = 129;
constexpr int32_t kErrNotADate = 137;

// The step of the progress reports: a twentieth of the records, at least 1.
int64_t ProgressStep(int64_t count)
{
    // Below 20 records the division gives 0, and the lower limit of 1 keeps the modulo in
    // Cancelled from dividing by zero.
    return std::max<int64_t>(count / 20, 1);
}

// True when the callback answers 1. With 45 records the step is 2, so it is asked at k = 2, 4 and
// so on up to 44. An empty callback never cancels.
bool Cancelled(const TVlxDbfProgress& progress, int64_t k, int64_t count)
{
    return progress && k % ProgressStep(count) == 0 && progress(k, count) == 1;
}

// The characters of field i of the record buffer, without blanks around.
std::string RawFieldText(const TVlxDBaseFile& file, int32_t i)
{
    // Fields count from 1; a number outside them gives an empty text instead of a bad index.
    if (i < 1 || i > file.FieldCount())
        return std::string();
    const TVlxDBaseField& field = file.Fields[static_cast<size_t>(i - 1)];
    return VlxExtText::Trim(VlxExtText::Copy(file.Record, static_cast<size_t>(field.Offset) + 1,
                                             static_cast<size_t>(field.Length())));
}

std::string FieldAndRecord(const TVlxDBaseFile& file, int32_t field, int64_t k)
{
    return Format("%s, record %d", {GetFieldName(file, field), k});
}

// Fills the record buffer from the current record of the view: the deletion
// flag a blank, field i from column i.  0 or a positive engine error.
int32_t FillRecord(TVlxRelation& relation, TVlxDbfRecordSource& records, TVlxDBaseFile& file,
                   const std::vector<TVlxDBaseColumnSource>& columns, bool oem, int64_t k,
                   TVlxDbfTransfer& transfer)
{
    ClearRecord(file);
    std::string text;
    for (int32_t i = 1; i <= file.FieldCount(); ++i) {
        text.clear();
        if (const int32_t result = records.GetText(i, text); result < 0)
            return -result;
        // The file may have fewer fields than the relation has columns, but they are its first
        // ones, so the index i - 1 holds for both.
        const int32_t result = FillField(file, i, columns[static_cast<size_t>(i - 1)].Type, text, oem);
        // A number that is too long is only a warning: FillField has already put "*" in the field,
        // and the record is still written.
        if (result == dfTooLong) {
            ++transfer.Warnings;
            relation.ReportError(kErrOutOfRange, FieldAndRecord(file, i, k));
        } else if (result == dfNotANumber) {
            relation.ReportError(kErrNotANumber, text);
            return kErrNotANumber;
        } else if (result < 0) {
            relation.ReportError(kErrWrite, file.FileName);
            return kErrWrite;
        }
    }
    return 0;
}

// Closes both files of an export; 0 or 3 (recorded).
int32_t FinishExport(TVlxRelation& relation, TVlxDBaseFile& file)
{
    const std::string name = file.FileName;
    const bool memo = file.MemoOpen;
    int32_t result = memo ? CloseMemoFile(file) : 0;
    // FinishWrite stands first so that it runs even when the memo file failed to close; with the
    // operands swapped it would be skipped.
    if (FinishWrite(file) != 0 || result != 0) {
        CloseDbf(file);
        relation.ReportError(kErrWrite, name);
        return kErrWrite;
    }
    return 0;
}

} // namespace

std::vector<TVlxDBaseColumnSource> ColumnSourcesOf(const TVlxRelation& relation)
{
    std::vector<TVlxDBaseColumnSource> sources;
    for (int32_t c = 1; c <= relation.GetColumnCount(); ++c) {
        const TVlxColumnDef* definition = relation.GetColumnDef(c);
        TVlxDBaseColumnSource source;
        source.Name = definition->GetName();
        source.Type = definition->GetType();
        // The sizes are set only for the definition classes that carry them and stay 0 for the
        // others.
        if (const auto* text = dynamic_cast<const TVlxStringColumnDef*>(definition))
            source.MaxLength = text->GetMaxLength();
        if (const auto* number = dynamic_cast<const TVlxNumberColumnDef*>(definition)) {
            source.Precision = number->GetPrecision();
            source.Decimals = number->GetDecimals();
        }
        sources.push_back(source);
    }
    return sources;
}

int32_t DefineDbfFromRelation(TVlxDBaseFile& file, const TVlxRelation& relation, int32_t n)
{
    return DefineDbfFromColumns(file, ColumnSourcesOf(relation), n);
}

std::vector<TVlxDbfColumnLayout> RecordLayoutOf(const TVlxRelation& relation)
{
    std::vector<TVlxDbfColumnLayout> layout;
    for (int32_t c = 1; c <= relation.GetColumnCount(); ++c) {
        const TVlxColumnDef* definition = relation.GetColumnDef(c);
        // The values follow the member order of TVlxDbfColumnLayout; offset and size could be
        // swapped here without a compile error.
        layout.push_back({definition->GetType(), definition->GetOffset(), definition->GetSize(),
                          definition->HasNullIndicator()});
    }
    return layout;
}

int32_t RelationToDbf(TVlxRelation& relation, TVlxDbfRecordSource& records, TkxFileSystem* fileSystem,
                      const std::string& fileName, int32_t n, const TVlxDbfProgress& progress,
                      TVlxDbfTransfer* transfer)
{
    TVlxDbfTransfer done;
    const std::string name = ChangeFileExt(fileName, ".dbf");
    const std::vector<TVlxDBaseColumnSource> columns = ColumnSourcesOf(relation);
    // One flag decides both the code page mark in the header and the conversion of the texts, so
    // the two agree.
    const bool oem = relation.GetLevel() < 2;

    TVlxDBaseFile file;
    if (const int32_t result = DefineDbfFromColumns(file, columns, n); result < 0) {
        std::string parameter = name;
        // For a type without a field the report gives the type code instead of the file name. The
        // first column that FieldForColumnType refuses is the one that stopped the definition.
        if (result == -kErrUnknownType)
            for (const TVlxDBaseColumnSource& column : columns) {
                char type = 0;
                int32_t length = 0;
                int32_t decimals = 0;
                if (!FieldForColumnType(column, type, length, decimals)) {
                    parameter = std::to_string(column.Type);
                    break;
                }
            }
        relation.ReportError(-result, parameter);
        return -result;
    }
    // Replaces the Windows-1252 mark set by DefineDbfFromColumns, so it has to come after that
    // call.
    file.Header[kCodePageByte] = oem ? kCodePageOem : kCodePageAnsi;
    if (CreateDbf(fileSystem, name, file) != 0) {
        CloseDbf(file);
        relation.ReportError(kErrWrite, name);
        return kErrWrite;
    }

    // Used for progress only; First and Next decide when the loop ends.
    const int64_t count = records.RecordCount();
    int32_t result = 0;
    int64_t k = 1;
    for (bool more = records.First(); more; more = records.Next(), ++k) {
        if (Cancelled(progress, k, count)) {
            // Both files are closed before they are deleted, since Windows does not normally
            // delete a file that is still open.
            CloseMemoFile(file);
            CloseDbf(file);
            fileSystem->DeleteFile(ChangeFileExt(name, ".dbt"));
            fileSystem->DeleteFile(name);
            relation.ReportError(kErrCanceled, std::string());
            if (transfer)
                *transfer = TVlxDbfTransfer {};
            return kErrCanceled;
        }
        result = FillRecord(relation, records, file, columns, oem, k, done);
        if (result != 0)
            break;
        if (AppendRecord(file, k) != 0) {
            relation.ReportError(kErrWrite, name);
            result = kErrWrite;
            break;
        }
        ++done.Records;
    }
    // The answer to this last call is ignored: cancelling is no longer possible.
    if (result == 0 && progress)
        progress(count, count);
    // Runs after a failed record too, so the records already appended are kept in a finished file.
    // The record's error takes precedence in the result.
    const int32_t finished = FinishExport(relation, file);
    if (transfer)
        *transfer = done;
    return result != 0 ? result : finished;
}

std::string ImportFileName(const std::string& name)
{
    return ChangeFileExt(name, ".DBF");
}

int32_t OpenDbfForImport(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& fileName,
                         TVlxDBaseFile& file)
{
    const int32_t result = OpenDbf(fileSystem, fileName, file);
    if (result == 0)
        return 0;
    CloseDbf(file);
    // Only the version error keeps a number of its own; every other failure becomes kErrOpen.
    const int32_t number = result == -kErrVersion ? kErrUnknownVersion : kErrOpen;
    VlxRelationServices::SetError(services, number, fileName);
    return number;
}

int32_t ImportDbfRecords(TVlxRelation& relation, TVlxDBaseFile& file, const TVlxDbfProgress& progress,
                         TVlxDbfTransfer* transfer)
{
    TVlxDbfTransfer done;
    // Every exit goes through here, so the caller also learns how many records were inserted
    // before a failure or a cancel.
    auto finish = [&](int32_t result) {
        if (transfer)
            *transfer = done;
        return result;
    };
    const std::vector<TVlxDbfColumnLayout> layout = RecordLayoutOf(relation);
    const int32_t level = relation.GetLevel();
    std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 0)));
    // The relation stores the memo and updates the image, from which the 32-bit reference is then
    // read back. This works only because the image being filled is this same record buffer.
    const TVlxDbfMemoWriter writeMemo = [&](int32_t column, const std::string& text, int32_t& reference) {
        const int32_t result = relation.WriteMemo(record.data(), column, text);
        if (result < 0)
            return result;
        reference = kxLE::GetI32(record.data() + relation.GetColumnOffset(column));
        return 0;
    };

    const int64_t count = file.RecordCount();
    for (int64_t k = 1; k <= count; ++k) {
        if (Cancelled(progress, k, count)) {
            relation.ReportError(kErrCanceled, std::string());
            return finish(kErrCanceled);
        }
        if (ReadRecord(file, k) != 0) {
            relation.ReportError(kErrRead, file.FileName);
            return finish(kErrRead);
        }
        // Skipped records still count in k and so in the progress, but not in done.Records.
        if (IsDeleted(file))
            continue;
        // The image is reused, so it is cleared to keep values and value-present bytes of the
        // previous record out of this one.
        std::fill(record.begin(), record.end(), 0);
        int32_t failed = 0;
        const int32_t result
            = DbfRecordToBuffer(file, layout, record.data(), record.size(), level, writeMemo, failed);
        if (result == -kErrNotANumber) {
            // Numbers and dates share one error here; the field's type letter tells them apart.
            // With failed = 3 the letter is that of Fields[2], and D turns 46 into 137.
            const bool date = failed >= 1 && file.Fields[static_cast<size_t>(failed - 1)].Type() == 'D';
            const int32_t number = date ? kErrNotADate : kErrNotANumber;
            relation.ReportError(number, RawFieldText(file, failed));
            return finish(number);
        }
        if (result == -kErrOutOfRange || result == -kErrBadParameter) {
            relation.ReportError(-result, FieldAndRecord(file, failed, k));
            return finish(-result);
        }
        if (result < 0) // the memo writer's error, recorded by the relation
            return finish(-result);
        // Passed empty, because the memo texts were already stored through writeMemo while the
        // image was filled.
        TVlxBlobDataList pending;
        if (relation.InsertRecord(record.data(), pending) < 0) {
            relation.ReportError(kErrWrite, relation.GetTableName());
            return finish(kErrWrite);
        }
        ++done.Records;
    }
    if (relation.Flush() < 0) {
        relation.ReportError(kErrWrite, relation.GetTableName());
        return finish(kErrWrite);
    }
    return finish(0);
}

} // namespace VlxDBase
