// Building the word-table full-text index of a whole table: the words of
// every record into the word tree, the postings into the relation table (as
// records, or as keys of its word index), and the word table written anew.
#include "VlxScannerInternal.h"

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxFulltextFieldText.h"
#include "VlxRelation.h"
#include "VlxRelationSections.h"
#include "VlxWordTables.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <climits>

using namespace VlxWordTables;

// ---------------------------------------------------------------- a call's setting

void TFullTextScanner::Setup(TVlxRelation& table, TVlxRelation& wordTable, TVlxRelation& relationTable,
                             int16_t mode, const TStringList* stopWords, const std::string& extraChars,
                             const VlxFullTextScanner::TLinkPathFollower& followLinkPath)
{
    // The tables and the stop words are kept as pointers, not copied, so they must outlive the
    // call that uses them.
    table_ = &table;
    wordTable_ = &wordTable;
    relationTable_ = &relationTable;
    mode_ = mode;
    stopWords_ = stopWords;
    extraChars_ = extraChars.substr(0, 255);
    followLinkPath_ = followLinkPath;
}

bool TFullTextScanner::TakeLocks(TVlxRelationSections& locks)
{
    // Evaluation stops at the first refusal. Sections taken before it stay in the caller's object
    // and are ended when that goes out of scope.
    return locks.Take(*wordTable_, true) && locks.Take(*relationTable_, true) && locks.Take(*table_, false);
}

// ---------------------------------------------------------------- the word tree

void TFullTextScanner::AddBuildWord(const std::string& word)
{
    // The same callback serves both passes over a record: the first gathers the words of the
    // excluded columns, the second drops every word found among them.
    if (collectingExcluded_) {
        bool inserted = false;
        excludedWords_.Insert(word, inserted);
        return;
    }
    if (excludedWords_.Find(word) >= 0)
        return;
    int32_t index = words_.Find(word);
    if (index < 0) {
        if (mode_ & VlxFullTextScanner::kModeKnownWordsOnly)
            return;
        bool inserted = false;
        index = words_.Insert(word, inserted);
        // Ids are handed out in the order in which new words turn up, starting at 1 or, when
        // extending, above the ids already used.
        words_.Entry(index).Id = nextId_++;
        changed_ = true;
    }
    TWordEntry& entry = words_.Entry(index);
    // With a count column the word table is rewritten as soon as any accepted word turns up, even
    // if no word is new.
    if (hasCountColumn_)
        changed_ = true;
    // A word that has become too frequent gives up its postings and the memory counted for them.
    // With a limit of 3, the fourth record still raises Count to 4; from then on nothing is stored
    // and Count stays at 4. The swap releases the vector's storage, which clear() would keep.
    if (entry.Count > maxFrequency_) {
        memoryUsed_ -= VlxFullTextScanner::kPostingBytes * static_cast<int32_t>(entry.Postings.size());
        std::vector<TWordPosting>().swap(entry.Postings);
        return;
    }
    // All words of a record arrive before those of the next, so looking at the last posting is
    // enough to count a repeated word once per record.
    if (!entry.Postings.empty() && entry.Postings.back().RecordNo == recordNo_)
        return;
    entry.Postings.push_back({recordNo_, recordId_, mask_});
    ++entry.Count;
    memoryUsed_ += VlxFullTextScanner::kPostingBytes;
    changed_ = true;
}

