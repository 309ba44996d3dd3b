/*
 * Keeps an inverted list of words: record texts are split into words, collected in a buffer with
 * signed counts, numbered by the dictionary and stored as fixed-size entries in a B-tree that
 * searches read. Normally FlushKeywordBuffer applies each posting to the tree; between
 * BeginRebuild and FinishRebuild it hands the entries to a sorter instead, from which the tree is
 * loaded in one pass. After OpenFile the dictionary must be set before words are added, since it
 * decides between 8-bit and wide words. Tree calls leave failures in the tree's error state, which
 * CheckTree turns into exceptions.
 */
#include "VlxFulltextIndex.h"

#include "FindFiles.h"
#include "kxFileSystem.h"
#include "SysUnicode.h"
#include "VlxBTree.h"
#include "VlxCommon.h"
#include "VlxFulltextResult.h"
#include "VlxFulltextSearch.h"
#include "VlxFulltextWords.h"
#include "VlxPageMan.h"
#include "kxByteOrder.h"

#include <algorithm>

namespace VlxFulltextIndex {

void PutEntry(uint8_t* bytes, const TEntry& entry)
{
    kxLE::PutI32(bytes, entry.RecordNo);
    kxLE::PutI32(bytes + 4, entry.WordNo);
    kxLE::PutI16(bytes + 8, entry.Count);
}

TEntry GetEntry(const uint8_t* bytes)
{
    return {kxLE::GetI32(bytes), kxLE::GetI32(bytes + 4), kxLE::GetI16(bytes + 8)};
}

std::vector<uint8_t> EncodeDefinition(const std::vector<int16_t>& columns, const std::string& dictionaryName,
                                      bool addWords)
{
    // The fixed 4 bytes are the column count and the name length, the last 2 the flags. Two
    // columns and a five-letter name take 4 + 4 + 5 + 2 = 15 bytes: columns at 2, name length at
    // 6, name at 8, flags at 13.
    std::vector<uint8_t> area(4 + 2 * columns.size() + dictionaryName.size() + 2, 0);
    uint8_t* p = area.data();
    kxLE::PutI16(p, static_cast<int16_t>(columns.size()));
    p += 2;
    for (const int16_t column : columns) {
        kxLE::PutI16(p, column);
        p += 2;
    }
    kxLE::PutI16(p, static_cast<int16_t>(dictionaryName.size()));
    p += 2;
    std::copy(dictionaryName.begin(), dictionaryName.end(), p);
    p += dictionaryName.size();
    kxLE::PutI16(p, addWords ? 1 : 0);
    return area;
}

bool DecodeDefinition(const uint8_t* area, int32_t size, std::vector<int16_t>& columns,
                      std::string& dictionaryName, bool& addWords)
{
    if (size < 2)
        return false;
    const int32_t count = kxLE::GetI16(area);
    // The area may be longer than the definition, so the sizes are only upper bounds. The last 2
    // bytes are the name length read next: with two columns the area needs at least 8 bytes.
    if (count < 0 || 2 + 2 * int64_t(count) + 2 > size)
        return false;
    std::vector<int16_t> numbers;
    numbers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int16_t column = kxLE::GetI16(area + 2 + 2 * i);
        if (column < 1)
            return false;
        numbers.push_back(column);
    }
    const int32_t at = 2 + 2 * count;
    const int32_t length = kxLE::GetI16(area + at);
    if (length < 0 || int64_t(at) + 2 + length + 2 > size)
        return false;
    // The output arguments change only from here on, after every check, so a false result leaves
    // the caller's values as they were.
    columns = std::move(numbers);
    dictionaryName.assign(reinterpret_cast<const char*>(area + at + 2), static_cast<size_t>(length));
    addWords = (kxLE::GetU16(area + at + 2 + length) & 1) != 0;
    return true;
}

} // namespace VlxFulltextIndex

