/*
 * Gives the tests a table that feeds its full-text indexes, and helpers that judge the outcome
 * without the index code. The table lets the indexes take the words of a change before the base
 * class carries it out; for a modify or delete it then merges or drops them according to the
 * result. The document helpers build the records and pending memo values for these calls. The
 * splitter, case folding and matcher restate the word rules independently, and index entries and
 * results are turned into plain containers that tests can compare.
 */
#include "FulltextTestSupport.h"

#include "SysUnicode.h"
#include "VlxFulltextResult.h"
#include "VlxFields.h"
#include "kxByteOrder.h"

#include <cstring>

namespace FulltextTest {

std::unique_ptr<TVlxMemoryRelation> MakeDictionary(TVlxServices* services, TkxFileSystem* fileSystem,
                                                   const std::string& fileName, int32_t length, bool wide,
                                                   int16_t level)
{
    auto dictionary = std::make_unique<TVlxMemoryRelation>(services, fileSystem, fileName, level);
    const int16_t type = wide ? ftWideString : ftString;
    dictionary->AddColumn(std::make_unique<TVlxStringColumnDef>("Word", length, 0, type));
    dictionary->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    // The key spans the whole word column: 12 ANSI characters give 13 bytes, 30 wide ones 62.
    const int32_t size = wide ? 2 * length + 2 : length + 1;
    dictionary->DefineIndex("ByWord", VlxKeyDescription({{1, size, type}}));
    return dictionary;
}

TFulltextTable::TFulltextTable(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& fileName,
                               int16_t level, TVlxFulltextHost host)
    : TVlxMemoryRelation(services, fileSystem, fileName, level), fulltext_(*this, std::move(host))
{
}

TFulltextTable::~TFulltextTable()
{
    // Closes the indexes while the base part of the table, which fulltext_ was given, still
    // exists.
    fulltext_.CloseAll();
}

int32_t TFulltextTable::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    // The record is not stored yet, so its number is the count plus one. A negative result refuses
    // the insert before the table changes.
    if (const int32_t words = fulltext_.RecordInserted(record, pending, GetRecordCount() + 1); words < 0)
        return words;
    return TVlxMemoryRelation::InsertRecord(record, pending);
}

int16_t TFulltextTable::ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                     TVlxBlobDataList& pending)
{
    if (recordNo < 1 || recordNo > GetRecordCount())
        return TVlxMemoryRelation::ModifyRecord(newRecord, oldRecord, recordNo, pending);
    // The words to take out are those of the record the table holds, so a copy of it is used and
    // not the caller's oldRecord. Collected changes are merged once the table has accepted the new
    // record; on failure ClearBuffers drops them.
    const std::vector<uint8_t> old = RawRecord(recordNo);
    if (const int32_t words = fulltext_.RecordModifying(newRecord, old.data(), pending, recordNo);
        words < 0) {
        fulltext_.ClearBuffers();
        return static_cast<int16_t>(words);
    }
    const int16_t result = TVlxMemoryRelation::ModifyRecord(newRecord, oldRecord, recordNo, pending);
    if (result == 0)
        return static_cast<int16_t>(fulltext_.FlushBuffers());
    fulltext_.ClearBuffers();
    return result;
}

int32_t TFulltextTable::DeleteRecord(uint8_t* record, int32_t recordNo)
{
    if (recordNo < 1 || recordNo > GetRecordCount())
        return TVlxMemoryRelation::DeleteRecord(record, recordNo);
    const std::vector<uint8_t> old = RawRecord(recordNo);
    const int32_t last = GetRecordCount();
    int32_t words = fulltext_.RecordDeleting(old.data(), recordNo);
    // The last record will fill the gap. With 5 records, deleting 2 takes out the words of 2 and
    // carries those of 5 over to number 2. Both records must be read before the base call changes
    // the table.
    if (words == 0 && recordNo != last) {
        const std::vector<uint8_t> moved = RawRecord(last);
        words = fulltext_.RecordMoved(moved.data(), last, recordNo);
    }
    if (words < 0) {
        fulltext_.ClearBuffers();
        return words;
    }
    const int32_t result = TVlxMemoryRelation::DeleteRecord(record, recordNo);
    if (result == 0)
        return fulltext_.FlushBuffers();
    fulltext_.ClearBuffers();
    return result;
}

