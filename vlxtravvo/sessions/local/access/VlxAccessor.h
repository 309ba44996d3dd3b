// TVlxAccessor: the engine's record pointer over one relation of a local
// session. It owns the current record number, a record buffer and an edit
// buffer, the state of an edit or insertion, the order in which records are
// visited (physical order, the marked records, or an index), a key range, a
// record filter, the marked records and a full-text result, and the cache of
// memo and blob values (pending values of the record being written,
// transient ones of a read).
//
// Everything that reads or writes records goes through an accessor: the
// session's default accessor of each relation ("Session_Default", the
// engine language's view of the table), the cursors, the export and import
// loops and operations that make one for their own duration. It listens to
// its relation for as long as it lives, so the relation must outlive it.
//
// Files by job: VlxAccessor.cpp (creation, buffers, keys, marks, filter,
// full-text result, state), VlxAccessorMoves.cpp (steps, filtered moves,
// positions, counts), VlxAccessorViews.cpp (access paths, ranges, keys
// found, range optimisation, saved states), VlxAccessorValues.cpp (column
// values by type), VlxAccessorBlobs.cpp (memo and blob values and their
// cache), VlxAccessorAssign.cpp (columns copied from another accessor),
// VlxAccessorEditing.cpp (new records, edit, post, cancel, delete, writes),
// VlxAccessorListener.cpp (the relation's notifications).
//
// Results: 0 (or a record number, count or position where stated) on
// success, a negated engine message number on failure; -19 ("Record not
// found") for every move without a record to go to. Failures said to be
// recorded are also stored in the session's error state. An accessor is used
// on its session's thread only and has no lock of its own; it relies on the
// relation's read and write locks and record locks.
//
// Uses the relation base, the storage's bookmark lists and index files, the
// services object (stack, solver, compiler, error state) and the language's
// host interfaces; nothing of the session above it.
#pragma once

#include "SysObject.h"
#include "VlxCommon.h"
#include "VlxLanguageHost.h"
#include "VlxRelationListener.h"
#include "VlxSearchCondition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVlxBookmarkList;
class TVlxFulltextResult;
class TVlxRelation;
class TVlxServices;
struct TVlxVariant;

namespace VlxAccessor {

// Editing states of an accessor.
enum : uint8_t {
    asBrowse = 0,
    asInsert = 1,
    asEdit = 2,
};

// IndexNo without an index order; slot 254 asks for the marked records.
constexpr uint8_t kNoIndex = 255;
constexpr int32_t kMarkedSlot = 254;
constexpr int32_t kMarkCapacity = 1000;
// Pairs an AssignColumns map holds at most (word 0 the count, then 1000
// source and 1000 target column numbers).
constexpr int32_t kMaxColumnPairs = 1000;
constexpr int32_t kColumnMapWords = 1 + 2 * kMaxColumnPairs;

// The session's string comparison flags of a search-option byte: bits 5
// and 4 give 00 -> 1 (case-sensitive), 01 -> 0, 10 -> 3 (case-sensitive,
// trailing "*" as prefix), 11 -> 2.
uint8_t ComparisonFlags(uint8_t options);

// Runs the relation's calculations of the kinds in the mask on a record
// image while the session's default accessor of the relation holds that
// image as its current record (calculations read columns through it); the
// default accessor gets its own record back afterwards. 0 or the failure.
int32_t CalculateInSession(TVlxRelation& relation, uint8_t* record, int32_t mask);

} // namespace VlxAccessor

class TVlxAccessor : public TObject, public IVlxAccessor, public IRelationListener {
public:
    using TRecordDeletedEvent = std::function<void(TVlxAccessor* sender, int32_t deleted, int32_t moved)>;
    using TNotifyEvent = std::function<void()>;

    // Registers with the relation (not owned), which must outlive it. The
    // session and relation numbers are the relation's; the accessor starts
    // unpositioned, in physical order, browsing.
    TVlxAccessor(TVlxRelation* relation, const std::string& name);
    ~TVlxAccessor() override;
    TVlxAccessor(const TVlxAccessor&) = delete;
    TVlxAccessor& operator=(const TVlxAccessor&) = delete;

    // ---- who it is (VlxAccessor.cpp)

