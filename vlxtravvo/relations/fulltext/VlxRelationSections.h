// Read and write sections of relations held for a scope: each is taken with
// BeginRead or BeginWrite and, when it was had, ended (last taken, first
// ended) with EndRead or EndWrite when the scope is left, whatever path
// leaves it.
//
// Uses the relation base's section operations only.
#pragma once

#include "VlxRelation.h"

#include <cstdint>
#include <utility>
#include <vector>

class TVlxRelationSections {
public:
    TVlxRelationSections() = default;
    TVlxRelationSections(TVlxRelation& relation, bool write) { Take(relation, write); }
    ~TVlxRelationSections()
    {
        for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
            if (held->second)
                held->first->EndWrite();
            else
                held->first->EndRead();
        }
    }
    TVlxRelationSections(const TVlxRelationSections&) = delete;
    TVlxRelationSections& operator=(const TVlxRelationSections&) = delete;

    // False when the section is refused (its answer is Failure()); nothing
    // further should then be taken.
    bool Take(TVlxRelation& relation, bool write)
    {
        failure_ = write ? relation.BeginWrite() : relation.BeginRead();
        if (failure_ < 0)
            return false;
        held_.push_back({&relation, write});
        return true;
    }
    int16_t Failure() const { return failure_; }

private:
    std::vector<std::pair<TVlxRelation*, bool>> held_;
    int16_t failure_ = 0;
};
