// The links a query plan joins along.
#include "VlxQueryLinkModel.h"

using namespace VlxServices;

int32_t TVlxQueryLinkModel::MasterOf(int32_t relationNo) const
{
    const TVlxQueryLink* link = LinkOf(relationNo);
    return link != nullptr ? link->Master : 0;
}

const TVlxQueryLink* TVlxQueryLinkModel::LinkOf(int32_t relationNo) const
{
    const auto found = links_.find(relationNo);
    return found != links_.end() ? &found->second : nullptr;
}

void TVlxQueryLinkModel::AddLinkedRelations(TVlxRelationSet& set) const
{
    for (int32_t n = 1; n <= 254; ++n) {
        if (!RelSetContains(set, n))
            continue;
        // A chain is at most as long as there are relations.
        int32_t master = MasterOf(n);
        for (int32_t steps = 0; master > 0 && steps < 254; ++steps) {
            RelSetInclude(set, master);
            master = MasterOf(master);
        }
    }
}
