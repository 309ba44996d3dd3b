// The full-text indexes of one table: a numbered list (1-based; an entry
// may be empty, and its number is taken by the next new index) with the
// operations the engine table offers on them, and the upkeep of their words
// while the table's records change.
//
//   - keyword indexes (levels 4 and 5): created over columns with a
//     dictionary table, opened, rebuilt from every record, searched;
//   - below level 4 the table keeps its keywords through a Relation column
//     (a relation table to a keyword table) and a search runs the
//     word-table search over them.
//
// HOOK-UP: the engine table owns one list and forwards to it: FindFulltextIndex,
// SearchFulltextIndex, CreateFulltextIndex and the rest of its full-text
// operations, Flush / DiscardChanges / Reopen / CloseAll with its files, the
// ".ift" names for its index name list, and, while records change, the
// calls RecordInserted, RecordModifying, RecordDeleting and RecordMoved at
// the places where its insert, modify and delete take the words, then
// FlushBuffers after the write (ClearBuffers when it failed). What the list
// needs of the session comes through TVlxFulltextHost; without one it finds
// dictionary tables among the session's open relations only.
//
// Results are 0 or positive, or a negated engine message number whose text
// is recorded with the table (ReportError).
//
// Uses the relation base (the table, hit sets, relation list), the page
// manager, and the keyword index and word-table scanner of this folder.
#pragma once

#include "VlxCommon.h"
#include "VlxFulltextIndex.h"
#include "VlxRelation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVlxClientStorage;
class TVlxFulltextResult;

// What the session lends a table's full-text indexes.
struct TVlxFulltextHost {
    // The dictionary table of that name among the session's open relations,
    // opened when it is not (asking for write access for a new index's
    // dictionary); nullptr when it cannot be had.
    std::function<TVlxRelation*(const std::string& name, bool forNewIndex)> FindDictionary;
    // A client storage of the page manager over the session's database file
    // system (owned by the caller of the function afterwards).
    std::function<TVlxClientStorage*()> NewStorage;
};

class TVlxFulltextIndexList {
public:
    static constexpr int32_t kMergeThreshold = 100000;
    static constexpr int32_t kProgressStep = 1000;
    // A rebuild makes room for the postings of every record from those of
    // the first records (at most kReservePostings: 128 MiB of postings).
    static constexpr int32_t kEstimateRecords = 1000;
    static constexpr int64_t kReservePostings = int64_t(8) << 20;
    static constexpr const char* kAnyIndexText = "<full-text index>";

    explicit TVlxFulltextIndexList(TVlxRelation& table, TVlxFulltextHost host = {});
    ~TVlxFulltextIndexList();
    TVlxFulltextIndexList(const TVlxFulltextIndexList&) = delete;
    TVlxFulltextIndexList& operator=(const TVlxFulltextIndexList&) = delete;

    // ---- the list

    int32_t GetCount() const { return static_cast<int32_t>(indexes_.size()); }
    // nullptr outside 1..count and for an empty entry.
    TVlxFulltextIndex* Get(int32_t number) const;
    bool HasIndexes() const;
    // The number of the first index of that name (without case); 0 for none.
    int16_t Find(const std::string& name) const;
    // "<table directory><table name>!<name>.ift".
    std::string FileNameFor(const std::string& name);
    // A new, unopened index object of that name in the first empty entry or
    // appended; its number.
    int32_t Add(const std::string& name);
    // The entry becomes empty (the index is closed first); empty entries at
    // the end leave the list.
    void Remove(int32_t number);
    // "<name>.ift" of every index, for the table's list of index names.
    std::vector<std::string> IndexFileNames() const;

    // ---- creating, opening, rebuilding

