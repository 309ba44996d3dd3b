#include "VlxKeywordBuffer.h"

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxFulltextWords.h"

#include <algorithm>

namespace {

// Case and accents as the engine compares words, the sharp s not read as
// "ss"; words a search tells apart stay apart. (A trailing "*" is part of the word here: the prefix comparison would
// merge a word such as "ab*" with every word that begins with "ab".)
constexpr int32_t kWordFlags = collateNoSharpS;

} // namespace

bool TKeywordBuffer::AnsiLess::operator()(const std::string& a, const std::string& b) const
{
    return VlxFulltextWords::CompareWords(a, b, kWordFlags) < 0;
}

bool TKeywordBuffer::WideLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    return VlxFulltextWords::CompareWords(a, b, kWordFlags) < 0;
}

TKeywordBuffer::TKeywordBuffer(bool wide) : wide_(wide)
{
    postings_.reserve(1000);
}

int32_t TKeywordBuffer::AddPosting(int32_t head, int32_t recordNo, int16_t delta)
{
    if (head >= 0 && postings_[static_cast<size_t>(head)].RecordNo == recordNo) {
        TKeywordPosting& newest = postings_[static_cast<size_t>(head)];
        newest.Delta = static_cast<int16_t>(std::clamp<int32_t>(newest.Delta + delta, -32768, 32767));
        return head;
    }
    postings_.push_back({recordNo, delta, head});
    return static_cast<int32_t>(postings_.size()) - 1;
}

template <typename Map, typename Text>
void TKeywordBuffer::AddTo(Map& words, const Text& word, int32_t recordNo, int16_t delta)
{
    const auto found = words.find(word);
    if (found != words.end()) {
        found->second = AddPosting(found->second, recordNo, delta);
        return;
    }
    pendingCount_ += words.empty() ? 1 : delta;
    words.emplace(word, AddPosting(-1, recordNo, delta));
}

void TKeywordBuffer::Add(const std::string& word, int32_t recordNo, int16_t delta)
{
    if (wide_)
        AddTo(wideWords_, AnsiToWide(word), recordNo, delta);
    else
        AddTo(ansiWords_, word, recordNo, delta);
}

void TKeywordBuffer::Add(const std::u16string& word, int32_t recordNo, int16_t delta)
{
    if (wide_)
        AddTo(wideWords_, word, recordNo, delta);
    else
        AddTo(ansiWords_, WideToAnsi(word), recordNo, delta);
}

void TKeywordBuffer::ForEachWord(
    const std::function<void(const std::string& ansiWord, const std::u16string& wideWord, int32_t head)>&
        visit) const
{
    static const std::string noAnsi;
    static const std::u16string noWide;
    for (const auto& [word, head] : ansiWords_)
        visit(word, noWide, head);
    for (const auto& [word, head] : wideWords_)
        visit(noAnsi, word, head);
}

void TKeywordBuffer::Clear()
{
    ansiWords_.clear();
    wideWords_.clear();
    postings_.clear();
    pendingCount_ = 0;
}

void TKeywordBuffer::SetWide(bool wide)
{
    Clear();
    wide_ = wide;
}
