// Export and import by external format: each entry point makes the external
// table of its format for the file (dBase, delimited text, the XML data
// packet, another engine table of the cursor's session), declares its
// columns and runs the loop of VlxEngTransfer.cpp over it. A remote cursor
// is refused with -107, except for ExportToVlx, which the server runs.
//
// Uses the external tables, the cursor and its local session.
#include "VlxEng.h"

#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxDBaseTable.h"
#include "VlxEngHandles.h"
#include "VlxEngText.h"
#include "VlxExtVlx.h"
#include "kxOSFileSystem.h"
#include "VlxLocalSession.h"
#include "VlxPlainTextTable.h"
#include "VlxRelation.h"
#include "VlxRemoteSession.h"
#include "VlxTableColumns.h"
#include "VlxXmlTable.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace VlxEng;

// Gives null when the handle has no local cursor, so callers test the result before they use it.
TVlxCursor* LocalCursor(int32_t cursor)
{
    return VlxCursorTable::GetCursor(cursor);
}

// Needs a cursor already tested for null, since the session and services pointers are followed
// without a check.
TVlxServices& ServicesOf(TVlxCursor& cursor)
{
    return *cursor.GetSession()->GetServices();
}

// A failure before the loop ran: an ETable's number is recorded with its
// message, anything else as the loop would record it.
int32_t SetupFailed(TVlxCursor& cursor, int32_t defaultError, const std::string& fileName, int32_t result)
{
    // The services are those of the cursor's own session, so the error is recorded there and not
    // returned directly.
    TVlxServices& services = ServicesOf(cursor);
    try {
        // Rethrows the exception the caller is handling in order to sort it by type. This works
        // only while a catch block is active; called from anywhere else it would end the program
        // through std::terminate.
        throw;
    } catch (const ETable& error) {
        // An ETable that carries a number is recorded under it with the file name as text. One
        // with number 0 falls back to defaultError and keeps its own message, which would
        // otherwise be lost.
        services.SetError(error.ErrorNumber() != 0 ? error.ErrorNumber() : defaultError,
                          error.ErrorNumber() != 0 ? fileName : error.Message());
    } catch (...) {
        services.SetError(defaultError, fileName);
    }
    // The returned code is separate from the recorded one: for Export the caller gets the
    // ExportFailed result while the services hold the ETable's number or 3.
    return result;
}

// The cursor's columns as the text and XML tables declare them.
void DeclareColumns(TVlxCursor& cursor, TExternalTable& table, const TColumnList& columns, bool all,
                    bool guidAsString)
{
    // Cursor columns count from 1 and the list from 0, hence the shifted index. Columns are
    // declared in cursor order, whatever the values in the list.
    for (int32_t column = 1; column <= cursor.GetColumnCount(); ++column) {
        const auto index = static_cast<size_t>(column - 1);
        // A column is left out if its entry is zero or negative, or if the list is too short to
        // reach it. With the list 1, 0, 2 and four cursor columns, columns 1 and 3 are declared;
        // an empty list declares none unless all is set.
        if (!all && (index >= columns.size() || columns[index] <= 0))
            continue;
        TVlxFieldSpec spec;
        cursor.GetColumnSpec(column, spec);
        int32_t type = spec.Type;
        int32_t size = spec.Size;
        // Changes only what is declared to the external table; the cursor's own column keeps its
        // GUID type.
        if (guidAsString && type == ftGuid) {
            type = ftString;
            size = 38;
        }
        table.AddColumn(VlxEngRecords::Text(spec.Name), type, size);
    }
}

// Makes the external table of a format for a local cursor (may raise).
using TTableMaker = std::function<std::unique_ptr<TExternalTable>(TVlxCursor&)>;

// An export by format: -107 for a remote cursor, -101 for no local one, a
// table that cannot be set up -204 (an ETable's number recorded), else the
// export loop's result.
int32_t Export(int32_t cursor, const char* fileName, const TColumnList& columns, const char* filter,
               const TVlxTransferProgress& progress, const TTableMaker& make)
{
    // The handle is tested for remote first, so the local lookup below never sees a remote cursor.
    if (CheckCursorHandle(cursor) == kRemote)
        return TVlxRemoteSession::NotSupported();
    TVlxCursor* local = LocalCursor(cursor);
    // A cursor without a relation is refused here because the dBase and engine table makers
    // dereference the relation to copy its structure.
    if (local == nullptr || local->GetRelation() == nullptr)
        return VlxEngResult::InvalidCursor;
    // Declared outside the try block so that the table outlives it and stays alive for the whole
    // export loop; it is freed on return.
    std::unique_ptr<TExternalTable> table;
    try {
        // Only the making of the table is guarded here. Whatever the loop raises is not turned
        // into a set-up failure.
        table = make(*local);
    } catch (...) {
        return SetupFailed(*local, 3, Text8(fileName), VlxEngResult::ExportFailed);
    }
    return ExportToTable(cursor, *table, columns, filter, progress);
}

} // namespace

