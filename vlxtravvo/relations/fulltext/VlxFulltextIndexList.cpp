/*
 * Keeps a table's full-text indexes in numbered slots and runs creation, rebuild, search and word
 * upkeep over them. Indexes are opened on demand: IsOpen calls Open, which reads the file, derives
 * the column names and attaches the dictionary. On the write path, record texts and large values
 * are gathered separately, joined into one list and buffered in each index, and a flush then moves
 * the buffers on. A rebuild sends every record of the table down the same path, into sorted runs
 * from which the tree is written at the end. Engine exceptions caught here are recorded with the
 * table and returned as negative numbers.
 */
#include "VlxFulltextIndexList.h"

#include "SysUnicode.h"
#include "VlxBitArray.h"
#include "VlxCollate.h"
#include "VlxFullTextScanner.h"
#include "VlxFulltextFieldText.h"
#include "VlxFulltextResult.h"
#include "VlxPageMan.h"
#include "VlxRelationList.h"
#include "VlxRelationSections.h"
#include "VlxRelationServices.h"
#include "kxFileSystem.h"
#include "kxUtils.h"

#include <algorithm>

namespace {

// Word characters besides letters of the search below level 4.
constexpr const char* kRelationSearchChars = "_0123456789";

} // namespace

TVlxFulltextIndexList::TVlxFulltextIndexList(TVlxRelation& table, TVlxFulltextHost host)
    : table_(table), host_(std::move(host))
{
}

TVlxFulltextIndexList::~TVlxFulltextIndexList()
{
    CloseAll();
}

// ---------------------------------------------------------------- the list

TVlxFulltextIndex* TVlxFulltextIndexList::Get(int32_t number) const
{
    // Numbers are 1-based and the vector 0-based, so the range test has to come before the
    // subtraction. Callers still get nullptr for a slot that Remove has emptied.
    if (number < 1 || number > GetCount())
        return nullptr;
    return indexes_[static_cast<size_t>(number - 1)].get();
}

bool TVlxFulltextIndexList::HasIndexes() const
{
    return std::any_of(indexes_.begin(), indexes_.end(), [](const auto& index) { return index != nullptr; });
}

int16_t TVlxFulltextIndexList::Find(const std::string& name) const
{
    // Empty slots are skipped but still counted: with slots A, empty, C the name C gives 3.
    for (size_t i = 0; i < indexes_.size(); ++i)
        if (indexes_[i] && CollateCompareShortStr(indexes_[i]->IndexName, name) == 0)
            return static_cast<int16_t>(i + 1);
    return 0;
}

std::string TVlxFulltextIndexList::FileNameFor(const std::string& name)
{
    return table_.GetDirectory(VlxRelation::ikUser) + table_.GetTableName() + "!" + name
        + VlxRelation::kFulltextExt;
}

TVlxClientStorage* TVlxFulltextIndexList::NewStorage()
{
    if (host_.NewStorage)
        return host_.NewStorage();
    // Without a host the storage works on the table's own file system, under the session's number
    // or 1 when the session number is lower. The caller owns the object; Add hands it straight to
    // the new index.
    const int32_t client = std::max<int32_t>(VlxRelationServices::SessionNo(table_.GetServices()), 1);
    return new TVlxClientStorage(VlxPageMan::GetPageManager(), table_.GetFileSystem(), client);
}

// The index takes its level and its read-only and exclusive modes from the table as they are at
// this moment. No file is touched, and the name is not checked for duplicates; AddNew does that
// beforehand.
int32_t TVlxFulltextIndexList::Add(const std::string& name)
{
    auto index = std::make_unique<TVlxFulltextIndex>(name, NewStorage());
    index->FileName = FileNameFor(name);
    index->SetLevel(table_.GetLevel());
    index->ReadOnly = table_.IsReadOnly();
    index->Exclusive = table_.IsExclusive();
    // Filling a gap first keeps the numbers of the other indexes unchanged: with slots A, empty, C
    // the new index becomes number 2, and only a list without gaps grows.
    for (size_t i = 0; i < indexes_.size(); ++i)
        if (!indexes_[i]) {
            indexes_[i] = std::move(index);
            return static_cast<int32_t>(i + 1);
        }
    indexes_.push_back(std::move(index));
    return GetCount();
}