namespace {

using VlxFulltextIndex::GetEntry;
using VlxFulltextIndex::PutEntry;
using VlxFulltextIndex::TEntry;

// Entries order by word number, then record number; the count takes no part.
int32_t EntryOrder(void*, const uint8_t* a, const uint8_t* b, uint8_t&, const void*)
{
    // The fields are compared as signed numbers, not as raw bytes. TEntryOrder below must give the
    // same order, because FinishRebuild loads the tree in the sorter's order.
    const int32_t wordA = kxLE::GetI32(a + 4);
    const int32_t wordB = kxLE::GetI32(b + 4);
    if (wordA != wordB)
        return wordA < wordB ? -1 : 1;
    const int32_t recordA = kxLE::GetI32(a);
    const int32_t recordB = kxLE::GetI32(b);
    return recordA < recordB ? -1 : (recordB < recordA ? 1 : 0);
}

// The same order for sorting: an entry's word and record number make an
// exact prefix.
class TEntryOrder : public TVlxSortOrder {
public:
    uint64_t Prefix(const uint8_t* entry) const override
    {
        // Flipping the sign bit makes unsigned comparison follow signed order: -1 becomes
        // 0x7FFFFFFF and 0 becomes 0x80000000, so -1 still comes first. The word takes the upper
        // half and therefore decides before the record.
        const auto word = static_cast<uint32_t>(kxLE::GetI32(entry + 4)) ^ 0x80000000u;
        const auto record = static_cast<uint32_t>(kxLE::GetI32(entry)) ^ 0x80000000u;
        return (uint64_t(word) << 32) | record;
    }
    bool Before(const uint8_t* a, const uint8_t* b) const override { return Prefix(a) < Prefix(b); }
};

const TEntryOrder kEntryOrder;

} // namespace

TVlxFulltextIndex::TVlxFulltextIndex(const std::string& indexName, TVlxClientStorage* storage)
    : IndexName(indexName), tree_(std::make_unique<TVlxBTree>(storage))
{
    VlxIndexFile::SetKeyField(keyDescription_.data(), 1, 4, 4, 9);
    VlxIndexFile::SetKeyField(keyDescription_.data(), 2, 2, 2, 2);
    // Set before a file is created or opened, so every lookup uses this order. As it ignores the
    // count, a probe with count 0 finds an entry whatever its count is.
    tree_->SetCompareFunc(keyDescription_.data(), EntryOrder, nullptr);
}

TVlxFulltextIndex::~TVlxFulltextIndex()
{
    // Closed here while all members still exist: keyDescription_, whose address the tree was
    // given, is destroyed before tree_.
    tree_->Close();
}

void TVlxFulltextIndex::SetDictionary(std::unique_ptr<TVlxFulltextDictionary> dictionary)
{
    dictionary_ = std::move(dictionary);
    const bool wide = dictionary_ && dictionary_->IsWide();
    // Both flags are compared because OpenFile resets wide_ but not the buffer. If a wide index is
    // reopened and gets an 8-bit dictionary, wide_ is already false while the buffer is still
    // wide.
    if (wide != wide_ || buffer_.IsWide() != wide) {
        wide_ = wide;
        buffer_.SetWide(wide);
    }
}

bool TVlxFulltextIndex::IsCovered(int32_t column) const
{
    return std::find(coveredColumns_.begin(), coveredColumns_.end(), column) != coveredColumns_.end();
}

// ---------------------------------------------------------------- the tree file

void TVlxFulltextIndex::CheckTree()
{
    const int16_t state = tree_->GetErrorState();
    if (state == 0)
        return;
    // The state is cleared before raising, otherwise the next check would report the same failure
    // again for an unrelated call.
    tree_->SetErrorState(0);
    RaiseEngineMessage(state, {FileName});
}

void TVlxFulltextIndex::CreateFile()
{
    tree_->CreateFile(FileName, VlxFulltextIndex::kNodeSize, VlxFulltextIndex::kEntrySize);
    if (tree_->GetErrorState() != 0) {
        tree_->DiscardChanges();
        tree_->Close();
        CheckTree();
    }
    // Must precede Flush, which returns at once for an index that is not open and would leave the
    // definition unwritten.
    open_ = true;
    Flush();
}

