// TVlxResultSet: a relation whose records are the rows of a query execution
// plan.  A row is a combination of records, one from each relation of the
// plan's context; each column copies a column of one of those relations or
// is computed by a calculation.  Records are assembled in the caller's
// buffer when read; writes go through to the target relation (the relation
// of the context's current accessor).
//
// A result set is set up by its maker: columns and origins (AddColumn), the
// plan with its context, then Fill to take the plan's rows, then Open.  Rows
// combine at most 16 relations.
//
// Uses the relation base, the plan, the context's accessors and the local
// session (read sections, relations by number).
#pragma once

#include "VlxQueryExecPlan.h"
#include "VlxRelation.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVlxAccessor;
class TVlxContextCalculation;
class TVlxDbContext;
class TVlxLocalSession;

class TVlxColumnOrigin : public TObject {
public:
    enum : uint8_t { okColumn = 0, okCalculation = 1, okNone = 2 };
    explicit TVlxColumnOrigin(uint8_t kind, std::unique_ptr<TVlxContextCalculation> calculation = nullptr);
    ~TVlxColumnOrigin() override;

    uint8_t Kind;
    std::unique_ptr<TVlxContextCalculation> Calculation;
};

class TVlxResultSet : public TVlxRelation {
public:
    static constexpr int32_t kMaxRelations = 16;
    using TRowBlock = std::array<int32_t, kMaxRelations>;

    // The plan (owned) with its context (not owned) in place.
    TVlxResultSet(TVlxLocalSession* session, const std::string& name,
                  std::unique_ptr<TVlxQueryExecutionPlan> plan);
    ~TVlxResultSet() override;

    // ---- setting up

    // A column and where its value comes from; the definition's origin
    // relation and column name the source of a kind-0 column.
    void AddColumn(std::unique_ptr<TVlxColumnDef> definition, std::unique_ptr<TVlxColumnOrigin> origin);
    // Takes the context's relations as the read set and the deletion
    // context, and the plan's combinations as rows. Raises EVlxEngine 117
    // for a context of more than 16 relations.
    void Fill();
    // A row given as the record numbers of the context's relations in order.
    void AddRow(const TRowBlock& row) { rows_.push_back(row); }

    // ---- non-virtual operations

    TVlxColumnOrigin* GetOrigin(int32_t column) const;
    IVlxAccessor* GetContextAccessor(int32_t relationNo) const;
    TVlxRelation* GetSourceRelation(int32_t column) const;
    int32_t GetSourceColumn(int32_t column, int32_t& relationNo, int32_t& columnNo) const;
    int32_t GetRowRecordNo(int32_t row) const;
    int32_t BuildRow(uint8_t* record);
    int32_t CopyToSource(const uint8_t* record, const TVlxBlobDataList& pending);
    void ClearRows() { rows_.clear(); }
    void RecordDeleted(TVlxAccessor* accessor, int32_t deleted, int32_t moved);
    TVlxQueryExecutionPlan& GetPlan() { return *plan_; }
    const std::vector<TRowBlock>& GetRows() const { return rows_; }

    // ---- the relation's operations

