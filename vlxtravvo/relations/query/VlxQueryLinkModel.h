// The links a query plan joins along: which relation is the root, and for
// each detail relation its master, whether the link is optional, and the
// columns that link them (the master's and the detail's, in key order).
#pragma once

#include "VlxRelationSets.h"
#include "VlxTableHeaderData.h"

#include <cstdint>
#include <map>

struct TVlxQueryLink {
    int32_t Master = 0;
    bool Optional = false;
    TVlxHeaderKeyDescription MasterKey {};
    TVlxHeaderKeyDescription DetailKey {};
};

class TVlxQueryLinkModel {
public:
    int32_t Root = 0;

    void SetLink(int32_t detail, const TVlxQueryLink& link) { links_[detail] = link; }
    // 0 for a relation without a master.
    int32_t MasterOf(int32_t relationNo) const;
    const TVlxQueryLink* LinkOf(int32_t relationNo) const;
    // Adds every relation on the master chain of the set's members.
    void AddLinkedRelations(TVlxRelationSet& set) const;

private:
    std::map<int32_t, TVlxQueryLink> links_;
};
