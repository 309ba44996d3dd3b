// A dataset over rows kept in memory, for the layer's tests. It implements
// the hooks the way a cursor-based dataset does (a cursor that stands
// before the first row, on a row, or after the last one; record buffers
// with a record image, the calculated area and a bookmark; key entry with
// its own key buffer) and writes every hook call into `log`, so a test sees
// how the layer drives it.
#pragma once

#include "DBErrors.h"
#include "DataSet.h"
#include "FieldsBlob.h"
#include "SysDateTime.h"
#include "TStream.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Keeps rows as byte images and lets the base class page through them with record buffers. A read
// goes from rows_ through GetRecord and ReadRow into a buffer, where the filter may reject it;
// field access then picks the buffer that fits the dataset's state, and InternalPost copies the
// edited buffer back into the row. Rows are found again by a lasting id that serves as the
// bookmark, so positions may shift without harm. Blob values travel beside the images, in a map
// keyed by buffer address. Columns must be defined before rows are added, and only while the
// dataset is closed.
class TMemoryDataSet : public TDataSet {
public:
    struct Column {
        std::string name;
        TFieldType type;
        int32_t size = 0;
        bool required = false;
    };

    explicit TMemoryDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
    // Closes here because InternalClose and FreeRecordBuffer are virtual and would no longer reach
    // this class from the base destructor.
    ~TMemoryDataSet() override
    {
        MarkDestroying();
        Close();
    }

    // Rows already stored are not converted to the new layout, so call this before AddRow.
    // Resetting the updated mark makes the field definitions be read from the new columns.
    void DefineColumns(std::vector<Column> columns)
    {
        CheckInactive();
        columns_ = std::move(columns);
        Layout();
        FieldDefs().SetUpdated(false);
    }

    // A row straight into the storage (values in column order; null or
    // empty leaves a column without a value).
    void AddRow(std::initializer_list<Variant> values)
    {
        Row row;
        row.id = nextId_++;
        // A zeroed image means that no column has a value, because the flag byte of each column is
        // 0. Encode then fills in just the values that are given.
        row.image.assign(static_cast<size_t>(recordSize_), 0);
        int32_t c = 0;
        for (const Variant& v : values)
            Encode(row, c++, v);
        rows_.push_back(std::move(row));
    }

    // What the storage holds, read without the dataset's buffers.
    int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
    // Takes zero-based indexes; a row out of range raises std::out_of_range from at().
    Variant Stored(int32_t row, int32_t column) const
    {
        return Decode(rows_.at(static_cast<size_t>(row)), column);
    }

    void SetReadOnly(bool value) { readOnly_ = value; }
    // InternalOpen fails after it took its key buffer.
    bool failOpen = false;
    std::vector<std::string> log;
    // Goes up in AllocRecordBuffer and down in FreeRecordBuffer, so 0 after closing means that
    // every buffer was returned.
    int32_t liveBuffers = 0;

