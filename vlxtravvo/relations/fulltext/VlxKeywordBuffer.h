// The keyword buffer of a keyword full-text index: word changes of records
// collected in memory until they are merged into the keyword tree in one
// batch. Each distinct word (equal under the engine's collation without case
// and without sharp-s expansion) holds a list of postings {record, delta},
// newest first; consecutive changes of the same record's word add up in
// place. An index works either on 8-bit words or on wide words, never both.
//
// The words are found by their upper-cased wide forms (words that the
// comparison finds equal have equal such forms) in an open hash table, and
// their spellings and forms lie packed in two texts, so that adding a word
// touches little memory and compares no texts unless their forms are equal;
// they are put in order only when they are handed out.
//
// Uses the engine's collation.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TKeywordPosting {
    int32_t RecordNo = 0;
    int16_t Delta = 0;
    int32_t Next = -1; // the older posting of the same word, -1 for none
    int32_t Word = 0;  // the word's place in the buffer (0 .. WordCount - 1)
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
    void Add(std::string_view word, int32_t recordNo, int16_t delta);
    void Add(std::u16string_view word, int32_t recordNo, int16_t delta);

    // Every word in ascending order with the head of its posting list (the
    // other kind of word is empty).
    void ForEachWord(const std::function<void(const std::string& ansiWord, const std::u16string& wideWord,
                                              int32_t head)>& visit) const;
    const TKeywordPosting& Posting(int32_t index) const { return postings_.at(static_cast<size_t>(index)); }
    // Every posting in the order they were added.
    const std::vector<TKeywordPosting>& Postings() const { return postings_; }

    // Makes room for that many postings in all (a rebuild that can tell
    // how many are coming saves the moves of a growing buffer).
    void Reserve(size_t postings) { postings_.reserve(postings); }
    // Forgets every word and posting (the posting room is kept).
    void Clear();
    bool IsEmpty() const { return words_.empty(); }
    int32_t WordCount() const { return static_cast<int32_t>(words_.size()); }
    int32_t PostingCount() const { return static_cast<int32_t>(postings_.size()); }
    // 1 for the first word of an empty buffer, then the delta of every
    // further new word: the measure by which rebuilds decide to merge.
    int32_t PendingCount() const { return pendingCount_; }

private:
    struct Word {
        uint32_t Hash = 0;
        int32_t Head = -1;      // the newest posting
        int32_t LastRecord = 0; // its record number
        uint32_t Text = 0;      // where the first spelling and the form lie
        int32_t Length = 0;     // in characters (both)
    };
    struct Slot {
        uint32_t Hash = 0;
        int32_t Word = -1; // -1 for a free slot
    };

    template <typename Char> void AddWord(std::basic_string_view<Char> word, int32_t recordNo, int16_t delta);
    // Whether a stored word is the given one (its form is in key_).
    template <typename Char> bool IsWord(const Word& known, std::basic_string_view<Char> word) const;
    void Grow();
    std::string AnsiText(const Word& word) const { return ansiText_.substr(word.Text, size_t(word.Length)); }
    std::u16string WideText(const Word& word) const
    {
        return wideText_.substr(word.Text, size_t(word.Length));
    }
    int Compare(const Word& a, const Word& b) const;

    bool wide_;
    std::vector<Word> words_;
    std::vector<Slot> slots_; // a power of 2 long, at most half full
    std::string ansiText_;    // the spellings of an 8-bit buffer
    std::u16string wideText_; // the spellings of a wide buffer
    std::u16string forms_;
    std::u16string key_;
    std::vector<TKeywordPosting> postings_;
    int32_t pendingCount_ = 0;
};
