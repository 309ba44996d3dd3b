/*
 * Converts between an engine table and a dBASE file within a session. TableToDbf hands the table's
 * records through an accessor to RelationToDbf; DbfToTable derives the columns from the file,
 * creates and opens a new table and lets ImportDbfRecords fill it. The relation or file that a
 * conversion opened is closed again on its way out. The import opens the file and defines its
 * columns before it creates the table, so an unreadable file or unknown field type leaves no new
 * table behind.
 */
#include "VlxDBaseSession.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxExtTable.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxRelationServices.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "WinPaths.h"
#include "kxOSFileSystem.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace VlxDBase {

namespace {

constexpr int32_t kErrTableExists = 72;
constexpr int32_t kErrCanceled = 114;
// The expected number of records of a new table when the file counts fewer.
constexpr int32_t kMinimumCapacity = 1000;

// The records of the temporary accessor's view, as the engine's 8-bit
// texts: memos whole, a wide memo converted, a blob as its field text.
class TAccessorRecords : public TVlxDbfRecordSource {
public:
    explicit TAccessorRecords(TVlxAccessor& accessor) : accessor_(accessor) {}

    // A negative answer of the accessor is passed on as 0 records.
    int64_t RecordCount() override { return std::max(accessor_.GetRecordCount(), 0); }
    bool First() override { return accessor_.First() == 0; }
    bool Next() override { return accessor_.Next() == 0; }
    int32_t GetText(int32_t column, std::string& text) override
    {
        TVlxRelation& relation = *accessor_.GetRelation();
        // A blob is read straight from the accessor's record buffer through the relation, and this
        // path reports success in every case.
        if (relation.GetColumnType(column) == ftBlob) {
            relation.GetFieldAsText(accessor_.GetRecordBuffer(), column, text);
            return 0;
        }
        const int32_t result = accessor_.GetText(column, text);
        // Positive results of the accessor become 0, so the caller sees a failure only as a
        // negative number.
        return result < 0 ? result : 0;
    }

private:
    TVlxAccessor& accessor_;
};

// Closes a relation that the conversion opened itself, at the end of its
// scope.
class TOwnedRelation {
public:
    // A relationNo of 0 stands for a relation that was already open in the session; then neither
    // Close nor the destructor touches it.
    TOwnedRelation(TVlxLocalSession& session, int32_t relationNo) : session_(session), relationNo_(relationNo)
    {
    }
    // Covers the exits that never call Close, exceptions included; the result of closing is
    // dropped here.
    ~TOwnedRelation()
    {
        if (relationNo_ > 0)
            session_.CloseRelation(relationNo_, true, true);
    }
    // A copy would close the same relation a second time.
    TOwnedRelation(const TOwnedRelation&) = delete;
    TOwnedRelation& operator=(const TOwnedRelation&) = delete;

    // Closes it now: 0 or the close's failure.
    int32_t Close()
    {
        const int32_t result = relationNo_ > 0 ? session_.CloseRelation(relationNo_, true, true) : 0;
        // Cleared even when closing failed, so that the destructor does not try again.
        relationNo_ = 0;
        return result;
    }

private:
    TVlxLocalSession& session_;
    int32_t relationNo_;
};

// The engine column descriptions of the fields.
std::vector<TVlxFieldSpec> ColumnSpecsOf(const std::vector<TVlxDbfColumnSpec>& columns)
{
    std::vector<TVlxFieldSpec> specs;
    for (const TVlxDbfColumnSpec& column : columns) {
        TVlxFieldSpec spec;
        // A longer name is cut so that the last byte of spec.Name is not overwritten.
        const size_t n = std::min(column.Name.size(), sizeof(spec.Name) - 1);
        std::memcpy(spec.Name, column.Name.data(), n);
        // Taken before the push, so the numbers run from 1 in the order of the file's fields.
        spec.Number = static_cast<int16_t>(specs.size() + 1);
        spec.Type = static_cast<int16_t>(column.Type);
        spec.Size = column.SizeWord;
        specs.push_back(spec);
    }
    return specs;
}

} // namespace