    uint16_t GetSessionNo() const { return sessionNo_; }
    TVlxRelation* GetRelation() override { return relation_; }
    uint16_t GetRelationNo() override;
    TVlxServices* GetServices() const;
    // Whether this is the session's default accessor of its relation.
    bool IsDefaultAccessor() const;

    // ---- buffers and state

    // -1 unpositioned, 0 the new record of an insertion, n a stored record.
    int32_t GetRecordNo() override { return recordNo_; }
    int32_t GetEditRecordNo() const { return editRecordNo_; }
    int32_t GetSavedRecordNo() const { return savedRecordNo_; }
    // asBrowse, asInsert or asEdit.
    uint8_t GetState() const { return state_; }
    // The language's form of the state (esNone, esEditing, esInserting).
    uint8_t GetEditState() override;
    bool IsLoaded() const { return loaded_; }
    bool IsCurrentDeleted() const { return currentDeleted_; }
    uint8_t GetAccessPath() override { return accessPath_; }
    uint8_t GetIndexNo() const { return indexNo_; }
    // The index slot of the index order; -1 in the other orders.
    int16_t GetIndexSlot() override;
    // The edit buffer while the current record is the one edited or
    // inserted, else the record buffer (read first when not loaded).
    uint8_t* GetRecordBuffer() override;
    void CopyRecordTo(uint8_t* buffer) override;
    void SetRecordBuffer(const uint8_t* buffer) override;
    // Puts an image in place of the edit buffer (the record edited is
    // current) or of the record buffer (then loaded); the image replaced.
    std::vector<uint8_t> ExchangeRecordBuffer(std::vector<uint8_t> image);
    // Puts an image back: into the edit buffer as above, otherwise into the
    // record buffer (not loaded) when it differs from it.
    void RestoreRecordBuffer(std::vector<uint8_t> image);
    // The RecordId column of the current record (-1 and no id without one).
    int32_t GetRecordId(int32_t& id);
    int32_t SetRecordId(int32_t id);
    uint8_t* GetCurrentKey() { return currentKey_.data(); }
    // Key buffer 0 or 1 of the current index; nullptr outside index order.
    uint8_t* GetIndexKeyBuffer(int32_t which) override;
    // The relation's key of the current record for a key description.
    void MakeCurrentKey(const uint8_t* description, uint8_t* key);
    // 4 outside index order, else the index's key buffer size.
    int32_t GetKeyBufferSize();
    static bool IsSequenced() { return true; }
    void Invalidate() { loaded_ = false; }
    void SetUnpositioned() override;

    // ---- filter, marks, full-text result

    IVlxSearchCondition* ExchangeFilter(IVlxSearchCondition* filter);
    IVlxSearchCondition* GetFilter() const { return filter_; }
    TVlxBookmarkList& GetMarks() { return *marks_; }
    TVlxBookmarkList* MarkList() override { return marks_.get(); }
    // Installs a list and hands back the previous one.
    std::unique_ptr<TVlxBookmarkList> ExchangeMarkList(std::unique_ptr<TVlxBookmarkList> marks);
    void SetMarkList(std::unique_ptr<TVlxBookmarkList> marks);
    // Sorts the marks by an order text (an index definition) or, without
    // one, by record number. 0 or the relation's failure.
    int32_t SortMarks(const std::string& order) override;
    TVlxFulltextResult* GetFulltextResult() const override { return fulltextResult_.get(); }
    void SetFulltextResult(std::unique_ptr<TVlxFulltextResult> result);
    void FreeFulltextResult();

    // ---- events, set by the owner

    TRecordDeletedEvent OnRecordDeleted;
    TNotifyEvent OnRecordsChanged;
    TNotifyEvent OnTableEmptied;

    // ---- moves (VlxAccessorMoves.cpp)

    // Filtered moves: 0 on a record that passes the filter, -19 when none
    // is left (a move that stepped over rejected records stays on the last
    // one), or the filter's failure.
    int32_t First() override;
    int32_t Last() override;
    int32_t Next() override;
    int32_t Prior() override;
    int32_t MoveBy(int32_t count);
    // The record number reached, or -19.
    int32_t MoveToPosition(int32_t position);
    // -1 unpositions, 0 returns to a pending new record, n > 0 makes record
    // n current: 0 or -19.
    int32_t SetRecordNo(int32_t recordNo) override;
    // 1-based position in the current view, computed when unknown; -2 when
    // it cannot be determined.
    int32_t GetPosition();
    // Records in the current view (counted when a filter or an index range
    // makes the relation's count wrong), or the failure of the read lock.
    int32_t GetRecordCount() override;
    bool IsCurrentValid();
    bool IsOnRecord() override;
    // Whether the key lies outside the range (the bounds that are set).
    bool KeyOutOfRange(int32_t slot, const uint8_t* key);

