/*
 * Keeps pointers to relations in a fixed vector indexed by handle; the lookups by session and
 * relation number turn the pair into a handle and share the bounds checks of the lookups by
 * handle.
 */
#include "VlxRelationList.h"

#include "VlxRelation.h"

TRelationList::TRelationList() : slots_(kSlotCount, nullptr) {}

int32_t TRelationList::MakeHandle(int32_t sessionNo, int32_t relationNo)
{
    // Such a number comes back without the session part, so IsValid answers false for it whatever
    // the session.
    if (relationNo <= 0)
        return relationNo;
    return (sessionNo - 1) * 256 + relationNo;
}

void TRelationList::SetRelation(int32_t handle, TVlxRelation* relation)
{
    if (InRange(handle))
        slots_[handle] = relation;
}

void TRelationList::Clear(int32_t handle)
{
    SetRelation(handle, nullptr);
}

TVlxRelation* TRelationList::GetRelation(int32_t handle) const
{
    return InRange(handle) ? slots_[handle] : nullptr;
}

TVlxRelation* TRelationList::GetRelation(int32_t sessionNo, int32_t relationNo) const
{
    return GetRelation(MakeHandle(sessionNo, relationNo));
}

bool TRelationList::IsValidHandle(int32_t handle) const
{
    // This limit is below the last slot: for 25,409 to 25,600 GetRelation can still answer a
    // relation.
    if (handle <= 0 || handle > kHighestValidHandle)
        return false;
    TVlxRelation* relation = slots_[handle];
    return relation != nullptr && relation->IsOpen();
}

bool TRelationList::IsValid(int32_t sessionNo, int32_t relationNo) const
{
    return IsValidHandle(MakeHandle(sessionNo, relationNo));
}

namespace VlxRelationList {

TRelationList& GetRelationList()
{
    static TRelationList list;
    return list;
}

} // namespace VlxRelationList