    // Key entry on the first column.
    void SetKey()
    {
        CheckBrowseMode();
        // Starts with an empty key. Once the state is dsSetKey, StateBuffer sends field values
        // into this buffer instead of the active record.
        InternalInitRecord(keyBuffer_);
        SetState(dsSetKey);
        DataEvent(deDataSetChange, 0);
    }
    // Searches the stored rows for the key entered after SetKey and moves there; without a match
    // it returns false and leaves cursor_ alone. It goes through the rows in storage order and
    // does not ask the filter.
    bool GotoKey()
    {
        CheckBrowseMode();
        // The cursor is about to be moved directly, so the base class must not go on assuming that
        // it matches the active record.
        CursorPosChanged();
        // The first column starts at offset 0, so its flag byte and value can be compared in one
        // go: 1 + 4 = 5 bytes for an integer. A key without a value matches a row without one,
        // since both are all zeros.
        const int32_t size = ColumnBytes(0) + 1;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (std::memcmp(rows_[i].image.data(), keyBuffer_, static_cast<size_t>(size)) == 0) {
                cursor_ = static_cast<int32_t>(i);
                Resync({rmExact, rmCenter});
                return true;
            }
        }
        return false;
    }
    void Post() override
    {
        TDataSet::Post();
        // Key entry is a state of this class, so it is ended here after the base class has done
        // its part; Cancel does the same.
        if (State() == dsSetKey)
            EndKeyMode();
    }
    void Cancel() override
    {
        TDataSet::Cancel();
        if (State() == dsSetKey)
            EndKeyMode();
    }

    void SetFiltered(bool value) override
    {
        // A closed dataset only keeps the setting, since there are no records to reread.
        if (!Active()) {
            TDataSet::SetFiltered(value);
            return;
        }
        CheckBrowseMode();
        if (value == Filtered())
            return;
        TDataSet::SetFiltered(value);
        // The records in the window were chosen under the old setting, so the dataset starts over
        // from the first row.
        First();
    }

    bool BookmarkValid(const TBookmark& bookmark) override
    {
        // The size is checked first because IdOf reads four bytes. The bookmark of a deleted row
        // is invalid, as its id is no longer found.
        return bookmark.size() == 4 && IndexOfId(IdOf(bookmark.data())) >= 0;
    }
    // Orders by current position in storage, not by id. An empty bookmark sorts after one that is
    // not empty, and two empty ones are equal.
    int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override
    {
        if (a.empty() || b.empty())
            return a.empty() && b.empty() ? 0 : a.empty() ? 1 : -1;
        const int32_t x = IndexOfId(IdOf(a.data())), y = IndexOfId(IdOf(b.data()));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Record numbers start at 1 and count stored rows, filtered or not: 3 puts the cursor on index
    // 2.
    void SetRecNo(int32_t value) override
    {
        CheckBrowseMode();
        if (value < 1 || value > RowCount())
            DatabaseErrorFmt("Record %d not found", {value}, this);
        cursor_ = value - 1;
        Resync({rmCenter});
    }
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool GetFieldData(TField* field, void* buffer) override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField* field, const void* buffer) override;
    using TDataSet::SetFieldData;

    // Exposed for the window tests.
    int32_t WindowActive() const { return ActiveRecord(); }
    int32_t WindowRecords() const { return BufferedRecords(); }
    int32_t WindowSize() const { return BufferCount(); }

