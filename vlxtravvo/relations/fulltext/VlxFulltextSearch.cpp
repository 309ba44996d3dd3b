/*
 * Parses a search text into a tree of terms and runs that tree against the keyword index, leaving
 * the matching records as bits in a result. The parser builds a condition whose terms are negated
 * atoms or OR lists; the condition intersects its terms' hits and a list unites its atoms' hits.
 * An index has to be attached before a search, since an atom without one finds no words. Atoms can
 * also be walked entry by entry with Reset and Next; Execute and ContainsRecord use the same
 * walking state, so either one disturbs a walk in progress.
 */
#include "VlxFulltextSearch.h"

#include "VlxFulltextResult.h"
#include "VlxFulltextWords.h"

namespace {

// The first term's hits combined with every further term's (each executed
// into a result of the same capacity); no hits without terms.
template <typename Terms>
void ExecuteCombined(Terms& terms, TVlxFulltextResult& result,
                     void (TVlxFulltextResult::*combine)(const TVlxFulltextResult&))
{
    if (terms.empty()) {
        result.ClearAll();
        return;
    }
    terms[0]->Execute(result);
    for (size_t i = 1; i < terms.size(); ++i) {
        // Combining works on whole results, so each further term fills one of its own first. For
        // "a, -b" the result holds the records of a, this one every record but those of b, and the
        // intersection is left.
        TVlxFulltextResult more(result.GetTableName(), result.GetCount(), result.GetSearchText());
        terms[i]->Execute(more);
        (result.*combine)(more);
    }
}

} // namespace

// ---------------------------------------------------------------- atoms

TVlxFullTextAtom::TVlxFullTextAtom(const std::u16string& pattern, bool negated)
    : negated_(negated), pattern_(pattern)
{
}

std::u16string TVlxFullTextAtom::Prefix() const
{
    // Without a wildcard find_first_of gives npos, so the whole pattern is the prefix; "ab*c"
    // gives "ab" and "*c" an empty prefix.
    return pattern_.substr(0, pattern_.find_first_of(u"*?"));
}

void TVlxFullTextAtom::Reset()
{
    word_ = {};
    started_ = false;
    onEntry_ = false;
    exhausted_ = false;
    entry_ = {};
}

bool TVlxFullTextAtom::NextWordWithEntries()
{
    TVlxFulltextDictionary* dictionary = index_ ? index_->GetDictionary() : nullptr;
    if (dictionary == nullptr)
        return false;
    const std::u16string prefix = Prefix();
    for (;;) {
        TVlxFulltextDictionary::TMatch next;
        // word_ doubles as the place in the dictionary: null asks for the first match, afterwards
        // the search goes on from word_. Words without entries are passed over by another round.
        if (!dictionary->NextMatch(prefix, pattern_, started_ ? &word_ : nullptr, next))
            return false;
        started_ = true;
        word_ = std::move(next);
        if (index_->FirstEntry(word_.WordNo, entry_))
            return true;
    }
}

bool TVlxFullTextAtom::Next()
{
    if (exhausted_ || index_ == nullptr)
        return false;
    // NextEntry moves entry_ on within the current word; the next word is looked up only when
    // these entries run out.
    if (onEntry_ && index_->NextEntry(entry_))
        return true;
    onEntry_ = NextWordWithEntries();
    // Remembered so that further calls return false without another dictionary search until Reset.
    exhausted_ = !onEntry_;
    return onEntry_;
}

bool TVlxFullTextAtom::ContainsRecord(int32_t recordNo)
{
    Reset();
    bool found = false;
    while (!found && Next())
        found = CurrentRecord() == recordNo;
    // Next walks the records that hold the pattern even for a negated atom, so the negation is
    // applied only here. A negated atom without an index therefore answers true.
    return found != negated_;
}

void TVlxFullTextAtom::Execute(TVlxFulltextResult& result)
{
    if (negated_)
        result.SetAll();
    else
        result.ClearAll();
    Reset();
    TVlxFulltextDictionary* dictionary = index_ ? index_->GetDictionary() : nullptr;
    if (dictionary != nullptr) {
        // Each word of the pattern, and its entries in one walk.
        const std::u16string prefix = Prefix();
        TVlxFulltextDictionary::TMatch next;
        while (dictionary->NextMatch(prefix, pattern_, started_ ? &word_ : nullptr, next)) {
            started_ = true;
            word_ = std::move(next);
            index_->ForEachEntry(word_.WordNo, [&](const VlxFulltextIndex::TEntry& entry) {
                entry_ = entry;
                if (negated_)
                    result.Exclude(entry.RecordNo);
                else
                    result.Include(entry.RecordNo);
            });
        }
    }
    // The callback walk has used up the words, so the state is left at the end: Next returns false
    // until Reset is called.
    onEntry_ = false;
    exhausted_ = true;
}

