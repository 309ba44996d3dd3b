// The dictionary table of a keyword full-text index: an ordinary table whose
// column 1 holds each indexed word once (String for 8-bit words, WideString
// for wide words), whose record id is the word's number, and which has an
// index on column 1 (the keyword index).
//
// This class is the index's only way to the dictionary: it finds a word,
// adds one, walks the words of a pattern's range in key order and empties
// the table, all through the relation's own operations under its read and
// write sections. (The engine table reaches the dictionary through a record
// accessor named "Dictionary_Accessor"; this class is what such an accessor
// is used for, and the accessor's owner hands the relation in.)
//
// Uses the relation base (index slots, keys, records) and the engine's
// collation and pattern matcher.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <string>
#include <vector>

class TVlxRelation;

class TVlxFulltextDictionary : public TObject {
public:
    static constexpr const char* kNoKeywordIndex
        = "Full-text index needs index on keyword column in dictionary table";

    // The relation stays its session's. Raises Exception(kNoKeywordIndex)
    // when no index of the relation begins with column 1, and
    // Exception("Full-text index needs a record id column in dictionary
    // table") when the relation has no record-id column.
    explicit TVlxFulltextDictionary(TVlxRelation& relation);

    TVlxRelation& Relation() const { return relation_; }
    // Column 1 is WideString.
    bool IsWide() const { return wide_; }
    // The characters column 1 holds; words are stored and compared cut to it.
    int32_t MaxWordLength() const { return maxLength_; }
    int32_t KeywordSlot() const { return slot_; }

    // The word number (record id) of the stored word equal to the word
    // (without case, the sharp s as one "s", the word cut to the column);
    // 0 when there is none. Negative: the relation's failure.
    int32_t FindWord(const std::string& word);
    int32_t FindWord(const std::u16string& word);
    // Inserts the word (cut to the column) as a new record; its word number,
    // or the relation's failure (negative).
    int32_t AddWord(const std::string& word);
    int32_t AddWord(const std::u16string& word);

    // One step of a walk through the words that begin with a prefix, in the
    // keyword index's order: the first word after the previous match (from
    // the prefix and record number 1 when there is none), not beyond the
    // prefix followed by ten characters 127, that matches the pattern
    // (without case; "*" any run, "?" one character; the pattern cut to the
    // column). True with the match; false when none is left.
    struct TMatch {
        std::string AnsiWord; // an 8-bit dictionary's word
        std::u16string Word;  // the word as wide text (either dictionary)
        int32_t RecordNo = 0; // in the dictionary table
        int32_t WordNo = 0;   // the record id
        std::vector<uint8_t> Key;
    };
    bool NextMatch(const std::u16string& prefix, const std::u16string& pattern, const TMatch* previous,
                   TMatch& match);

    // Empties the dictionary table.
    int32_t Empty();
    int16_t BeginWrite();
    void EndWrite();

private:
    template <typename Text> int32_t FindWordOf(const Text& word);
    template <typename Text> int32_t AddWordOf(const Text& word);
    template <typename Text> Text Cut(const Text& word) const;
    // The keyword index's key of column 1 holding the text.
    template <typename Text> std::vector<uint8_t> MakeKey(const Text& text, int32_t recordNo);
    // Reads record recordNo's word and word number; false when it cannot.
    bool ReadWord(int32_t recordNo, std::string& ansi, std::u16string& wide, int32_t& wordNo);
    // Stores the text in column 1 of the work record.
    void SetWord(const std::string& word);
    void SetWord(const std::u16string& word);
    int32_t ReadWordNo() const;

    TVlxRelation& relation_;
    int32_t slot_ = -1;
    bool wide_ = false;
    int32_t maxLength_ = 255;
    // The keyword index's description, and the same cut to its first field
    // (the index may have further fields after the word).
    const uint8_t* description_ = nullptr;
    std::vector<uint8_t> wordField_;
    std::vector<uint8_t> record_;
};
