/*
 * Keeps the bound accessors in a fixed array indexed by relation number and the links in a vector
 * searched linearly. Slot 0 is never filled, since binding, lookup and removal each check the
 * number before indexing. The two classes share no state, so clearing a relation here leaves its
 * links alone.
 */
#include "VlxDbContext.h"

#include <algorithm>

void TVlxDbContext::Bind(int32_t relationNo, std::unique_ptr<TVlxAccessor> accessor)
{
    // With a number out of range nothing is stored, and the accessor passed in is destroyed with
    // the parameter.
    if (relationNo > 0 && relationNo < kRelationCount)
        accessors_[static_cast<size_t>(relationNo)] = std::move(accessor);
}

TVlxAccessor* TVlxDbContext::GetAccessor(int32_t relationNo) const
{
    if (relationNo <= 0 || relationNo >= kRelationCount)
        return nullptr;
    // The context keeps ownership, so the pointer dangles once the relation is removed or rebound.
    return accessors_[static_cast<size_t>(relationNo)].get();
}

void TVlxDbContext::RemoveRelation(int32_t relationNo)
{
    if (relationNo > 0 && relationNo < kRelationCount)
        accessors_[static_cast<size_t>(relationNo)].reset();
}

void TVlxDbContext::Clear()
{
    for (auto& accessor : accessors_)
        accessor.reset();
}

void TVlxAdlModel::AddLink(int32_t fromRelationNo, int32_t toRelationNo)
{
    // Links are directed: 3 to 5 and 5 to 3 are two entries, but adding 3 to 5 twice leaves one.
    if (!HasLink(fromRelationNo, toRelationNo))
        links_.emplace_back(fromRelationNo, toRelationNo);
}

void TVlxAdlModel::RemoveLinksOf(int32_t relationNo)
{
    links_.erase(std::remove_if(
                     links_.begin(), links_.end(),
                     [&](const auto& link) { return link.first == relationNo || link.second == relationNo; }),
                 links_.end());
}

bool TVlxAdlModel::HasLink(int32_t fromRelationNo, int32_t toRelationNo) const
{
    return std::find(links_.begin(), links_.end(), std::make_pair(fromRelationNo, toRelationNo))
        != links_.end();
}