// A number outside the list or of an empty slot closes nothing, but the trimming below still runs.
// Pointers obtained from Get for this number are dangling afterwards.
void TVlxFulltextIndexList::Remove(int32_t number)
{
    if (TVlxFulltextIndex* index = Get(number)) {
        index->Close();
        indexes_[static_cast<size_t>(number - 1)].reset();
    }
    // Only the tail is trimmed, because erasing a slot in the middle would renumber the indexes
    // behind it. From A, empty, C, removing 3 leaves just A, while removing 1 keeps all three
    // slots.
    while (!indexes_.empty() && !indexes_.back())
        indexes_.pop_back();
}

std::vector<std::string> TVlxFulltextIndexList::IndexFileNames() const
{
    std::vector<std::string> names;
    for (const auto& index : indexes_)
        if (index)
            names.push_back(index->IndexName + VlxRelation::kFulltextExt);
    return names;
}

// Turns a caught engine error into this class's result convention: the low 16 bits of the code are
// the message number, recorded with the table and returned negated, so message 28 comes back as
// -28.
int32_t TVlxFulltextIndexList::Report(const EVlxEngine& error)
{
    const int32_t code = error.ErrorCode() & 0xFFFF;
    table_.ReportError(code, WideToAnsi(error.Description()));
    return -code;
}

// ---------------------------------------------------------------- creating and opening

TVlxRelation* TVlxFulltextIndexList::FindDictionary(const std::string& name, bool forNewIndex)
{
    // A host function, when set, decides alone: its nullptr is final and the scan below is not
    // tried. The scan ignores forNewIndex and accepts a match on either the relation name or the
    // table name.
    if (host_.FindDictionary)
        return host_.FindDictionary(name, forNewIndex);
    // Without a session: an open relation of the table's session by name.
    const uint16_t sessionNo = VlxRelationServices::SessionNo(table_.GetServices());
    TRelationList& list = VlxRelationList::GetRelationList();
    for (int32_t relationNo = 1; relationNo <= 255; ++relationNo) {
        TVlxRelation* relation = list.GetRelation(std::max<int32_t>(sessionNo, 1), relationNo);
        if (relation != nullptr && relation->IsOpen()
            && (CollateCompareShortStr(relation->GetRelationName(), name) == 0
                || CollateCompareShortStr(relation->GetTableName(), name) == 0))
            return relation;
    }
    return nullptr;
}

// Ordinary indexes and full-text indexes share one name space, so both lists are searched, without
// regard to case.
bool TVlxFulltextIndexList::IndexNameInUse(const std::string& name)
{
    for (int32_t slot = table_.GetFirstIndexSlot(); slot <= table_.GetLastIndexSlot(); ++slot)
        if (const TVlxIndexFile* index = table_.GetIndex(slot))
            if (CollateCompareShortStr(index->IndexName, name) == 0)
                return true;
    return Find(name) > 0;
}

// Splits the comma-separated ColumnNames, in which a name may be quoted, and looks each one up in
// the table. The covered columns are set only after every name was found, so an unknown name
// leaves the earlier set in place.
int32_t TVlxFulltextIndexList::ResolveColumns(int32_t number)
{
    TVlxFulltextIndex* index = Get(number);
    if (index == nullptr)
        return -6;
    std::vector<int16_t> columns;
    // NextTokenStr moves this position forward on each call; the scan starts at 1, the first
    // character of a Delphi-style string position.
    int32_t position = 1;
    std::string name;
    while (kxUtils::NextTokenStr(index->ColumnNames, ',', '"', position, name)) {
        const int32_t column = table_.FindColumnByName(name);
        if (column <= 0) {
            table_.ReportError(14, name);
            return -14;
        }
        columns.push_back(static_cast<int16_t>(column));
    }
    index->SetCoveredColumns(columns);
    return 0;
}

// Wraps the dictionary relation in a new object owned by the index. The relation itself is only
// referenced, so it has to stay open for as long as the index uses it.
int32_t TVlxFulltextIndexList::OpenDictionary(int32_t number)
{
    TVlxFulltextIndex* index = Get(number);
    if (index == nullptr)
        return -6;
    TVlxRelation* dictionary = FindDictionary(index->DictionaryName, false);
    if (dictionary == nullptr) {
        table_.ReportError(88, index->DictionaryName);
        return -88;
    }
    index->SetDictionary(std::make_unique<TVlxFulltextDictionary>(*dictionary));
    return 0;
}

