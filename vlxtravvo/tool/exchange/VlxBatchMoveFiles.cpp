// TVlxBatchMove: file transfers, handed whole to the flat interface's export
// and import loops over the engine dataset's cursor.
#include "VlxBatchMove.h"

#include "DBErrors.h"
#include "VlxBatchDataSet.h"
#include "VlxDBaseTable.h"
#include "VlxDatabase.h"
#include "VlxEng.h"
#include "VlxMessages.h"
#include "VlxPlainTextTable.h"
#include "VlxSessionErrors.h"
#include "kxOSFileSystem.h"

#include <vector>

namespace {

const TVlxTransferProgress kProgressBridge
    = [](int32_t done, int32_t total) { return TVlxBatchMove::ProgressBridge(done, total); };

// Engine message an export leaves in the session when the file it completed
// holds values otherwise than they were given.
constexpr int16_t kValuesNotCarried = 153;

// The names in the first row of a text file, as the import reads them;
// none when the file cannot be read (the import reports that itself).
std::vector<std::string> TextColumnNames(const std::string& fileName, char quote, char separator,
                                         TVlxCharSet charSet)
{
    TPlainTextTable table;
    table.QuoteChar = quote;
    table.SeparatorChar = separator;
    table.ColumnNameRow = true;
    table.CharSet = charSet;
    table.SetFileName(fileName);
    std::vector<std::string> names;
    try {
        table.Open();
        for (int32_t i = 0; i < table.GetColumnCount(); ++i)
            names.push_back(table.GetColumnName(i));
    } catch (const Exception&) {
        names.clear();
    }
    table.Close();
    return names;
}

// The field names of a dBase file, as the import reads them; none when
// the file cannot be read (the import reports that itself).
std::vector<std::string> DBaseColumnNames(const std::string& fileName, TVlxCharSet charSet)
{
    TkxOSFileSystem fileSystem;
    TDBaseTable table(&fileSystem);
    table.CharSet = charSet;
    table.NamesFromWorkingFolder = true;
    std::vector<std::string> names;
    try {
        table.SetFileName(fileName);
        table.Open();
        for (int32_t i = 0; i < table.GetColumnCount(); ++i)
            names.push_back(table.GetColumnName(i));
    } catch (const Exception&) {
        names.clear();
    }
    try {
        table.Close();
    } catch (const Exception&) {
        // Only read.
    }
    return names;
}

// The values a transfer that succeeded could not carry as given: the
// argument of the message it left in the session, else empty.
std::string TransferLosses(int32_t session)
{
    int16_t number = 0;
    std::vector<char> text(8192, '\0');
    if (VlxEng::GetLastError(session, &number, text.data(), static_cast<int32_t>(text.size())) < 0
        || number != -kValuesNotCarried)
        return std::string();
    const std::string message(text.data());
    const std::string prefix = FormatEngineMessage(kValuesNotCarried, {std::string()});
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

} // namespace

void TVlxBatchMove::ExecuteFileTransfer()
{
    if (!vlxDataSet_->Active())
        throw EDatabaseError(Format("Vellox data set %s is not open.", {vlxDataSet_->Name()}));
    if (Direction == bmdImport)
        ImportFile();
    else
        ExportFile();
}

void TVlxBatchMove::ImportFile()
{
    if (FileType != tffDBase && FileType != tffSDF && FileType != tffVlx)
        DatabaseError("Cannot import from this table format.");
    IVlxBatchDataSet& engine = *Engine();
    const int32_t cursor = engine.BatchCursor();
    const TColumnList columns = VlxBatchMove::ImportColumns(cursor, mappings_, RecalcAutoInc);
    if (FileType == tffSDF && ColumnNames && mappings_.Count() == 0)
        VlxBatchMove::CheckColumnOrder(cursor, TextColumnNames(FileName, Quote, Separator, CharSet),
                                       Format("The first row of file \"%s\" names", {FileName}));
    if (FileType == tffDBase && mappings_.Count() == 0)
        VlxBatchMove::CheckColumnOrder(cursor, DBaseColumnNames(FileName, CharSet),
                                       Format("The fields of file \"%s\" name", {FileName}));
    // The file's ids are kept where it gives them; column lines that leave
    // the record id out get new ids rather than none.
    const bool keepIds = !RecalcAutoInc && VlxBatchMove::FillsRecordId(cursor, columns);
    // Without column lines the file's values go to the columns by
    // position: values past the table's columns are refused, a file that
    // declares more columns (dBase) before any row is applied.
    const int32_t taken = mappings_.Count() == 0 ? static_cast<int32_t>(columns.size()) : 0;
    const char* file = FileName.c_str();
    const char* filter = Filter.c_str();
    ErrorCount = 0;
    Losses.clear();
    int32_t result = 0;
    switch (FileType) {
    case tffDBase:
        result = VlxEng::ImportFromDBase(cursor, file, Mode, CharSet, columns, filter, 0, keepIds,
                                         kProgressBridge, ErrorCount, taken);
        break;
    case tffSDF:
        result = VlxEng::ImportFromText(cursor, file, Mode, Quote, Separator, ColumnNames, CharSet, columns,
                                        filter, 0, keepIds, kProgressBridge, ErrorCount, taken);
        break;
    default:
        result = VlxEng::ImportFromVlx(cursor, file, "", 0, Mode, columns, filter, 0, keepIds,
                                       kProgressBridge, ErrorCount, taken);
        break;
    }
    if (result < 0)
        RaiseEngineError(engine.BatchDatabase()->SessionHandle(),
                         Format("Importing from file %s into table %s", {FileName, DataSetName()}),
                         result);
    MovedCount = result;
    Losses = TransferLosses(engine.BatchDatabase()->SessionHandle());
}

void TVlxBatchMove::ExportFile()
{
    if (FileType > tffVlx)
        DatabaseError("Cannot export to this data format.");
    IVlxBatchDataSet& engine = *Engine();
    const int32_t cursor = engine.BatchCursor();
    const TColumnList columns = VlxBatchMove::ExportColumns(cursor);
    const char* file = FileName.c_str();
    const char* filter = Filter.c_str();
    Losses.clear();
    int32_t result = 0;
    switch (FileType) {
    case tffDBase:
        result = VlxEng::ExportToDBase(cursor, file, CharSet, columns, filter, kProgressBridge);
        break;
    case tffSDF:
        result = VlxEng::ExportToText(cursor, file, Quote, Separator, ColumnNames, CharSet, columns, filter,
                                      kProgressBridge);
        break;
    case tffMyBase:
        result = VlxEng::ExportToXml(cursor, file, columns, filter, kProgressBridge);
        break;
    default:
        result = VlxEng::ExportToVlx(cursor, file, columns, filter, kProgressBridge);
        break;
    }
    if (result == VlxEngResult::InvalidCursor)
        throw EDatabaseError(Format("%s: \"%s\" must be an open database table (not a result set and not a "
                                    "detail table).",
                                    {Name(), vlxDataSet_->Name()}));
    if (result < 0)
        RaiseEngineError(
            engine.BatchDatabase()->SessionHandle(),
            Format("Exporting from table \"%s\" into file \"%s\"", {DataSetName(), FileName}), result);
    MovedCount = result;
    Losses = TransferLosses(engine.BatchDatabase()->SessionHandle());
}
