// The session's evaluation context and link model, in the part the local
// session needs today: the context holds the default accessor of every open
// relation under its relation number and frees it with the relation; the
// link model knows which relations are linked, so that a closed relation's
// links go with it. The engine language evaluates its conditions over the
// context; the query plans join along the link model.
#pragma once

#include "SysObject.h"
#include "VlxAccessor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TVlxDbContext : public TObject {
public:
    static constexpr int32_t kRelationCount = 256;

    // Takes the accessor; the one bound before under the number is freed.
    void Bind(int32_t relationNo, std::unique_ptr<TVlxAccessor> accessor);
    // nullptr outside 1..255 and for a free number.
    TVlxAccessor* GetAccessor(int32_t relationNo) const;
    // Frees the accessor bound under the number.
    void RemoveRelation(int32_t relationNo);
    void Clear();

private:
    std::array<std::unique_ptr<TVlxAccessor>, kRelationCount> accessors_;
};

// Links between open relations, each a pair of relation numbers.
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