// The file has to be read first, since it supplies the covered columns from which the names are
// rebuilt. Each failure closes the index again, so IsOpen does not take a half-opened one for
// usable and the next call tries anew.
int32_t TVlxFulltextIndexList::Open(int32_t number)
{
    TVlxFulltextIndex* index = Get(number);
    if (index == nullptr)
        return -6;
    if (index->IsOpen())
        return 0;
    try {
        index->OpenFile();
        std::string names;
        for (const int16_t column : index->GetCoveredColumns()) {
            // The column numbers come from the index file and may exceed what the table has now.
            // The check precedes GetColumnName, so no name is asked for beyond the last column.
            if (column > table_.GetColumnCount())
                RaiseEngineMessage(28, {index->IndexName});
            names += (names.empty() ? "" : ",") + table_.GetColumnName(column);
        }
        index->ColumnNames = names;
    } catch (const EVlxEngine& error) {
        index->Close();
        return Report(error);
    }
    if (const int32_t result = OpenDictionary(number); result < 0) {
        index->Close();
        return result;
    }
    return 0;
}

// This is a query with a side effect: a closed index is opened here. The reason for a failure is
// not returned, only recorded with the table by Open.
bool TVlxFulltextIndexList::IsOpen(int32_t number)
{
    TVlxFulltextIndex* index = Get(number);
    if (index == nullptr)
        return false;
    if (!index->IsOpen())
        Open(number);
    return index->IsOpen();
}

// The checks for file, name and dictionary come first, so a refusal there has changed nothing.
// From Add onwards the slot exists, and every failing path has to go through undo.
int32_t TVlxFulltextIndexList::AddNew(const std::string& name, const std::string& columnNames,
                                      const TVlxRelation::TProgress& progress,
                                      const std::string& dictionaryName)
{
    const std::string fileName = FileNameFor(name);
    TkxFileSystem* fileSystem = table_.GetFileSystem();
    if (fileSystem != nullptr && fileSystem->FileExists(fileName)) {
        table_.ReportError(22, fileName);
        return -22;
    }
    if (IndexNameInUse(name)) {
        table_.ReportError(23, name);
        return -23;
    }
    if (FindDictionary(dictionaryName, true) == nullptr) {
        table_.ReportError(88, dictionaryName);
        return -88;
    }
    // Held until the method returns, so filling the index and any undo happen under the same
    // sections. Rebuild takes them once more inside this hold.
    TVlxRelationSections section;
    if (!section.Take(table_, true))
        return section.Failure();
    const int32_t number = Add(name);
    TVlxFulltextIndex* index = Get(number);
    index->ColumnNames = columnNames;
    index->DictionaryName = dictionaryName;
    // Tells undo whether the file on disk is the one made here; before CreateFile has returned,
    // undo does not delete anything under that name.
    bool created = false;
    // A new index that cannot be filled leaves neither its file nor its entry.
    auto undo = [&] {
        // The index is closed before its file is deleted, and Remove comes last because it
        // destroys the object that the index pointer refers to.
        index->Close();
        if (created && fileSystem != nullptr)
            fileSystem->DeleteFile(fileName);
        Remove(number);
    };
    int32_t result = 0;
    try {
        // The columns are resolved before CreateFile, so an unknown name ends the attempt with -14
        // before a file exists. The dictionary is attached afterwards, because Rebuild needs it to
        // store the words.
        result = ResolveColumns(number);
        if (result == 0) {
            index->FileName = fileName;
            index->CreateFile();
            created = true;
            result = OpenDictionary(number);
            if (result == 0)
                result = Rebuild(number, progress);
        }
    } catch (const EVlxEngine& error) {
        result = Report(error);
    } catch (...) {
        // Errors other than engine errors, such as one thrown by the progress callback, are passed
        // on to the caller, but only after the new slot has been taken back.
        undo();
        throw;
    }
    if (result < 0) {
        undo();
        return result;
    }
    table_.IndexesChanged();
    return number;
}

// Narrows the result of AddNew: whatever its failure was, such as -22 or -88, the caller gets -18.
// The number of the new index is not returned; Find gives it.
int32_t TVlxFulltextIndexList::Create(const std::string& name, const std::string& columnNames,
                                      const TVlxRelation::TProgress& progress,
                                      const std::string& dictionaryName)
{
    const int32_t number = AddNew(name, columnNames, progress, dictionaryName);
    if (number <= 0)
        return -18;
    return IsOpen(number) ? 0 : -32;
}

