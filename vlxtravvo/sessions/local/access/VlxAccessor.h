// TVlxAccessor: a record pointer over one relation. This is the part that
// the local session needs of it today: the accessor registers itself as a
// listener of its relation (so that a relation in use cannot be closed
// under it), reads records into its own buffer and moves over them in
// physical order, and keeps its place when records are deleted.
//
// Uses the relation base only.
#pragma once

#include "SysObject.h"
#include "VlxRelationListener.h"

#include <cstdint>
#include <string>
#include <vector>

class TVlxRelation;

class TVlxAccessor : public TObject, public IRelationListener {
public:
    // Registers with the relation (not owned), which must outlive it.
    TVlxAccessor(TVlxRelation* relation, const std::string& name);
    ~TVlxAccessor() override;
    TVlxAccessor(const TVlxAccessor&) = delete;
    TVlxAccessor& operator=(const TVlxAccessor&) = delete;

    // Move to the first or next record in physical order and read it:
    // 0, -19 when there is none (the accessor is then unpositioned), or the
    // relation's failure to read it.
    int32_t First();
    int32_t Next();
    // The current record number, 0 while unpositioned.
    int32_t GetRecordNo() const { return recordNo_; }
    // The current record's image (the relation's record size).
    uint8_t* GetRecord() { return record_.data(); }
    TVlxRelation* GetRelation() const { return relation_; }

    std::string GetName() override { return name_; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override;
    void RecordModified(int32_t recordNo) override;
    void RecordsAdded() override {}
    void TableEmptied() override;
    void CanDropIndex(int32_t, bool&) override {}
    void IndexDropped(int32_t) override {}
    bool IsRecordInUse(int32_t) override { return false; }

private:
    int32_t ReadAt(int32_t recordNo);

    TVlxRelation* relation_;
    std::string name_;
    int32_t recordNo_ = 0;
    std::vector<uint8_t> record_;
};
