// Searches of the keyword full-text index: the search text's syntax and the
// tree of terms it becomes.
//
// Syntax: words separated by "," or blanks must all occur; words joined by
// "+" or "/" are alternatives; a word after "-" must not occur. Words may
// hold the wildcards "*" (any run) and "?" (one character); words compare
// without case. So "a, b" and "a b" find the records with a and b, "a+b"
// and "a/b" those with a or b, "a, -b" those with a but not b, "-b" every
// record of the result's capacity without b, and an empty text every record
// with at least one indexed word.
//
// A condition is a list of terms whose hits are intersected; a term is a
// negated atom or an OR list of atoms whose hits are united; an atom's hits
// are the records of the dictionary words that match its pattern. Atoms keep
// their walking state, so a condition serves one search at a time.
//
// Uses the keyword index (its dictionary and its tree) and the hit sets.
#pragma once

#include "SysObject.h"
#include "VlxFulltextDictionary.h"
#include "VlxFulltextIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVlxFulltextResult;

class TVlxFullTextTerm : public TObject {
public:
    // The iterator over the keyword entries of the term's words: Reset goes
    // before the first entry, Next to the following one (false when none is
    // left); CurrentRecord is the current entry's record number.
    virtual int32_t CurrentRecord() = 0;
    virtual int32_t Weight() = 0;
    virtual void Attach(TVlxFulltextIndex* index) = 0;
    virtual void Detach() = 0;
    // Whether the record is among the term's hits (iterates from the start).
    virtual bool ContainsRecord(int32_t recordNo) = 0;
    virtual void Reset() = 0;
    virtual bool Next() = 0;
    // Fills the result's bits with the term's hits.
    virtual void Execute(TVlxFulltextResult& result) = 0;
};

class TVlxFullTextAtom : public TVlxFullTextTerm {
public:
    TVlxFullTextAtom(const std::u16string& pattern, bool negated);

    int32_t CurrentRecord() override { return entry_.RecordNo; }
    int32_t Weight() override { return 1; }
    void Attach(TVlxFulltextIndex* index) override { index_ = index; }
    void Detach() override { index_ = nullptr; }
    // A negated atom answers the opposite.
    bool ContainsRecord(int32_t recordNo) override;
    void Reset() override;
    bool Next() override;
    // A negated atom starts with every bit set and clears its records' bits.
    void Execute(TVlxFulltextResult& result) override;

    bool IsNegated() const { return negated_; }
    const std::u16string& GetPattern() const { return pattern_; }
    // The pattern's part before its first wildcard.
    std::u16string Prefix() const;
    int32_t CurrentWord() const { return word_.WordNo; }
    const std::u16string& CurrentText() const { return word_.Word; }
    int32_t CurrentPosition() const { return word_.RecordNo; }

private:
    // The next dictionary word of the pattern and its first entry; false
    // when no word with entries is left.
    bool NextWordWithEntries();

    bool negated_;
    std::u16string pattern_;
    TVlxFulltextIndex* index_ = nullptr;
    TVlxFulltextDictionary::TMatch word_;
    bool started_ = false; // a word has been looked for since Reset
    bool onEntry_ = false; // entry_ is a current entry of word_
    bool exhausted_ = false;
    VlxFulltextIndex::TEntry entry_;
};

class TVlxFullTextOrList : public TVlxFullTextTerm {
public:
    void Add(std::unique_ptr<TVlxFullTextAtom> atom) { atoms_.push_back(std::move(atom)); }
    int32_t GetCount() const { return static_cast<int32_t>(atoms_.size()); }
    TVlxFullTextAtom& GetAtom(int32_t i) const { return *atoms_.at(static_cast<size_t>(i)); }

    int32_t CurrentRecord() override;
    int32_t Weight() override;
    void Attach(TVlxFulltextIndex* index) override;
    void Detach() override;
    bool ContainsRecord(int32_t recordNo) override;
    void Reset() override;
    bool Next() override;
    void Execute(TVlxFulltextResult& result) override;

private:
    std::vector<std::unique_ptr<TVlxFullTextAtom>> atoms_;
    size_t current_ = 0;
};

class TVlxFullTextSearchCondition : public TObject {
public:
    void Add(std::unique_ptr<TVlxFullTextTerm> term) { terms_.push_back(std::move(term)); }
    int32_t GetCount() const { return static_cast<int32_t>(terms_.size()); }
    TVlxFullTextTerm& GetTerm(int32_t i) const { return *terms_.at(static_cast<size_t>(i)); }

    void Attach(TVlxFulltextIndex* index);
    void Detach();
    // The first term's hits intersected with every further term's.
    void Execute(TVlxFulltextResult& result);

private:
    std::vector<std::unique_ptr<TVlxFullTextTerm>> terms_;
};

class TVlxFullTextSearchConditionParser : public TObject {
public:
    std::unique_ptr<TVlxFullTextSearchCondition> Parse(const std::u16string& text);

private:
    // Skips the separators other than "," "+" "/" "-"; then "+" and "/" give
    // "+", "," gives ",", "-" gives "-", anything else the run of characters
    // up to the next separator. Empty at the end.
    void NextToken();
    // The current token as a pattern, which is then passed; an operator
    // where a word is expected stands for an empty pattern (any word) and
    // stays the current token.
    std::u16string TakePattern();

    std::u16string text_;
    size_t position_ = 0;
    std::u16string token_;
};
