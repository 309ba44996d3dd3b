// Test support of the full-text tests: dictionary tables, a table whose
// full-text indexes are kept up to date the way the engine table keeps them,
// an independent word splitter and wildcard matcher for brute-force scans,
// and the entries of a keyword index read back as words.
#pragma once

#include "VlxFulltextIndexList.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace FulltextTest {

// Words: Word String(length) (or WideString), Id RecordId; the index
// "ByWord" on the word.
std::unique_ptr<TVlxMemoryRelation> MakeDictionary(TVlxServices* services, TkxFileSystem* fileSystem,
                                                   const std::string& fileName, int32_t length = 40,
                                                   bool wide = false, int16_t level = 4);

// A table with its full-text indexes kept like the engine table keeps them:
// words taken on insert, modify and delete (the last record moving into a
// deleted one's place), and merged after each change.
class TFulltextTable : public TVlxMemoryRelation {
public:
    TFulltextTable(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& fileName,
                   int16_t level = 4, TVlxFulltextHost host = {});
    ~TFulltextTable() override;

    TVlxFulltextIndexList& Fulltext() { return fulltext_; }

    int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) override;
    int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                         TVlxBlobDataList& pending) override;
    int32_t DeleteRecord(uint8_t* record, int32_t recordNo) override;
    int16_t FindFulltextIndex(const std::string& name) override { return fulltext_.Find(name); }
    int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text, int32_t,
                                int16_t kind, TVlxFulltextResult* result) override
    {
        return fulltext_.Search(indexName, text, kind, result);
    }

private:
    TVlxFulltextIndexList fulltext_;
};

// A record of a TFulltextTable made of (Title String(60), Body Memo): the
// title in the record, the body as pending memo value.
struct TDocument {
    std::string Title;
    std::string Body;
};
// Columns Id RecordId, Title String(60), Body Memo.
void AddDocumentColumns(TVlxMemoryRelation& table);
int32_t InsertDocument(TVlxMemoryRelation& table, const TDocument& document);
int16_t ModifyDocument(TVlxMemoryRelation& table, int32_t recordNo, const TDocument& document);

// Words as an outside reader would split them: runs of characters that are
// not among the separators; and case-insensitive "*" / "?" matching with
// Latin-1 case folding.
std::vector<std::string> SplitWords(const std::string& text);
bool Matches(const std::string& word, const std::string& pattern);
std::string Upper(const std::string& text);

// The index's entries as (record, upper-cased word, count).
using TWordEntries = std::set<std::tuple<int32_t, std::string, int32_t>>;
TWordEntries ReadEntries(TVlxFulltextIndex& index, TVlxMemoryRelation& dictionary);

// The hit record numbers of a result.
std::vector<int32_t> Hits(const TVlxFulltextResult& result);

} // namespace FulltextTest
