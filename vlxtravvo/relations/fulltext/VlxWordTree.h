// The word tree of the word-table scanner: every word found while a table is
// scanned, once, in an AVL tree ordered by the engine's comparison of names
// (without case; words a search tells apart stay apart, see
// VlxFulltextWords). Each word keeps its id in the word table, the number of
// records seen with it and the postings of the records not yet written.
//
// Entries live in one array and refer to their children by index, so the
// tree never reallocates nodes one by one and can be walked without
// recursion.
//
// Uses the word comparison of VlxFulltextWords.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One scanned record of a word.
struct TWordPosting {
    int32_t RecordNo = 0;
    int32_t RecordId = 0;
    int16_t Mask = 0;
};

struct TWordEntry {
    std::string Word;
    int32_t Id = 0;
    int32_t Count = 0;
    // Oldest first; the newest posting is the last.
    std::vector<TWordPosting> Postings;
    int32_t Left = -1;
    int32_t Right = -1;
    int8_t Balance = 0; // height of the right subtree minus that of the left
};

class TWordTree {
public:
    // The entry of the word, -1 when there is none.
    int32_t Find(const std::string& word) const;
    // The entry of the word, inserted (with Id 0 and Count 0) when absent.
    int32_t Insert(const std::string& word, bool& inserted);
    TWordEntry& Entry(int32_t index) { return entries_.at(static_cast<size_t>(index)); }
    const TWordEntry& Entry(int32_t index) const { return entries_.at(static_cast<size_t>(index)); }
    int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    void Clear();
    // In ascending order.
    void ForEach(const std::function<void(TWordEntry&)>& visit);
    // Levels from the root to the deepest leaf (0 for an empty tree).
    int32_t Height() const;

private:
    int32_t InsertBelow(int32_t node, const std::string& word, bool& grew, int32_t& found, bool& inserted);
    // Rebalances a node whose balance reached -2 or +2; the new subtree root.
    int32_t RotateLeftHeavy(int32_t node);
    int32_t RotateRightHeavy(int32_t node);
    int32_t HeightOf(int32_t node) const;

    std::vector<TWordEntry> entries_;
    int32_t root_ = -1;
};