protected:
    TRecordBuffer AllocRecordBuffer() override
    {
        ++liveBuffers;
        // The parentheses zero the buffer, so it starts without values in the record image and in
        // the calculated area.
        return new uint8_t[static_cast<size_t>(BufferSize())]();
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override
    {
        // The blob entry goes with the buffer; otherwise a later buffer at the same address would
        // inherit its values.
        blobs_.erase(buffer);
        delete[] buffer;
        buffer = nullptr;
        --liveBuffers;
    }
    int32_t GetRecordSize() override { return recordSize_; }

    // Moves the cursor and fills the buffer, repeating the step until a row passes the filter or
    // an end is reached. With three rows and the cursor at -1, gmNext gives rows 0, 1 and 2, then
    // sets the cursor to 3 and returns grEOF; gmPrior from there returns to row 2.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override
    {
        const int32_t n = RowCount();
        for (;;) {
            TGetResult result;
            switch (mode) {
            case gmCurrent:
                // A cursor at -1 stands before the first row and one at the row count stands after
                // the last, so in an empty dataset it is always on one of the two sides.
                result = cursor_ >= 0 && cursor_ < n ? grOK : cursor_ < 0 ? grBOF : grEOF;
                break;
            case gmNext:
                if (cursor_ < n - 1) {
                    ++cursor_;
                    result = grOK;
                } else {
                    cursor_ = n;
                    result = grEOF;
                }
                break;
            default:
                if (cursor_ > 0) {
                    --cursor_;
                    result = grOK;
                } else {
                    cursor_ = -1;
                    result = grBOF;
                }
                break;
            }
            if (result == grOK) {
                ReadRow(buffer, cursor_);
                if (!Accepted(buffer)) {
                    // The current row cannot be exchanged for another, so a rejected one is an
                    // error; the other modes go on to the next candidate.
                    if (mode == gmCurrent)
                        result = grError;
                    else
                        continue;
                }
            }
            // Both tables are indexed by enum value and must keep the order of the enumerators.
            // Skipped rows are not logged, only the final result of the call.
            static const char* const kModes[] = {"gmCurrent", "gmNext", "gmPrior"};
            static const char* const kResults[] = {"grOK", "grBOF", "grEOF", "grError"};
            log.push_back(std::string("GetRecord(") + kModes[mode] + ")=" + kResults[result]);
            return result;
        }
    }

    void InternalOpen() override
    {
        log.push_back("InternalOpen");
        open_ = true;
        // Marks the definitions as out of date so that Update reads the columns again at each
        // opening.
        FieldDefs().SetUpdated(false);
        FieldDefs().Update();
        // Default fields must exist before BindFields can tie them to the columns.
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        SetBookmarkSize(4);
        // Taken after the fields are bound, because the buffer size includes the calculated area.
        keyBuffer_ = AllocRecordBuffer();
        cursor_ = -1;
        if (failOpen)
            DatabaseError("cannot open", this);
    }
    void InternalClose() override
    {
        log.push_back("InternalClose");
        // The buffer may be missing if opening failed early. FreeRecordBuffer also sets the
        // pointer to null, so a second close does not free it again.
        if (keyBuffer_)
            FreeRecordBuffer(keyBuffer_);
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
        open_ = false;
    }
    bool IsCursorOpen() override { return open_; }
    void InternalInitFieldDefs() override
    {
        log.push_back("InternalInitFieldDefs");
        FieldDefs().Clear();
        for (size_t i = 0; i < columns_.size(); ++i) {
            TFieldDef* def
                = FieldDefs().Add(columns_[i].name, columns_[i].type, columns_[i].size, columns_[i].required);
            // Field numbers start at 1, so the column index is always FieldNo() - 1; field access
            // relies on a number above 0 to tell a stored field from a calculated one.
            def->SetFieldNo(static_cast<int32_t>(i) + 1);
        }
    }
    void InternalFirst() override
    {
        log.push_back("InternalFirst");
        // Stands before the first row, not on it, so that the next gmNext delivers row 0.
        // InternalLast mirrors this for gmPrior.
        cursor_ = -1;
    }
    void InternalLast() override
    {
        log.push_back("InternalLast");
        cursor_ = RowCount();
    }
    void InternalSetToRecord(TRecordBuffer buffer) override
    {
        const int32_t at = IndexOfId(IdOf(buffer + InfoOffset()));
        // If the row of the buffer no longer exists the cursor stays where it is, whereas
        // InternalGotoBookmark raises an error.
        if (at >= 0)
            cursor_ = at;
    }
    void InternalGotoBookmark(const void* bookmark) override
    {
        const int32_t at = IndexOfId(IdOf(bookmark));
        if (at < 0)
            DatabaseError(DBMessages::BookmarkNotFound, this);
        cursor_ = at;
    }
    void GetBookmarkData(TRecordBuffer buffer, void* data) override
    {
        std::memcpy(data, buffer + InfoOffset(), 4);
    }
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override
    {
        std::memcpy(buffer + InfoOffset(), data, 4);
    }
    // The flag is kept in the byte right after the four-byte id.
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override
    {
        return static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4]);
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override
    {
        buffer[InfoOffset() + 4] = static_cast<uint8_t>(flag);
    }
    // Clears the stored values and blobs only. The calculated area has its own ClearCalcFields,
    // and the bookmark behind it is left alone.
    void InternalInitRecord(TRecordBuffer buffer) override
    {
        std::memset(buffer, 0, static_cast<size_t>(recordSize_));
        blobs_[buffer].clear();
    }
    void ClearCalcFields(TRecordBuffer buffer) override
    {
        std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
    }
    void InternalEdit() override { log.push_back("InternalEdit"); }
    void InternalInsert() override { log.push_back("InternalInsert"); }
    void InternalCancel() override { log.push_back("InternalCancel"); }
    // Writes the active buffer back to storage. An edited row is replaced in place and keeps its
    // id, so its bookmarks stay valid; a new row gets a fresh id and a position taken from the
    // bookmark flag. In both cases the cursor ends on the written row.
    void InternalPost() override
    {
        TRecordBuffer buffer = ActiveBuffer();
        if (State() == dsEdit) {
            log.push_back("InternalPost(dsEdit)");
            const int32_t at = IndexOfId(IdOf(buffer + InfoOffset()));
            rows_[static_cast<size_t>(at)].image.assign(buffer, buffer + recordSize_);
            rows_[static_cast<size_t>(at)].blobs = blobs_[buffer];
            cursor_ = at;
            return;
        }
        log.push_back("InternalPost(dsInsert)");
        // Checked before an id is used up or a row is inserted, so a refused record leaves storage
        // unchanged.
        CheckRequired(buffer);
        Row row;
        row.id = nextId_++;
        row.image.assign(buffer, buffer + recordSize_);
        row.blobs = blobs_[buffer];
        // The end is the default and holds for bfEOF, and also when the neighbouring row is gone.
        // With bfBOF the row goes to the front, otherwise before the row whose id the buffer
        // carries: on the row at index 1, the new one takes index 1 and the old one moves to 2.
        int32_t at = RowCount();
        if (GetBookmarkFlag(buffer) == bfBOF) {
            at = 0;
        } else if (GetBookmarkFlag(buffer) != bfEOF) {
            const int32_t before = IndexOfId(IdOf(buffer + InfoOffset()));
            if (before >= 0)
                at = before;
        }
        rows_.insert(rows_.begin() + at, std::move(row));
        cursor_ = at;
    }
    void InternalDelete() override
    {
        log.push_back("InternalDelete");
        const int32_t at = IndexOfId(IdOf(ActiveBuffer() + InfoOffset()));
        rows_.erase(rows_.begin() + at);
        // The cursor now stands on the row that followed. If the last row was deleted it equals
        // the row count, which means after the end.
        cursor_ = at;
    }
    // Appends at the end whatever the flag says, and does not move the cursor.
    void InternalAddRecord(const void* buffer, bool) override
    {
        Row row;
        row.id = nextId_++;
        row.image.assign(static_cast<const uint8_t*>(buffer),
                         static_cast<const uint8_t*>(buffer) + recordSize_);
        rows_.push_back(std::move(row));
    }
    bool GetCanModify() override { return !readOnly_; }
    int32_t GetRecordCount() override
    {
        CheckActive();
        // Without an active filter the number of stored rows is the answer and nothing needs to be
        // read.
        if (!Filtered() || !OnFilterRecord())
            return RowCount();
        // Counting uses a buffer of its own and row indexes, so neither the cursor nor the window
        // of records changes.
        TRecordBuffer buffer = AllocRecordBuffer();
        int32_t count = 0;
        for (int32_t i = 0; i < RowCount(); ++i) {
            ReadRow(buffer, i);
            if (Accepted(buffer))
                ++count;
        }
        FreeRecordBuffer(buffer);
        return count;
    }
    int32_t GetRecNo() override
    {
        CheckActive();
        // A record that is not a stored row, such as one being inserted, has no number.
        if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
            return -1;
        return IndexOfId(IdOf(ActiveBuffer() + InfoOffset())) + 1;
    }
    // FindFirst and friends ask OnFilterRecord whether or not Filtered is on.
    bool FindRecord(bool restart, bool goForward) override
    {
        CheckBrowseMode();
        SetFound(false);
        // Brings the cursor to the active record, so that a search without restart goes on from
        // what the user sees.
        UpdateCursorPos();
        CursorPosChanged();
        if (restart) {
            if (goForward)
                InternalFirst();
            else
                InternalLast();
        }
        // Makes Accepted ask the filter handler even when Filtered is off. It must be reset on
        // every way out, or later ordinary reads would be filtered as well.
        findAll_ = true;
        TGetResult result;
        try {
            // Reads into the scratch buffer, so a search without a hit does not overwrite a record
            // of the window. Only a hit resyncs the window to the cursor.
            result = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true);
        } catch (...) {
            findAll_ = false;
            throw;
        }
        findAll_ = false;
        if (result == grOK) {
            Resync({rmExact, rmCenter});
            SetFound(true);
        }
        return Found();
    }

