// TVlxVirtualRelation: an open relation opened a second time under another
// name. It owns no files: it keeps its own name, open flag, copies of the
// wrapped relation's column definitions and its own record buffer, and
// passes every data, index and lock operation on to the wrapped relation, so
// that it reads and writes the same records through the same indexes and
// locks. It listens to the wrapped relation and tells its own listeners what
// it hears, so that accessors of the second name see the changes made
// through the first (and may refuse the drop of an index they use).
//
// The wrapped relation is not owned and must stay open and alive while the
// forwarding relation exists; the session closes and frees the forwarding
// relation first.
//
// Uses the relation base only.
#pragma once

#include "VlxRelation.h"

#include <string>

class TVlxVirtualRelation : public TVlxRelation {
public:
    // Listens to the wrapped relation from now on.
    TVlxVirtualRelation(TVlxServices* services, TVlxRelation* wrapped, const std::string& name);
    // Stops listening; the wrapped relation is left as it is.
    ~TVlxVirtualRelation() override;

    TVlxRelation* GetWrapped() const { return wrapped_; }
    // What the wrapped relation knows this relation by.
    IRelationListener* GetListenerInterface() { return &listener_; }

    // ---- its own slots

    /*  3 */ bool IsOpen() override { return open_; }
    // The name it was opened under.
    /*  6 */ std::string GetFileName() override { return name_; }
    /*  7 */ std::string GetTableName() override { return name_; }
    // Copies the wrapped relation's columns (when it has none yet), open
    // mode and record-id column, and makes its own record buffer; 0.
    /* 16 */ int32_t Open(int16_t openMode) override;
    // The base Close; the open flag is cleared when that succeeds.
    /* 36 */ int32_t Close() override;

    // ---- forwarded to the wrapped relation

    /*  4 */ bool IsReadOnly() override;
    /*  5 */ bool IsExclusive() override;
    /*  8 */ int16_t GetLevel() override;
    /*  9 */ int32_t GetRecordSize() override;
    /* 10 */ int32_t GetRecordCount() override;
    /* 11 */ int32_t GetCheckCount() override;
    /* 12 */ TVlxCheckDef* GetCheck(int32_t index) override;
    /* 13 */ int32_t GetForeignKeyCount() override;
    /* 14 */ TVlxForeignKeyDef* GetForeignKey(int32_t index) override;
    /* 19 */ int16_t GetFirstIndexSlot() override;
    /* 20 */ int16_t GetLastIndexSlot() override;
    /* 21 */ TVlxIndexFile* GetIndex(int32_t slot) override;
    /* 22 */ int32_t AddIndex(const std::string& indexName) override;
    /* 23 */ int32_t OpenIndex(int32_t slot, const std::string& indexName) override;
    /* 24 */ int32_t CloseIndex(int32_t slot) override;
    /* 25 */ std::string GetIndexFileName(const std::string& indexName) override;
    /* 26 */ void IndexesChanged() override;
    /* 27 */ TkxFileSystem* GetFileSystem() override;
    /* 28 */ int32_t GetBlobSize(int32_t column, int32_t blobRef) override;
    /* 29 */ int32_t GetMemoLength(int32_t column, int32_t memoRef) override;
    /* 30 */ int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                              int32_t count) override;
    /* 31 */ int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) override;
    /* 32 */ int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) override;
    /* 33 */ int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) override;
    /* 34 */ int32_t CheckTable(int32_t options) override;
    /* 38 */ int32_t EmptyTable() override;
    /* 39 */ int32_t Flush() override;
    /* 40 */ int32_t DiscardChanges() override;
    /* 41 */ std::string GetColumnDirectory(int32_t column) override;
    /* 42 */ int16_t GetColumnOrigin(int32_t column, std::string& tableName,
                                     std::string& columnName) override;
    /* 43 */ int32_t GetCapacity() override;
    /* 45 */ int32_t ResolveColumn(const std::string& text) override;
    /* 46 */ int32_t GetIndicationDef(TVlxKeyDescription& description) override;
    /* 47 */ int32_t IndexFirst(int32_t slot, uint8_t* key) override;
    /* 48 */ int32_t IndexNext(int32_t slot, uint8_t* key) override;
    /* 49 */ int32_t IndexLast(int32_t slot, uint8_t* key) override;
    /* 50 */ int32_t IndexPrior(int32_t slot, uint8_t* key) override;
    /* 51 */ int32_t FirstRecordNo() override;
    /* 52 */ int32_t NextRecordNo(int32_t recordNo) override;
    /* 53 */ int32_t PriorRecordNo(int32_t recordNo) override;
    /* 54 */ int32_t LastRecordNo() override;
    /* 55 */ int32_t AssignAutoInc(uint8_t* record) override;
    /* 56 */ int32_t RegisterAutoInc(uint8_t* record) override;
    /* 57 */ void ReleaseAutoInc(int32_t value) override;
    /* 58 */ int16_t ReadRecord(int32_t recordNo, uint8_t* record) override;
    /* 59 */ int32_t InitRecord(uint8_t* record) override;
    /* 60 */ int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override;
    /* 61 */ int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                  TVlxBlobDataList& pending) override;
    /* 62 */ int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override;
    /* 63 */ int32_t CalculateColumns(uint8_t* record, int32_t kindsMask) override;
    /* 64 */ int32_t GetNextAutoInc() override;
    /* 65 */ int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) override;
    /* 66 */ int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) override;
    /* 67 */ int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) override;
    /* 68 */ int32_t GetRecordIndication(int32_t recordId, std::u16string& text) override;
    /* 69 */ int16_t FindFulltextIndex(const std::string& name) override;
    /* 70 */ int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text,
                                         int32_t unused, int16_t kind, TVlxFulltextResult* result) override;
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
    /* 86 */ int32_t Resync(int32_t a, int32_t b, int32_t c, int32_t d) override;

private:
    // Relays the wrapped relation's notifications to this relation's own
    // listeners, in their order.
    class TRelay : public IRelationListener {
    public:
        explicit TRelay(TVlxVirtualRelation& owner) : owner_(owner) {}
        std::string GetName() override;
        void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override;
        void RecordModified(int32_t recordNo) override;
        void RecordsAdded() override;
        void TableEmptied() override;
        void CanDropIndex(int32_t slot, bool& allowed) override;
        void IndexDropped(int32_t slot) override;
        bool IsRecordInUse(int32_t recordNo) override;

    private:
        TVlxVirtualRelation& owner_;
    };

    bool open_ = false;
    std::string name_;
    TVlxRelation* wrapped_;
    TRelay listener_ {*this};
};
