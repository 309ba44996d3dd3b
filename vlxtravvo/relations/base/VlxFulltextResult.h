// The records a full-text search found: one bit per record of a table (bit
// n - 1 for record n) with the table's name and the search text. Hit sets are
// combined with each other and with bit arrays, and handed to cursors and
// accessors as a record-number list.
//
// Uses the storage layer's bit arrays and record-number lists.
#pragma once

#include "SysObject.h"
#include "VlxBitArray.h"

#include <cstdint>
#include <string>

class TVlxBookmarkList;

class TVlxFulltextResult : public TObject {
public:
    // How ApplyToBookmarks changes a record-number list.
    enum : int32_t {
        kReplaceWithHits = 1, // empty the list, then append every hit
        kToggleHits = 2,      // add each hit that is absent, remove each that is present
        kRemoveHits = 3,
        kKeepOnlyHits = 6, // remove every record that is not a hit
    };

    // All bits clear; a capacity below 0 counts as 0.
    TVlxFulltextResult(const std::string& tableName, int32_t capacity, const std::u16string& searchText);

    const std::string& GetTableName() const { return tableName_; }
    const std::u16string& GetSearchText() const { return searchText_; }
    // The capacity in records.
    int32_t GetCount() const { return hits_.GetBitCount(); }
    const TVlxBitArray& GetHits() const { return hits_; }

    // Record numbers outside 1..capacity change nothing.
    void Include(int32_t recordNo);
    void Exclude(int32_t recordNo);
    // False outside 1..capacity.
    bool Contains(int32_t recordNo) const;
    void ClearAll() { hits_.ClearAll(); }
    void SetAll() { hits_.SetAll(); }

    // Intersection, union and copy over the shorter of the two byte arrays;
    // bytes beyond it keep their bits.
    void AndResult(const TVlxFulltextResult& other);
    void OrResult(const TVlxFulltextResult& other);
    void AndBits(const TVlxBitArray& bits);
    void AssignBits(const TVlxBitArray& bits);

    // The relevance of a record: the hit sets keep none, so always 0.
    int32_t GetRank(int32_t recordNo) const;

    // Walks the records 1..capacity in ascending order; modes other than the
    // four above change nothing.
    void ApplyToBookmarks(TVlxBookmarkList& list, int32_t mode) const;

private:
    bool InRange(int32_t recordNo) const { return recordNo >= 1 && recordNo <= GetCount(); }

    std::string tableName_;
    std::u16string searchText_;
    TVlxBitArray hits_;
};
