// The word-table full-text index: the older form of full-text indexing,
// built from ordinary engine tables (see VlxWordTables for their layout).
// TFullTextScanner splits the texts of records into words, optionally
// skipping HTML tags and decoding HTML entities, drops stop words and words
// found in too many records, and writes the word table and the relation
// table. Its three entry points serve the engine language and the tables of
// level 3 and below:
//   BuildIndex  the whole index of a table ("ScanRecs"),
//   AddRecord   the words of one record ("ScanRec"),
//   Search      the records of a search text as bits ("MarkTable", and a
//               table's full-text search below level 4).
// A scanner serves one call; results are codes (no exceptions), except the
// plain exception "Indexfehler" when keys are loaded into an index slot
// that holds no open index.
//
// Column lists are the language compiler's: a length byte, then items
// separated by ",": 185, relation number (byte), column (int16) for a
// column of the scanned record (or of another relation's current record);
// 254, step count n, 3n + 3 bytes of link path, relation number, column for
// a column of the record reached by following the path (through the
// language's link-path follower).
//
// Texts: String and WideString columns whose text begins with "#" name a
// text file relative to the database folder whose lines (wrapped at 128)
// are scanned instead; names that leave the folder are not read.
//
// Uses the relation base (records, keys, indexes, relation list), the
// storage's collation, text lines and bit arrays, and the units of this
// folder (word tree, HTML words, word tables, field texts).
#pragma once

#include "VlxWordTree.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TVlxBitArray;
class TVlxIndexFile;
class TVlxRelation;
class TVlxRelationSections;

namespace VlxFullTextScanner {
enum : int16_t {
    kModeExtend = 1,         // keep the existing word table and extend it
    kModeKnownWordsOnly = 2, // index only words already in the word table
    kModeKeysOnly = 4,       // relation entries go straight into the relation table's word index
    kModeHtml = 8,           // skip tags, decode entities
    kModeWordsOnly = 16,     // do not scan the table, only write the word table again
};
constexpr int32_t kDefaultMemoryLimit = 1000000;
constexpr int32_t kPostingBytes = 16;

// Results besides the success values.
constexpr int32_t kNothingIndexed = -104; // also: a lock could not be had
constexpr int32_t kNoRecordIdColumn = -201;
constexpr int32_t kBadLinkTable = -202;
constexpr int32_t kMissingParenthesis = -203;
constexpr int32_t kTrailingText = -204;

// The lines of a stop-word file (at most 255 characters each) sorted without
// case and without duplicates; an empty name or a file that cannot be read
// gives an empty list. The name is the file system's path.
std::unique_ptr<TStringList> LoadStopWords(const std::string& fileName);

// Follows the link path of a column-list item from a record of the scanned
// table; the record reached is left in the target relation's record buffer.
// False when the path leads to no record (the column then has no text).
// Set by the engine language, which owns link paths.
using TLinkPathFollower = std::function<bool(TVlxRelation& table, const uint8_t* record,
                                             const std::string& path, TVlxRelation& target)>;
// Defines the relation table's word index over its reference column (with
// the mask field when asked): the table's RebuildLinkIndex. 0 or a failure.
using TLinkIndexBuilder = std::function<int32_t(TVlxRelation& relationTable, int32_t slot, bool withMask)>;
using TProgress = std::function<void(int32_t done, int32_t total)>;
} // namespace VlxFullTextScanner

class TFullTextScanner {
public:
    struct TBuildParams {
        TVlxRelation* Table = nullptr;
        TVlxRelation* WordTable = nullptr;
        TVlxRelation* RelationTable = nullptr;
        std::string ColumnList;
        std::string ExcludedColumnList; // the words of these columns are not indexed for their record
        VlxFullTextScanner::TProgress Progress;
        int32_t MemoryLimit = 0; // bytes of postings kept before they are written; 0: 1,000,000
        int16_t Mode = 0;
        const TStringList* StopWords = nullptr;
        int32_t MaxFrequency = 0; // below 1: no limit
        int16_t MaskColumn = 0;   // an Int16 column of the table, or 0
        std::string ExtraChars;   // characters that count as letters
        VlxFullTextScanner::TLinkPathFollower FollowLinkPath;
        VlxFullTextScanner::TLinkIndexBuilder RebuildLinkIndex;
    };
    struct TAddParams {
        TVlxRelation* Table = nullptr;
        const uint8_t* Record = nullptr; // the record to index
        int32_t RecordNo = 0;            // its number (keys of the relation table's word index)
        TVlxRelation* WordTable = nullptr;
        TVlxRelation* RelationTable = nullptr;
        std::string ColumnList;
        int16_t Mode = 0;
        const TStringList* StopWords = nullptr;
        int32_t MaxFrequency = 0; // kept for the language; adding one record does not use it
        int16_t MaskColumn = 0;
        std::string ExtraChars;
        VlxFullTextScanner::TLinkPathFollower FollowLinkPath;
    };
    struct TSearchParams {
        TVlxRelation* WordTable = nullptr;
        std::string Text;
        TVlxBitArray* Result = nullptr;        // bit n - 1 for record n of the scanned table
        int16_t Mask = 0;                      // 0: every mask counts
        std::array<int32_t, 10> LinkTables {}; // relation handles of relation tables; 0 unused
        std::string Operators;                 // AND, OR and NOT characters; empty: ",", "+", "-"
        std::string ExtraChars;
    };

