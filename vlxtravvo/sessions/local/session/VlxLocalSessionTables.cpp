// Creating and deleting tables in a local session: a new table from column
// descriptions and constraint definitions with the relation tables of its
// Relation columns, a table like an open relation, and deleting a table
// with all its files.
#include "VlxLocalSession.h"

#include "SysTime.h"
#include "SysUnicode.h"
#include "VlxCalculation.h"
#include "VlxCollate.h"
#include "VlxDataFile.h"
#include "VlxKeyCompiler.h"
#include "VlxParse.h"
#include "VlxServices.h"
#include "VlxSqlErrors.h"
#include "VlxTable.h"
#include "VlxTableCreationMark.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxFileSystem.h"

#include <algorithm>
#include <cstring>

namespace {

// The message of a table file whose header cannot be read.
constexpr int32_t kUnreadableHeader = 134;
// "The expression too long or contains too many nested levels"
constexpr int32_t kExpressionTooLong = 60;
// Texts the table's header keeps with a 16-bit length (a check's text may
// take a leading "@" there).
constexpr size_t kMaxStoredText = 0xFFFF;

std::string BaseName(const std::string& fileName)
{
    return ChangeFileExt(ExtractFileName(fileName), "");
}

TVlxFieldSpec LinkColumn(const std::string& name, const std::string& table)
{
    TVlxFieldSpec spec;
    std::strncpy(spec.Name, name.c_str(), sizeof(spec.Name) - 1);
    std::strncpy(spec.TypeDetails, table.c_str(), sizeof(spec.TypeDetails) - 1);
    spec.Type = ftLink;
    return spec;
}

// A Relation column of a table being created, and its relation table.
struct TRelationColumn {
    std::string Related;
    std::string FileName;
};

} // namespace

