// VlxDataSet::TVlxTable, the dataset table: the dataset component of one
// engine table. It opens the table through its database component and a
// cursor on it, and adds what a table has: its name, index and full-text
// index definitions read from and written to the table, creating, deleting
// and testing the table, the current index and key search.
//
// The exchange tool makes one for the engine table of each run and a second
// one for another engine table; the batch move drives them through
// IVlxBatchTable.
//
// Files: VlxDataSetTable.cpp (properties, opening and closing, deleting,
// the batch move's interface), VlxDataSetTableDefs.cpp (reading the
// definitions, creating a table), VlxDataSetTableKeys.cpp (the current
// index and key search), VlxDataSetTableLinks.cpp (the master link),
// VlxDataSetTableWords.cpp (the word filter). Calls the engine dataset, the database component
// and the flat interface.
#pragma once

#include "DataLinks.h"
#include "IndexDefs.h"
#include "VlxBatchDataSet.h"
#include "VlxDataSet.h"
#include "VlxTableDefs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VlxDataSet {

// The table the engine's progress of this thread goes to, for the length
// of one long engine call.
class TProgressScope {
public:
    explicit TProgressScope(IVlxProgressTable* table) { SetProgressTable(table); }
    ~TProgressScope() { SetProgressTable(nullptr); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
};

// The link to a master's data source; Linked when the master and detail
// fields come from the engine's link model rather than MasterFields.
class TVlxMasterDataLink : public TMasterDataLink {
public:
    using TMasterDataLink::TMasterDataLink;
    bool Linked = false;
};

class TVlxTable : public TVlxDataSet, public IVlxBatchTable {
public:
    explicit TVlxTable(TComponent* owner = nullptr);
    ~TVlxTable() override;

    // ---- properties
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    const std::string& TableName() const { return tableName_; }
    // Only while the table is closed.
    void SetTableName(const std::string& value);
    // 1 to 5, else "Valid table levels are 1 to 5".
    int32_t TableLevel() const { return tableLevelSetting_; }
    void SetTableLevel(int32_t value);
    TIndexDefs& IndexDefs() { return *indexDefs_; }
    void SetIndexDefs(TIndexDefs* value) { indexDefs_->Assign(value); }
    TVlxFulltextIndexDefs& FulltextIndexDefs() { return *fulltextIndexDefs_; }
    void SetFulltextIndexDefs(TVlxFulltextIndexDefs* value) { fulltextIndexDefs_->Assign(value); }
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& value);
    std::string FulltextIndexName;
    std::string LangDriver;
    TVlxFlushMode FlushMode = tfmDefault;
    int32_t Capacity = 10000000;
    bool StoreDefs = false;

    // ---- the master (VlxDataSetTableLinks.cpp)
    // "Circular datalinks are not allowed" when the master's chain of
    // masters comes back to this table.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* value);
    // Field names separated by ";". MasterFields reads empty while the
    // link comes from the engine's link model.
    std::string MasterFields() const;
    void SetMasterFields(const std::string& value);
    const std::string& DetailFields() const { return detailFields_; }
    void SetDetailFields(const std::string& value);

    // The words the table's full-text index (FulltextIndexName) must find
    // in a record for the record to show while Filtered; from level 4 on.
    using TVlxDataSet::SetWordFilter;

    // ---- operations
    void CreateTable();
    void DeleteTable();
    // True while open; false for an empty table name; else whether the
    // database has the table.
    bool Exists();
    // Key entry into key buffer 0; GotoKey searches the current index for
    // it (partial match) and goes to the record found.
    void SetKey();
    bool GotoKey();
    // The relation handle (above 0 once the table was opened).
    int32_t RelationHandle() const { return relation_; }

    // At level 4 and above a name ending in ".ind" (any case) loses it;
    // below, a non-empty name without extension gets ".ind".
    static std::string NormalizeIndexName(const std::string& name, int32_t level);

    void Assign(TPersistent* source) override;

    // ---- IVlxBatchTable
    TDataSet& BatchDataSet() override { return *this; }
    TVlxDatabase* BatchDatabase() override { return Database(); }
    int32_t BatchCursor() const override { return CursorHandle(); }
    int32_t BatchTableLevel() const override;
    std::string BatchShownName() const override { return Name().empty() ? TableName() : Name(); }
    TVlxFieldDefs& BatchFieldDefsVlx() override { return FieldDefsVlx(); }
    Variant BatchReadValue(TField& field) override;
    void BatchWriteValue(TField& field, const Variant& value) override;
    void BatchSetTableLevel(int32_t level) override { SetTableLevel(level); }
    bool BatchExists() override { return Exists(); }
    void BatchDeleteTable() override { DeleteTable(); }
    void BatchCreateTable() override { CreateTable(); }
    void BatchCheckIndexes(const std::vector<std::string>& columnNames) override;
    void BatchSetKey() override { SetKey(); }
    bool BatchGotoKey() override { return GotoKey(); }

protected:
    void OpenEngineCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool GetCanModify() override;
    void GetOrderName(std::string& name) override;
    void UpdateIndexDefs() override;
    void DefChanged(TObject*) override { StoreDefs = true; }
    TDataSource* GetDataSource() override;
    // The expression filter, then the word filter (VlxDataSetTableWords.cpp).
    void ApplyFilters(const std::u16string& filterText, const std::u16string& wordFilter,
                      TFilterOptions options) override;
    void Notification(TComponent* component, TOperation operation) override;
    void InternalInsert() override;

private:
    // The table's relation in the database's session, opened read-only when
    // the table cannot be written and read-only use is allowed.
    void OpenRelation();
    void ApplyIndexName();
    void ReadIndexDefs();
    void ReadFulltextIndexDefs();
    void ReadForeignKeyDefs();
    void ReadCheckConstraints();
    // Runs the reader with a temporary cursor when none is open.
    void WithInfoCursor(void (TVlxTable::*reader)());
    // The engine's definition text of an index definition.
    std::string IndexDefinitionText(const TIndexDef& def);
    void CreateIndex(const TIndexDef& def);
    void CreateFulltextIndex(const std::string& name, const std::string& fields,
                             const std::string& dictionary);
    int32_t Session();
    // The master link: the link's data source and field names; the
    // detail's cursor restricted to the master's record.
    void SetupMasterLink();
    void ApplyMasterLink();
    void MasterChanged();
    void MasterDisabled();
    // (master field, detail field) pairs; "You need to define a value for
    // MasterFields" without master fields.
    std::vector<std::pair<std::string, std::string>> LinkFieldPairs();

    bool exclusive_ = false;
    bool readOnly_ = false;
    std::string tableName_;
    std::string indexName_;
    int32_t tableLevelSetting_ = 4;
    std::u16string tableKey_;
    uint8_t tableType_ = 0;
    int32_t relation_ = 0;
    std::unique_ptr<TIndexDefs> indexDefs_;
    std::unique_ptr<TVlxFulltextIndexDefs> fulltextIndexDefs_;
    TDataSource* masterSource_ = nullptr;
    std::string masterFields_;
    std::string detailFields_;
    std::unique_ptr<TVlxMasterDataLink> masterLink_;
};

} // namespace VlxDataSet