    TFullTextScanner();
    ~TFullTextScanner();
    TFullTextScanner(const TFullTextScanner&) = delete;
    TFullTextScanner& operator=(const TFullTextScanner&) = delete;

    // The number of relation entries written; -104 when nothing was indexed
    // or a lock could not be had; or the failure of a column list.
    int32_t BuildIndex(const TBuildParams& params);
    // 0; -104 when a lock could not be had; or a failure.
    int32_t AddRecord(const TAddParams& params);
    // The number of set bits; or -201, -202, -203, -204.
    int32_t Search(const TSearchParams& params);

private:
    struct TColumnItem;
    class TSplitter;

    // ---- a call's setting
    void Setup(TVlxRelation& table, TVlxRelation& wordTable, TVlxRelation& relationTable, int16_t mode,
               const TStringList* stopWords, const std::string& extraChars,
               const VlxFullTextScanner::TLinkPathFollower& followLinkPath);
    // Write sections of the word and relation tables, a read section of the
    // scanned table; false when one is refused.
    bool TakeLocks(TVlxRelationSections& locks);

    // ---- texts of records
    int32_t ParseColumnList(const std::string& list, std::vector<TColumnItem>& items);
    // Scans the texts of the items for a record into the splitter's sink.
    int32_t ScanColumns(const std::vector<TColumnItem>& items, const uint8_t* record, bool adding);
    void ScanText(const std::string& text, bool hashFiles);
    void ScanFile(const std::string& name);
    // The path of a text file named by a record, or empty when the name
    // would leave the database folder.
    std::string TextFilePath(const std::string& name);

    // ---- building
    void AddBuildWord(const std::string& word);
    void LoadExistingWords(int32_t slot, bool byIndex);
    int32_t FlushPostings();
    int32_t WriteWordTable(int32_t slot);
    // Loads sorted keys into an index, interleaved so that its nodes fill well.
    void LoadKeys(TVlxIndexFile* index, std::vector<std::vector<uint8_t>>& keys);
    int32_t WriteRelationRecord(int32_t recordId, int32_t wordId);
    std::vector<uint8_t> RelationKey(int32_t running, int32_t wordId, int32_t recordNo, int16_t mask);

    // ---- adding one record
    void AddRecordWord(const std::string& word);
    // The word through the word table's word index, inserted as a new word
    // record unless only known words count; Id 0 for none.
    struct TFoundWord {
        int32_t Id = 0;
        int32_t RecordNo = 0;
        bool Inserted = false;
    };
    TFoundWord FindOrAddWord(const std::string& word);
    // One more record with the word in the word table's count column.
    void CountWord(int32_t recordNo);
    // Reads the word and id of an entry of the word index (from the key
    // when the table is indexed by word and id, else from its record).
    bool ReadWordEntry(const std::vector<uint8_t>& key, std::string& word, int32_t& id);
    std::vector<uint8_t> WordKey(const std::string& word, int32_t recordNo);

    // ---- searching
    int32_t ParseOrList(TVlxBitArray& bits, int32_t depth);
    int32_t ParseAndList(TVlxBitArray& bits, int32_t depth);
    int32_t ParseAtom(TVlxBitArray& bits, int32_t depth);
    void MarkPattern(const std::string& pattern, const std::string& prefix, TVlxBitArray& bits);
    void MarkWord(int32_t wordId, TVlxBitArray& bits);
    void SkipBlanks();
    bool IsWordChar(char c) const;

    TVlxRelation* table_ = nullptr;
    TVlxRelation* wordTable_ = nullptr;
    TVlxRelation* relationTable_ = nullptr;
    int32_t maxFrequency_ = 0;
    int16_t mode_ = 0;
    const TStringList* stopWords_ = nullptr;
    bool changed_ = false;
    bool insertWords_ = true;
    std::string extraChars_;
    int32_t nextId_ = 1;
    int16_t mask_ = 0;
    int16_t maskColumn_ = 0;
    int32_t memoryUsed_ = 0;
    bool hasCountColumn_ = false;
    TWordTree words_;
    TWordTree excludedWords_;
    bool collectingExcluded_ = false;
    std::unique_ptr<TSplitter> splitter_;
    int32_t recordNo_ = 0;
    int32_t recordId_ = 0;
    bool readByKey_ = false;
    int32_t relationCount_ = 0;
    int32_t wordIndexSlot_ = -1;
    int32_t relationIndexSlot_ = -1;
    std::vector<int32_t> recordWordIds_;
    int32_t failure_ = 0;
    VlxFullTextScanner::TLinkPathFollower followLinkPath_;
    // Searching.
    std::string text_;
    size_t position_ = 0;
    char andChar_ = ',';
    char orChar_ = '+';
    char notChar_ = '-';
    std::vector<TVlxRelation*> linkTables_;
};