// Clears the tree, reads the records from 1 to the count taken at the start, and buffers their
// words, emptying the buffer whenever it grows past kMergeThreshold. The remaining words, the
// dictionary, the tree and the table are then written in that order.
int32_t TVlxFulltextIndexList::Rebuild(int32_t number, const TVlxRelation::TProgress& progress)
{
    if (!IsOpen(number)) {
        table_.ReportError(6, "");
        return -6;
    }
    TVlxFulltextIndex* index = Get(number);
    TVlxRelationSections section;
    if (!section.Take(table_, true))
        return section.Failure();
    try {
        // The dictionary keeps its words and their numbers, which the tree
        // on the disk refers to, and takes the new ones: a stop anywhere
        // leaves the old tree over a dictionary that holds its words, or
        // the new tree (written by the table's journaled flush once the
        // dictionary is on the disk). Emptying it first would leave the old
        // tree over other words' numbers.
        index->Clear();
        index->ClearKeywordBuffer();
        // The entries go to sorted runs until the tree is written from them;
        // a rebuild that stops early leaves the tree empty.
        index->BeginRebuild();
        // Runs at every exit from the try block: an early return, an exception and also normal
        // completion after FinishRebuild. When an exception is thrown, it runs before the catch
        // handler clears the keyword buffer.
        struct Abandon {
            TVlxFulltextIndex* Index;
            ~Abandon() { Index->AbandonRebuild(); }
        } abandon {index};
        const int32_t count = table_.GetRecordCount();
        if (progress)
            progress(0, count);
        std::vector<uint8_t> record(static_cast<size_t>(table_.GetRecordSize()) + 1, 0);
        bool merged = false;
        for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
            if (const int16_t read = table_.ReadRecord(recordNo, record.data()); read < 0)
                return read;
            index->SetRecordNo(recordNo);
            TVlxBlobDataList values;
            // With no pending list and allColumns false, this reads the large values of every
            // column covered by some index, not just by the one being rebuilt.
            if (const int32_t collected = CollectBlobValues(record.data(), nullptr, false, values);
                collected < 0)
                return collected;
            // CollectTexts gives large columns an entry without text, so their values are appended
            // here as further entries. The column test drops the slots that CollectBlobValues left
            // unfilled.
            TVlxFulltextTexts texts = CollectTexts(record.data());
            for (const TVlxBlobData& value : values)
                if (value.Column > 0)
                    texts.push_back({static_cast<int16_t>(value.Column), value.Data, value.WideData});
            index->AddRecordWords(texts, recordNo);
            // The estimate is made once, and only if records remain to be read.
            if (recordNo == kEstimateRecords && count > recordNo) {
                const int64_t postings = index->GetKeywordBuffer().PostingCount();
                // Scales the postings so far to the whole table and adds an eighth of them as a
                // margin. With 20000 postings after 1000 of 50000 records this is 20000 * 50000 /
                // 1000 + 2500 = 1002500. The product is formed in 64 bits before the division, and
                // the cap of 8388608 postings limits the memory reserved.
                const int64_t expected = postings * count / recordNo + postings / 8;
                index->ReserveKeywordPostings(static_cast<size_t>(std::min(expected, kReservePostings)));
            }
            if (index->PendingCount() > kMergeThreshold) {
                // FlagNewKeywords has to precede the first flush and is called once per rebuild,
                // here with the records read so far. If the threshold is never passed, the call
                // after the loop does it with the full count.
                if (!merged)
                    index->FlagNewKeywords(recordNo);
                merged = true;
                // The words to the dictionary, the entries to the sorted
                // runs; the emptied tree stays in the cache.
                index->FlushKeywordBuffer();
            }
            if (progress && recordNo % kProgressStep == 0)
                progress(recordNo, count);
        }
        if (!merged)
            index->FlagNewKeywords(count);
        index->FlushKeywordBuffer();
        // The tree refers to words by their dictionary numbers, so the dictionary goes to disk
        // before FinishRebuild writes the tree. If this flush fails, the return leaves the tree
        // unwritten.
        if (TVlxFulltextDictionary* dictionary = index->GetDictionary())
            if (const int32_t flushed = dictionary->Relation().Flush(); flushed < 0)
                return flushed;
        index->FinishRebuild();
        if (const int32_t flushed = table_.Flush(); flushed < 0)
            return flushed;
        if (progress)
            progress(count, count);
    } catch (const EVlxEngine& error) {
        index->ClearKeywordBuffer();
        return Report(error);
    }
    return 0;
}