void TVlxFulltextIndex::OpenFile()
{
    open_ = false;
    const int32_t result = tree_->OpenFile(FileName, ReadOnly, Exclusive);
    if (result < 0) {
        tree_->SetErrorState(0);
        RaiseEngineMessage(-result, {FileName});
    }
    // The lower bound of 0 keeps a negative size from turning into a huge unsigned one.
    std::vector<uint8_t> area(static_cast<size_t>(std::max(tree_->UserAreaSize(), 0)), 0);
    std::vector<int16_t> columns;
    std::string dictionaryName;
    bool addWords = true;
    // A file shorter than its nodes is damaged as well.
    TkxFileSystem* fileSystem = tree_->Storage().FileSystem();
    TkxFindFileRec file;
    const bool found = fileSystem->FindFirst(FileName, faAnyFile, file);
    fileSystem->FindClose(file);
    // The file must hold one node more than the node count: with 10 nodes of 4096 bytes that is at
    // least 45056 bytes. The definition is decoded only if the size, key length and read are in
    // order.
    if (!found || file.Size < (int64_t(tree_->GetNodeCount()) + 1) * tree_->GetNodeSize()
        || tree_->GetKeySize() != VlxFulltextIndex::kEntrySize
        || tree_->ReadUserData(0, area.data(), static_cast<int32_t>(area.size())) != 0
        || !VlxFulltextIndex::DecodeDefinition(area.data(), static_cast<int32_t>(area.size()), columns,
                                               dictionaryName, addWords)) {
        tree_->SetErrorState(0);
        tree_->Close();
        RaiseEngineMessage(95, {IndexName});
    }
    // Members are replaced only once the whole definition has been accepted. wide_ stays false
    // until SetDictionary learns the keyword column's type.
    coveredColumns_ = std::move(columns);
    DictionaryName = std::move(dictionaryName);
    AddWords = addWords;
    wide_ = false;
    open_ = true;
}

void TVlxFulltextIndex::Close()
{
    tree_->Close();
    open_ = false;
}

void TVlxFulltextIndex::WriteDefinition()
{
    const std::vector<uint8_t> area
        = VlxFulltextIndex::EncodeDefinition(coveredColumns_, DictionaryName, AddWords);
    // Checked before anything is written, so a definition that is too long leaves the stored one
    // untouched.
    if (static_cast<int32_t>(area.size()) > tree_->UserAreaSize())
        RaiseEngineMessage(28, {IndexName});
    tree_->WriteUserData(0, area.data(), static_cast<int32_t>(area.size()));
    CheckTree();
}

void TVlxFulltextIndex::Flush()
{
    if (!open_)
        return;
    if (!ReadOnly)
        WriteDefinition();
    tree_->Flush();
    CheckTree();
}

void TVlxFulltextIndex::Clear()
{
    tree_->Clear();
    CheckTree();
}

int32_t TVlxFulltextIndex::EmptyDictionary()
{
    return dictionary_ ? dictionary_->Empty() : 0;
}

void TVlxFulltextIndex::DiscardChanges()
{
    tree_->DiscardChanges();
}

void TVlxFulltextIndex::Reopen()
{
    tree_->Reopen();
}

void TVlxFulltextIndex::Refresh()
{
    // Pending postings are changes relative to the content now being given up; merged later, they
    // would distort the counts.
    buffer_.Clear();
    tree_->Refresh();
}

void TVlxFulltextIndex::SetLevel(int16_t level)
{
    tree_->SetLevel(level);
}

// ---------------------------------------------------------------- words of records

template <typename Char>
void TVlxFulltextIndex::AddWord(const Char* word, size_t length, int32_t recordNo, int16_t delta)
{
    // The dictionary keeps words cut to its column; so does the buffer.
    if (dictionary_)
        length = std::min(length, static_cast<size_t>(std::max(dictionary_->MaxWordLength(), 0)));
    // Words that become equal by the cut, such as "planet" and "planes" at 5 characters, reach the
    // buffer as one word instead of two that would share a dictionary number.
    buffer_.Add(std::basic_string_view<Char>(word, length), recordNo, delta);
}