namespace VlxEng {

int32_t ExportToDBase(int32_t cursor, const char* fileName, TVlxCharSet charSet, const TColumnList& columns,
                      const char* filter, const TVlxTransferProgress& progress)
{
    // The lambda captures by reference, which holds because Export calls it before returning and
    // does not keep it.
    return Export(cursor, fileName, columns, filter, progress, [&](TVlxCursor& local) {
        auto table = std::make_unique<TDBaseTable>(ServicesOf(local).OSFileSystem());
        table->CharSet = charSet;
        table->NamesFromWorkingFolder = true;
        table->SetFileName(Text8(fileName));
        // The structure comes from the whole relation, so the column list does not narrow it; the
        // list only goes on to the export loop.
        table->CopyStructure(*local.GetRelation(), 0);
        return table;
    });
}

int32_t ExportToText(int32_t cursor, const char* fileName, char quote, char separator, bool columnNames,
                     TVlxCharSet charSet, const TColumnList& columns, const char* filter,
                     const TVlxTransferProgress& progress)
{
    return Export(cursor, fileName, columns, filter, progress, [&](TVlxCursor& local) {
        auto table = std::make_unique<TPlainTextTable>();
        table->QuoteChar = quote;
        table->SeparatorChar = separator;
        table->ColumnNameRow = columnNames;
        table->CharSet = charSet;
        table->SetFileName(Text8(fileName));
        // Declares the chosen columns only, and GUID columns keep their own type.
        DeclareColumns(local, *table, columns, false, false);
        return table;
    });
}

int32_t ExportToXml(int32_t cursor, const char* fileName, const TColumnList& columns, const char* filter,
                    const TVlxTransferProgress& progress)
{
    return Export(cursor, fileName, columns, filter, progress, [&](TVlxCursor& local) {
        auto table = std::make_unique<TXmlTable>();
        table->SetFileName(Text8(fileName));
        // Declares every cursor column, with GUIDs as strings, even those the list leaves out. For
        // five columns and the list 1, 0, 2 the text export declares two and this one five.
        DeclareColumns(local, *table, columns, true, true);
        return table;
    });
}

int32_t ExportToVlx(int32_t cursor, const char* fileName, const TColumnList& columns, const char* filter,
                    const TVlxTransferProgress& progress)
{
    // The column list travels as a count and a pointer, so an empty list is sent as count 0. The
    // progress callback is not passed on, and the server's result is returned as it is.
    if (CheckCursorHandle(cursor) == kRemote)
        return CursorRemoteSession(cursor)->ExportToVlx(
            cursor, Text8(fileName), static_cast<int32_t>(columns.size()), columns.data(), Text8(filter));
    return Export(cursor, fileName, columns, filter, progress, [&](TVlxCursor& local) {
        // The external table is bound to the session number of the cursor, narrowed to 16 bits.
        auto table = std::make_unique<TExtVlxTable>(static_cast<int16_t>(local.GetSessionNo()));
        table->SetFileName(Text8(fileName));
        table->CopyStructure(*local.GetRelation());
        return table;
    });
}

int32_t ImportFromDBase(int32_t cursor, const char* fileName, TVlxBatchMode mode, TVlxCharSet charSet,
                        const TColumnList& columns, const char* filter, uint8_t reserved, bool keepIds,
                        const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues)
{
    // Both early returns leave errors as the caller set it; past them it is handed to the import
    // loop.
    if (CheckCursorHandle(cursor) == kRemote)
        return TVlxRemoteSession::NotSupported();
    TVlxCursor* local = LocalCursor(cursor);
    if (local == nullptr)
        return VlxEngResult::InvalidCursor;
    // The table lives on the stack until the import loop returns. Unlike an export, no columns are
    // declared here, only the format settings and the file name.
    TDBaseTable table(ServicesOf(*local).OSFileSystem());
    table.CharSet = charSet;
    table.NamesFromWorkingFolder = true;
    table.SetFileName(Text8(fileName));
    return ImportFromTable(cursor, table, mode, columns, filter, reserved, keepIds, progress, errors, takenValues);
}

int32_t ImportFromText(int32_t cursor, const char* fileName, TVlxBatchMode mode, char quote, char separator,
                       bool columnNames, TVlxCharSet charSet, const TColumnList& columns, const char* filter,
                       uint8_t reserved, bool keepIds, const TVlxTransferProgress& progress, int32_t& errors,
                       int32_t takenValues)
{
    if (CheckCursorHandle(cursor) == kRemote)
        return TVlxRemoteSession::NotSupported();
    // A yes or no answer is enough here, because a text table needs neither the cursor's services
    // nor its session number.
    if (!IsLocalCursor(cursor))
        return VlxEngResult::InvalidCursor;
    TPlainTextTable table;
    // Quote, separator and header row must describe the file as it was written; ExportToText sets
    // the same properties.
    table.QuoteChar = quote;
    table.SeparatorChar = separator;
    table.ColumnNameRow = columnNames;
    table.CharSet = charSet;
    table.SetFileName(Text8(fileName));
    return ImportFromTable(cursor, table, mode, columns, filter, reserved, keepIds, progress, errors, takenValues);
}

int32_t ImportFromVlx(int32_t cursor, const char* fileName, const char* /*password*/, int16_t /*value*/,
                      TVlxBatchMode mode, const TColumnList& columns, const char* filter, uint8_t reserved,
                      bool keepIds, const TVlxTransferProgress& progress, int32_t& errors, int32_t takenValues)
{
    if (CheckCursorHandle(cursor) == kRemote)
        return TVlxRemoteSession::NotSupported();
    // The cursor itself is needed, not just the test, because the source table is opened under its
    // session number.
    TVlxCursor* local = LocalCursor(cursor);
    if (local == nullptr)
        return VlxEngResult::InvalidCursor;
    TExtVlxTable table(static_cast<int16_t>(local->GetSessionNo()));
    table.SetFileName(Text8(fileName));
    return ImportFromTable(cursor, table, mode, columns, filter, reserved, keepIds, progress, errors, takenValues);
}

} // namespace VlxEng