// A failing index does not keep the following ones from being rebuilt, and the result is 0 even
// then. A negative result means that the sections could not be taken.
int32_t TVlxFulltextIndexList::RebuildAll()
{
    TVlxRelationSections section;
    if (!section.Take(table_, false))
        return section.Failure();
    for (int32_t number = 1; number <= GetCount(); ++number)
        if (Get(number) != nullptr)
            Rebuild(number, nullptr);
    return 0;
}

// ---------------------------------------------------------------- searching

int32_t TVlxFulltextIndexList::Search(const std::u16string& indexName, const std::u16string& text,
                                      int16_t kind, TVlxFulltextResult* result)
{
    // Below level 4 the name means a Relation column instead of a keyword index, and kind matters
    // only there; the keyword path does not use it.
    if (table_.GetLevel() < 4)
        return SearchRelationColumn(indexName, text, kind, result);
    const std::string name = WideToAnsi(indexName);
    if (!HasIndexes()) {
        table_.ReportError(6, kAnyIndexText);
        return -6;
    }
    // An empty name stands for slot 1. Find returns 0 for an unknown name, which the next test
    // turns into -6.
    const int32_t number = name.empty() ? 1 : Find(name);
    if (number <= 0) {
        table_.ReportError(6, name);
        return -6;
    }
    if (!IsOpen(number))
        return -9999;
    // Without a result object the call only checks that the index exists and can be opened; no
    // search is run.
    if (result == nullptr)
        return 0;
    try {
        Get(number)->SearchWords(text, *result);
    } catch (const EVlxEngine& error) {
        return Report(error);
    }
    return 0;
}

// Finds the Relation column, takes its second relation as the keyword table and its first as the
// link table, and lets the scanner mark the matching records in a bit array. The caller's result
// is touched only when that search succeeded.
int32_t TVlxFulltextIndexList::SearchRelationColumn(const std::u16string& indexName,
                                                    const std::u16string& text, int16_t kind,
                                                    TVlxFulltextResult* result)
{
    const std::string name = WideToAnsi(indexName);
    const TVlxAdlColumnDef* column = nullptr;
    // The loop ends at the first column that matches, so an empty name picks the lowest-numbered
    // Relation column.
    for (int32_t n = 1; n <= table_.GetColumnCount() && column == nullptr; ++n)
        if (table_.GetColumnType(n) == ftRelation
            && (name.empty() || CollateCompareShortStr(table_.GetColumnName(n), name) == 0))
            column = dynamic_cast<const TVlxAdlColumnDef*>(table_.GetColumnDef(n));
    // A name that is no Relation column of the table names no index.
    if (column == nullptr) {
        table_.ReportError(6, name.empty() ? kAnyIndexText : name);
        return -6;
    }
    const uint16_t sessionNo = VlxRelationServices::SessionNo(table_.GetServices());
    TRelationList& list = VlxRelationList::GetRelationList();
    TVlxRelation* keywordTable
        = column->SecondRelationNo > 0 ? list.GetRelation(sessionNo, column->SecondRelationNo) : nullptr;
    if (keywordTable == nullptr || !keywordTable->IsOpen()) {
        table_.ReportError(88, column->GetReferencedTable());
        return -88;
    }
    // Record numbers start at 1, so the array has one bit more than there are records: 10 records
    // need bits 0 to 10. The max keeps a negative count from giving an invalid size.
    TVlxBitArray bits(std::max(table_.GetRecordCount(), 0) + 1, false);
    TFullTextScanner::TSearchParams params;
    params.WordTable = keywordTable;
    params.Text = WideToAnsi(text);
    params.Result = &bits;
    params.LinkTables[0] = TRelationList::MakeHandle(sessionNo, column->FirstRelationNo);
    params.ExtraChars = kRelationSearchChars;
    TFullTextScanner scanner;
    const int32_t found = scanner.Search(params);
    if (found >= 0 && result != nullptr) {
        // Any other kind leaves the result as it was. The return value counts what the search
        // itself found: if it finds records 2 and 5 and the result held 5 and 9, kind 6 leaves
        // only 5 but 2 is returned.
        if (kind == 6)
            result->AndBits(bits);
        else if (kind == 1)
            result->AssignBits(bits);
    }
    return found;
}