private:
    struct Row {
        // Given out from nextId_, which only counts up, so the id of a deleted row is not used
        // again in this dataset.
        int32_t id = 0;
        // For each column one flag byte, 1 if there is a value, followed by the bytes of the
        // value.
        std::vector<uint8_t> image;
        // Blob values by zero-based column index; a missing or an empty entry counts as no value.
        std::map<int32_t, std::string> blobs;
    };
    friend class TMemoryBlobStream;

    static bool IsBlobType(TFieldType type)
    {
        return type == Db::ftMemo || type == Db::ftBlob || type == Db::ftWideMemo;
    }
    // Size of a value without its flag byte. Strings include room for the terminator, so size 20
    // takes 21 bytes, or 42 as a wide string. Blob types fall to the default of 0, as their
    // content is not in the image.
    int32_t ColumnBytes(size_t c) const
    {
        const Column& col = columns_[c];
        switch (col.type) {
        case Db::ftString:
            return col.size + 1;
        case Db::ftWideString:
            return (col.size + 1) * 2;
        case Db::ftSmallint:
        case Db::ftWord:
        case Db::ftBoolean:
            return 2;
        case Db::ftInteger:
        case Db::ftAutoInc:
        case Db::ftDate:
        case Db::ftTime:
            return 4;
        case Db::ftLargeint:
        case Db::ftFloat:
        case Db::ftCurrency:
        case Db::ftDateTime:
            return 8;
        default:
            return 0;
        }
    }
    // Puts the columns one after another, each with its flag byte in front. An integer and a
    // string of size 20 get the offsets 0 and 5 and a record size of 5 + 22 = 27.
    void Layout()
    {
        offsets_.clear();
        recordSize_ = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            offsets_.push_back(recordSize_);
            recordSize_ += 1 + ColumnBytes(c);
        }
    }
    // A buffer holds the record image, then the calculated area, then eight bytes of which the
    // first four are the row id and the fifth is the bookmark flag.
    int32_t InfoOffset() const { return recordSize_ + CalcFieldsSize(); }
    int32_t BufferSize() const { return InfoOffset() + 8; }
    static int32_t IdOf(const void* p)
    {
        int32_t id;
        // Copies instead of casting, because the position in the buffer need not be aligned for an
        // int32_t.
        std::memcpy(&id, p, 4);
        return id;
    }
    int32_t IndexOfId(int32_t id) const
    {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == id)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Fills a buffer completely from one stored row. The calculated fields come last, since their
    // handler may read the values copied before.
    void ReadRow(TRecordBuffer buffer, int32_t index)
    {
        const Row& row = rows_[static_cast<size_t>(index)];
        std::memcpy(buffer, row.image.data(), static_cast<size_t>(recordSize_));
        blobs_[buffer] = row.blobs;
        std::memcpy(buffer + InfoOffset(), &row.id, 4);
        SetBookmarkFlag(buffer, bfCurrent);
        GetCalcFields(buffer);
    }
    bool Accepted(TRecordBuffer buffer)
    {
        if (!(Filtered() || findAll_) || !OnFilterRecord())
            return true;
        bool accept = true;
        // In dsFilter StateBuffer returns filterBuffer_, so the handler sees the candidate row and
        // not the active record. The old state is restored even if the handler raises an error.
        const TDataSetState saved = SetTempState(dsFilter);
        filterBuffer_ = buffer;
        try {
            OnFilterRecord()(this, accept);
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        return accept;
    }
    void EndKeyMode()
    {
        // Linked controls get the chance to hand over pending input while the state is still
        // dsSetKey and the key buffer still receives it.
        DataEvent(deCheckBrowseMode, 0);
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
    }
    void CheckRequired(TRecordBuffer buffer)
    {
        // Blob columns are skipped because Encode and the blob stream leave their flag byte at 0
        // even when there is a value.
        for (size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].required && !IsBlobType(columns_[c].type) && buffer[offsets_[c]] == 0)
                DatabaseErrorFmt(DBMessages::FieldRequired, {columns_[c].name}, this);
    }
    // The buffer field values go to in this state.
    TRecordBuffer StateBuffer()
    {
        switch (State()) {
        case dsBrowse:
        case dsBlockRead:
            // An empty dataset has no record to read, so the callers get null and report no value.
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
            return ActiveBuffer();
        case dsSetKey:
            return keyBuffer_;
        case dsCalcFields:
            return CalcBuffer();
        case dsFilter:
            return filterBuffer_;
        default:
            return nullptr;
        }
    }
    void Encode(Row& row, int32_t c, const Variant& v);
    Variant Decode(const Row& row, int32_t c) const;

    std::vector<Column> columns_;
    std::vector<int32_t> offsets_;
    std::vector<Row> rows_;
    // Blob values of each live buffer, keyed by its address. ReadRow fills an entry, InternalPost
    // copies it to the row and FreeRecordBuffer removes it.
    std::map<TRecordBuffer, std::map<int32_t, std::string>> blobs_;
    int32_t recordSize_ = 0;
    int32_t nextId_ = 1;
    int32_t cursor_ = -1;
    bool open_ = false;
    bool readOnly_ = false;
    // True only while FindRecord reads.
    bool findAll_ = false;
    TRecordBuffer keyBuffer_ = nullptr;
    // Borrowed from the caller of Accepted and not owned, unlike keyBuffer_.
    TRecordBuffer filterBuffer_ = nullptr;
};

