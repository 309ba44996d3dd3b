// Open relations by global handle: the process-wide relation list.
//
// A relation handle is (session number - 1) * 256 + the relation's number in
// its session (1..255; a local session uses 1..254), so session 1 owns the
// handles 1..255, session 2 the handles 257..511, and so on. The list has
// 25,601 slots (handles 0..25,600) and does not own the relations in them.
//
// There is no lock: a slot is written by the session that opens or closes
// the relation and read by the flat interface, the language and the
// relations of that same session, all from one thread.
//
// Asks the relation base only whether a relation is open.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <vector>

class TVlxRelation;

class TRelationList : public TObject {
public:
    static constexpr int32_t kSlotCount = 25601;
    // The handle of session 100, relation 64: the highest a valid handle may be.
    static constexpr int32_t kHighestValidHandle = 25408;

    TRelationList();

    // (session - 1) * 256 + relation for a relation number above 0; a
    // relation number of 0 or below is answered unchanged.
    static int32_t MakeHandle(int32_t sessionNo, int32_t relationNo);
    static int32_t SessionNoOf(int32_t handle) { return (handle >> 8) + 1; }
    static int32_t RelationNoOf(int32_t handle) { return handle & 0xFF; }

    // Handles come from callers of the flat interface: outside 0..25,600
    // Get answers nullptr, and Set and Clear do nothing.
    void SetRelation(int32_t handle, TVlxRelation* relation);
    void Clear(int32_t handle);
    TVlxRelation* GetRelation(int32_t handle) const;
    TVlxRelation* GetRelation(int32_t sessionNo, int32_t relationNo) const;

    // 0 < handle <= 25,408, the slot holds a relation, and it is open.
    bool IsValidHandle(int32_t handle) const;
    bool IsValid(int32_t sessionNo, int32_t relationNo) const;

private:
    static bool InRange(int32_t handle) { return handle >= 0 && handle < kSlotCount; }

    std::vector<TVlxRelation*> slots_;
};

namespace VlxRelationList {
// The process-wide list, created on first use.
TRelationList& GetRelationList();
} // namespace VlxRelationList