// ---------------------------------------------------------------- words of records

TVlxFulltextTexts TVlxFulltextIndexList::CollectTexts(const uint8_t* record)
{
    TVlxFulltextTexts texts;
    for (int32_t column = 1; column <= table_.GetColumnCount(); ++column) {
        // A column counts as soon as one index covers it, so the list may hold texts that a
        // particular index does not cover.
        const bool covered = std::any_of(indexes_.begin(), indexes_.end(), [column](const auto& index) {
            return index && index->IsCovered(column);
        });
        if (!covered)
            continue;
        TVlxFulltextText text;
        text.Column = static_cast<int16_t>(column);
        const int32_t type = table_.GetColumnType(column);
        // Wide strings keep their own path so that they are not narrowed to 8 bits. Large types
        // match neither branch, and their entry carries only the column number.
        if (type == ftWideString)
            text.WideText = VlxFulltextFieldText::GetWideText(table_, record, column);
        else if (!VlxFulltextFieldText::IsLargeValueType(type))
            text.Text = VlxFulltextFieldText::GetText(table_, record, column);
        texts.push_back(std::move(text));
    }
    return texts;
}

int32_t TVlxFulltextIndexList::CollectBlobValues(const uint8_t* record, const TVlxBlobDataList* pending,
                                                 bool allColumns, TVlxBlobDataList& values)
{
    const int32_t count = table_.GetColumnCount();
    // There is one slot per table column, whether it is read or not. In a table of four columns
    // whose only covered memo is column 3, the list has four entries and only the one at position
    // 2 gets a column number. Readers of the list therefore test Column > 0.
    values.assign(static_cast<size_t>(std::max(count, 0)), TVlxBlobData {});
    for (int32_t column = 1; column <= count; ++column) {
        if (!VlxFulltextFieldText::IsLargeValueType(table_.GetColumnType(column)))
            continue;
        if (pending != nullptr
            && std::none_of(pending->begin(), pending->end(),
                            [column](const TVlxBlobData& value) { return value.Column == column; }))
            continue;
        if (!allColumns && std::none_of(indexes_.begin(), indexes_.end(), [column](const auto& index) {
                return index && index->IsCovered(column);
            }))
            continue;
        TVlxBlobData& value = values[static_cast<size_t>(column - 1)];
        const int32_t read
            = VlxFulltextFieldText::ReadLargeValue(table_, record, column, value.Data, value.WideData);
        if (read < 0)
            return read;
        // Set only after a successful read, so a slot with a column number has a complete value.
        // After a failure the list may be partly filled and is not meant for use.
        value.Column = column;
    }
    return 0;
}

void TVlxFulltextIndexList::SetRecordNo(int32_t recordNo)
{
    for (auto& index : indexes_)
        if (index && index->IsOpen())
            index->SetRecordNo(recordNo);
}

// Opens each index when needed and passes over one that cannot be opened; the result is 0 in that
// case too. The words reach only the index buffers, so a change can still be dropped with
// ClearBuffers until they are flushed.
int32_t TVlxFulltextIndexList::ChangeWords(const uint8_t* record, const TVlxBlobDataList& blobData,
                                           int32_t recordNo, bool add)
{
    TVlxFulltextTexts texts;
    bool collected = false;
    for (int32_t number = 1; number <= GetCount(); ++number) {
        if (!IsOpen(number))
            continue;
        // The texts are gathered when the first open index is met, so a table without one does not
        // have its record decoded, and several indexes do not decode it again.
        if (!collected) {
            texts = CollectTexts(record);
            for (const TVlxBlobData& value : blobData)
                if (value.Column > 0)
                    texts.push_back({static_cast<int16_t>(value.Column), value.Data, value.WideData});
            collected = true;
        }
        if (add)
            Get(number)->AddRecordWords(texts, recordNo);
        else
            Get(number)->RemoveRecordWords(texts, recordNo);
    }
    return 0;
}

int32_t TVlxFulltextIndexList::AddWords(const uint8_t* record, const TVlxBlobDataList& blobData,
                                        int32_t recordNo)
{
    return ChangeWords(record, blobData, recordNo, true);
}

