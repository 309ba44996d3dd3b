/*
 * Collects words with the records they occur in, in memory, and hands them out in sorted order.
 * AddWord looks a word up in an open-addressing hash table whose slots point into words_; each
 * word refers to its characters by offset and to a chain of postings by the index of the newest.
 * The Add overloads first convert the word to the buffer's own kind, 8-bit or wide. ForEachWord
 * sorts only when called, so adding stays cheap, and Clear empties everything for the next batch.
 */
#include "VlxKeywordBuffer.h"

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxFulltextWords.h"
#include "VlxLatin1.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

// Case and accents as the engine compares words, the sharp s not read as
// "ss"; words a search tells apart stay apart. (A trailing "*" is part of
// the word here: the prefix comparison would merge a word such as "ab*" with
// every word that begins with "ab".)
constexpr int32_t kWordFlags = collateNoSharpS;

// The upper-cased wide form of each 8-bit (Windows-1252) character.
const char16_t* UpperFormsOfBytes()
{
    static const auto table = [] {
        std::array<char16_t, 256> forms {};
        for (size_t c = 0; c < forms.size(); ++c)
            forms[c] = UpCaseLatin1Wide(AnsiCharToWide(static_cast<unsigned char>(c)));
        return forms;
    }();
    return table.data();
}

} // namespace

TKeywordBuffer::TKeywordBuffer(bool wide) : wide_(wide)
{
    postings_.reserve(1000);
}

int TKeywordBuffer::Compare(const Word& a, const Word& b) const
{
    return wide_ ? VlxFulltextWords::CompareWords(WideText(a), WideText(b), kWordFlags)
                 : VlxFulltextWords::CompareWords(AnsiText(a), AnsiText(b), kWordFlags);
}

template <typename Char>
bool TKeywordBuffer::IsWord(const Word& known, std::basic_string_view<Char> word) const
{
    // Forms have one character for each character of the word, so words of different length cannot
    // have equal forms. Equal length also keeps the comparisons below within the stored text. key_
    // must already hold the form of the word asked for, which AddWord sees to before probing.
    const auto length = static_cast<int32_t>(word.size());
    if (known.Length != length)
        return false;
    const Char* text;
    if constexpr (std::is_same_v<Char, char>)
        text = ansiText_.data() + known.Text;
    else
        text = wideText_.data() + known.Text;
    if (std::char_traits<Char>::compare(text, word.data(), word.size()) == 0)
        return true;
    // Equal words have equal forms; of words with equal forms, those that
    // the collation finds equal are equal.
    if (std::char_traits<char16_t>::compare(forms_.data() + known.Text, key_.data(), key_.size()) != 0)
        return false;
    // Equal forms alone are not enough: the collation must agree too, so that this gives the same
    // answer as Compare returning 0.
    if constexpr (std::is_same_v<Char, char>)
        return CollateCompare(text, length, word.data(), length, kWordFlags) == 0;
    else
        return CollateCompareWide(text, length, word.data(), length, kWordFlags) == 0;
}

void TKeywordBuffer::Grow()
{
    // Starting at 1024 and doubling keeps the size a power of two, which lets "& mask" stand in
    // for a modulo.
    std::vector<Slot> slots(std::max<size_t>(2 * slots_.size(), 1024));
    const size_t mask = slots.size() - 1;
    for (size_t n = 0; n < words_.size(); ++n) {
        // The stored hashes are enough to place the words again. No texts are compared, because
        // the words are already distinct.
        size_t at = words_[n].Hash & mask;
        while (slots[at].Word >= 0)
            at = (at + 1) & mask;
        slots[at] = {words_[n].Hash, static_cast<int32_t>(n)};
    }
    slots_.swap(slots);
}

template <typename Char>
void TKeywordBuffer::AddWord(std::basic_string_view<Char> word, int32_t recordNo, int16_t delta)
{
    // The form and its hash (FNV-1a over the characters).
    key_.resize(word.size());
    uint32_t hash = 2166136261u;
    [[maybe_unused]] const char16_t* upperForms = UpperFormsOfBytes();
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t c;
        if constexpr (std::is_same_v<Char, char>)
            c = upperForms[static_cast<unsigned char>(word[i])];
        else
            c = UpCaseLatin1Wide(word[i]);
        key_[i] = c;
        // The hash runs over the upper-cased form, so "Ab" and "AB" reach the same slot and can be
        // recognised as one word.
        hash = (hash ^ c) * 16777619u;
    }
    // Keeps the table at most half full, so that probing always meets a free slot and ends: with
    // 1024 slots and 512 words, 2 * 513 exceeds 1024 and the table grows. It has to happen before
    // the probe, as growing moves the slots.
    if (2 * (words_.size() + 1) > slots_.size())
        Grow();
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at].Word >= 0; at = (at + 1) & mask) {
        if (slots_[at].Hash != hash)
            continue;
        Word& known = words_[static_cast<size_t>(slots_[at].Word)];
        if (!IsWord(known, word))
            continue;
        // Head and LastRecord change together, so Head is this record's posting here. Only the
        // latest record is checked: a word added for records 5, 7 and 5 again gets three postings.
        if (known.LastRecord == recordNo) {
            // Changes of the same record's word add up in place.
            TKeywordPosting& newest = postings_[static_cast<size_t>(known.Head)];
            // The sum is formed in 32 bits and then held within the 16-bit range: 32760 plus 10
            // stays at 32767 and does not wrap to a negative number.
            newest.Delta = static_cast<int16_t>(std::clamp<int32_t>(newest.Delta + delta, -32768, 32767));
        } else {
            // The old head goes into the new posting as its link before Head is moved on, so the
            // chain runs from the newest posting to the oldest.
            postings_.push_back({recordNo, delta, known.Head, slots_[at].Word});
            known.Head = static_cast<int32_t>(postings_.size()) - 1;
            known.LastRecord = recordNo;
        }
        return;
    }
    pendingCount_ += words_.empty() ? 1 : delta;
    Word added;
    added.Hash = hash;
    added.Length = static_cast<int32_t>(word.size());
    // Taken before the appends below. The text and its form grow by the same number of characters,
    // so this one offset serves both.
    added.Text = static_cast<uint32_t>(forms_.size());
    if constexpr (std::is_same_v<Char, char>)
        ansiText_.append(word);
    else
        wideText_.append(word);
    forms_.append(key_);
    const auto index = static_cast<int32_t>(words_.size());
    // The link -1 ends the chain, as this is the word's first posting.
    postings_.push_back({recordNo, delta, -1, index});
    added.Head = static_cast<int32_t>(postings_.size()) - 1;
    added.LastRecord = recordNo;
    words_.push_back(added);
    // The free slot found by the probe is still the right one, since the table does not grow in
    // between.
    slots_[at] = {hash, index};
}

