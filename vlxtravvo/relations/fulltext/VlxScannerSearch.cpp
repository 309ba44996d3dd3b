// Searching a word-table full-text index: the search grammar over the word
// table and the relation tables' word indexes.
//
//   OR list   AND list { OrChar AND list }                  united
//   AND list  atom { AndChar atom | AndChar NotChar atom | NotChar atom }
//             AndChar intersects, NotChar removes
//   atom      "(" OR list ")" | word pattern | nothing (no records)
//
// Blanks and tabs are skipped between items, but not between AndChar and
// NotChar: in "a, -b" the blank makes "-b" a word pattern ("-" is a word
// character).
#include "VlxScannerInternal.h"

#include "VlxBitArray.h"
#include "VlxCollate.h"
#include "VlxPattern.h"
#include "VlxRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxWordTables.h"
#include "kxByteOrder.h"

#include <algorithm>

using namespace VlxWordTables;

namespace {

// Deeper nesting of parentheses than this is refused as unbalanced.
constexpr int32_t kMaxDepth = 200;

// The length test comes first because size() - 4 on a shorter name would wrap to a huge unsigned
// offset and make substr throw.
bool EndsWithRel(const std::string& fileName)
{
    return fileName.size() >= 4 && CollateCompareShortStr(fileName.substr(fileName.size() - 4), ".rel") == 0;
}

} // namespace

void TFullTextScanner::SkipBlanks()
{
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
        ++position_;
}

// Takes over the parameters, prepares the word index and the splitter, and only then parses. The
// order matters: ParseAtom asks IsWordChar, which goes through splitter_ and answers false for
// every character while there is none.
int32_t TFullTextScanner::Search(const TSearchParams& params)
{
    using namespace VlxFullTextScanner;
    if (params.WordTable == nullptr || !params.WordTable->HasRecordIdColumn())
        return kNoRecordIdColumn;
    wordTable_ = params.WordTable;
    extraChars_ = params.ExtraChars.substr(0, 255);
    mask_ = params.Mask;
    // Fewer than three characters leave all three operators as they were; a partial set is not
    // taken over.
    if (params.Operators.size() >= 3) {
        andChar_ = params.Operators[0];
        orChar_ = params.Operators[1];
        notChar_ = params.Operators[2];
    }
    linkTables_.clear();
    for (const int32_t handle : params.LinkTables) {
        if (handle == 0)
            continue;
        // Handle 0 is passed over, but any other handle must be valid and name a ".rel" file, or
        // the search ends before the text is looked at.
        TRelationList& list = VlxRelationList::GetRelationList();
        TVlxRelation* relation = list.IsValidHandle(handle) ? list.GetRelation(handle) : nullptr;
        if (relation == nullptr || !EndsWithRel(relation->GetFileName()))
            return kBadLinkTable;
        linkTables_.push_back(relation);
    }
    wordIndexSlot_ = WordIndexSlot(*wordTable_);
    readByKey_ = wordIndexSlot_ >= 0 && IsIndexedByWordAndId(*wordTable_, wordIndexSlot_);
    splitter_ = std::make_unique<TSplitter>(false, TSplitter::TLetters::Identifier, extraChars_, nullptr,
                                            [](const std::string&) {});
    // Without a result array the call still checks the parameters and sets up the members, then
    // reports 0.
    if (params.Result == nullptr)
        return 0;
    text_ = params.Text;
    position_ = 0;
    if (const int32_t failure = ParseOrList(*params.Result, 0); failure < 0)
        return failure;
    // Text the OR list could not use is an error: in "a )" parsing stops at the ")" and position_
    // stays short of the end. Result already holds the bits of the parsed part by then.
    SkipBlanks();
    if (position_ < text_.size())
        return kTrailingText;
    return params.Result->CountSet();
}