int32_t TVlxLocalSession::CreateTable(const std::u16string& name, const std::u16string& languageDriver,
                                      bool createRelationTables, TVlxNamedDefs* candidateKeys,
                                      TVlxNamedDefs* checks, TVlxNamedDefs* foreignKeys,
                                      const std::vector<TVlxFieldSpec>& columns, int32_t capacity,
                                      int16_t level, const std::u16string& password, uint8_t encryptionMode)
{
    if (!IsConnected())
        return Fail(37, WideToUtf8(name));
    if (level < 1 || level > 5)
        level = 5;
    std::string driver = WideToAnsi(languageDriver);
    if (driver.empty())
        driver = TVlxServices::kNoDriver;
    const int32_t tested = services_->TestLanguageDriver(driver);
    if (tested < 0)
        return Fail(-tested, driver);
    if (columns.empty())
        return Fail(117, std::string());
    const std::string fileName = ExpandTableFileName(name);
    const std::string base = BaseName(fileName);
    if (base.empty() || (level < 4 && !VlxParse::IsValidIdentifier(base) && base[0] != '~'))
        return Fail(173, base);
    if (FindRelation(base) > 0)
        return Fail(35, base);

    auto owned = std::make_unique<TVlxTable>(services_.get(), this);
    TVlxTable* table = owned.get();
    table->SetTableFileName(fileName);
    // As the open will take it: a relation table's journal has a name of
    // its own.
    table->SetRelationTable(CollateCompareShortStr(ExtractFileExt(fileName), VlxRelation::kRelationTableExt)
                            == 0);
    table->PrepareCreate(level);
    TVlxDataFile1* dataFile = table->GetDataFile();
    dataFile->Capacity = capacity;
    dataFile->LanguageDriver = driver;
    if (encryptionMode != 0) {
        dataFile->EncryptionMode = encryptionMode;
        dataFile->Password = password;
    } else {
        dataFile->EncryptionMode = GetDefaultEncryption();
        dataFile->Password = GetDefaultPassword();
    }

    int32_t result = 0;
    std::string idKeyText;
    bool idFlag = false;
    std::vector<TRelationColumn> relationColumns;
    for (const TVlxFieldSpec& spec : columns) {
        const int32_t type = spec.Type;
        if (type < 0 || type > ftGuid || type == 14 || type == 15)
            continue; // no column of an unused type
        const std::string columnName(spec.Name, strnlen(spec.Name, sizeof(spec.Name)));
        const std::string calculation(spec.Calculation, strnlen(spec.Calculation, sizeof(spec.Calculation)));
        const std::string typeDetails(spec.TypeDetails, strnlen(spec.TypeDetails, sizeof(spec.TypeDetails)));
        int32_t size = 0;
        std::string linkTable;
        std::u16string defaultText = AnsiToWide(calculation);
        switch (type) {
        case ftString:
        case ftFloat:
        case ftTime:
        case ftWideString:
            size = spec.Size;
            break;
        case ftEnum:
            // The data file takes an Enum column's values where other
            // columns give their default.
            defaultText = AnsiToWide(typeDetails);
            break;
        case ftLink:
            linkTable = typeDetails;
            break;
        case ftRecordId:
            size = spec.Size;
            idKeyText = typeDetails;
            idFlag = (spec.Flags & cfIdFlag) != 0;
            break;
        case ftRelation:
            if (relationColumns.size() >= 10) {
                result = Fail(73, columnName);
                break;
            }
            linkTable = typeDetails;
            break;
        default:
            break;
        }
        if (result < 0)
            break;
        const int32_t added = dataFile->AddColumn(columnName, static_cast<uint8_t>(type), size, spec.Flags,
                                                  linkTable, defaultText);
        if (added < 0) {
            result = added; // recorded with the column name by the data file
            break;
        }
        if (type == ftRelation)
            relationColumns.push_back(
                {typeDetails, ExtractFilePath(fileName) + table->RelationTableFileName(columnName)});
    }
    if (result == 0 && !relationColumns.empty() && !dataFile->HasRecordId)
        result = Fail(64, std::string());
    if (result < 0)
        return result;

    table->SetUniqueId(idFlag);
    table->AfterCreate();
    const int32_t relationNo = RegisterNewTable(std::move(owned));
    if (relationNo < 0)
        return relationNo;

    if (dataFile->HasRecordId) {
        TVlxHeaderKeyDescription indication {};
        if (!idKeyText.empty())
            result = VlxKeyCompiler::CompileKeyFields10(*table, idKeyText, indication);
        if (result == 0)
            table->SetIndicationDef(indication);
    }
    for (int32_t column = 1; column <= table->GetColumnCount() && result == 0; ++column) {
        TVlxCalculation* calculation = table->GetColumnDef(column)->GetCalculation();
        if (calculation == nullptr)
            continue;
        try {
            // A new text: one that the end of the text cuts off is refused.
            calculation->NewText = true;
            calculation->PrepareForRelation(static_cast<int16_t>(relationNo));
        } catch (const ESqlParser& e) {
            result = SqlRecordSyntaxError(*services_, e);
        } catch (const EVlxEngine& e) {
            result = VlxTable::RecordEngineError(services_.get(), e);
        }
    }
    for (int32_t i = 0; candidateKeys && i < candidateKeys->GetCount() && result == 0; ++i) {
        auto* key = dynamic_cast<TVlxCandidateKeyDef*>(candidateKeys->GetItem(i));
        TVlxKeyDescription description {};
        if (key != nullptr)
            result = VlxKeyCompiler::CompileKeyFields(*table, key->GetKeyExpression(), description);
    }
    for (int32_t i = 0; checks && i < checks->GetCount() && result == 0; ++i) {
        auto* check = dynamic_cast<TVlxCheckDef*>(checks->GetItem(i));
        if (check == nullptr)
            continue;
        TVlxCondition* condition = check->GetCondition();
        if (condition == nullptr) {
            // No language serves the condition's text.
            result = Fail(187, check->Name());
            break;
        }
        // The table's header keeps a check's text with a 16-bit length.
        if (condition->GetText().size() >= kMaxStoredText) {
            result = Fail(kExpressionTooLong, check->Name());
            break;
        }
        try {
            // Preparing parses the whole text: words after a complete
            // condition are refused here, before anything is written.
            condition->WholeText = true;
            condition->PrepareForRelation(static_cast<int16_t>(relationNo));
            // From level 5 on a stored text is SQL unless it starts with "@".
            std::u16string text = condition->GetText();
            if (level >= 5 && !condition->IsSql())
                text.insert(text.begin(), u'@');
            dataFile->AddConstraint(check->Name(), text);
        } catch (const ESqlParser& e) {
            result = SqlRecordSyntaxError(*services_, e);
        } catch (const EVlxEngine& e) {
            result = VlxTable::RecordEngineError(services_.get(), e);
        }
    }
    for (int32_t i = 0; foreignKeys && i < foreignKeys->GetCount() && result == 0; ++i) {
        auto* foreignKey = dynamic_cast<TVlxForeignKeyDef*>(foreignKeys->GetItem(i));
        if (foreignKey == nullptr)
            continue;
        TVlxHeaderKeyDescription description {};
        result = VlxKeyCompiler::CompileKeyFields10(*table, foreignKey->GetColumnsText(), description);
        if (result < 0)
            break;
        const int32_t parentNo = FindRelation(foreignKey->ParentTable);
        TVlxRelation* parent = GetRelation(parentNo);
        if (parentNo <= 0 || parent == nullptr) {
            result = Fail(88, foreignKey->ParentTable);
            break;
        }
        result = VlxKeyCompiler::CompileKeyFields10(*parent, foreignKey->GetParentColumnsText(), description);
    }
    // The relation tables are made with the table, under its mark: none may
    // be there before.
    std::vector<std::string> relationFiles;
    for (size_t i = 0; i < relationColumns.size() && createRelationTables && result == 0; ++i) {
        const std::string& file = relationColumns[i].FileName;
        TkxFileSystem* fileSystem = services_->FileSystemForPath(ExtractFilePath(file));
        try {
            TVlxCreationMark::Settle(fileSystem, file);
            if (fileSystem != nullptr && fileSystem->FileExists(file))
                result = Fail(72, file);
        } catch (const std::exception& e) {
            result = Fail(37, file + ": " + e.what());
        }
        relationFiles.push_back(file);
    }
    bool restructured = false;
    auto restructure = [&] {
        table->AfterRestructure();
        ResolveLinks(1);
        restructured = true;
    };
    auto makeRelationTables = [&] {
        restructure();
        for (const TRelationColumn& column : relationColumns) {
            const int32_t made
                = CreateRelationTable(name, AnsiToWide(column.Related), Utf8ToWide(column.FileName), level);
            if (made < 0)
                return made;
        }
        return 0;
    };
    if (result == 0 && createRelationTables)
        result = MakeTableFiles(*table, candidateKeys, foreignKeys, relationFiles, makeRelationTables);
    else if (result == 0)
        result = MakeTableFiles(*table, candidateKeys, foreignKeys, {}, [&] { return 0; });
    if (!restructured)
        restructure();
    UnregisterRelation(relationNo);
    return result;
}