void AddDocumentColumns(TVlxMemoryRelation& table)
{
    table.AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    table.AddColumn(std::make_unique<TVlxStringColumnDef>("Title", 60, 0, ftString));
    table.AddColumn(std::make_unique<TVlxColumnDef>("Body", 0, ftMemo));
}

int32_t InsertDocument(TVlxMemoryRelation& table, const TDocument& document)
{
    std::vector<uint8_t> record = table.NewRecord();
    table.AssignAutoInc(record.data());
    table.SetString(record, 2, document.Title);
    TVlxBlobDataList pending {{3, document.Body, std::u16string()}};
    return table.InsertRecord(record.data(), pending);
}

int16_t ModifyDocument(TVlxMemoryRelation& table, int32_t recordNo, const TDocument& document)
{
    std::vector<uint8_t> old = table.RawRecord(recordNo);
    std::vector<uint8_t> record = old;
    record.push_back(0);
    table.SetString(record, 2, document.Title);
    TVlxBlobDataList pending {{3, document.Body, std::u16string()}};
    return table.ModifyRecord(record.data(), old.data(), recordNo, pending);
}

std::vector<std::string> SplitWords(const std::string& text)
{
    static const std::string separators
        = std::string(" \t\n\r^!\"$%&/\\()[]{}=`+-~'#,.;:@|") + char(176) + char(167) + char(180);
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word; without it "rot blau" would give just "rot".
    for (const char c : text + " ") {
        if (separators.find(c) == std::string::npos) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string Upper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper) {
        const auto u = static_cast<uint8_t>(c);
        // Small Latin-1 letters lie 32 above their capitals. 247 is no letter, and 255 is left
        // alone because 255 - 32 is 223, the sharp s.
        if ((u >= 'a' && u <= 'z') || (u >= 224 && u <= 254 && u != 247))
            c = static_cast<char>(u - 32);
    }
    return upper;
}

bool Matches(const std::string& word, const std::string& pattern)
{
    const std::string w = Upper(word);
    const std::string p = Upper(pattern);
    // Classic glob matching with one backtrack point for "*".
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (i < w.size()) {
        if (j < p.size() && (p[j] == '?' || p[j] == w[i])) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == '*') {
            // The star matches nothing at first. On a later mismatch it takes one more character
            // and the rest is tried again: for "XAB" and "*AB", X fails against A, mark moves to
            // 1, and A and B match.
            star = j++;
            mark = i;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "ab*" matches "ab".
    while (j < p.size() && p[j] == '*')
        ++j;
    return j == p.size();
}

TWordEntries ReadEntries(TVlxFulltextIndex& index, TVlxMemoryRelation& dictionary)
{
    std::map<int32_t, std::string> words;
    for (int32_t recordNo = 1; recordNo <= dictionary.GetRecordCount(); ++recordNo) {
        const std::vector<uint8_t>& record = dictionary.RawRecord(recordNo);
        std::string word;
        if (dictionary.GetColumnType(1) == ftWideString) {
            std::u16string wide;
            GetFieldWideString(record.data(), 0, dictionary.GetColumnSize(1), wide, dictionary.GetLevel(),
                               false);
            word = WideToUtf8(wide);
        } else {
            word = dictionary.GetString(record.data(), 1);
        }
        words[kxLE::GetI32(record.data() + dictionary.GetColumnOffset(2))] = Upper(word);
    }
    TWordEntries entries;
    // An entry whose word id is not in the dictionary appears as "#?", so it spoils a comparison
    // instead of vanishing from it.
    for (const auto& entry : index.AllEntries())
        entries.insert({entry.RecordNo, words.count(entry.WordNo) ? words[entry.WordNo] : "#?", entry.Count});
    return entries;
}

std::vector<int32_t> Hits(const TVlxFulltextResult& result)
{
    std::vector<int32_t> hits;
    for (int32_t recordNo = 1; recordNo <= result.GetCount(); ++recordNo)
        if (result.Contains(recordNo))
            hits.push_back(recordNo);
    return hits;
}

} // namespace FulltextTest
