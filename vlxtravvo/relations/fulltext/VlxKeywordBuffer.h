// The keyword buffer of a keyword full-text index: word changes of records
// collected in memory until they are merged into the keyword tree in one
// batch. Each distinct word (equal under the engine's collation without case
// and without sharp-s expansion) holds a list of postings {record, delta},
// newest first; consecutive changes of the same record's word add up in
// place. An index works either on 8-bit words or on wide words, never both.
//
// The words are kept in a balanced tree, so that a text whose words arrive
// in sorted order costs no more than any other.
//
// Uses the engine's collation.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TKeywordPosting {
    int32_t RecordNo = 0;
    int16_t Delta = 0;
    int32_t Next = -1; // the older posting of the same word, -1 for none
};

class TKeywordBuffer : public TObject {
public:
    // Room for 1000 postings at first.
    explicit TKeywordBuffer(bool wide = false);

    bool IsWide() const { return wide_; }
    // Empties the buffer and switches it to the kind of word.
    void SetWide(bool wide);
    // An 8-bit buffer takes 8-bit words, a wide buffer wide words; a word of
    // the other kind is converted.
    void Add(const std::string& word, int32_t recordNo, int16_t delta);
    void Add(const std::u16string& word, int32_t recordNo, int16_t delta);

    // Every word in ascending order with the head of its posting list (the
    // other kind of word is empty).
    void ForEachWord(const std::function<void(const std::string& ansiWord, const std::u16string& wideWord,
                                              int32_t head)>& visit) const;
    const TKeywordPosting& Posting(int32_t index) const { return postings_.at(static_cast<size_t>(index)); }

    // Forgets every word and posting (the posting room is kept).
    void Clear();
    bool IsEmpty() const { return ansiWords_.empty() && wideWords_.empty(); }
    int32_t WordCount() const { return static_cast<int32_t>(wide_ ? wideWords_.size() : ansiWords_.size()); }
    int32_t PostingCount() const { return static_cast<int32_t>(postings_.size()); }
    // 1 for the first word of an empty buffer, then the delta of every
    // further new word: the measure by which rebuilds decide to merge.
    int32_t PendingCount() const { return pendingCount_; }

private:
    struct AnsiLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct WideLess {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    // Adds the posting to the list whose head is given; the new head.
    int32_t AddPosting(int32_t head, int32_t recordNo, int16_t delta);
    template <typename Map, typename Text>
    void AddTo(Map& words, const Text& word, int32_t recordNo, int16_t delta);

    bool wide_;
    std::map<std::string, int32_t, AnsiLess> ansiWords_;
    std::map<std::u16string, int32_t, WideLess> wideWords_;
    std::vector<TKeywordPosting> postings_;
    int32_t pendingCount_ = 0;
};
