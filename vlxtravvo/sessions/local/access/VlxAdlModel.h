// The link model of a session, in the part the local session needs today:
// which open relations are linked, so that a closed relation's links go with
// it. The query plans join along it.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <utility>
#include <vector>

class TVlxAdlModel : public TObject {
public:
    void AddLink(int32_t fromRelationNo, int32_t toRelationNo);
    // Drops every link of the relation.
    void RemoveLinksOf(int32_t relationNo);
    // Drops the links whose relations are no longer open.
    template <typename IsOpen> void PurgeClosedLinks(IsOpen isOpen)
    {
        std::vector<std::pair<int32_t, int32_t>> kept;
        for (const auto& link : links_)
            if (isOpen(link.first) && isOpen(link.second))
                kept.push_back(link);
        links_.swap(kept);
    }
    int32_t GetLinkCount() const { return static_cast<int32_t>(links_.size()); }
    bool HasLink(int32_t fromRelationNo, int32_t toRelationNo) const;
    void Clear() { links_.clear(); }

private:
    std::vector<std::pair<int32_t, int32_t>> links_;
};