// Stops without failure at the first character that is not orChar_ and leaves it unread. The
// caller judges it: Search demands the end of the text, ParseAtom a ")".
int32_t TFullTextScanner::ParseOrList(TVlxBitArray& bits, int32_t depth)
{
    if (const int32_t failure = ParseAndList(bits, depth); failure < 0)
        return failure;
    for (;;) {
        SkipBlanks();
        if (position_ >= text_.size() || text_[position_] != orChar_)
            return 0;
        ++position_;
        // The right-hand side needs its own array of the same size, because ParseAtom clears the
        // array it is given.
        TVlxBitArray more(bits.GetBitCount(), false);
        if (const int32_t failure = ParseAndList(more, depth); failure < 0)
            return failure;
        TVlxBitArray::Or(bits, more);
    }
}

// Works strictly from left to right on the bits gathered so far, so a term is removed only from
// what stands before it; a record brought in by a later OR branch is not affected.
int32_t TFullTextScanner::ParseAndList(TVlxBitArray& bits, int32_t depth)
{
    if (const int32_t failure = ParseAtom(bits, depth); failure < 0)
        return failure;
    for (;;) {
        SkipBlanks();
        if (position_ >= text_.size())
            return 0;
        bool remove = false;
        if (text_[position_] == andChar_) {
            ++position_;
            // No blanks are skipped here, so notChar_ counts as an operator only directly after
            // andChar_.
            if (position_ < text_.size() && text_[position_] == notChar_) {
                ++position_;
                remove = true;
            }
        } else if (text_[position_] == notChar_) {
            ++position_;
            remove = true;
        } else {
            return 0;
        }
        TVlxBitArray more(bits.GetBitCount(), false);
        if (const int32_t failure = ParseAtom(more, depth); failure < 0)
            return failure;
        if (remove)
            TVlxBitArray::AndNot(bits, more);
        else
            TVlxBitArray::And(bits, more);
    }
}

// Replaces the contents of bits. When no atom starts at the position it returns 0 with no bits set
// and consumes nothing, so the caller sees the same character again.
int32_t TFullTextScanner::ParseAtom(TVlxBitArray& bits, int32_t depth)
{
    bits.ClearAll();
    SkipBlanks();
    if (position_ >= text_.size())
        return 0;
    const char c = text_[position_];
    if (c == '(') {
        // Each "(" recurses through ParseOrList, so the limit bounds the call stack. The outermost
        // "(" is met at depth 0, so 200 nested levels pass and the 201st is refused.
        if (depth >= kMaxDepth)
            return VlxFullTextScanner::kMissingParenthesis;
        ++position_;
        if (const int32_t failure = ParseOrList(bits, depth + 1); failure < 0)
            return failure;
        SkipBlanks();
        if (position_ >= text_.size() || text_[position_] != ')')
            return VlxFullTextScanner::kMissingParenthesis;
        ++position_;
        return 0;
    }
    if (!IsWordChar(c) && c != '*' && c != '?')
        return 0;
    const size_t start = position_;
    while (position_ < text_.size() && IsWordChar(text_[position_]))
        ++position_;
    // The prefix is the run of word characters before the first wildcard, and it decides where the
    // index scan starts. For "ab*cd" it is "ab" and the whole pattern is "ab*cd"; for "*cd" it is
    // empty.
    const std::string prefix = text_.substr(start, position_ - start);
    while (position_ < text_.size()
           && (IsWordChar(text_[position_]) || text_[position_] == '*' || text_[position_] == '?'))
        ++position_;
    MarkPattern(text_.substr(start, position_ - start), prefix, bits);
    return 0;
}

