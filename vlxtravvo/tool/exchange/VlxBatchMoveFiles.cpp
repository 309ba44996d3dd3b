// TVlxBatchMove: file transfers, handed whole to the flat interface's export
// and import loops over the engine dataset's cursor.
#include "VlxBatchMove.h"

#include "DBErrors.h"
#include "VlxBatchDataSet.h"
#include "VlxDatabase.h"
#include "VlxEng.h"
#include "VlxMessages.h"
#include "VlxSessionErrors.h"

#include <vector>

namespace {

const TVlxTransferProgress kProgressBridge
    = [](int32_t done, int32_t total) { return TVlxBatchMove::ProgressBridge(done, total); };

// Engine message an export leaves in the session when the file it completed
// holds values otherwise than they were given.
constexpr int16_t kValuesNotCarried = 153;

// The values an export that succeeded could not write as given: the
// argument of the message it left in the session, else empty.
std::string ExportLosses(int32_t session)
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
    const bool keepIds = !RecalcAutoInc;
    const char* file = FileName.c_str();
    const char* filter = Filter.c_str();
    ErrorCount = 0;
    int32_t result = 0;
    switch (FileType) {
    case tffDBase:
        result = VlxEng::ImportFromDBase(cursor, file, Mode, CharSet, columns, filter, 0, keepIds,
                                         kProgressBridge, ErrorCount);
        break;
    case tffSDF:
        result = VlxEng::ImportFromText(cursor, file, Mode, Quote, Separator, ColumnNames, CharSet, columns,
                                        filter, 0, keepIds, kProgressBridge, ErrorCount);
        break;
    default:
        result = VlxEng::ImportFromVlx(cursor, file, "", 0, Mode, columns, filter, 0, keepIds,
                                       kProgressBridge, ErrorCount);
        break;
    }
    if (result < 0)
        RaiseEngineError(engine.BatchDatabase()->SessionHandle(),
                         Format("Importing from file %s into table %s", {FileName, vlxDataSet_->Name()}),
                         result);
    MovedCount = result;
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
            Format("Exporting from table \"%s\" into file \"%s\"", {vlxDataSet_->Name(), FileName}), result);
    MovedCount = result;
    Losses = ExportLosses(engine.BatchDatabase()->SessionHandle());
}