int32_t TVlxFulltextIndexList::RemoveWords(const uint8_t* record, const TVlxBlobDataList& blobData,
                                           int32_t recordNo)
{
    return ChangeWords(record, blobData, recordNo, false);
}

// Closed indexes are skipped, not opened. An engine error ends the loop, so the indexes before the
// failing one have had the operation applied and those after it have not.
int32_t TVlxFulltextIndexList::ForEachOpen(const std::function<void(TVlxFulltextIndex&)>& apply)
{
    for (auto& index : indexes_) {
        if (!index || !index->IsOpen())
            continue;
        try {
            apply(*index);
        } catch (const EVlxEngine& error) {
            return Report(error);
        }
    }
    return 0;
}

int32_t TVlxFulltextIndexList::FlushBuffers()
{
    return ForEachOpen([](TVlxFulltextIndex& index) { index.FlushKeywordBuffer(); });
}

void TVlxFulltextIndexList::ClearBuffers()
{
    for (auto& index : indexes_)
        if (index && index->IsOpen())
            index->ClearKeywordBuffer();
}

// The one record change that flushes the buffers itself; modifying, deleting and moving leave the
// words buffered for the caller to flush or clear.
int32_t TVlxFulltextIndexList::RecordInserted(const uint8_t* record, const TVlxBlobDataList& pending,
                                              int32_t recordNo)
{
    SetRecordNo(recordNo);
    if (const int32_t result = AddWords(record, pending, recordNo); result < 0)
        return result;
    return FlushBuffers();
}

// Has to run while the old large values can still be read through oldRecord. Only large columns
// listed in pending are read: an unchanged memo is in neither the removal nor the addition, so its
// words stay. Ordinary columns are removed and added again in full.
int32_t TVlxFulltextIndexList::RecordModifying(const uint8_t* newRecord, const uint8_t* oldRecord,
                                               const TVlxBlobDataList& pending, int32_t recordNo)
{
    TVlxBlobDataList oldValues;
    if (const int32_t result = CollectBlobValues(oldRecord, &pending, false, oldValues); result < 0)
        return result;
    SetRecordNo(recordNo);
    if (const int32_t result = RemoveWords(oldRecord, oldValues, recordNo); result < 0)
        return result;
    return AddWords(newRecord, pending, recordNo);
}

// With no pending list, all covered large values are read, since every word of the record has to
// go. This needs the record and its large values to be still in place.
int32_t TVlxFulltextIndexList::RecordDeleting(const uint8_t* record, int32_t recordNo)
{
    TVlxBlobDataList oldValues;
    if (const int32_t result = CollectBlobValues(record, nullptr, false, oldValues); result < 0)
        return result;
    SetRecordNo(recordNo);
    return RemoveWords(record, oldValues, recordNo);
}

// The content stays the same and only the number changes, so one set of values serves both steps.
// When record 4 of 10 is deleted and the last one fills its place, the words are removed under 10
// and added under 4.
int32_t TVlxFulltextIndexList::RecordMoved(const uint8_t* record, int32_t fromRecordNo, int32_t toRecordNo)
{
    TVlxBlobDataList values;
    if (const int32_t result = CollectBlobValues(record, nullptr, false, values); result < 0)
        return result;
    if (const int32_t result = RemoveWords(record, values, fromRecordNo); result < 0)
        return result;
    return AddWords(record, values, toRecordNo);
}

// ---------------------------------------------------------------- files

int32_t TVlxFulltextIndexList::Flush()
{
    return ForEachOpen([](TVlxFulltextIndex& index) { index.Flush(); });
}

// Goes to every index in the list, open or not, unlike Reopen and Refresh below.
void TVlxFulltextIndexList::DiscardChanges()
{
    for (auto& index : indexes_)
        if (index)
            index->DiscardChanges();
}

void TVlxFulltextIndexList::Reopen()
{
    for (auto& index : indexes_)
        if (index && index->IsOpen())
            index->Reopen();
}

void TVlxFulltextIndexList::Refresh()
{
    for (auto& index : indexes_)
        if (index && index->IsOpen())
            index->Refresh();
}

// Drops the slots as well as closing the files, so all numbers and pointers handed out earlier
// become invalid. A second call, such as the destructor's, finds an empty list.
void TVlxFulltextIndexList::CloseAll()
{
    for (auto& index : indexes_)
        if (index)
            index->Close();
    indexes_.clear();
}