// ---------------------------------------------------------------- OR lists

int32_t TVlxFullTextOrList::CurrentRecord()
{
    return current_ < atoms_.size() ? atoms_[current_]->CurrentRecord() : 0;
}

int32_t TVlxFullTextOrList::Weight()
{
    return current_ < atoms_.size() ? atoms_[current_]->Weight() : 0;
}

void TVlxFullTextOrList::Attach(TVlxFulltextIndex* index)
{
    for (auto& atom : atoms_)
        atom->Attach(index);
}

void TVlxFullTextOrList::Detach()
{
    for (auto& atom : atoms_)
        atom->Detach();
}

bool TVlxFullTextOrList::ContainsRecord(int32_t recordNo)
{
    for (auto& atom : atoms_)
        if (atom->ContainsRecord(recordNo))
            return true;
    return false;
}

void TVlxFullTextOrList::Reset()
{
    // Only the first atom is reset here; Next resets each later one on reaching it, so state left
    // there by an earlier search does no harm.
    current_ = 0;
    if (!atoms_.empty())
        atoms_[0]->Reset();
}

bool TVlxFullTextOrList::Next()
{
    // The atoms are walked one after the other, not merged: for "a+b" a record that holds both
    // words comes up under each of them.
    while (current_ < atoms_.size()) {
        if (atoms_[current_]->Next())
            return true;
        if (++current_ < atoms_.size())
            atoms_[current_]->Reset();
    }
    return false;
}

void TVlxFullTextOrList::Execute(TVlxFulltextResult& result)
{
    ExecuteCombined(atoms_, result, &TVlxFulltextResult::OrResult);
}

// ---------------------------------------------------------------- conditions

void TVlxFullTextSearchCondition::Attach(TVlxFulltextIndex* index)
{
    for (auto& term : terms_)
        term->Attach(index);
}

void TVlxFullTextSearchCondition::Detach()
{
    for (auto& term : terms_)
        term->Detach();
}

void TVlxFullTextSearchCondition::Execute(TVlxFulltextResult& result)
{
    ExecuteCombined(terms_, result, &TVlxFulltextResult::AndResult);
}

// ---------------------------------------------------------------- parsing

void TVlxFullTextSearchConditionParser::NextToken()
{
    // The operators are word separators themselves, so skipping has to stop at them or they would
    // be lost.
    auto isOperator = [](char16_t c) { return c == u',' || c == u'+' || c == u'/' || c == u'-'; };
    while (position_ < text_.size() && VlxFulltextWords::IsSeparator(text_[position_])
           && !isOperator(text_[position_]))
        ++position_;
    token_.clear();
    if (position_ >= text_.size())
        return;
    const char16_t c = text_[position_];
    if (isOperator(c)) {
        token_ = c == u'/' ? u"+" : std::u16string(1, c);
        ++position_;
        return;
    }
    const size_t start = position_;
    // Any separator ends a word, operator or not: "a.b" gives the tokens "a" and "b", which become
    // two terms.
    while (position_ < text_.size() && !VlxFulltextWords::IsSeparator(text_[position_]))
        ++position_;
    token_ = text_.substr(start, position_ - start);
}

std::u16string TVlxFullTextSearchConditionParser::TakePattern()
{
    if (token_ == u"," || token_ == u"+" || token_ == u"-")
        return std::u16string();
    std::u16string pattern = token_;
    NextToken();
    return pattern;
}

std::unique_ptr<TVlxFullTextSearchCondition>
TVlxFullTextSearchConditionParser::Parse(const std::u16string& text)
{
    text_ = text;
    position_ = 0;
    auto condition = std::make_unique<TVlxFullTextSearchCondition>();
    NextToken();
    // A text of nothing but plain separators, such as "..", ends up here as well as an empty one.
    if (token_.empty()) {
        condition->Add(std::make_unique<TVlxFullTextAtom>(std::u16string(), false));
        return condition;
    }
    // Each pass makes one term and consumes at least one token, so the loop ends. "a+b, -c" gives
    // a list of a and b in the first pass, which also drops the ",", and a negated c in the
    // second.
    while (!token_.empty()) {
        if (token_ == u"-") {
            NextToken();
            condition->Add(std::make_unique<TVlxFullTextAtom>(TakePattern(), true));
        } else {
            auto list = std::make_unique<TVlxFullTextOrList>();
            if (token_ == u"+")
                NextToken();
            for (;;) {
                list->Add(std::make_unique<TVlxFullTextAtom>(TakePattern(), false));
                if (token_ != u"+")
                    break;
                NextToken();
            }
            condition->Add(std::move(list));
        }
        if (token_ == u",")
            NextToken();
    }
    return condition;
}