// Walks the word index from the first key at or after the prefix up to a bound, and marks the
// records of each word that matches. An index that is missing or cannot be opened just leaves the
// atom without records.
void TFullTextScanner::MarkPattern(const std::string& pattern, const std::string& prefix, TVlxBitArray& bits)
{
    if (wordIndexSlot_ < 0 || wordTable_->BeginRead() < 0)
        return;
    // Pairs the successful BeginRead with EndRead on every way out, including the early return
    // below.
    struct TEndRead {
        TVlxRelation* relation;
        ~TEndRead() { relation->EndRead(); }
    } endRead {wordTable_};
    if (!wordTable_->EnsureIndexOpen(wordIndexSlot_))
        return;
    TVlxIndexFile* index = wordTable_->GetIndex(wordIndexSlot_);
    // Only the first five bytes of the key description are copied and the rest stay zero, which
    // limits the comparison with the bound to the word field.
    std::vector<uint8_t> field(static_cast<size_t>(VlxIndexFile::DescriptionEntries) * 5, 0);
    std::copy_n(index->KeyDescription().begin(), 5, field.begin());
    // The pattern is longer than its prefix just when the prefix stopped at "*" or "?". The bound
    // is then the prefix padded with characters of code 127; without wildcards it is the word
    // itself.
    const bool wildcards = pattern.size() != prefix.size();
    const std::vector<uint8_t> bound = wildcards
        ? WordKey(prefix + std::string(text_.size(), char(127)), INT32_MAX)
        : WordKey(prefix, INT32_MAX);
    // Id 0 here and INT32_MAX in the bound enclose the ids of entries with the same word.
    std::vector<uint8_t> key = WordKey(prefix, 0);
    int32_t result = index->FindNearest(key.data());
    while (result == 0) {
        bool differ = false;
        if (wordTable_->CompareKeys(bound.data(), key.data(), differ, field.data()))
            break;
        std::string word;
        int32_t id = 0;
        // Lying between prefix and bound is not enough: with "ab*cd" the scan also meets "abc",
        // which MatchWildcard has to turn down.
        if (ReadWordEntry(key, word, id) && MatchWildcard(word, pattern))
            MarkWord(id, bits);
        result = index->FindNext(key.data());
    }
}

// Sets the bits of the records linked to one word, over all link tables. A table without a usable
// word index, or whose other column leads to no open relation, is skipped without an error.
void TFullTextScanner::MarkWord(int32_t wordId, TVlxBitArray& bits)
{
    const uint16_t sessionNo = VlxRelationServices::SessionNo(wordTable_->GetServices());
    for (TVlxRelation* relationTable : linkTables_) {
        const int32_t slot = RelationWordIndexSlot(*relationTable, *wordTable_);
        if (slot < 0 || relationTable->GetIndex(slot) == nullptr || !relationTable->EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = relationTable->GetIndex(slot);
        TWordIndexLayout layout;
        if (!GetWordIndexLayout(*index, layout))
            continue;
        // The relation table has one column for the word and one for the scanned record, so the
        // record's column is whichever WordColumn did not name.
        const int32_t otherColumn = WordColumn(*relationTable, *wordTable_) == 1 ? 2 : 1;
        const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(relationTable->GetColumnDef(otherColumn));
        TVlxRelation* scanned = link != nullptr && link->FirstRelationNo > 0
            ? VlxRelationList::GetRelationList().GetRelation(sessionNo, link->FirstRelationNo)
            : nullptr;
        if (scanned == nullptr || !scanned->IsOpen())
            continue;
        if (relationTable->BeginRead() < 0)
            continue;
        // Four bytes precede the key fields: the word id lies at 4, the record number at 8 and the
        // mask at 12. The buffer therefore holds at least 4 + 10 = 14 bytes with a mask and 12
        // without.
        std::vector<uint8_t> key(static_cast<size_t>(std::max(index->KeyBufferSize(), 4 + layout.KeySize)),
                                 0);
        // The record number stays 0, so the search lands on the word's lowest entry; the loop ends
        // when the id in the key changes.
        kxLE::PutI32(key.data() + 4, wordId);
        int32_t result = index->FindNearest(key.data());
        while (result == 0 && kxLE::GetI32(key.data() + 4) == wordId) {
            const int32_t recordNo = kxLE::GetI32(key.data() + 8);
            const int16_t mask = layout.HasMask ? kxLE::GetI16(key.data() + 12) : 0;
            // A search mask of 0, or an index without masks, accepts every entry; otherwise one
            // common bit is enough. Record numbers count from 1 and bits from 0, so record 1 sets
            // bit 0, and numbers beyond the array are ignored.
            if ((!layout.HasMask || mask_ == 0 || (mask & mask_) != 0) && recordNo >= 1
                && recordNo <= bits.GetBitCount())
                bits.SetBit(recordNo - 1);
            result = index->FindNext(key.data());
        }
        relationTable->EndRead();
    }
}