    // ---- views (VlxAccessorViews.cpp)

    // Mode 1 or slot 254: marked records; a slot below 254 with a mode
    // other than 0: that index; otherwise physical order. Clears the range.
    void SetAccessPath(uint8_t mode, int32_t slot) override;
    // Bounds of the current key size (nullptr clears a bound).
    void SetRange(const uint8_t* lower, const uint8_t* upper);
    void SetRange(int32_t slot, const uint8_t* lower, const uint8_t* upper) override;
    void GetRange(uint8_t* lower, uint8_t* upper);
    bool HasRange() override;
    void ClearRange() override;
    // Bounds from texts (index order: separated values; otherwise record
    // numbers); 0 or the conversion's failure (-46 for a record number).
    int32_t SetRangeText(int32_t slot, const std::u16string& lower, char16_t separator,
                         const std::u16string& upper) override;
    // The record of the first key of the index at or after the key that
    // lies in the view: its number, or 0 (the position stays). With exact
    // set only an equal key counts; without, exact tells whether it was.
    int32_t FindKey(int32_t slot, const uint8_t* key, bool& exact) override;
    // Chooses the index and range that narrow a condition (engine-language
    // text, or compiled code) best; nothing in marked order or with a range.
    void OptimizeRange(const std::u16string& condition);
    void ChooseIndexForCondition(std::string& code) override;
    // Saves and restores record, position, order, index and range on the
    // session's stack (matched pairs).
    void PushState() override;
    void PopState() override;
    // Takes the position, buffers, pending values and state of another
    // accessor of the same relation; modes 1 and 2 also the order and range,
    // mode 2 a copy of its marks, mode 1 its mark list itself.
    void CopyStateFrom(TVlxAccessor& source, int32_t mode);

    // ---- column values (VlxAccessorValues.cpp)