int32_t TVlxLocalSession::MakeTableFiles(TVlxTable& table, TVlxNamedDefs* candidateKeys,
                                         TVlxNamedDefs* foreignKeys, const std::vector<std::string>& tables,
                                         const std::function<int32_t()>& makeTables)
{
    const std::string& fileName = table.GetTableFileName();
    // The files come into being whole or not at all (VlxTableCreationMark.h).
    TVlxCreationMark mark(table.GetFileSystem(), fileName);
    int32_t result = 0;
    try {
        if (mark.Take(tables) == TVlxCreationMark::Taken::Busy)
            return Fail(72, fileName);
        result = table.CreateTableFiles(candidateKeys, foreignKeys,
                                        [&](const std::vector<std::string>& files) { mark.Cover(files); });
        if (result == 0)
            result = makeTables();
        if (result == 0)
            mark.Made();
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(services_.get(), e);
    } catch (const std::exception& e) {
        result = Fail(3, fileName + ": " + e.what());
    }
    if (result < 0) {
        try {
            mark.Undo();
        } catch (const std::exception&) {
            // The mark stays: the next look for the table undoes it.
        }
    }
    return result;
}

int32_t TVlxLocalSession::CreateRelationTable(const std::u16string& owner, const std::u16string& related,
                                              const std::u16string& fileName, int16_t level)
{
    const std::string file = WideToUtf8(fileName);
    TkxFileSystem* fileSystem = services_->FileSystemForPath(ExtractFilePath(file));
    try {
        TVlxCreationMark::Settle(fileSystem, file);
        if (fileSystem != nullptr && fileSystem->FileExists(file))
            return Fail(72, file);
    } catch (const std::exception& e) {
        return Fail(37, file + ": " + e.what());
    }
    const std::string ownerBase = BaseName(ExpandTableFileName(owner));
    const std::string relatedBase = related.empty() ? ownerBase : BaseName(ExpandTableFileName(related));
    std::string driver = TVlxServices::kNoDriver;
    int64_t capacity = 1000000;
    if (TVlxTable* ownerTable = GetTable(FindRelation(ownerBase)); ownerTable && ownerTable->GetDataFile()) {
        driver = ownerTable->GetDataFile()->LanguageDriver;
        capacity = ownerTable->GetDataFile()->Capacity;
    }
    const std::vector<TVlxFieldSpec> columns {LinkColumn("O-" + ownerBase, ownerBase),
                                              LinkColumn("R-" + relatedBase, relatedBase)};
    return CreateTable(fileName, AnsiToWide(driver), true, nullptr, nullptr, nullptr, columns,
                       static_cast<int32_t>(std::min<int64_t>(10 * capacity, 2147483647)), level,
                       std::u16string(), temNone);
}