// A blob value of one record buffer as a memory stream; what is written
// goes back to the buffer when the stream goes.
class TMemoryBlobStream : public TMemoryStream {
public:
    // The stream keeps plain pointers to the dataset, the field and the buffer, so it must be
    // destroyed before any of them.
    TMemoryBlobStream(TMemoryDataSet* dataSet, TField* field, TRecordBuffer buffer, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), buffer_(buffer)
    {
        if (mode == bmRead) {
            const std::string& value = dataSet_->blobs_[buffer_][field_->FieldNo() - 1];
            // Calls the base version by name, because the override would mark the stream as
            // modified and write the value back after a mere read.
            TMemoryStream::Write(value.data(), static_cast<int32_t>(value.size()));
            Seek(0, soBeginning);
        } else {
            // Marked at once, so opening a stream for writing and closing it without a write
            // clears the value.
            modified_ = true;
        }
    }
    ~TMemoryBlobStream() override
    {
        if (!modified_)
            return;
        dataSet_->blobs_[buffer_][field_->FieldNo() - 1] = AsString();
        if (auto* blob = dynamic_cast<TBlobField*>(field_))
            blob->SetModified(true);
        // An exception that leaves a destructor ends the program, so errors from listeners stop
        // here.
        try {
            dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
        } catch (...) {
        }
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        modified_ = true;
        return TMemoryStream::Write(buffer, count);
    }

private:
    TMemoryDataSet* dataSet_;
    TField* field_;
    TRecordBuffer buffer_;
    bool modified_ = false;
};