    // A new index over the columns (names joined by ",") with its dictionary
    // table, created and filled: its number, or -22 (the file exists), -23
    // (the name is in use), -88 (no dictionary table), -14 (no such column),
    // or the failure of creating or filling it (then no file and no entry
    // are left).
    int32_t AddNew(const std::string& name, const std::string& columnNames,
                   const TVlxRelation::TProgress& progress, const std::string& dictionaryName);
    // AddNew: 0 when the new index is open, -18 when none was made, -32 when
    // it cannot be opened.
    int32_t Create(const std::string& name, const std::string& columnNames,
                   const TVlxRelation::TProgress& progress, const std::string& dictionaryName);
    // Opens the index when it is not open; whether it is open (false outside
    // the list and for an empty entry).
    bool IsOpen(int32_t number);
    // Opens the file, names its columns and attaches the dictionary: 0, or
    // the failure (28 for a column beyond the table's, the file's error).
    int32_t Open(int32_t number);
    int32_t OpenDictionary(int32_t number);
    // The index's column names as its covered column numbers: 0 or -14.
    int32_t ResolveColumns(int32_t number);
    // Empties the dictionary and the keyword tree and adds the words of
    // every record, with progress (0, n), every 1000 records, and (n, n).
    int32_t Rebuild(int32_t number, const TVlxRelation::TProgress& progress);
    int32_t RebuildAll();

    // ---- searching

    // The table's full-text search into the result: from level 4 through
    // the named keyword index (the first for an empty name), else through
    // the table's Relation column of that name (the first for an empty name)
    // with kind 6 intersecting and kind 1 replacing the result's hits.
    // 0 (from level 4) or the number of records found; -6 for an unknown
    // index; -9999 when the index cannot be opened.
    int32_t Search(const std::u16string& indexName, const std::u16string& text, int16_t kind,
                   TVlxFulltextResult* result);

    // ---- words of records

    // The texts of the columns covered by any index, in column order: the
    // 8-bit or wide text of the column; Memo, Blob and WideMemo columns
    // with no text (their values come as blob data).
    TVlxFulltextTexts CollectTexts(const uint8_t* record);
    // The values of the record's Memo, Blob and WideMemo columns, by column
    // number (index column - 1): for a change only the columns in pending,
    // else all; of these those covered by an index (every one with
    // allColumns).
    int32_t CollectBlobValues(const uint8_t* record, const TVlxBlobDataList* pending, bool allColumns,
                              TVlxBlobDataList& values);
    void SetRecordNo(int32_t recordNo);
    // The record's texts and the blob values as words of the record, added
    // to (or removed from) every index, opening it when needed.
    int32_t AddWords(const uint8_t* record, const TVlxBlobDataList& blobData, int32_t recordNo);
    int32_t RemoveWords(const uint8_t* record, const TVlxBlobDataList& blobData, int32_t recordNo);
    int32_t FlushBuffers();
    void ClearBuffers();

    // The table's record changes, in the order the table makes them (the
    // words are flushed by the table after its write):
    // a new record under its number,
    int32_t RecordInserted(const uint8_t* record, const TVlxBlobDataList& pending, int32_t recordNo);
    // a changed record (pending: the new memo and blob values),
    int32_t RecordModifying(const uint8_t* newRecord, const uint8_t* oldRecord,
                            const TVlxBlobDataList& pending, int32_t recordNo);
    // a record about to go,
    int32_t RecordDeleting(const uint8_t* record, int32_t recordNo);
    // the last record moving into a deleted record's place.
    int32_t RecordMoved(const uint8_t* record, int32_t fromRecordNo, int32_t toRecordNo);

    // ---- files

    int32_t Flush();
    void DiscardChanges();
    void Reopen();
    // Every open tree read again from its file.
    void Refresh();
    void CloseAll();

private:
    TVlxRelation* FindDictionary(const std::string& name, bool forNewIndex);
    TVlxClientStorage* NewStorage();
    bool IndexNameInUse(const std::string& name);
    int32_t Report(const EVlxEngine& error);
    // Applies the operation to every open index; an engine error stops it
    // and is reported.
    int32_t ForEachOpen(const std::function<void(TVlxFulltextIndex&)>& apply);
    int32_t ChangeWords(const uint8_t* record, const TVlxBlobDataList& blobData, int32_t recordNo, bool add);
    int32_t SearchRelationColumn(const std::u16string& name, const std::u16string& text, int16_t kind,
                                 TVlxFulltextResult* result);

    TVlxRelation& table_;
    TVlxFulltextHost host_;
    std::vector<std::unique_ptr<TVlxFulltextIndex>> indexes_;
};