int32_t TVlxLocalSession::CreateTableLike(int32_t relationNo, const std::u16string& name, int16_t level,
                                          int32_t recordIdStart)
{
    TVlxRelation* relation = GetRelation(relationNo);
    if (relation == nullptr)
        return Fail(88, std::to_string(relationNo));
    if (level <= 0)
        level = relation->GetLevel();
    std::string driver = TVlxServices::kNoDriver;
    int32_t capacity = 1000000;
    if (auto* table = dynamic_cast<TVlxTable*>(relation); table && table->GetDataFile()) {
        driver = table->GetDataFile()->LanguageDriver;
        capacity = table->GetDataFile()->Capacity;
    }
    std::vector<TVlxFieldSpec> columns(static_cast<size_t>(relation->GetColumnCount()));
    for (int32_t column = 1; column <= relation->GetColumnCount(); ++column) {
        TVlxFieldSpec& spec = columns[static_cast<size_t>(column - 1)];
        relation->GetColumnDescription(column, spec);
        if (spec.Type == ftRecordId)
            spec.Size = recordIdStart;
    }
    return CreateTable(name, AnsiToWide(driver), true, nullptr, nullptr, nullptr, columns, capacity,
                       static_cast<int16_t>(std::min<int16_t>(level, 5)), GetDefaultPassword(), temNone);
}

// ---------------------------------------------------------------- deleting

int32_t TVlxLocalSession::DeleteTable(const std::u16string& name, const std::u16string& password,
                                      const std::vector<uint16_t>& keepList, int32_t relationTablesMode)
{
    if (!IsConnected())
        return Fail(37, WideToUtf8(name));
    int32_t relationNo = FindRelation(WideToUtf8(name));
    if (relationNo >= 1 && !GetRelation(relationNo)->IsExclusive()) {
        const int32_t closed = CloseRelation(relationNo, true, true);
        if (closed < 0)
            return closed;
        relationNo = 0;
    }
    if (relationNo < 1) {
        const std::string fileName = ExpandTableFileName(name);
        TVlxCreationMark::Settle(services_->FileSystemForPath(ExtractFilePath(fileName)), fileName);
        // The table is opened again exclusively and tolerantly, whatever
        // language driver it names; the session's own driver comes back on
        // every path.
        const std::string driver = services_->LanguageDriverName();
        services_->UnloadLanguageDriver();
        relationNo = OpenTable(name, password, true, true, true, static_cast<int16_t>(0xFBFF));
        services_->UnloadLanguageDriver();
        services_->SetLanguageDriver(driver);
        if (relationNo == -kUnreadableHeader)
            return DeleteUnreadableTable(fileName);
        if (relationNo < 1)
            return relationNo;
    }
    return DeleteOpenTable(relationNo, relationTablesMode, true, keepList);
}

int32_t TVlxLocalSession::DeleteUnreadableTable(const std::string& fileName)
{
    TkxFileSystem* fileSystem = services_->FileSystemForPath(ExtractFilePath(fileName));
    if (fileSystem == nullptr)
        return Fail(155, fileName);
    try {
        // Nobody may have it open: a process that makes it holds it so.
        const int32_t handle = fileSystem->OpenFile(fileName, fmOpenReadWrite | fmShareExclusive);
        if (handle < 0)
            return Fail(155, fileName);
        fileSystem->CloseFile(handle);
        // Under the mark of a deletion, as for a table that opens: a stop
        // leaves the mark, and the next look for the table finishes it.
        const std::vector<std::string> files = TVlxCreationMark::FilesOf(*fileSystem, fileName);
        TVlxCreationMark mark(fileSystem, fileName);
        if (!mark.TakeToDelete(files, {}))
            return Fail(155, fileName);
        // The data file goes first: without it there is no table. A
        // deletion that fails keeps its mark.
        for (const std::string& file : files)
            if (!fileSystem->DeleteFile(file) && fileSystem->FileExists(file))
                return Fail(155, file);
        mark.Deleted();
    } catch (const EVlxEngine& e) {
        return VlxTable::RecordEngineError(services_.get(), e);
    } catch (const std::exception& e) {
        return Fail(155, fileName + ": " + e.what());
    }
    if (hasCatalogue_)
        DeleteCatalogueRows(BaseName(fileName), false);
    services_->ClearError();
    return 0;
}