template <typename Char>
void TVlxFulltextIndex::AddTextWords(const std::basic_string<Char>& text, int32_t recordNo, int16_t delta)
{
    VlxFulltextWords::ForEachWordIn(text.data(), text.size(), [&](const Char* word, size_t length) {
        AddWord(word, length, recordNo, delta);
    });
}

void TVlxFulltextIndex::AddTexts(const TVlxFulltextTexts& texts, int32_t recordNo, int16_t delta)
{
    for (const TVlxFulltextText& item : texts) {
        if (!IsCovered(item.Column))
            continue;
        // Text of the other kind is converted to the index's kind. An item that carries both texts
        // has both counted, so a word found in each of them adds two occurrences.
        if (wide_) {
            if (!item.Text.empty())
                AddTextWords(AnsiToWide(item.Text), recordNo, delta);
            AddTextWords(item.WideText, recordNo, delta);
        } else {
            AddTextWords(item.Text, recordNo, delta);
            if (!item.WideText.empty())
                AddTextWords(WideToAnsi(item.WideText), recordNo, delta);
        }
    }
}

void TVlxFulltextIndex::AddRecordWords(const TVlxFulltextTexts& texts, int32_t recordNo)
{
    AddTexts(texts, recordNo, 1);
}

void TVlxFulltextIndex::RemoveRecordWords(const TVlxFulltextTexts& texts, int32_t recordNo)
{
    AddTexts(texts, recordNo, -1);
}

// ---------------------------------------------------------------- merging into the tree

void TVlxFulltextIndex::ApplyPosting(int32_t recordNo, int32_t wordNo, int16_t delta)
{
    uint8_t bytes[VlxFulltextIndex::kEntrySize];
    // The count is left 0 because it takes no part in the order.
    PutEntry(bytes, {recordNo, wordNo, 0});
    int32_t count = 0;
    if (tree_->FindNearest(bytes) == 0) {
        const TEntry found = GetEntry(bytes);
        // FindNearest may stop at a later entry when this pair is not stored, so both numbers are
        // compared before its count is used.
        if (found.RecordNo == recordNo && found.WordNo == wordNo) {
            count = found.Count;
            // The count is part of the stored bytes, so a change is a delete followed by an
            // insert: a stored 3 with delta 2 comes back as 5, while a stored 3 with delta -3
            // stays deleted.
            tree_->Delete(bytes);
            CheckTree();
        }
    }
    CheckTree();
    count += delta;
    if (count <= 0)
        return;
    // The sum is formed in 32 bits and capped at 32767 so that it fits the entry's 16-bit count;
    // 32766 plus 5 is stored as 32767.
    PutEntry(bytes,
             {recordNo, wordNo, static_cast<int16_t>(std::min<int32_t>(count, VlxFulltextIndex::kMaxCount))});
    tree_->Insert(bytes);
    CheckTree();
}

int32_t TVlxFulltextIndex::StoreWord(const std::string& ansiWord, const std::u16string& wideWord,
                                     int32_t head)
{
    // Reached only through FlushKeywordBuffer, which has checked that dictionary_ is set and holds
    // its write section, as AddWord below needs.
    int32_t wordNo = wide_ ? dictionary_->FindWord(wideWord) : dictionary_->FindWord(ansiWord);
    if (wordNo < 0)
        RaiseEngineMessage(-wordNo, {DictionaryName});
    if (wordNo == 0) {
        // A word that only loses occurrences has none to lose: it is not
        // made a dictionary word for nothing.
        bool gains = false;
        for (int32_t p = head; p >= 0 && !gains; p = buffer_.Posting(p).Next)
            gains = buffer_.Posting(p).Delta > 0;
        // The result 0 tells MergeKeywordBuffer to leave the word's postings out of a rebuild.
        if (!AddWords || !gains)
            return 0;
        wordNo = wide_ ? dictionary_->AddWord(wideWord) : dictionary_->AddWord(ansiWord);
        if (wordNo < 0)
            RaiseEngineMessage(-wordNo, {DictionaryName});
    }
    // During a rebuild only the number is wanted here; MergeKeywordBuffer turns the postings into
    // entries itself.
    if (!rebuild_)
        for (int32_t p = head; p >= 0; p = buffer_.Posting(p).Next) {
            const TKeywordPosting& posting = buffer_.Posting(p);
            if (posting.Delta != 0)
                ApplyPosting(posting.RecordNo, wordNo, posting.Delta);
        }
    return wordNo;
}