    /*  0 */ void ClearColumns() override;
    /*  3 */ bool IsOpen() override { return active_; }
    /*  4 */ bool IsReadOnly() override { return (openMode_ & 7) == 0; }
    /*  5 */ bool IsExclusive() override { return (openMode_ & 0x100) != 0; }
    /*  6 */ std::string GetFileName() override { return name_; }
    /*  7 */ std::string GetTableName() override { return name_; }
    /*  8 */ int16_t GetLevel() override { return 5; }
    /*  9 */ int32_t GetRecordSize() override;
    /* 10 */ int32_t GetRecordCount() override { return static_cast<int32_t>(rows_.size()); }
    /* 11 */ int32_t GetCheckCount() override;
    /* 12 */ TVlxCheckDef* GetCheck(int32_t index) override;
    /* 13 */ int32_t GetForeignKeyCount() override { return 0; }
    /* 14 */ TVlxForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }
    /* 16 */ int32_t Open(int16_t openMode) override;
    /* 17 */ void InitColumns() override;
    /* 18 */ int32_t InternalClose() override;
    /* 21 */ TVlxIndexFile* GetIndex(int32_t) override { return nullptr; }
    /* 23 */ int32_t OpenIndex(int32_t, const std::string&) override;
    /* 24 */ int32_t CloseIndex(int32_t) override;
    /* 28 */ int32_t GetBlobSize(int32_t column, int32_t blobRef) override;
    /* 29 */ int32_t GetMemoLength(int32_t column, int32_t memoRef) override;
    /* 30 */ int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                              int32_t count) override;
    /* 31 */ int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) override;
    /* 32 */ int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) override;
    /* 33 */ int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) override;
    /* 34 */ int32_t CheckTable(int32_t) override { return 0; }
    /* 35 */ int32_t AfterCreate() override { return 0; }
    /* 37 */ int32_t AfterRestructure() override { return 0; }
    /* 38 */ int32_t EmptyTable() override;
    /* 39 */ int32_t Flush() override;
    /* 40 */ int32_t DiscardChanges() override;
    /* 41 */ std::string GetColumnDirectory(int32_t column) override;
    /* 42 */ int16_t GetColumnOrigin(int32_t column, std::string& tableName,
                                     std::string& columnName) override;
    /* 43 */ int32_t GetCapacity() override { return 100000; }
    /* 44 */ std::string GetColumnOriginName(int32_t column) override;
    /* 45 */ int32_t ResolveColumn(const std::string& text) override;
    /* 46 */ int32_t GetIndicationDef(TVlxKeyDescription& description) override;
    /* 51 */ int32_t FirstRecordNo() override;
    /* 52 */ int32_t NextRecordNo(int32_t recordNo) override;
    /* 53 */ int32_t PriorRecordNo(int32_t recordNo) override;
    /* 54 */ int32_t LastRecordNo() override;
    /* 55 */ int32_t AssignAutoInc(uint8_t*) override;
    /* 56 */ int32_t RegisterAutoInc(uint8_t*) override;
    /* 57 */ void ReleaseAutoInc(int32_t value) override;
    /* 58 */ int16_t ReadRecord(int32_t recordNo, uint8_t* record) override;
    /* 59 */ int32_t InitRecord(uint8_t* record) override;
    /* 60 */ int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override;
    /* 61 */ int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                  TVlxBlobDataList& pending) override;
    /* 62 */ int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override;
    /* 63 */ int32_t CalculateColumns(uint8_t* record, int32_t kindsMask) override;
    /* 64 */ int32_t GetNextAutoInc() override { return 0; }
    /* 65 */ int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) override;
    /* 66 */ int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) override;
    /* 67 */ int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) override;
    /* 68 */ int32_t GetRecordIndication(int32_t, std::u16string&) override;
    /* 69 */ int16_t FindFulltextIndex(const std::string&) override { return 0; }
    /* 70 */ int32_t SearchFulltextIndex(const std::u16string&, const std::u16string&, int32_t, int16_t,
                                         TVlxFulltextResult*) override;
    /* 71 */ int16_t GetUserCount() override;
    /* 72 */ int32_t GetReadLockCount() override;
    /* 73 */ int16_t GetWriteLockCount() override;
    /* 74 */ int32_t CheckForChanges() override;
    /* 75 */ int16_t TryBeginRead() override;
    /* 76 */ int32_t TryBeginWrite() override;
    /* 77 */ int32_t LockTable() override;
    /* 78 */ int16_t BeginRead() override;
    /* 79 */ int16_t BeginWrite() override;
    /* 80 */ void EndRead() override;
    /* 81 */ int32_t EndWrite() override;
    /* 82 */ int32_t UnlockTable() override;
    /* 83 */ int32_t LockRecord(int32_t recordNo, IRelationListener* accessor) override;
    /* 84 */ int32_t MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo) override;
    /* 85 */ int32_t UnlockRecord(int32_t recordNo) override;
    /* 86 */ int32_t Resync(int32_t, int32_t, int32_t, int32_t) override;

private:
    TVlxDbContext& Context() const;
    TVlxRelation* Target() const;
    IVlxAccessor* TargetAccessor() const;
    size_t TargetIndex() const;
    void InstallDeletionCallbacks(bool install);
    using TLargeWrite = std::function<int32_t(TVlxRelation& target, uint8_t* image, int32_t targetColumn)>;
    int32_t WriteThroughTarget(uint8_t* record, int32_t column, const TLargeWrite& write);
    [[noreturn]] void NotSupported() const;

    TVlxLocalSession* session_;
    std::string name_;
    std::vector<std::unique_ptr<TVlxColumnOrigin>> origins_;
    std::vector<IVlxAccessor*> deleteContext_;
    std::unique_ptr<TVlxQueryExecutionPlan> plan_;
    bool active_ = false;
    int16_t openMode_ = 0;
    std::vector<TRowBlock> rows_;
    TVlxRelationSet readSet_ {};
};