void TFullTextScanner::LoadExistingWords(int32_t slot, bool byIndex)
{
    struct TLoaded {
        std::string Word;
        int32_t Id;
        int32_t Count;
    };
    std::vector<TLoaded> loaded;
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    const int32_t records = wordTable_->GetRecordCount();
    // byIndex is set only for an index over word and id, so both can be read from the key without
    // touching the record.
    if (byIndex && slot >= 0 && wordTable_->EnsureIndexOpen(slot)) {
        TVlxIndexFile* index = wordTable_->GetIndex(slot);
        const uint8_t* description = index->KeyDescription().data();
        const int32_t wordWidth = VlxIndexFile::KeyFieldLength(description, 1);
        std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
        // The key's word field is column 1's bytes, so it reads as a record's.
        std::vector<uint8_t> field(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
        const TVlxColumnDef* column = wordTable_->GetColumnDef(1);
        int32_t result = index->FindFirst(key.data());
        while (result == 0) {
            std::copy_n(key.begin() + 4, wordWidth, field.begin() + column->GetOffset());
            TLoaded word {ReadWord(*wordTable_, field.data()), kxLE::GetI32(key.data() + 4 + wordWidth), 0};
            const int32_t recordNo = kxLE::GetI32(key.data());
            // The count is not part of the key and needs the record. If the word table was written
            // as keys only, it has no records, the range check fails and the count stays 0.
            if (hasCountColumn_ && recordNo >= 1 && recordNo <= records
                && wordTable_->ReadRecord(recordNo, record.data()) == 0)
                word.Count = ReadInt16(*wordTable_, record.data(), 2);
            loaded.push_back(std::move(word));
            result = index->FindNext(key.data());
        }
    } else {
        for (int32_t recordNo = 1; recordNo <= records; ++recordNo) {
            if (wordTable_->ReadRecord(recordNo, record.data()) != 0)
                continue;
            loaded.push_back({ReadWord(*wordTable_, record.data()),
                              ReadInt32(*wordTable_, record.data(), wordTable_->GetRecordIdColumn()),
                              hasCountColumn_ ? ReadInt16(*wordTable_, record.data(), 2) : 0});
        }
    }
    // Median first, so that the tree is built balanced.
    int32_t highestId = 0;
    // A stack of half-open ranges takes the place of recursion. Seven words are inserted in the
    // order 3, 1, 0, 2, 5, 4, 6, since the left half is pushed last and so taken first.
    std::vector<std::pair<size_t, size_t>> ranges {{0, loaded.size()}};
    while (!ranges.empty()) {
        const auto [from, to] = ranges.back();
        ranges.pop_back();
        if (from >= to)
            continue;
        const size_t middle = from + (to - from) / 2;
        bool inserted = false;
        TWordEntry& entry = words_.Entry(words_.Insert(loaded[middle].Word, inserted));
        // Of words that the tree holds to be equal, the first one inserted keeps its id and count.
        if (inserted) {
            entry.Id = loaded[middle].Id;
            entry.Count = loaded[middle].Count;
            highestId = std::max(highestId, entry.Id);
        }
        ranges.push_back({middle + 1, to});
        ranges.push_back({from, middle});
    }
    // New ids have to lie above both what the table would hand out next and the highest id loaded:
    // with 40 and 57 the next id is 58.
    nextId_ = std::max(wordTable_->GetNextAutoInc(), highestId + 1);
}

// ---------------------------------------------------------------- relation entries

int32_t TFullTextScanner::WriteRelationRecord(int32_t recordId, int32_t wordId)
{
    std::vector<uint8_t> record(static_cast<size_t>(relationTable_->GetRecordSize()) + 1, 0);
    relationTable_->InitRecord(record.data());
    const int32_t wordColumn = VlxWordTables::WordColumn(*relationTable_, *wordTable_);
    WriteInt32(*relationTable_, record.data(), wordColumn, wordId);
    // The relation table's first two columns hold the word id and the record id in either order;
    // whichever is not the word's takes the record id.
    WriteInt32(*relationTable_, record.data(), wordColumn == 1 ? 2 : 1, recordId);
    TVlxBlobDataList none;
    const int32_t result = relationTable_->InsertRecord(record.data(), none);
    // A successful insert returns the new record's number, which is turned into 0 so that callers
    // need only test for negative values.
    return result < 0 ? result : 0;
}

// Lays out a key of the relation table's word index: running number at byte 0, word id at 4,
// record number at 8 and, if the index has one, the mask at 12. relationIndexSlot_ must be set
// beforehand; an index that is missing, cannot be opened or has another layout raises an
// exception.
std::vector<uint8_t> TFullTextScanner::RelationKey(int32_t running, int32_t wordId, int32_t recordNo,
                                                   int16_t mask)
{
    TVlxIndexFile* index = relationTable_->GetIndex(relationIndexSlot_);
    VlxWordTables::TWordIndexLayout layout;
    if (index == nullptr || !relationTable_->EnsureIndexOpen(relationIndexSlot_)
        || !VlxWordTables::GetWordIndexLayout(*relationTable_->GetIndex(relationIndexSlot_), layout))
        throw Exception("Indexfehler");
    index = relationTable_->GetIndex(relationIndexSlot_);
    // KeySize leaves out the 4 bytes of the running number, hence the addition. The buffer is
    // zeroed, so bytes not written below are the same in every key.
    std::vector<uint8_t> key(static_cast<size_t>(std::max(index->KeyBufferSize(), 4 + layout.KeySize)), 0);
    kxLE::PutI32(key.data(), running);
    kxLE::PutI32(key.data() + 4, wordId);
    kxLE::PutI32(key.data() + 8, recordNo);
    if (layout.HasMask)
        kxLE::PutI16(key.data() + 12, mask);
    return key;
}

// Writes out the postings gathered so far and frees them, while the words keep their ids and
// counts for the records still to come. BuildIndex calls it whenever memory runs over the limit
// and once at the end. Returns 0 or the first negative failure.
int32_t TFullTextScanner::FlushPostings()
{
    const bool keysOnly = (mode_ & VlxFullTextScanner::kModeKeysOnly) != 0;
    std::vector<std::vector<uint8_t>> keys;
    // Adding relationCount_ keeps the numbers of a later flush apart from those of earlier ones:
    // after 500 keys the next flush starts 500 higher.
    int32_t running = relationTable_->GetRecordCount() + relationCount_ + 1;
    int32_t failure = 0;
    words_.ForEach([&](TWordEntry& entry) {
        // Words whose count has reached the limit are left out: with a limit of 3 only words with
        // a count of 1 or 2 are written. After a failure the walk still visits the remaining
        // words, but only to free their postings.
        if (failure == 0 && entry.Count < maxFrequency_)
            for (auto posting = entry.Postings.rbegin(); posting != entry.Postings.rend() && failure == 0;
                 ++posting) {
                if (keysOnly)
                    keys.push_back(RelationKey(running++, entry.Id, posting->RecordNo, posting->Mask));
                else
                    failure = WriteRelationRecord(posting->RecordId, entry.Id);
                if (failure == 0)
                    ++relationCount_;
            }
        std::vector<TWordPosting>().swap(entry.Postings);
    });
    if (failure != 0)
        return failure;
    if (keysOnly && !keys.empty()) {
        // Word id, record number, mask, then the running number: the index's order.
        std::sort(keys.begin(), keys.end(), [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
            for (const size_t at : {size_t(4), size_t(8)})
                if (kxLE::GetI32(a.data() + at) != kxLE::GetI32(b.data() + at))
                    return kxLE::GetI32(a.data() + at) < kxLE::GetI32(b.data() + at);
            // The mask takes bytes 12 and 13, so it is compared only if the key is long enough. In
            // a longer key without a mask these bytes are zero and decide nothing.
            if (a.size() >= 14 && kxLE::GetI16(a.data() + 12) != kxLE::GetI16(b.data() + 12))
                return kxLE::GetI16(a.data() + 12) < kxLE::GetI16(b.data() + 12);
            return kxLE::GetI32(a.data()) < kxLE::GetI32(b.data());
        });
        LoadKeys(relationTable_->GetIndex(relationIndexSlot_), keys);
    }
    return 0;
}

// Expects the keys already sorted, and inserts each of them once. With N = 2 and keys 0 to 9 the
// order is 0, 1, then 4, 5, 6, 3, 2, then 9, 8, 7. An empty list inserts nothing, but the index
// must still be open.
void TFullTextScanner::LoadKeys(TVlxIndexFile* index, std::vector<std::vector<uint8_t>>& keys)
{
    if (index == nullptr || !index->IsOpen())
        throw Exception("Indexfehler");
    // N keys inserted, the next N held back, N + 1 inserted, the held ones
    // inserted last first, and so on: the nodes fill better than with keys
    // inserted in plain order.
    const size_t n = static_cast<size_t>(std::max(index->Tree().GetMinEntries(), 1));
    auto insert = [index](const std::vector<uint8_t>& key) {
        if (index->InsertKey(key.data()) < 0)
            throw Exception("Indexfehler");
    };
    size_t next = 0;
    for (; next < std::min(n, keys.size()); ++next)
        insert(keys[next]);
    std::vector<size_t> held;
    while (next < keys.size()) {
        for (size_t i = 0; i < n && next < keys.size(); ++i)
            held.push_back(next++);
        for (size_t i = 0; i < n + 1 && next < keys.size(); ++i)
            insert(keys[next++]);
        // The held keys are emptied in every round, also when the keys have run out, so none is
        // left behind.
        while (!held.empty()) {
            insert(keys[held.back()]);
            held.pop_back();
        }
    }
}

// ---------------------------------------------------------------- the word table

int32_t TFullTextScanner::WriteWordTable(int32_t slot)
{
    // The old content goes first, so when extending, the words must already have been loaded into
    // the tree.
    const int32_t emptied = wordTable_->EmptyTable();
    if (emptied < 0)
        return emptied;
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    // The next id the table hands out follows the ids written.
    if (wordTable_->HasRecordIdColumn() && nextId_ > 1) {
        wordTable_->InitRecord(record.data());
        // The last id used is registered: with nextId_ 101 that is 100. Words left out below for
        // their frequency leave gaps in the ids.
        WriteInt32(*wordTable_, record.data(), wordTable_->GetRecordIdColumn(), nextId_ - 1);
        wordTable_->RegisterAutoInc(record.data());
    }
    std::vector<std::vector<uint8_t>> keys;
    TVlxIndexFile* index = slot >= 0 ? wordTable_->GetIndex(slot) : nullptr;
    int32_t failure = 0;
    int32_t position = 0;
    words_.ForEach([&](TWordEntry& entry) {
        if (failure != 0 || entry.Count >= maxFrequency_)
            return;
        std::fill(record.begin(), record.end(), 0);
        wordTable_->InitRecord(record.data());
        WriteWord(*wordTable_, record.data(), entry.Word);
        if (hasCountColumn_)
            WriteInt16(*wordTable_, record.data(), 2,
                       static_cast<int16_t>(std::min<int32_t>(entry.Count, INT16_MAX)));
        WriteInt32(*wordTable_, record.data(), wordTable_->GetRecordIdColumn(), entry.Id);
        if (insertWords_) {
            TVlxBlobDataList none;
            const int32_t result = wordTable_->InsertRecord(record.data(), none);
            if (result < 0)
                failure = result;
        } else if (index != nullptr) {
            std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
            // No record is written in this case; the running position takes the place of the
            // record number in the key. The id was put into the record above so that the key can
            // include it.
            wordTable_->MakeKey(record.data(), index->KeyDescription().data(), key.data(), ++position);
            keys.push_back(std::move(key));
        }
    });
    if (failure != 0)
        return failure;
    // insertWords_ is false only if a word index exists, so there is a slot to load the keys into.
    if (!insertWords_)
        LoadKeys(index, keys);
    return 0;
}

// ---------------------------------------------------------------- the whole build

int32_t TFullTextScanner::BuildIndex(const TBuildParams& params)
{
    using namespace VlxFullTextScanner;
    if (params.Table == nullptr || params.WordTable == nullptr || params.RelationTable == nullptr)
        return kNothingIndexed;
    Setup(*params.Table, *params.WordTable, *params.RelationTable, params.Mode, params.StopWords,
          params.ExtraChars, params.FollowLinkPath);

    TVlxRelationSections locks;
    if (!TakeLocks(locks))
        return kNothingIndexed;

    // A limit below 1 means none: INT32_MAX makes both frequency checks let every realistic count
    // through.
    maxFrequency_ = params.MaxFrequency < 1 ? INT32_MAX : params.MaxFrequency;
    hasCountColumn_ = VlxWordTables::HasCountColumn(*wordTable_);
    wordIndexSlot_ = VlxWordTables::WordIndexSlot(*wordTable_);
    const bool byWordAndId
        = wordIndexSlot_ >= 0 && VlxWordTables::IsIndexedByWordAndId(*wordTable_, wordIndexSlot_);
    // The word table is left without records only if keys are asked for, the postings are rebuilt
    // too, and the index holds word and id, so that a key alone can answer a lookup.
    insertWords_ = !((mode_ & kModeKeysOnly) && !(mode_ & kModeWordsOnly) && byWordAndId);
    if (!wordTable_->HasRecordIdColumn())
        return kNoRecordIdColumn;

    if (mode_ & kModeExtend)
        LoadExistingWords(wordIndexSlot_, byWordAndId);
    else
        nextId_ = 1;

    // In words-only mode the relation table is neither emptied nor filled; the word table is just
    // written anew from the words in the tree.
    if (!(mode_ & kModeWordsOnly)) {
        maskColumn_ = params.MaskColumn > 0 && table_->GetColumnType(params.MaskColumn) == ftInt16
            ? params.MaskColumn
            : 0;
        // Both column lists are parsed before the relation table is emptied, so a list that cannot
        // be parsed leaves the existing postings in place.
        std::vector<TColumnItem> items;
        std::vector<TColumnItem> excluded;
        if (const int32_t failure = ParseColumnList(params.ColumnList, items); failure < 0)
            return failure;
        if (!params.ExcludedColumnList.empty())
            if (const int32_t failure = ParseColumnList(params.ExcludedColumnList, excluded); failure < 0)
                return failure;
        const int32_t emptied = relationTable_->EmptyTable();
        if (emptied < 0)
            return emptied;
        relationIndexSlot_ = VlxWordTables::RelationWordIndexSlot(*relationTable_, *wordTable_);
        if (params.RebuildLinkIndex)
            if (const int32_t failure
                = params.RebuildLinkIndex(*relationTable_, relationIndexSlot_, maskColumn_ != 0);
                failure < 0)
                return failure;

        splitter_ = std::make_unique<TSplitter>((mode_ & kModeHtml) != 0, TSplitter::TLetters::Identifier,
                                                extraChars_, stopWords_,
                                                [this](const std::string& word) { AddBuildWord(word); });
        const int32_t count = table_->GetRecordCount();
        // At least 1, since the loop takes the record number modulo step. With 250 records step is
        // 2 and total 254, so the scan itself never reports the full total.
        const int32_t step = std::max(count / 100, 1);
        const int32_t total = count + 2 * step;
        if (params.Progress)
            params.Progress(0, total);
        const int32_t limit = params.MemoryLimit > 0 ? params.MemoryLimit : kDefaultMemoryLimit;
        std::vector<uint8_t> record(static_cast<size_t>(table_->GetRecordSize()) + 1, 0);
        for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
            if (const int16_t read = table_->ReadRecord(recordNo, record.data()); read < 0)
                return read;
            // AddBuildWord takes these three values from the members, so they have to be set
            // before either scan starts.
            recordNo_ = recordNo;
            recordId_ = table_->HasRecordIdColumn()
                ? ReadInt32(*table_, record.data(), table_->GetRecordIdColumn())
                : 0;
            mask_ = maskColumn_ != 0 ? ReadInt16(*table_, record.data(), maskColumn_) : 0;
            // The excluded columns go first, because their words must be known before the indexed
            // columns are split. The flag is reset before the result is checked, so it never stays
            // set after a failed scan.
            collectingExcluded_ = true;
            const int32_t excludedFailure = ScanColumns(excluded, record.data(), false);
            collectingExcluded_ = false;
            if (excludedFailure < 0)
                return excludedFailure;
            if (const int32_t failure = ScanColumns(items, record.data(), false); failure < 0)
                return failure;
            // Exclusion holds within one record only; the same word may be indexed for the next.
            excludedWords_.Clear();
            // Memory is checked between records, so a single large record may exceed the limit. A
            // flush in the middle of a record would empty the postings that AddBuildWord uses to
            // recognise repeated words.
            if (memoryUsed_ > limit) {
                if (const int32_t failure = FlushPostings(); failure < 0)
                    return failure;
                memoryUsed_ = 0;
            }
            if (params.Progress && recordNo % step == 0)
                params.Progress(recordNo, total);
        }
        // Writes what has gathered since the last flush.
        if (const int32_t failure = FlushPostings(); failure < 0)
            return failure;
        memoryUsed_ = 0;
    }

    // If no word or posting was added, the word table is left as it is. Words-only mode sets no
    // change mark and always goes on to write.
    if (!changed_ && !(mode_ & kModeWordsOnly))
        return kNothingIndexed;
    if (const int32_t failure = WriteWordTable(wordIndexSlot_); failure < 0)
        return failure;
    wordTable_->Flush();
    relationTable_->Flush();
    // The number of postings written, whether as records or as keys.
    return relationCount_;
}