void TVlxFulltextIndex::MergeKeywordBuffer()
{
    if (!rebuild_) {
        buffer_.ForEachWord([this](const std::string& ansiWord, const std::u16string& wideWord,
                                   int32_t head) { StoreWord(ansiWord, wideWord, head); });
        return;
    }
    // A rebuild's records each come once, so every posting is a new entry.
    // The words get their numbers in word order; then one pass over the
    // postings lays the entries out word by word (by number), each word's in
    // the order they came (record order): the sorter's own order, so a run
    // that came this way is not sorted again.
    std::vector<int32_t> numbers(static_cast<size_t>(buffer_.WordCount()), 0);
    buffer_.ForEachWord([&](const std::string& ansiWord, const std::u16string& wideWord, int32_t head) {
        // The slot is the buffer's own index of the word, which each of its postings carries, so
        // the passes below get from a posting to its number without a search.
        numbers[static_cast<size_t>(buffer_.Posting(head).Word)] = StoreWord(ansiWord, wideWord, head);
    });
    const std::vector<TKeywordPosting>& postings = buffer_.Postings();
    std::vector<size_t> starts(numbers.size(), 0); // each word's count, then its first place
    for (const TKeywordPosting& posting : postings)
        if (posting.Delta > 0 && numbers[static_cast<size_t>(posting.Word)] > 0)
            ++starts[static_cast<size_t>(posting.Word)];
    std::vector<int32_t> byNumber(numbers.size());
    for (size_t n = 0; n < byNumber.size(); ++n)
        byNumber[n] = static_cast<int32_t>(n);
    std::sort(byNumber.begin(), byNumber.end(), [&](int32_t a, int32_t b) {
        return numbers[static_cast<size_t>(a)] < numbers[static_cast<size_t>(b)];
    });
    size_t total = 0;
    // Turns counts into starting places in number order. If words 0 and 1 have numbers 7 and 4 and
    // 2 and 3 postings, byNumber is {1, 0}: word 1 starts at 0, word 0 at 3, and total is 5. Words
    // with number 0 sort first but take no room, as none of their postings were counted.
    for (const int32_t word : byNumber) {
        const size_t count = starts[static_cast<size_t>(word)];
        starts[static_cast<size_t>(word)] = total;
        total += count;
    }
    constexpr auto size = static_cast<size_t>(VlxFulltextIndex::kEntrySize);
    std::vector<uint8_t> entries(total * size);
    for (const TKeywordPosting& posting : postings) {
        const auto word = static_cast<size_t>(posting.Word);
        // This condition must stay the same as in the counting pass above; otherwise entries would
        // run into the next word's places or past the end of the buffer.
        if (posting.Delta > 0 && numbers[word] > 0)
            PutEntry(entries.data() + size * starts[word]++,
                     {posting.RecordNo, numbers[word], posting.Delta});
    }
    // The first batch is handed over whole; later ones are added entry by entry, because word
    // numbers can start low again in each batch.
    if (rebuild_->Count() == 0) {
        rebuild_->Adopt(std::move(entries));
        return;
    }
    rebuild_->Reserve(rebuild_->Count() + static_cast<int64_t>(total));
    for (size_t at = 0; at < entries.size(); at += size)
        rebuild_->Add(entries.data() + at);
}

void TVlxFulltextIndex::BeginRebuild()
{
    // A set rebuild_ is what switches StoreWord and MergeKeywordBuffer to collecting entries, so
    // the tree is left alone until FinishRebuild.
    rebuild_ = std::make_unique<TVlxKeySorter>(kEntryOrder, VlxFulltextIndex::kEntrySize);
}

void TVlxFulltextIndex::AbandonRebuild()
{
    rebuild_.reset();
}

