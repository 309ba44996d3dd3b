// Adding the words of one record to a word-table full-text index, and the
// word index lookups that adding and searching share.
#include "VlxScannerInternal.h"

#include "SysExceptions.h"
#include "VlxFulltextWords.h"
#include "VlxRelation.h"
#include "VlxRelationSections.h"
#include "VlxWordTables.h"
#include "kxByteOrder.h"

#include <algorithm>

using namespace VlxWordTables;

// Adds the words of one record to an index made of a word table and a relation table. AddRecord
// sets up the call, takes the locks and has the splitter hand each word to AddRecordWord, which
// finds or inserts it in the word table and gathers its id. Only after all columns are scanned are
// the gathered ids written to the relation table, as records or as bare index keys. The lookup
// relies on wordIndexSlot_ and readByKey_, so both must be set before the first word is split.
// Failures met while a word is handled travel in failure_, because the splitter's callback returns
// nothing.
std::vector<uint8_t> TFullTextScanner::WordKey(const std::string& word, int32_t recordNo)
{
    TVlxIndexFile* index = wordTable_->GetIndex(wordIndexSlot_);
    // Everything but the word stays zero, so where the index also covers the id, the key carries
    // id 0 and a search has to leave that field out of its comparison.
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    WriteWord(*wordTable_, record.data(), word);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    wordTable_->MakeKey(record.data(), index->KeyDescription().data(), key.data(), recordNo);
    return key;
}

// Gets the word and id behind an index key, whose first 4 bytes are the record number. With
// readByKey_ both come from the key itself and no record is read; otherwise the record is fetched,
// and false means that it could not be read.
bool TFullTextScanner::ReadWordEntry(const std::vector<uint8_t>& key, std::string& word, int32_t& id)
{
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    if (readByKey_) {
        // The key's word field holds column 1's bytes, so it reads as a record's.
        const uint8_t* description = wordTable_->GetIndex(wordIndexSlot_)->KeyDescription().data();
        const int32_t width = VlxIndexFile::KeyFieldLength(description, 1);
        const TVlxColumnDef* column = wordTable_->GetColumnDef(1);
        // The smaller width keeps the copy within both the key field and the column.
        std::copy_n(key.begin() + 4, std::min(width, int32_t(column->GetSize())),
                    record.begin() + column->GetOffset());
        word = ReadWord(*wordTable_, record.data());
        // The id follows the word field at its full width: with a field of 30 bytes it starts at
        // byte 34.
        id = kxLE::GetI32(key.data() + 4 + width);
        return true;
    }
    if (wordTable_->ReadRecord(kxLE::GetI32(key.data()), record.data()) != 0)
        return false;
    word = ReadWord(*wordTable_, record.data());
    id = ReadInt32(*wordTable_, record.data(), wordTable_->GetRecordIdColumn());
    return true;
}

// Id stays 0 when the word is unknown and may not be added, or when adding it failed;
// AddRecordWord drops such a result.
TFullTextScanner::TFoundWord TFullTextScanner::FindOrAddWord(const std::string& word)
{
    TFoundWord found;
    if (wordIndexSlot_ >= 0 && wordTable_->EnsureIndexOpen(wordIndexSlot_)) {
        TVlxIndexFile* index = wordTable_->GetIndex(wordIndexSlot_);
        std::vector<uint8_t> field(static_cast<size_t>(VlxIndexFile::DescriptionEntries) * 5, 0);
        // Only the first 5-byte entry of the key description is taken over, so SameKeyFields
        // compares the word field alone and the walk passes over entries with different ids.
        std::copy_n(index->KeyDescription().begin(), 5, field.begin());
        const std::vector<uint8_t> search = WordKey(word, 0);
        std::vector<uint8_t> key = search;
        int32_t result = index->FindNearest(key.data());
        while (result == 0 && wordTable_->SameKeyFields(key.data(), search.data(), field.data())) {
            std::string stored;
            // An equal key field is not yet taken as the same word; the stored word has to compare
            // equal too, otherwise the walk goes on.
            if (ReadWordEntry(key, stored, found.Id)
                && VlxFulltextWords::CompareWords(stored, word, 0) == 0) {
                found.RecordNo = kxLE::GetI32(key.data());
                return found;
            }
            result = index->FindNext(key.data());
        }
    }
    // ReadWordEntry may have left the id of a word that did not match, so the result is reset.
    found = {};
    if (mode_ & VlxFullTextScanner::kModeKnownWordsOnly)
        return found;
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    wordTable_->InitRecord(record.data());
    WriteWord(*wordTable_, record.data(), word);
    // A new word starts with count 1 for the current record, which is why AddRecordWord does not
    // call CountWord for it.
    if (hasCountColumn_)
        WriteInt16(*wordTable_, record.data(), 2, 1);
    if (const int32_t assigned = wordTable_->AssignAutoInc(record.data()); assigned < 0) {
        failure_ = assigned;
        return found;
    }
    TVlxBlobDataList none;
    const int32_t inserted = wordTable_->InsertRecord(record.data(), none);
    if (inserted < 0) {
        failure_ = inserted;
        return found;
    }
    found.Id = ReadInt32(*wordTable_, record.data(), wordTable_->GetRecordIdColumn());
    found.RecordNo = inserted;
    found.Inserted = true;
    return found;
}

