/*
 * Keeps a word dictionary in an engine table whose first column holds the word and whose record id
 * column holds the word's number. The constructor picks an index that starts with the word column,
 * and lookups and prefix walks then go through that index and read the record behind each entry.
 * One record buffer, record_, is shared by key building, reading and inserting, so each of these
 * overwrites what the previous one left there. Words are converted to the column's kind, ANSI or
 * wide, and cut to its length, so searched and stored forms agree. Adding a word takes no section,
 * unlike finding one; BeginWrite and EndWrite are there for the caller to bracket writes.
 */
#include "VlxFulltextDictionary.h"

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxFields.h"
#include "VlxFulltextWords.h"
#include "VlxPattern.h"
#include "VlxRelation.h"
#include "VlxRelationSections.h"
#include "kxByteOrder.h"

#include <climits>

namespace {

// A stored word equals a searched one without case, the sharp s not read
// as "ss", and as a search tells words apart.
constexpr int32_t kWordFlags = collateNoSharpS;

} // namespace

// Throws when no usable index or no record id column exists, so a constructed dictionary has both.
TVlxFulltextDictionary::TVlxFulltextDictionary(TVlxRelation& relation) : relation_(relation)
{
    const TVlxColumnDef* keyword = relation.GetColumnDef(1);
    if (keyword != nullptr)
        for (int32_t slot = relation.GetFirstIndexSlot(); slot <= relation.GetLastIndexSlot(); ++slot) {
            TVlxIndexFile* index = relation.GetIndex(slot);
            if (index == nullptr || !relation.EnsureIndexOpen(slot))
                continue;
            // Fetched again because the pointer read before EnsureIndexOpen served only to see
            // whether the slot is occupied.
            index = relation.GetIndex(slot);
            const uint8_t* description = index->KeyDescription().data();
            // Only the first key field has to be column 1; further fields may follow. An
            // expression index is passed over even if it starts with the word.
            if (!index->IsExpressionIndex() && VlxIndexFile::KeyFieldColumn(description, 1) == 1) {
                slot_ = slot;
                // This is a pointer into the index's description, not a copy, so the index must
                // stay in place as long as the dictionary uses it.
                description_ = description;
                break;
            }
        }
    if (slot_ < 0)
        throw Exception(kNoKeywordIndex);
    if (!relation.HasRecordIdColumn())
        throw Exception("Full-text index needs a record id column in dictionary table");
    wide_ = keyword->GetType() == ftWideString;
    if (const auto* text = dynamic_cast<const TVlxStringColumnDef*>(keyword))
        maxLength_ = text->GetMaxLength();
    // A description entry takes 5 bytes. Copying only the first and zeroing the rest gives a
    // description of the word field alone, so comparisons through it ignore later key fields.
    wordField_.assign(description_, description_ + 5);
    wordField_.resize(VlxIndexFile::DescriptionEntries * 5, 0);
    record_.assign(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
}

// ---------------------------------------------------------------- records and keys

template <typename Text> Text TVlxFulltextDictionary::Cut(const Text& word) const
{
    return word.size() > static_cast<size_t>(maxLength_) ? word.substr(0, static_cast<size_t>(maxLength_))
                                                         : word;
}

// Writes only the word column; callers clear or initialise record_ first so that no earlier
// record's fields remain.
void TVlxFulltextDictionary::SetWord(const std::string& word)
{
    const TVlxColumnDef* column = relation_.GetColumnDef(1);
    if (wide_)
        SetFieldWideString(record_.data(), column->GetOffset(), column->GetSize(), false, AnsiToWide(word),
                           relation_.GetLevel(), column->HasNullIndicator());
    else
        SetFieldString(record_.data(), column->GetOffset(), column->GetSize(), false, word,
                       relation_.GetLevel(), column->HasNullIndicator());
}

void TVlxFulltextDictionary::SetWord(const std::u16string& word)
{
    const TVlxColumnDef* column = relation_.GetColumnDef(1);
    if (wide_)
        SetFieldWideString(record_.data(), column->GetOffset(), column->GetSize(), false, word,
                           relation_.GetLevel(), column->HasNullIndicator());
    else
        SetFieldString(record_.data(), column->GetOffset(), column->GetSize(), false, WideToAnsi(word),
                       relation_.GetLevel(), column->HasNullIndicator());
}

// Reads from whatever record_ holds at the moment, so it must directly follow a read or an insert.
// Without a value the result is 0, which FindWord also uses for "not found".
int32_t TVlxFulltextDictionary::ReadWordNo() const
{
    const TVlxColumnDef* column = relation_.GetColumnDef(relation_.GetRecordIdColumn());
    int32_t id = 0;
    if (column != nullptr)
        GetFieldInteger(record_.data(), column->GetOffset(), column->GetSize(), id, relation_.GetLevel(),
                        column->HasNullIndicator());
    return id;
}

template <typename Text>
std::vector<uint8_t> TVlxFulltextDictionary::MakeKey(const Text& text, int32_t recordNo)
{
    // Clearing first keeps fields of the last record read out of a key with more than one field.
    std::fill(record_.begin(), record_.end(), 0);
    SetWord(text);
    std::vector<uint8_t> key(static_cast<size_t>(relation_.GetIndex(slot_)->KeyBufferSize()), 0);
    relation_.MakeKey(record_.data(), description_, key.data(), recordNo);
    return key;
}

// Overwrites record_. On false the outputs are unchanged, and both index walks simply go on to the
// next entry.
bool TVlxFulltextDictionary::ReadWord(int32_t recordNo, std::string& ansi, std::u16string& wide,
                                      int32_t& wordNo)
{
    if (relation_.ReadRecord(recordNo, record_.data()) != 0)
        return false;
    const TVlxColumnDef* column = relation_.GetColumnDef(1);
    ansi.clear();
    wide.clear();
    if (wide_) {
        GetFieldWideString(record_.data(), column->GetOffset(), column->GetSize(), wide, relation_.GetLevel(),
                           column->HasNullIndicator());
    } else {
        GetFieldString(record_.data(), column->GetOffset(), column->GetSize(), ansi, relation_.GetLevel(),
                       column->HasNullIndicator());
        // The wide form is filled for ANSI dictionaries too, because NextMatch matches its pattern
        // against that form only.
        wide = AnsiToWide(ansi);
    }
    wordNo = ReadWordNo();
    return true;
}

// ---------------------------------------------------------------- finding and adding words

// Text is the dictionary's kind of word.
template <typename Text> int32_t TVlxFulltextDictionary::FindWordOf(const Text& word)
{
    // Gives the word's number, 0 when there is none, or a negative failure.
    TVlxRelationSections section;
    if (!section.Take(relation_, false))
        return section.Failure();
    if (!relation_.EnsureIndexOpen(slot_))
        return -95;
    TVlxIndexFile* index = relation_.GetIndex(slot_);
    const Text cut = Cut(word);
    // Record number 0 places the search key ahead of the entries with the same word, so the walk
    // starts at the first of them.
    const std::vector<uint8_t> search = MakeKey(cut, 0);
    std::vector<uint8_t> key = search;
    int32_t result = index->FindNearest(key.data());
    // Equal key fields only nominate an entry. The stored word is still compared below, and the
    // walk continues over entries whose keys agree but whose words differ.
    while (result == 0 && relation_.SameKeyFields(key.data(), search.data(), wordField_.data())) {
        std::string ansi;
        std::u16string wide;
        int32_t wordNo = 0;
        if (ReadWord(kxLE::GetI32(key.data()), ansi, wide, wordNo)) {
            int order;
            if constexpr (std::is_same_v<Text, std::string>)
                order = VlxFulltextWords::CompareWords(ansi, cut, kWordFlags);
            else
                order = VlxFulltextWords::CompareWords(wide, cut, kWordFlags);
            if (order == 0)
                return wordNo;
        }
        result = index->FindNext(key.data());
    }
    // A positive result means that the index ran out, which counts as not found; only negative
    // codes are passed on as failures.
    return result < 0 ? result : 0;
}

int32_t TVlxFulltextDictionary::FindWord(const std::string& word)
{
    return wide_ ? FindWordOf(AnsiToWide(word)) : FindWordOf(word);
}

int32_t TVlxFulltextDictionary::FindWord(const std::u16string& word)
{
    return wide_ ? FindWordOf(word) : FindWordOf(WideToAnsi(word));
}

// Does not look for the word first, so a caller wanting one entry per word calls FindWord before.
// Returns the new word number or a negative failure.
template <typename Text> int32_t TVlxFulltextDictionary::AddWordOf(const Text& word)
{
    std::fill(record_.begin(), record_.end(), 0);
    relation_.InitRecord(record_.data());
    SetWord(Cut(word));
    const int32_t assigned = relation_.AssignAutoInc(record_.data());
    if (assigned < 0)
        return assigned;
    TVlxBlobDataList none;
    const int32_t recordNo = relation_.InsertRecord(record_.data(), none);
    if (recordNo < 0)
        return recordNo;
    // The number was put into record_ by AssignAutoInc, so it can be read without fetching the
    // record again.
    return ReadWordNo();
}

int32_t TVlxFulltextDictionary::AddWord(const std::string& word)
{
    return AddWordOf(word);
}

int32_t TVlxFulltextDictionary::AddWord(const std::u16string& word)
{
    return AddWordOf(word);
}

// ---------------------------------------------------------------- walking a prefix's words

bool TVlxFulltextDictionary::NextMatch(const std::u16string& prefix, const std::u16string& pattern,
                                       const TMatch* previous, TMatch& match)
{
    // The section lasts for this one call. The place in the walk is therefore kept in the caller's
    // TMatch, as key and record number. False stands for the end of the walk as well as for a
    // refused section or an index that does not open.
    TVlxRelationSections section;
    if (!section.Take(relation_, false) || !relation_.EnsureIndexOpen(slot_))
        return false;
    TVlxIndexFile* index = relation_.GetIndex(slot_);
    const std::u16string cutPattern = Cut(pattern);
    // The upper bound is the prefix followed by ten characters of code 127: for "ab" the walk
    // starts at "ab" with record 1 and stops once a key lies beyond "ab" plus those ten. The
    // prefix only limits the walk; the pattern decides on each word.
    const std::u16string highPrefix = prefix + std::u16string(10, char16_t(127));
    const std::vector<uint8_t> upper
        = wide_ ? MakeKey(highPrefix, INT_MAX) : MakeKey(WideToAnsi(highPrefix), INT_MAX);
    std::vector<uint8_t> key;
    if (previous != nullptr && !previous->Key.empty()) {
        key = previous->Key;
        // The first four key bytes are the record number. Raising it by one, say from 7 to 8,
        // makes FindNearest land after the previous match rather than on it again, even if that
        // entry has since gone.
        kxLE::PutI32(key.data(), previous->RecordNo + 1);
    } else {
        key = wide_ ? MakeKey(prefix, 1) : MakeKey(WideToAnsi(prefix), 1);
    }
    int32_t result = index->FindNearest(key.data());
    while (result == 0) {
        bool differ = false;
        if (relation_.CompareKeys(upper.data(), key.data(), differ, wordField_.data()))
            return false;
        TMatch candidate;
        candidate.RecordNo = kxLE::GetI32(key.data());
        if (ReadWord(candidate.RecordNo, candidate.AnsiWord, candidate.Word, candidate.WordNo)
            && MatchPattern(candidate.Word, cutPattern, false, 0, u'*', u'?')) {
            // The key is stored as the index returned it, ready for the next call to resume from.
            candidate.Key = key;
            match = std::move(candidate);
            return true;
        }
        result = index->FindNext(key.data());
    }
    return false;
}

// ---------------------------------------------------------------- the table

int32_t TVlxFulltextDictionary::Empty()
{
    return relation_.EmptyTable();
}

// The result must be checked by the caller; a successful call is paired with EndWrite.
int16_t TVlxFulltextDictionary::BeginWrite()
{
    return relation_.BeginWrite();
}

void TVlxFulltextDictionary::EndWrite()
{
    relation_.EndWrite();
}
