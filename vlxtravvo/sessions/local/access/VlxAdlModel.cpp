#include "VlxAdlModel.h"

#include <algorithm>

void TVlxAdlModel::AddLink(int32_t fromRelationNo, int32_t toRelationNo)
{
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