void TFullTextScanner::CountWord(int32_t recordNo)
{
    if (!hasCountColumn_ || (mode_ & VlxFullTextScanner::kModeKnownWordsOnly) || recordNo < 1
        || recordNo > wordTable_->GetRecordCount())
        return;
    std::vector<uint8_t> record(static_cast<size_t>(wordTable_->GetRecordSize()) + 1, 0);
    if (wordTable_->ReadRecord(recordNo, record.data()) != 0)
        return;
    const std::vector<uint8_t> old = record;
    // The sum is formed as an int, so a count of 32767 becomes 32768 and is cut back to 32767
    // instead of wrapping.
    WriteInt16(*wordTable_, record.data(), 2,
               static_cast<int16_t>(std::min(ReadInt16(*wordTable_, record.data(), 2) + 1, 32767)));
    TVlxBlobDataList none;
    const int16_t modified = wordTable_->ModifyRecord(record.data(), old.data(), recordNo, none);
    if (modified < 0)
        failure_ = modified;
}

void TFullTextScanner::AddRecordWord(const std::string& word)
{
    // After a failure the splitter still delivers the remaining words; they are ignored here, and
    // AddRecord returns the first failure once the scan is over.
    if (failure_ != 0)
        return;
    const TFoundWord found = FindOrAddWord(word);
    if (found.Id == 0
        || std::find(recordWordIds_.begin(), recordWordIds_.end(), found.Id) != recordWordIds_.end())
        return;
    recordWordIds_.push_back(found.Id);
    // The count column counts records: a word found again in the same record
    // does not count again.
    if (!found.Inserted)
        CountWord(found.RecordNo);
}

int32_t TFullTextScanner::AddRecord(const TAddParams& params)
{
    using namespace VlxFullTextScanner;
    if (params.Table == nullptr || params.WordTable == nullptr || params.RelationTable == nullptr
        || params.Record == nullptr)
        return kNothingIndexed;
    Setup(*params.Table, *params.WordTable, *params.RelationTable, params.Mode, params.StopWords,
          params.ExtraChars, params.FollowLinkPath);
    if (!wordTable_->HasRecordIdColumn())
        return kNoRecordIdColumn;
    TVlxRelationSections locks;
    if (!TakeLocks(locks))
        return kNothingIndexed;

    hasCountColumn_ = HasCountColumn(*wordTable_);
    wordIndexSlot_ = WordIndexSlot(*wordTable_);
    // With an index over word and id, lookups can take the id from the key.
    readByKey_ = wordIndexSlot_ >= 0 && IsIndexedByWordAndId(*wordTable_, wordIndexSlot_);
    recordNo_ = params.RecordNo;
    recordId_
        = table_->HasRecordIdColumn() ? ReadInt32(*table_, params.Record, table_->GetRecordIdColumn()) : 0;
    mask_ = params.MaskColumn > 0 && table_->GetColumnType(params.MaskColumn) == ftInt16
        ? ReadInt16(*table_, params.Record, params.MaskColumn)
        : 0;

    std::vector<TColumnItem> items;
    if (const int32_t failure = ParseColumnList(params.ColumnList, items); failure < 0)
        return failure;
    splitter_
        = std::make_unique<TSplitter>((mode_ & kModeHtml) != 0, TSplitter::TLetters::WordLetter, extraChars_,
                                      stopWords_, [this](const std::string& word) { AddRecordWord(word); });
    if (const int32_t failure = ScanColumns(items, params.Record, true); failure < 0)
        return failure;
    if (failure_ != 0)
        return failure_;

    // RelationKey reads this slot, so it is set before any key is made.
    relationIndexSlot_ = RelationWordIndexSlot(*relationTable_, *wordTable_);
    if (mode_ & kModeKeysOnly) {
        TVlxIndexFile* index = relationIndexSlot_ >= 0 && relationTable_->EnsureIndexOpen(relationIndexSlot_)
            ? relationTable_->GetIndex(relationIndexSlot_)
            : nullptr;
        if (index == nullptr)
            throw Exception("Indexfehler");
        // Numbering starts above the records and entries already present: with no records and 120
        // entries the first key gets 121.
        int32_t running = relationTable_->GetRecordCount() + index->EntryCount() + 1;
        for (const int32_t id : recordWordIds_) {
            const std::vector<uint8_t> key = RelationKey(running++, id, recordNo_, mask_);
            if (index->InsertKey(key.data()) < 0)
                throw Exception("Indexfehler");
        }
        index->Flush();
    } else {
        for (const int32_t id : recordWordIds_)
            if (const int32_t failure = WriteRelationRecord(recordId_, id); failure < 0)
                return failure;
    }
    return 0;
}