    // Memo and wide memo as a string, blob as byte text (null when empty),
    // other columns converted by the relation. 0 or the failure.
    int32_t GetVariant(int32_t column, TVlxVariant& value);
    // Memo, blob and wide memo become pending values; other columns are
    // converted by the relation.
    int32_t SetVariant(int32_t column, const TVlxVariant& value) override;
    // As SetVariant, other columns stored without conversion.
    int32_t StoreVariant(int32_t column, const TVlxVariant& value);
    int32_t SetBlobVariant(int32_t column, const TVlxVariant& value);
    // The language's read: in index order a key field's value is taken
    // from the current key; a value read from the record outside run mode
    // answers -1 ("not known now"), as the language expects.
    int32_t GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value) override;
    // The Part's answers of the read above: 0 from the key (or in run
    // mode), 1 from the record outside run mode.
    int32_t ReadFieldValue(uint8_t mode, int32_t column, TVlxVariant& value);
    // 1 for a non-empty text, 0 for none, or the failure.
    int32_t GetText(int32_t column, std::string& text);
    int32_t GetWideText(int32_t column, std::u16string& text) override;
    int32_t SetText(int32_t column, const std::string& text, bool isNull);
    int32_t SetWideText(int32_t column, const std::u16string& text, bool isNull) override;
    // External forms: 0 native bytes, 1 int32, 2 double, 3 zero-terminated
    // text, 4 short string, 5 zero-terminated wide text; at most
    // bufferLength bytes are written.
    int32_t GetFieldAsType(int32_t column, int32_t form, void* buffer, int32_t bufferLength, bool& present);
    int32_t SetFieldAsType(int32_t column, int32_t form, bool isNull, const void* value);
    // A column's raw value bytes and whether a value is present.
    int32_t GetFieldBytes(int32_t column, std::string& bytes, bool& present);
    int32_t SetFieldBytes(int32_t column, const std::string& bytes, bool isNull);

    // ---- memo and blob values (VlxAccessorBlobs.cpp)

    // A memo's text or a blob's bytes after its type word, cut to maximum
    // bytes (-1: none).
    int32_t GetMemoString(int32_t column, std::string& text, int32_t maximum) override;
    // A blob's bytes with its type word, cut to maximum bytes.
    int32_t GetBlobString(int32_t column, std::string& bytes, int32_t maximum) override;
    // A wide memo's text, cut to maximum characters (-1: none).
    int32_t GetWideMemoString(int32_t column, std::u16string& text, int32_t maximum) override;
    // The pending value of the column (a blob's starts with its type word).
    int32_t SetMemoString(int32_t column, const std::string& text) override;
    int32_t SetBlobString(int32_t column, const std::string& bytes) override;
    int32_t SetWideMemoString(int32_t column, const std::u16string& text) override;
    // Byte size (a blob's with its type word) or the failure.
    int64_t GetBlobSize(int32_t column) override;
    int32_t GetBlobTypeWord(int32_t column);
    bool IsBlobCached(int32_t column);
    // Chunked access: LoadBlob makes a value the one read (its byte length,
    // a blob's without the type word; the type word out), ReadBlobChunk
    // copies from it (a blob's offset -2 is its type word), EndBlobAccess
    // ends the read. SetBlobLength sizes a pending value for writing,
    // WriteBlobChunk writes into it, ResetBlobColumn ends the write. The
    // chunk operations answer the bytes copied, never more than the value
    // holds from the offset.
    int64_t LoadBlob(int32_t column, int32_t& typeWord);
    int32_t ReadBlobChunk(int64_t offset, int32_t count, void* destination);
    void EndBlobAccess();
    int32_t SetBlobLength(int32_t column, int64_t length);
    int32_t WriteBlobChunk(int64_t offset, int32_t count, const void* source);
    void ResetBlobColumn() { blobColumn_ = 0; }
    int32_t GetBlobColumn() const { return blobColumn_; }
    // Index of the column's entry, -1 when none.
    int32_t FindBlobEntry(int32_t column) const;
    // The column's entry, or a free one taken over, or a new one.
    int32_t AllocBlobEntry(int32_t column);
    const TVlxBlobDataList& GetBlobData() const { return blobData_; }

    // ---- copying columns (VlxAccessorAssign.cpp)

    // Copies columns of the source's current record into this accessor's
    // current record by a map of kColumnMapWords words (word 0 the number of
    // pairs, then the source and the target columns): 0, -49 for more than
    // 1000 pairs, or the failure of a pair or of the calculations.
    int32_t AssignColumns(TVlxAccessor& source, const uint16_t* map);

    // ---- editing (VlxAccessorEditing.cpp)

    int32_t NewRecord() override;
    int32_t DuplicateRecord();
    // With defaults a new record image with default values, else zeros; in
    // the record buffer, browsing, record number 0.
    void ClearRecord(bool defaults) override;
    int32_t Edit() override;
    int32_t Post() override;
    void Cancel() override;
    int32_t Delete() override;
    int32_t WriteNewRecord() override;
    int32_t WriteRecord(int32_t recordNo) override;
    // The caller vouches that no record holds the id (it holds the table's
    // write lock and knows every id the table holds): the next new record
    // written with this id is not looked up. Cleared by that write and by
    // the next new record image.
    void VouchIdFree(int32_t id) { vouchedId_ = id; }
    // Reads the current record into the record buffer (zeros below 1).
    int32_t LoadRecord();

    // ---- the relation's listener (VlxAccessorListener.cpp)

    std::string GetName() override { return name_; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override;
    void RecordModified(int32_t recordNo) override;
    void RecordsAdded() override;
    void TableEmptied() override;
    void CanDropIndex(int32_t slot, bool& allowed) override;
    void IndexDropped(int32_t slot) override;
    bool IsRecordInUse(int32_t recordNo) override;

private:
    // Buffers follow the relation's record size (a relation may open after
    // its accessor was made).
    void SizeBuffers();
    void AllocateKeyBuffers();
    size_t RecordSize() const;
    // Records an error with the table's name.
    int32_t Fail(int32_t code, const std::string& text);
    // A record is to get the image's record id: refused (30, the id named)
    // when another record than `recordNo` (0: a new record) holds it, else 0.
    // Not looked up when the record keeps the id it has (`stored`, its image
    // on file; none for a new record) or the id is `given` by the relation or
    // `vouched` free by the caller.
    int32_t RefuseTakenId(const uint8_t* image, const uint8_t* stored, int32_t recordNo, int32_t given = 0,
                          int32_t vouched = 0);
    std::string TableName() const;
    bool InIndexOrder() const { return accessPath_ == 2 && indexNo_ != VlxAccessor::kNoIndex; }
    // The current record image for reading: the edit buffer while the
    // record edited is current, else the record buffer, loaded.
    uint8_t* ReadImage();

    // Steps without the filter (VlxAccessorMoves.cpp).
    int32_t FirstStep();
    int32_t LastStep();
    int32_t NextStep();
    int32_t PriorStep();
    int32_t MarkedNeighbour(bool forward);
    // The slot, or the next (prior) one, that holds a record of the relation;
    // -1 when none does.
    int32_t UsableMark(int32_t slot, bool forward);
    int32_t PassesFilter();
    // Steps (first, then the following ones) until a record passes.
    int32_t FilteredMove(int32_t (TVlxAccessor::*first)(), int32_t (TVlxAccessor::*then)());
    int32_t CountRecords();
    // In index order the current key is made from the current record.
    void BuildCurrentKey();
    // After a deletion of the current record in marked order: the next
    // marked record from a slot that passes the filter, else the prior one.
    void MoveFromMarkSlot(int32_t slot);
    int32_t OptimizeRangeCode(std::string& code);

    // Memo and blob values.
    bool IsEditingCurrent() const { return recordNo_ >= 0 && recordNo_ == editRecordNo_; }
    // Pending values answer reads, except while the accessor stands on
    // another record than the one it edits or inserts.
    bool ReadsPending() const { return state_ == VlxAccessor::asBrowse || IsEditingCurrent(); }
    TVlxBlobData* BlobValue();
    // A memo, wide-memo or blob value as a language value (blob bytes as a
    // byte text, or widened one to one); false for other column types.
    bool ReadLargeValue(int32_t column, int32_t type, bool blobAsBytes, TVlxVariant& value, int32_t& result);
    // A query of the relation about a stored value under the read lock; a
    // failure is recorded.
    int32_t QueryStoredValue(int32_t column, int32_t (TVlxRelation::*query)(const uint8_t*, int32_t));
    int32_t AssignColumnsPass(TVlxAccessor& source, const uint16_t* map, int32_t pass);

    // Editing.
    int32_t InitNewRecordBuffer(std::vector<uint8_t>& image);
    void ClearBuffer(std::vector<uint8_t>& image);
    // Gives back the AutoInc id of the new record in the edit buffer.
    void ReleaseNewId();
    void EndEdit();
    bool CanInsert();

    uint16_t sessionNo_ = 0;
    std::string name_;
    TVlxRelation* relation_;
    int32_t recordNo_ = -1;
    int32_t position_ = -1;
    bool loaded_ = false;
    std::vector<uint8_t> recordBuffer_;
    int32_t editRecordNo_ = -1;
    std::vector<uint8_t> editBuffer_;
    TVlxBlobDataList blobData_;
    int32_t savedRecordNo_ = -1;
    // The record id the relation gave the last new record image (0: none);
    // a new record with any other id is checked against the ids in use.
    int32_t assignedId_ = 0;
    // The id VouchIdFree named for the next new record (0: none).
    int32_t vouchedId_ = 0;
    uint8_t state_ = VlxAccessor::asBrowse;
    bool currentDeleted_ = false;
    std::vector<uint8_t> currentKey_;
    uint8_t indexNo_ = VlxAccessor::kNoIndex;
    uint8_t accessPath_ = apPhysical;
    IVlxSearchCondition* filter_ = nullptr;
    std::unique_ptr<TVlxBookmarkList> marks_;
    std::vector<uint8_t> lowerKey_;
    std::vector<uint8_t> upperKey_;
    std::unique_ptr<TVlxFulltextResult> fulltextResult_;
    int32_t blobColumn_ = 0;
    bool blobWriting_ = false;
    bool blobTransient_ = false;
    // The value being read or written: an entry of blobData_, or (-1) the
    // transient value of a read, kept apart so that a read never touches a
    // pending value.
    int32_t blobEntry_ = -1;
    TVlxBlobData transient_;
};
