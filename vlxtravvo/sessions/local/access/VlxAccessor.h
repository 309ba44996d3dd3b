// TVlxAccessor: a record pointer over one relation, in the part that the
// local session and the engine language need of it today: the accessor
// registers itself as a listener of its relation (so that a relation in use
// cannot be closed under it), moves over the records in physical order,
// keeps the current record in a buffer of its own, hands column values to
// the language and takes values from it, and edits and posts a record.
// Index and marked orders, ranges and filters come with the full accessor;
// until then such a request leaves it in physical order.
//
// Uses the relation base and the language's accessor interface.
#pragma once

#include "SysObject.h"
#include "VlxCommon.h"
#include "VlxLanguageHost.h"
#include "VlxRelationListener.h"

#include <cstdint>
#include <string>
#include <vector>

class TVlxRelation;

class TVlxAccessor : public TObject, public IVlxAccessor, public IRelationListener {
public:
    // Registers with the relation (not owned), which must outlive it.
    TVlxAccessor(TVlxRelation* relation, const std::string& name);
    ~TVlxAccessor() override;
    TVlxAccessor(const TVlxAccessor&) = delete;
    TVlxAccessor& operator=(const TVlxAccessor&) = delete;

    // ---- the language's accessor

    TVlxRelation* GetRelation() override { return relation_; }
    uint16_t GetRelationNo() override;
    // -1 while unpositioned, 0 while a new record is pending.
    int32_t GetRecordNo() override { return recordNo_; }
    uint8_t GetAccessPath() override { return apPhysical; }
    int16_t GetIndexSlot() override { return -1; }
    uint8_t GetEditState() override { return editState_; }
    void SetAccessPath(uint8_t, int32_t) override {}
    void SetRange(int32_t, const uint8_t*, const uint8_t*) override {}
    void ClearRange() override {}
    bool HasRange() override { return false; }
    uint8_t* GetIndexKeyBuffer(int32_t) override { return nullptr; }
    int32_t SetRecordNo(int32_t recordNo) override;
    void SetUnpositioned() override;
    bool IsOnRecord() override;
    void PushState() override;
    void PopState() override;
    uint8_t* GetRecordBuffer() override { return record_.data(); }
    void CopyRecordTo(uint8_t* buffer) override;
    void SetRecordBuffer(const uint8_t* buffer) override;
    // Memo and wide-memo values as text, blob values as bytes.
    int32_t GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value) override;
    // Memo, blob and wide-memo values wait in the pending values until Post.
    int32_t SetVariant(int32_t column, const TVlxVariant& value) override;
    // Move to the first or next record in physical order and read it:
    // 0, -19 when there is none (the accessor is then unpositioned), or the
    // relation's failure to read it.
    int32_t First() override;
    int32_t Next() override;
    // Starts a new record (the relation's defaults and AutoInc value).
    int32_t NewRecord() override;
    int32_t Edit() override;
    // Writes the edited or new record with its pending values.
    int32_t Post() override;
    void Cancel() override;

    // ---- the relation's listener

    std::string GetName() override { return name_; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override;
    void RecordModified(int32_t recordNo) override;
    void RecordsAdded() override {}
    void TableEmptied() override;
    void CanDropIndex(int32_t, bool&) override {}
    void IndexDropped(int32_t) override {}
    bool IsRecordInUse(int32_t recordNo) override;

private:
    int32_t ReadAt(int32_t recordNo);
    void SizeBuffer();

    TVlxRelation* relation_;
    std::string name_;
    int32_t recordNo_ = -1;
    uint8_t editState_ = esNone;
    std::vector<uint8_t> record_;
    std::vector<uint8_t> original_; // the record as read, while editing
    TVlxBlobDataList pending_;
    std::vector<int32_t> saved_;
};
