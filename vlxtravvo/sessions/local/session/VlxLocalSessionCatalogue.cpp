// The catalogue of a database: the tables "sys_UserTables" (table name, file
// name, password) and "sys_UserColumns" (table name, column name, type code
// in decimal). When both files exist, the session opens them as relations 1
// and 2 and every table they list after them; tables it opens or creates as
// user tables get their rows. The passwords stand in the catalogue in clear:
// that is the catalogue's file format.
#include "VlxLocalSession.h"

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxDataFile.h"
#include "VlxServices.h"
#include "VlxTable.h"
#include "WinPaths.h"
#include "kxFileSystem.h"

#include <vector>

namespace {

// The text of a column of a record.
std::string ColumnText(TVlxRelation& relation, const uint8_t* record, int32_t column)
{
    std::string text;
    relation.GetFieldAsText(record, column, text);
    return text;
}

// Appends one row of three texts.
int32_t AddRow(TVlxRelation& relation, const std::string& first, const std::string& second,
               const std::string& third)
{
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
    int32_t result = relation.InitRecord(record.data());
    if (result < 0 && result != -64)
        return result;
    for (const auto& [column, text] :
         {std::pair<int32_t, const std::string*> {1, &first}, {2, &second}, {3, &third}}) {
        result = relation.SetFieldText(record.data(), column, false, *text);
        if (result < 0)
            return result;
    }
    TVlxBlobDataList none;
    result = relation.InsertRecord(record.data(), none);
    return result < 0 ? result : 0;
}

} // namespace

int32_t TVlxLocalSession::OpenCatalogue()
{
    hasCatalogue_ = false;
    const std::string tables = std::string(kUserTables) + VlxRelation::kDataExt;
    const std::string columns = std::string(kUserColumns) + VlxRelation::kDataExt;
    if (!databaseFileSystem_->FileExists(tables) || !databaseFileSystem_->FileExists(columns))
        return 0;
    int32_t result = OpenTableAsking(Utf8ToWide(kUserTables), Password, false, true, kAllRights);
    if (result > 0) {
        hasCatalogue_ = true;
        result = OpenTable(Utf8ToWide(kUserColumns), GetDefaultPassword(), false, false, true, kAllRights);
        if (result > 0)
            result = 0;
    }
    if (result != 0 || !hasCatalogue_)
        return result;

    // The listed tables, in row order; one that cannot be opened is skipped.
    TVlxRelation* catalogue = GetRelation(1);
    std::vector<std::pair<std::string, std::string>> listed;
    std::vector<uint8_t> record(static_cast<size_t>(catalogue->GetRecordSize()) + 1, 0);
    for (int32_t n = catalogue->FirstRecordNo(); n > 0; n = catalogue->NextRecordNo(n)) {
        if (catalogue->ReadRecord(n, record.data()) < 0)
            break;
        listed.emplace_back(ColumnText(*catalogue, record.data(), 2),
                            ColumnText(*catalogue, record.data(), 3));
    }
    for (const auto& [file, password] : listed)
        OpenTable(AnsiToWide(file), AnsiToWide(password), false, false, true, kAllRights);
    services_->ClearError();
    return 0;
}

bool TVlxLocalSession::IsCatalogued(const std::string& name)
{
    TVlxRelation* catalogue = hasCatalogue_ ? GetRelation(1) : nullptr;
    if (catalogue == nullptr)
        return false;
    std::vector<uint8_t> record(static_cast<size_t>(catalogue->GetRecordSize()) + 1, 0);
    for (int32_t n = catalogue->FirstRecordNo(); n > 0; n = catalogue->NextRecordNo(n)) {
        if (catalogue->ReadRecord(n, record.data()) < 0)
            return false;
        if (CollateCompareStr(ColumnText(*catalogue, record.data(), 1), name) == 0)
            return true;
    }
    return false;
}

void TVlxLocalSession::CatalogueTable(TVlxTable& table)
{
    const std::string name = table.GetTableName();
    if (!hasCatalogue_ || name == kUserTables || name == kUserColumns || IsCatalogued(name))
        return;
    TVlxRelation* tables = GetRelation(1);
    TVlxRelation* columns = GetRelation(2);
    if (tables == nullptr || columns == nullptr)
        return;
    // A table in the database's own folder is listed without its folder, so
    // that the database can move.
    std::string file = table.GetTableFileName();
    if (CollateCompareStr(ExtractFilePath(file), IncludeTrailingPathDelimiter(databasePath_)) == 0
        || IsSingleFileDatabase())
        file = ExtractFileName(file);
    std::u16string password = table.GetPassword();
    if (table.GetDataFile())
        password = table.GetDataFile()->Password;
    if (AddRow(*tables, name, file, WideToAnsi(password)) < 0)
        return;
    for (int32_t column = 1; column <= table.GetColumnCount(); ++column)
        if (AddRow(*columns, name, table.GetColumnName(column), std::to_string(table.GetColumnType(column)))
            < 0)
            return;
}

void TVlxLocalSession::DeleteCatalogueRows(const std::string& name, bool exact)
{
    auto matches = [&](const std::string& text) {
        return exact ? text == name : CollateCompareShortStr(text, name) == 0;
    };
    for (int32_t relationNo : {1, 2}) {
        TVlxRelation* catalogue = GetRelation(relationNo);
        if (catalogue == nullptr || catalogue->BeginWrite() < 0)
            continue;
        std::vector<uint8_t> record(static_cast<size_t>(catalogue->GetRecordSize()) + 1, 0);
        // From the end: a deletion moves the last record into the gap.
        for (int32_t n = catalogue->LastRecordNo(); n > 0; n = catalogue->PriorRecordNo(n)) {
            if (catalogue->ReadRecord(n, record.data()) < 0)
                break;
            if (!matches(ColumnText(*catalogue, record.data(), 1)))
                continue;
            catalogue->DeleteRecord(record.data(), n);
            // "sys_UserTables" lists a table once.
            if (relationNo == 1)
                break;
        }
        catalogue->EndWrite();
    }
}

void TVlxLocalSession::UncatalogueTable(TVlxRelation& relation)
{
    if (hasCatalogue_)
        DeleteCatalogueRows(relation.GetTableName(), true);
}