inline std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    if (mode != bmRead && State() != dsEdit && State() != dsInsert)
        DatabaseError(DBMessages::NotEditing, this);
    TRecordBuffer buffer = StateBuffer();
    // Without a record the caller still gets a valid stream, just an empty one tied to no buffer.
    if (!buffer)
        return std::make_unique<TMemoryStream>();
    return std::make_unique<TMemoryBlobStream>(this, field, buffer, mode);
}

// Returns whether the field has a value and copies it if a buffer is given; a null buffer only
// asks. For blob fields the answer is all there is, as their content comes through
// CreateBlobStream.
inline bool TMemoryDataSet::GetFieldData(TField* field, void* buffer)
{
    TRecordBuffer record = StateBuffer();
    if (!record)
        return false;
    if (field->FieldNo() > 0) {
        const auto c = static_cast<size_t>(field->FieldNo() - 1);
        if (IsBlobType(columns_[c].type))
            return !blobs_[record][static_cast<int32_t>(c)].empty();
        const uint8_t* p = record + offsets_[c];
        if (p[0] == 0)
            return false;
        if (buffer)
            std::memcpy(buffer, p + 1, static_cast<size_t>(ColumnBytes(c)));
        return true;
    }
    // Calculated fields lie behind the record image at their own offset, with the same leading
    // flag byte.
    const uint8_t* p = record + recordSize_ + field->Offset();
    if (p[0] == 0)
        return false;
    if (buffer)
        std::memcpy(buffer, p + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

inline void TMemoryDataSet::SetFieldData(TField* field, const void* buffer)
{
    const TDataSetState state = State();
    if ((state < dsEdit || state > dsNewValue) && state != dsInternalCalc)
        DatabaseError(DBMessages::NotEditing, this);
    TRecordBuffer record = StateBuffer();
    if (field->FieldNo() > 0) {
        // While calculated fields are being worked out, stored columns may be read but not
        // changed.
        if (state == dsCalcFields)
            DatabaseError(DBMessages::NotEditing, this);
        if (field->Required() && !buffer)
            DatabaseErrorFmt(DBMessages::FieldRequired, {field->DisplayName()}, this);
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseErrorFmt(DBMessages::FieldReadOnly, {field->DisplayName()}, this);
        // Runs before the first byte is changed, so a value that is refused leaves the record as
        // it was.
        field->Validate(buffer);
        const auto c = static_cast<size_t>(field->FieldNo() - 1);
        uint8_t* p = record + offsets_[c];
        p[0] = buffer ? 1 : 0;
        // Clearing a field also zeroes its value bytes, so it looks just like a column that never
        // had a value; GotoKey compares these bytes.
        std::memset(p + 1, 0, static_cast<size_t>(ColumnBytes(c)));
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(ColumnBytes(c)));
    } else {
        uint8_t* p = record + recordSize_ + field->Offset();
        p[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // Calculating and filtering happen while records are being read, so changes made there are not
    // announced.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

inline void TMemoryDataSet::Encode(Row& row, int32_t c, const Variant& v)
{
    const Column& col = columns_[static_cast<size_t>(c)];
    // Nothing to write: the image was zeroed in AddRow, so the flag byte already says there is no
    // value.
    if (v.IsNull() || v.IsEmpty())
        return;
    if (IsBlobType(col.type)) {
        row.blobs[c] = v.AsString();
        return;
    }
    uint8_t* p = row.image.data() + offsets_[static_cast<size_t>(c)];
    p[0] = 1;
    uint8_t* d = p + 1;
    switch (col.type) {
    case Db::ftString: {
        // Cut to the column size, so at least one zero byte remains as the terminator that Decode
        // relies on.
        const std::string s = v.AsString().substr(0, static_cast<size_t>(col.size));
        std::memcpy(d, s.data(), s.size());
        break;
    }
    case Db::ftWideString: {
        const std::u16string s = v.AsWideString().substr(0, static_cast<size_t>(col.size));
        std::memcpy(d, s.data(), s.size() * 2);
        break;
    }
    case Db::ftSmallint:
    case Db::ftWord: {
        const auto x = static_cast<int16_t>(v.AsInteger());
        std::memcpy(d, &x, 2);
        break;
    }
    case Db::ftBoolean: {
        const int16_t x = v.AsBoolean() ? 1 : 0;
        std::memcpy(d, &x, 2);
        break;
    }
    case Db::ftInteger:
    case Db::ftAutoInc: {
        const int32_t x = v.AsInteger();
        std::memcpy(d, &x, 4);
        break;
    }
    case Db::ftLargeint: {
        const int64_t x = v.AsInt64();
        std::memcpy(d, &x, 8);
        break;
    }
    case Db::ftFloat:
    case Db::ftCurrency: {
        const double x = v.AsDouble();
        std::memcpy(d, &x, 8);
        break;
    }
    case Db::ftDate: {
        // Dates are stored as a day count, times as milliseconds of the day, and a date with time
        // as one count of milliseconds held in a double.
        const int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Date;
        std::memcpy(d, &x, 4);
        break;
    }
    case Db::ftTime: {
        const int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Time;
        std::memcpy(d, &x, 4);
        break;
    }
    case Db::ftDateTime: {
        const double x = TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime()));
        std::memcpy(d, &x, 8);
        break;
    }
    default:
        break;
    }
}

// Reverses Encode for the tests. Null means that the column has no value, while a type without a
// case of its own gives Unassigned, so the two can be told apart.
inline Variant TMemoryDataSet::Decode(const Row& row, int32_t c) const
{
    const Column& col = columns_[static_cast<size_t>(c)];
    if (IsBlobType(col.type)) {
        const auto it = row.blobs.find(c);
        // An empty blob reads as null, in line with GetFieldData.
        return it == row.blobs.end() || it->second.empty() ? Variant::Null() : Variant(it->second);
    }
    const uint8_t* p = row.image.data() + offsets_[static_cast<size_t>(c)];
    if (p[0] == 0)
        return Variant::Null();
    const uint8_t* d = p + 1;
    switch (col.type) {
    case Db::ftString:
        return Variant(std::string(reinterpret_cast<const char*>(d)));
    case Db::ftSmallint:
    case Db::ftBoolean: {
        int16_t x;
        std::memcpy(&x, d, 2);
        return col.type == Db::ftBoolean ? Variant(x != 0) : Variant(static_cast<int32_t>(x));
    }
    case Db::ftInteger:
    case Db::ftAutoInc: {
        int32_t x;
        std::memcpy(&x, d, 4);
        return Variant(x);
    }
    case Db::ftLargeint: {
        int64_t x;
        std::memcpy(&x, d, 8);
        return Variant(x);
    }
    case Db::ftFloat: {
        double x;
        std::memcpy(&x, d, 8);
        return Variant(x);
    }
    case Db::ftDate: {
        int32_t x;
        std::memcpy(&x, d, 4);
        return Variant(x); // the native day count
    }
    case Db::ftDateTime: {
        double x;
        std::memcpy(&x, d, 8);
        return Variant(x); // the native milliseconds
    }
    default:
        return Variant::Unassigned();
    }
}