int32_t TableToDbf(TVlxLocalSession& session, const std::string& tableName, const std::string& fileName,
                   int32_t n, const TVlxDbfProgress& progress)
{
    TVlxServices* services = session.GetServices();
    // A relation the session already has open is used as it is and stays open afterwards; opened
    // is set only when this call opens one.
    int32_t relationNo = session.FindRelation(tableName);
    int32_t opened = 0;
    if (relationNo <= 0) {
        relationNo = session.OpenTable(Utf8ToWide(tableName), session.GetDefaultPassword(), false, false,
                                       false, kExportOpenMode);
        // An answer of 0 becomes -1, because the caller would read 0 as success.
        if (relationNo <= 0)
            return relationNo < 0 ? relationNo : -1;
        opened = relationNo;
    }
    TOwnedRelation owned(session, opened);
    TVlxRelation& relation = *session.GetRelation(relationNo);
    int32_t result = 0;
    {
        // The inner scope destroys the accessor before owned closes the relation it refers to.
        TVlxAccessor accessor(&relation, kExportAccessorName);
        TAccessorRecords records(accessor);
        result = RelationToDbf(relation, records, services->OSFileSystem(), fileName, n, progress);
    }
    // Close stands first in the condition so that it runs whatever the export returned. Its
    // failure is reported only after a successful export, which keeps an earlier error from being
    // replaced.
    if (owned.Close() < 0 && result == 0) {
        VlxRelationServices::SetError(services, kErrWrite, ChangeFileExt(fileName, ".dbf"));
        result = kErrWrite;
    }
    return result;
}

int32_t DbfToTable(TVlxLocalSession& session, const std::string& fileName, const std::string& tableName,
                   int16_t level, const TVlxDbfProgress& progress)
{
    TVlxServices* services = session.GetServices();
    const std::string dbfName = ImportFileName(fileName);
    const std::string table = ChangeFileExt(tableName, VlxRelation::kDataExt);
    const std::u16string wideTable = Utf8ToWide(table);
    // Tested before the file is opened, so an existing table is neither changed nor replaced.
    if (session.TableExists(wideTable)) {
        VlxRelationServices::SetError(services, kErrTableExists, table);
        return kErrTableExists;
    }
    TVlxDBaseFile file;
    if (const int32_t result = OpenDbfForImport(services, services->OSFileSystem(), dbfName, file);
        result != 0)
        return result;
    std::vector<TVlxDbfColumnSpec> columns;
    try {
        columns = DefineColumnsFromDbf(file);
    } catch (const ETable& error) {
        CloseDbf(file);
        // The engine's message 144 reads "Unknown field type %s".
        const std::string message = error.Message();
        // Takes what follows the last blank: a message ending in "type X" gives "in table: X".
        // Without a blank, npos + 1 wraps to 0 and the whole message is used.
        const std::string letter = message.substr(message.find_last_of(' ') + 1);
        VlxRelationServices::SetError(services, kErrUnknownType, "in table: " + letter);
        return kErrUnknownType;
    }
    // A file of 10 records gives 1000 and one of 5000 gives 5000; the upper limit keeps the cast
    // within int32_t.
    const int32_t capacity = static_cast<int32_t>(
        std::clamp<int64_t>(file.RecordCount(), kMinimumCapacity, std::numeric_limits<int32_t>::max()));
    if (session.CreateTable(wideTable, std::u16string(), false, nullptr, nullptr, nullptr,
                            ColumnSpecsOf(columns), capacity, level, session.GetDefaultPassword(),
                            session.GetDefaultEncryption())
        < 0) {
        CloseDbf(file);
        VlxRelationServices::SetError(services, kErrWrite, table);
        return kErrWrite;
    }
    const int32_t relationNo
        = session.OpenTable(wideTable, session.GetDefaultPassword(), false, false, false, kImportOpenMode);
    if (relationNo <= 0) {
        CloseDbf(file);
        VlxRelationServices::SetError(services, kErrWrite, table);
        return kErrWrite;
    }
    int32_t result = ImportDbfRecords(*session.GetRelation(relationNo), file, progress);
    CloseDbf(file);
    // The relation is closed after a failed or cancelled import too, and the import's own result
    // takes precedence over a failure to close.
    if (session.CloseRelation(relationNo, true, true) < 0 && result == 0) {
        VlxRelationServices::SetError(services, kErrWrite, table);
        result = kErrWrite;
    }
    // Only a cancelled import removes the new table, and only after its relation was closed above.
    if (result == kErrCanceled) {
        session.DeleteTable(wideTable, session.GetDefaultPassword(), {}, 1);
        // Deleting the table must not hide why the import ended.
        VlxRelationServices::SetError(services, kErrCanceled, std::string());
    }
    return result;
}

} // namespace VlxDBase
