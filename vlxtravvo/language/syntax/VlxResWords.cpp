// Lookups over the reserved-word table.
#include "VlxResWords.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "VlxCollate.h"
#include "kxUtils.h"

namespace VlxResWordTable {
extern const TVlxResWord kResWords[kResWordCount];
}

using VlxResWordTable::kResWords;

namespace VlxParse {

const TVlxResWord& ResWord(int32_t index)
{
    kxUtils::Precondition(index >= 1 && index <= kResWordCount, "Reserved word index out of range");
    return kResWords[index - 1];
}

namespace {

int32_t SearchResWordIndex(const std::string& name)
{
    // Names are short strings: only the first 255 characters count.  A name
    // matches without regard to case and accents ("Ahnlich" finds the entry
    // spelt with the umlaut); the table's order under the full collation is
    // an order under this comparison as well.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(name.size(), 255));
    int32_t low = 1;
    int32_t high = kResWordCount;
    while (low <= high) {
        const int32_t probe = (low + high) / 2;
        const char* entry = kResWords[probe - 1].Name;
        const int c = CollateCompare(name.data(), length, entry, static_cast<int32_t>(std::strlen(entry)),
                                     collateNoAccentOrder);
        if (c == 0)
            return probe;
        if (c < 0)
            high = probe - 1;
        else
            low = probe + 1;
    }
    return 0;
}

// The compiler and the SQL parser look up every name of a text, mostly the
// same few again and again; each thread keeps the answers of the last
// names it looked up (a search compares under the collation several times).
constexpr size_t kRememberedNames = 1024;

} // namespace

int32_t FindResWordIndex(const std::string& name)
{
    thread_local std::unordered_map<std::string, int32_t> remembered;
    const std::string key = name.substr(0, 255);
    if (const auto found = remembered.find(key); found != remembered.end())
        return found->second;
    const int32_t index = SearchResWordIndex(key);
    if (remembered.size() >= kRememberedNames)
        remembered.clear();
    remembered.emplace(key, index);
    return index;
}

bool FindResWordByName(const std::string& name, uint8_t& group, uint8_t& number)
{
    const int32_t index = FindResWordIndex(name);
    if (index == 0)
        return false;
    group = kResWords[index - 1].Group;
    number = kResWords[index - 1].Number;
    return true;
}

int32_t FindResWordByCode(uint8_t group, uint8_t number)
{
    for (int32_t i = 0; i < kResWordCount; ++i) {
        if (kResWords[i].Group == group && kResWords[i].Number == number)
            return i + 1;
    }
    return -1;
}

std::string ResWordNameByCode(uint8_t group, uint8_t number)
{
    for (const TVlxResWord& word : kResWords) {
        if (word.Group == group && word.Number == number && word.Spelling == rwPrimary)
            return word.Name;
    }
    return {};
}

int32_t ResWordParamCount(int32_t index)
{
    const char* params = ResWord(index).Params;
    if (*params == 0)
        return 0;
    int32_t count = 1;
    for (const char* p = params; *p; ++p) {
        if (*p == ',' || *p == ';')
            ++count;
    }
    return count;
}

int32_t ResWordRequiredCount(int32_t index)
{
    const uint16_t required = ResWord(index).RequiredCount;
    return required != 0 ? required : ResWordParamCount(index);
}

uint16_t ResWordKind(int32_t index)
{
    return ResWord(index).Kind;
}

std::string ResWordSignature(int32_t index)
{
    const TVlxResWord& word = ResWord(index);
    std::string signature;
    if (*word.Params)
        signature = std::string("(") + word.Params + ")";
    if (*word.ResultType)
        signature += std::string(": ") + word.ResultType;
    if (signature.empty())
        signature = "*Weder Parameter noch R\xFC"
                    "ckgabewert*";
    return signature;
}

void CopyResWords(TVlxResWords& list)
{
    list.assign(std::begin(kResWords), std::end(kResWords));
}

} // namespace VlxParse
