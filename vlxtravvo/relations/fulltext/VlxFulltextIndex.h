// The keyword full-text index of a table (levels 4 and 5): for every record
// it knows which words occur in its covered columns and how often, so that a
// search text yields the matching records at once.
//
// It is made of a dictionary table (each distinct word once; its record id
// is the word number, see VlxFulltextDictionary) and a keyword tree file
// (".ift"): a B-tree of 10-byte entries
//     0  record number of the indexed table   int32
//     4  word number                          int32
//     8  occurrences of the word in the record int16, above 0
// ordered by word number, then record number. The tree header's user area
// holds the index's definition:
//     0        n, the number of covered columns   int16
//     2        n column numbers                   int16 each
//     2 + 2n   L, the dictionary table name's length
//     4 + 2n   the name, L 8-bit characters
//     4+2n+L   flags: bit 0 adds unknown words to the dictionary
//
// The owning table feeds the texts of inserted, changed and deleted records
// (AddRecordWords, RemoveRecordWords); the words are collected in a keyword
// buffer and merged into the tree by FlushKeywordBuffer under the
// dictionary's write section. Searches (SearchWords) read the dictionary and
// the tree; their syntax is VlxFulltextSearch's.
//
// Failures of the tree file raise EVlxEngine; a file whose header does not
// hold a valid definition is refused with message 95.
//
// Uses the storage layer (B-tree, client storage, collation), the relation
// base (hit sets) and the dictionary class of this folder.
#pragma once

#include "SysObject.h"
#include "VlxFulltextDictionary.h"
#include "VlxIndexFile.h"
#include "VlxKeySorter.h"
#include "VlxKeywordBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVlxBTree;
class TVlxClientStorage;
class TVlxFulltextResult;

// One column's text of a record as the table hands it to its full-text
// indexes: an 8-bit text, a wide text, or both.
struct TVlxFulltextText {
    int16_t Column = 0;
    std::string Text;
    std::u16string WideText;
};
using TVlxFulltextTexts = std::vector<TVlxFulltextText>;

namespace VlxFulltextIndex {
constexpr int32_t kNodeSize = 4096;
constexpr int32_t kEntrySize = 10;
constexpr int16_t kMaxCount = 32767;

struct TEntry {
    int32_t RecordNo = 0;
    int32_t WordNo = 0;
    int16_t Count = 0;
};
void PutEntry(uint8_t* bytes, const TEntry& entry);
TEntry GetEntry(const uint8_t* bytes);

// The user area's bytes for a definition, and the definition read back from
// bytes of an area of that size; false for bytes that do not hold one.
std::vector<uint8_t> EncodeDefinition(const std::vector<int16_t>& columns, const std::string& dictionaryName,
                                      bool addWords);
bool DecodeDefinition(const uint8_t* area, int32_t size, std::vector<int16_t>& columns,
                      std::string& dictionaryName, bool& addWords);
} // namespace VlxFulltextIndex

class TVlxFulltextIndex : public TObject {
public:
    // The keyword tree lives in the client storage (owned).
    TVlxFulltextIndex(const std::string& indexName, TVlxClientStorage* storage);
    ~TVlxFulltextIndex() override;
    TVlxFulltextIndex(const TVlxFulltextIndex&) = delete;
    TVlxFulltextIndex& operator=(const TVlxFulltextIndex&) = delete;

    std::string IndexName;
    std::string FileName;
    bool ReadOnly = false;
    bool Exclusive = false;
    // The covered columns' names joined by ",", kept for the table.
    std::string ColumnNames;
    std::string DictionaryName;
    // Unknown words become dictionary words; otherwise they are not indexed.
    bool AddWords = true;

    // Takes the dictionary (owned from now on); the index then works on wide
    // words when the dictionary's keyword column is WideString.
    void SetDictionary(std::unique_ptr<TVlxFulltextDictionary> dictionary);
    TVlxFulltextDictionary* GetDictionary() const { return dictionary_.get(); }
    bool IsWide() const { return wide_; }

    void SetCoveredColumns(const std::vector<int16_t>& columns) { coveredColumns_ = columns; }
    const std::vector<int16_t>& GetCoveredColumns() const { return coveredColumns_; }
    bool IsCovered(int32_t column) const;
    int32_t GetColumnCount() const { return static_cast<int32_t>(coveredColumns_.size()); }