void TVlxFulltextIndex::FinishRebuild()
{
    if (!rebuild_)
        return;
    // Taking the sorter out ends the rebuild mode even if something below raises. Words still in
    // the buffer at this point would later be applied to the tree one by one, so the buffer is to
    // be flushed first.
    std::unique_ptr<TVlxKeySorter> entries = std::move(rebuild_);
    entries->Finish();
    int32_t result = tree_->BeginLoad(entries->Count());
    // Ends with result 0 when the sorter has no more entries, or with the tree's code when a load
    // fails; only a complete load goes on to EndLoad.
    while (result == 0)
        if (const uint8_t* entry = entries->Next())
            result = tree_->LoadKey(entry);
        else
            break;
    if (result == 0)
        tree_->EndLoad();
    CheckTree();
}

void TVlxFulltextIndex::FlushKeywordBuffer()
{
    if (!dictionary_ || dictionary_->BeginWrite() < 0)
        return;
    try {
        if (!buffer_.IsEmpty())
            MergeKeywordBuffer();
    } catch (...) {
        // Some postings may already be in the tree, and merging the buffer a second time would
        // count them twice. The write section is also given back before the exception goes on.
        buffer_.Clear();
        dictionary_->EndWrite();
        throw;
    }
    buffer_.Clear();
    dictionary_->EndWrite();
}

// ---------------------------------------------------------------- searching

bool TVlxFulltextIndex::FirstEntry(int32_t wordNo, TEntry& entry)
{
    uint8_t bytes[VlxFulltextIndex::kEntrySize];
    // Record numbers start at 1, so a probe with record 0 sorts before all entries of the word.
    PutEntry(bytes, {0, wordNo, 0});
    if (tree_->FindNearest(bytes) != 0) {
        CheckTree();
        return false;
    }
    // The entry is overwritten even when the result is false: looking for word 7 when it has none
    // may deliver the first entry of word 9.
    entry = GetEntry(bytes);
    return entry.WordNo == wordNo;
}

bool TVlxFulltextIndex::NextEntry(TEntry& entry)
{
    uint8_t bytes[VlxFulltextIndex::kEntrySize];
    PutEntry(bytes, entry);
    if (tree_->FindNext(bytes) != 0) {
        CheckTree();
        return false;
    }
    const TEntry next = GetEntry(bytes);
    // Unlike in FirstEntry, the caller's entry keeps its value when the word has no further one.
    if (next.WordNo != entry.WordNo)
        return false;
    entry = next;
    return true;
}

void TVlxFulltextIndex::ForEachEntry(int32_t wordNo, const std::function<void(const TEntry&)>& visit)
{
    uint8_t bytes[VlxFulltextIndex::kEntrySize];
    PutEntry(bytes, {0, wordNo, 0});
    tree_->Scan(bytes, [&](const uint8_t* key) {
        const TEntry entry = GetEntry(key);
        // Entries of one word lie together, so the first one of another word ends the walk.
        if (entry.WordNo != wordNo)
            return false;
        visit(entry);
        return true;
    });
    CheckTree();
}

std::vector<TEntry> TVlxFulltextIndex::AllEntries()
{
    std::vector<TEntry> entries;
    uint8_t bytes[VlxFulltextIndex::kEntrySize] = {};
    int32_t result = tree_->FindFirst(bytes);
    while (result == 0) {
        entries.push_back(GetEntry(bytes));
        result = tree_->FindNext(bytes);
    }
    // The loop stops at the end of the tree as well as on a failure; this check tells them apart,
    // so a partial list is not returned as complete.
    CheckTree();
    return entries;
}

void TVlxFulltextIndex::SearchWords(const std::u16string& text, TVlxFulltextResult& result)
{
    TVlxFullTextSearchConditionParser parser;
    std::unique_ptr<TVlxFullTextSearchCondition> condition = parser.Parse(text);
    // The condition reads entries through this index while it executes, and is detached on both
    // ways out, normal and by exception.
    condition->Attach(this);
    try {
        condition->Execute(result);
    } catch (...) {
        condition->Detach();
        throw;
    }
    condition->Detach();
}