int32_t TVlxLocalSession::DeleteOpenTable(int32_t relationNo, int32_t relationTablesMode, bool unregister,
                                          const std::vector<uint16_t>& keepList)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr)
        return -155;
    if (!table->IsExclusive())
        return -103;

    // The data file goes first: from then on there is no table, whatever a
    // stop leaves; then the journal, which would bring old bytes back into
    // the files that stay. A table made again under the name clears those
    // (VlxTableCreationMark.h).
    const std::string tableFile = table->GetTableFileName();
    std::vector<std::string> files {tableFile, table->GetJournalName()};
    for (int32_t slot = table->GetFirstIndexSlot(); slot <= table->GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = table->GetIndex(slot))
            files.push_back(index->FileName);
    for (const std::string& fulltext : table->GetFulltextNames())
        files.push_back(table->GetFulltextFileName(fulltext));
    if (table->GetLevel() < 2 && table->GetLastIndexSlot() > 5)
        files.push_back(ChangeFileExt(tableFile, ".cin"));
    if (table->GetDataFile() && table->GetDataFile()->HasMemo)
        files.push_back(ChangeFileExt(tableFile, VlxRelation::kMemoExt));
    if (table->GetDataFile() && table->GetDataFile()->HasBlob)
        files.push_back(ChangeFileExt(tableFile, VlxRelation::kBlobExt));

    std::vector<std::string> relationTables;
    for (int32_t column = 1; column <= table->GetColumnCount(); ++column) {
        if (table->GetColumnType(column) != ftRelation || relationTablesMode == 0)
            continue;
        const bool kept = relationTablesMode != 1
            && std::find(keepList.begin(), keepList.end(), static_cast<uint16_t>(column)) != keepList.end();
        if (!kept)
            relationTables.push_back(RelationTableFileOf(*table, table->GetColumnName(column)));
    }
    // The page manager keeps the file system while the database is open.
    TkxFileSystem* fileSystem = table->GetFileSystem();
    const std::string tableName = table->GetTableName();

    const int32_t closed = CloseRelation(relationNo, true, unregister);
    if (closed != 0)
        return closed;
    // Only a table that is really gone leaves the catalogue.
    if (hasCatalogue_ && relationNo > 2)
        DeleteCatalogueRows(tableName, false);

    // A stop from here on leaves the mark: the next look for the table
    // finishes the deletion (VlxTableCreationMark.h).
    TVlxCreationMark mark(fileSystem, tableFile);
    try {
        if (!mark.TakeToDelete(files, relationTables))
            return Fail(155, tableFile);
    } catch (const std::exception& e) {
        return Fail(155, tableFile + ": " + e.what());
    }
    int32_t result = 0;
    for (const std::string& file : files) {
        try {
            if (fileSystem != nullptr && fileSystem->FileExists(file) && !fileSystem->DeleteFile(file))
                result = Fail(155, file);
        } catch (const std::exception& e) {
            result = Fail(155, file + ": " + e.what());
        }
    }
    for (const std::string& file : relationTables) {
        const int32_t deleted = DeleteTable(Utf8ToWide(file), std::u16string(), {}, 0);
        if (deleted < 0)
            result = deleted;
    }
    // A deletion that failed keeps its mark: the next look finishes it.
    if (result == 0) {
        try {
            mark.Deleted();
        } catch (const std::exception& e) {
            result = Fail(155, tableFile + ": " + e.what());
        }
    }
    return result;
}

bool TVlxLocalSession::TableExists(const std::u16string& name)
{
    if (!IsConnected())
        return false;
    std::string file = WideToUtf8(name);
    if (ExtractFileExt(file).empty())
        file += VlxRelation::kDataExt;
    TkxFileSystem* fileSystem = services_->FileSystemForPath(ExtractFilePath(file));
    try {
        TVlxCreationMark::Settle(fileSystem, file);
        return fileSystem != nullptr && fileSystem->FileExists(file);
    } catch (const std::exception& e) {
        // A container that cannot be read: the table is not there to use.
        Fail(37, file + ": " + e.what());
        return false;
    }
}

std::u16string TVlxLocalSession::MakeUniqueTableName(const std::u16string& base)
{
    std::u16string name = base;
    while (FindRelation(WideToUtf8(name)) > 0)
        name = base + Utf8ToWide(std::to_string(Random(2147483647)));
    return name;
}