    // Creates the tree file under FileName (node size 4096, entry size 10),
    // writes the definition and flushes; raises EVlxEngine with the tree's
    // error and the file name.
    void CreateFile();
    // Opens the tree file and reads the covered columns, the dictionary name
    // and AddWords from it; the dictionary must be set again afterwards.
    // Raises EVlxEngine: the tree's error with the file name, or 95 with the
    // index name for a file that is no keyword tree or a damaged definition.
    void OpenFile();
    bool IsOpen() const { return open_; }
    void Close();
    // Writes the definition (unless read-only), then the tree's changes.
    void Flush();
    // Empties the tree.
    void Clear();
    int32_t EmptyDictionary();
    void DiscardChanges();
    void Reopen();
    // Reads the tree again from its file (after the file was brought back
    // to an earlier state).
    void Refresh();
    void SetLevel(int16_t level);
    void SetRecordNo(int32_t recordNo) { recordNo_ = recordNo; }
    int32_t GetRecordNo() const { return recordNo_; }
    // Remembers from which record on a rebuild's words were merged early;
    // kept for the table, nothing else depends on it.
    void FlagNewKeywords(int32_t recordNo) { newKeywordsFrom_ = recordNo; }
    int32_t GetNewKeywordsFrom() const { return newKeywordsFrom_; }

    // The words of the covered columns' texts (both kinds) are added with
    // +1 (removed with -1) per occurrence under the record number.
    void AddRecordWords(const TVlxFulltextTexts& texts, int32_t recordNo);
    void RemoveRecordWords(const TVlxFulltextTexts& texts, int32_t recordNo);

    // Merges the buffer into the tree under the dictionary's write section;
    // nothing happens (the words stay pending) when that section cannot be
    // had. A failure raises EVlxEngine; the buffer is empty afterwards.
    void FlushKeywordBuffer();
    void ClearKeywordBuffer() { buffer_.Clear(); }
    // A rebuild into the emptied tree: from BeginRebuild on, merging the
    // buffer adds its entries to sorted runs instead of the tree, and
    // FinishRebuild writes the tree from them bottom-up (raising EVlxEngine
    // for the tree's failure). AbandonRebuild forgets the entries.
    void BeginRebuild();
    void FinishRebuild();
    void AbandonRebuild();
    int32_t PendingCount() const { return buffer_.PendingCount(); }
    const TKeywordBuffer& GetKeywordBuffer() const { return buffer_; }
    void ReserveKeywordPostings(size_t postings) { buffer_.Reserve(postings); }

    // Evaluates the search text into the result's bits (bit n - 1 for record
    // n; records beyond the result's capacity are ignored).
    void SearchWords(const std::u16string& text, TVlxFulltextResult& result);

    // ---- what searches read

    // The first entry of a word (the entry at or after (0, word)); false when
    // the word has none.
    bool FirstEntry(int32_t wordNo, VlxFulltextIndex::TEntry& entry);
    // The entry after the given one, while it belongs to the same word.
    bool NextEntry(VlxFulltextIndex::TEntry& entry);
    // Every entry of a word in record order, read in one walk of the tree.
    void ForEachEntry(int32_t wordNo, const std::function<void(const VlxFulltextIndex::TEntry&)>& visit);
    // Every entry in tree order.
    std::vector<VlxFulltextIndex::TEntry> AllEntries();
    TVlxBTree& Tree() const { return *tree_; }
    const TVlxKeyDescription& KeyDescription() const { return keyDescription_; }

private:
    void AddTexts(const TVlxFulltextTexts& texts, int32_t recordNo, int16_t delta);
    template <typename Char> void AddWord(const Char* word, size_t length, int32_t recordNo, int16_t delta);
    template <typename Char>
    void AddTextWords(const std::basic_string<Char>& text, int32_t recordNo, int16_t delta);
    // The word's number, made a dictionary word when it is new and gains
    // occurrences (0 when it does not become one); outside a rebuild its
    // postings are applied to the tree.
    int32_t StoreWord(const std::string& ansiWord, const std::u16string& wideWord, int32_t head);
    void MergeKeywordBuffer();
    void ApplyPosting(int32_t recordNo, int32_t wordNo, int16_t delta);
    void WriteDefinition();
    // Raises EVlxEngine for the tree's error state (with the file name).
    void CheckTree();

    std::unique_ptr<TVlxBTree> tree_;
    std::unique_ptr<TVlxFulltextDictionary> dictionary_;
    TVlxKeyDescription keyDescription_ {};
    TKeywordBuffer buffer_;
    std::unique_ptr<TVlxKeySorter> rebuild_;
    std::vector<int16_t> coveredColumns_;
    bool open_ = false;
    bool wide_ = false;
    int32_t recordNo_ = 0;
    int32_t newKeywordsFrom_ = 0;
};