void TKeywordBuffer::Add(std::string_view word, int32_t recordNo, int16_t delta)
{
    if (wide_) {
        const std::u16string wide = AnsiToWide(std::string(word));
        AddWord(std::u16string_view(wide), recordNo, delta);
    } else {
        AddWord(word, recordNo, delta);
    }
}

void TKeywordBuffer::Add(std::u16string_view word, int32_t recordNo, int16_t delta)
{
    if (wide_) {
        AddWord(word, recordNo, delta);
    } else {
        // Converted before hashing, so a wide and an 8-bit spelling of the same word meet in one
        // entry.
        const std::string ansi = WideToAnsi(std::u16string(word));
        AddWord(std::string_view(ansi), recordNo, delta);
    }
}

void TKeywordBuffer::ForEachWord(
    const std::function<void(const std::string& ansiWord, const std::u16string& wideWord, int32_t head)>&
        visit) const
{
    // Each word's collation units, taken once: two words whose units differ
    // compare as the units do, so the full comparison runs only for words
    // whose units are equal (or were cut short).
    struct Units {
        uint32_t At = 0;
        int32_t Count = 0;
        bool Whole = false;
    };
    std::vector<uint16_t> units;
    std::vector<Units> spans(words_.size());
    for (size_t n = 0; n < words_.size(); ++n) {
        const Word& word = words_[n];
        const int32_t room = 2 * word.Length + 2;
        Units& span = spans[n];
        // An offset and not a pointer, because units may move in memory as later words enlarge it.
        span.At = static_cast<uint32_t>(units.size());
        units.resize(units.size() + static_cast<size_t>(room));
        span.Count = wide_ ? CollateUnitsWide(wideText_.data() + word.Text, word.Length, kWordFlags,
                                              units.data() + span.At, room)
                           : CollateUnits(ansiText_.data() + word.Text, word.Length, kWordFlags,
                                          units.data() + span.At, room);
        // The count is held within the room given, 8 units for a word of 3 characters. A count
        // that fills the room may have been cut short, so only a smaller one is known to be whole.
        span.Count = std::clamp(span.Count, 0, room);
        span.Whole = span.Count < room;
        units.resize(span.At + static_cast<size_t>(span.Count));
    }
    std::vector<int32_t> order(words_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    // Sorts indexes and leaves words_ alone, since the slots and the postings refer to words by
    // their place in it.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const Units& x = spans[static_cast<size_t>(a)];
        const Units& y = spans[static_cast<size_t>(b)];
        const int32_t common = std::min(x.Count, y.Count);
        const uint16_t* ux = units.data() + x.At;
        const uint16_t* uy = units.data() + y.At;
        for (int32_t i = 0; i < common; ++i)
            if (ux[i] != uy[i])
                return ux[i] < uy[i];
        // The units of one end first: when they are all its units, it is
        // the smaller.
        if (x.Count < y.Count && x.Whole)
            return true;
        if (y.Count < x.Count && y.Whole)
            return false;
        // Reached when the units settle nothing. Two different entries do not compare as 0 here,
        // because AddWord would have merged them.
        return Compare(words_[static_cast<size_t>(a)], words_[static_cast<size_t>(b)]) < 0;
    });
    static const std::string noAnsi;
    static const std::u16string noWide;
    // The visitor gets the text in the buffer's own kind and an empty string for the other, and
    // can follow the postings from head until the link is -1.
    for (const int32_t n : order) {
        const Word& word = words_[static_cast<size_t>(n)];
        if (wide_)
            visit(noAnsi, WideText(word), word.Head);
        else
            visit(AnsiText(word), noWide, word.Head);
    }
}

void TKeywordBuffer::Clear()
{
    // These go together, because words, slots and postings hold indexes and offsets into one
    // another. With no slots left, the next AddWord grows the table before it probes.
    words_.clear();
    slots_.clear();
    ansiText_.clear();
    wideText_.clear();
    forms_.clear();
    postings_.clear();
    pendingCount_ = 0;
}

void TKeywordBuffer::SetWide(bool wide)
{
    // Stored words lie in the text buffer of the old kind, so they are dropped before the switch,
    // even when the kind stays the same.
    Clear();
    wide_ = wide;
}
