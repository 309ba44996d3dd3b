// Memo, blob and wide-memo values of the accessor's current record and its
// cache of them. A value written for the record being edited, inserted or
// prepared waits in BlobData until the record is written (the relation
// stores it then); a value read for the current record is held only for the
// duration of that read.
//
// Lengths are bytes for all three kinds (a wide memo of n characters has
// 2n); a blob's stored bytes begin with its two-byte type word.
#include "VlxAccessor.h"

#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The gate for LoadBlob, SetBlobLength and SetWideMemoString: a column of another type fails there
// with 168 before any lock is taken or cache entry allocated.
bool IsBlobType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

// The byte length of a value and its type word, as a read gives them: a
// blob's without its type word, a blob shorter than the word empty.
int64_t MeasureValue(int32_t type, const TVlxBlobData& value, int32_t& typeWord)
{
    typeWord = 0;
    switch (type) {
    case ftMemo:
        return static_cast<int64_t>(value.Data.size());
    case ftBlob:
        if (value.Data.size() < 2)
            return 0;
        // The word is read low byte first: stored bytes 01 02 give 513. A blob of 6 stored bytes
        // then has a length of 4.
        typeWord = kxLE::GetU16(reinterpret_cast<const uint8_t*>(value.Data.data()));
        return static_cast<int64_t>(value.Data.size()) - 2;
    case ftWideMemo:
        return 2 * static_cast<int64_t>(value.WideData.size());
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- entries

int32_t TVlxAccessor::FindBlobEntry(int32_t column) const
{
    // An entry whose Column is zero or less is free, so the test for a positive column keeps a bad
    // column number from matching one.
    for (size_t i = 0; i < blobData_.size(); ++i)
        if (blobData_[i].Column == column && column > 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Gives an index, not a pointer, because push_back may move the entries. An entry found for the
// same column keeps its old contents; only a reused free one is emptied.
int32_t TVlxAccessor::AllocBlobEntry(int32_t column)
{
    for (size_t i = 0; i < blobData_.size(); ++i) {
        TVlxBlobData& entry = blobData_[i];
        if (entry.Column == column)
            return static_cast<int32_t>(i);
        if (entry.Column <= 0) {
            entry.Column = column;
            entry.Data.clear();
            entry.WideData.clear();
            return static_cast<int32_t>(i);
        }
    }
    TVlxBlobData entry;
    entry.Column = column;
    blobData_.push_back(entry);
    return static_cast<int32_t>(blobData_.size()) - 1;
}

// Resolves the value opened for chunked access. No column means nothing is open, a negative entry
// means transient_, and otherwise the entry in blobData_. The pointer holds only until blobData_
// grows or is cleared, so callers fetch it anew for each chunk.
TVlxBlobData* TVlxAccessor::BlobValue()
{
    if (blobColumn_ <= 0)
        return nullptr;
    if (blobEntry_ < 0)
        return &transient_;
    // blobData_ can have been cleared since the entry was opened, so a stale index yields nothing.
    if (blobEntry_ >= static_cast<int32_t>(blobData_.size()))
        return nullptr;
    return &blobData_[static_cast<size_t>(blobEntry_)];
}

bool TVlxAccessor::IsBlobCached(int32_t column)
{
    return IsEditingCurrent() && FindBlobEntry(column) >= 0;
}

// ---------------------------------------------------------------- chunked reading

int64_t TVlxAccessor::LoadBlob(int32_t column, int32_t& typeWord)
{
    // Opens a column's value for ReadBlobChunk and returns its length. A positive result leaves
    // the value open until EndBlobAccess; zero or a negative error leaves nothing open, and chunk
    // reads then return 0.
    typeWord = 0;
    EndBlobAccess();
    const int32_t type = relation_->GetColumnType(column);
    // A pending value wins over the stored one, even when it is empty: its length of 0 is returned
    // and the table is not asked.
    const int32_t found = ReadsPending() ? FindBlobEntry(column) : -1;
    if (found >= 0) {
        const int64_t length = MeasureValue(type, blobData_[static_cast<size_t>(found)], typeWord);
        if (length > 0) {
            blobColumn_ = column;
            blobEntry_ = found;
            blobWriting_ = false;
            blobTransient_ = false;
        }
        return length;
    }
    if (!IsBlobType(type))
        return Fail(168, relation_->GetColumnName(column));
    const int16_t granted = relation_->BeginRead();
    if (granted < 0)
        return granted;
    // The reference is read afresh with the value, so that both agree when
    // others write the table; the record buffer keeps what the caller
    // changed in it.
    std::vector<uint8_t> fresh;
    const uint8_t* image = nullptr;
    // Only a stored record that is not being edited is read again. For an edited or new record the
    // buffer is the image that counts.
    if (recordNo_ > 0 && !IsEditingCurrent()) {
        fresh.assign(RecordSize() + 1, 0);
        const int16_t read = relation_->ReadRecord(recordNo_, fresh.data());
        if (read < 0) {
            relation_->EndRead();
            return read;
        }
        image = fresh.data();
    } else {
        image = GetRecordBuffer();
    }
    transient_ = TVlxBlobData();
    transient_.Column = column;
    int32_t result = 0;
    if (type == ftMemo)
        result = relation_->ReadMemoField(image, column, 1, -1, transient_.Data);
    else if (type == ftBlob)
        result = relation_->ReadBlobField(image, column, transient_.Data);
    else
        result = relation_->ReadWideMemoField(image, column, transient_.WideData);
    // Released before the result is looked at, so that a failed read does not keep the lock. The
    // value is already copied into transient_.
    relation_->EndRead();
    if (result < 0) {
        transient_ = TVlxBlobData();
        return result;
    }
    const int64_t length = MeasureValue(type, transient_, typeWord);
    if (length <= 0) {
        transient_ = TVlxBlobData();
        return length;
    }
    blobColumn_ = column;
    // With blobColumn_ set, -1 sends BlobValue to transient_; blobTransient_ makes EndBlobAccess
    // free it.
    blobEntry_ = -1;
    blobWriting_ = false;
    blobTransient_ = true;
    return length;
}

// Copies at most count bytes and returns how many; 0 means nothing is open or the offset is
// outside the value. The destination must have room for count bytes.
int32_t TVlxAccessor::ReadBlobChunk(int64_t offset, int32_t count, void* destination)
{
    const TVlxBlobData* value = BlobValue();
    if (value == nullptr || count <= 0)
        return 0;
    const int32_t type = relation_->GetColumnType(blobColumn_);
    const char* bytes = value->Data.data();
    int64_t size = static_cast<int64_t>(value->Data.size());
    int64_t from = offset;
    if (type == ftBlob) {
        // Offsets count from behind the type word, so offset 0 reads stored byte 2, and -2 reaches
        // the word itself.
        from = offset + 2;
    } else if (type == ftWideMemo) {
        bytes = reinterpret_cast<const char*>(value->WideData.data());
        size = 2 * static_cast<int64_t>(value->WideData.size());
        // Reads start on a whole character: offset 5 becomes 4.
        from = offset - (offset % 2);
    }
    // Never more than the value holds from the offset.
    if (from < 0 || from >= size)
        return 0;
    const int64_t copied = std::min<int64_t>(count, size - from);
    std::memcpy(destination, bytes + from, static_cast<size_t>(copied));
    return static_cast<int32_t>(copied);
}

// Frees only a value read from the table. Pending entries stay in blobData_ until the record is
// written or the edit ends. Calling it with nothing open does no harm.
void TVlxAccessor::EndBlobAccess()
{
    if (blobTransient_)
        transient_ = TVlxBlobData();
    blobTransient_ = false;
    blobWriting_ = false;
    blobColumn_ = 0;
    blobEntry_ = -1;
}

// ---------------------------------------------------------------- chunked writing

int32_t TVlxAccessor::SetBlobLength(int32_t column, int64_t length)
{
    EndBlobAccess();
    const int32_t type = relation_->GetColumnType(column);
    if (!IsBlobType(type))
        return Fail(168, relation_->GetColumnName(column));
    if (length < 0 || length > std::numeric_limits<int32_t>::max())
        return Fail(49, relation_->GetColumnName(column));
    // The entry is allocated after the checks, so a refused call leaves the pending values as they
    // were.
    const int32_t index = AllocBlobEntry(column);
    TVlxBlobData& entry = blobData_[static_cast<size_t>(index)];
    // Resizing keeps what fits and fills growth with zeros: 10 bytes set to 4 keep the first 4. An
    // odd length for a wide memo loses its last byte, so 7 gives 3 characters.
    if (type == ftWideMemo)
        entry.WideData.resize(static_cast<size_t>(length / 2));
    else
        entry.Data.resize(static_cast<size_t>(length));
    // A length of 0 still leaves an empty pending entry, but nothing is opened for writing.
    if (length > 0) {
        blobColumn_ = column;
        blobEntry_ = index;
        blobWriting_ = true;
        blobTransient_ = false;
    }
    return 0;
}

int32_t TVlxAccessor::WriteBlobChunk(int64_t offset, int32_t count, const void* source)
{
    // Only a value opened by SetBlobLength accepts writes; one opened by LoadBlob gives 0. Unlike
    // in ReadBlobChunk, a blob's offset 0 here is its type word.
    TVlxBlobData* value = blobWriting_ ? BlobValue() : nullptr;
    if (value == nullptr || count <= 0 || offset < 0)
        return 0;
    char* bytes = value->Data.data();
    int64_t size = static_cast<int64_t>(value->Data.size());
    if (relation_->GetColumnType(blobColumn_) == ftWideMemo) {
        bytes = reinterpret_cast<char*>(value->WideData.data());
        size = 2 * static_cast<int64_t>(value->WideData.size());
        offset -= offset % 2;
    }
    if (offset >= size)
        return 0;
    // A write does not grow the value: with size 10, offset 8 and count 5, only 2 bytes are
    // stored.
    const int64_t copied = std::min<int64_t>(count, size - offset);
    std::memcpy(bytes + offset, source, static_cast<size_t>(copied));
    return static_cast<int32_t>(copied);
}

// ---------------------------------------------------------------- whole values

int32_t TVlxAccessor::GetMemoString(int32_t column, std::string& text, int32_t maximum)
{
    text.clear();
    int32_t typeWord = 0;
    int64_t length = LoadBlob(column, typeWord);
    // An empty value and a successful read both return 0; only errors are negative.
    if (length <= 0)
        return static_cast<int32_t>(length);
    // A negative maximum means no limit.
    if (maximum >= 0 && maximum < length)
        length = maximum;
    text.resize(static_cast<size_t>(length));
    text.resize(static_cast<size_t>(ReadBlobChunk(0, static_cast<int32_t>(length), text.data())));
    EndBlobAccess();
    return 0;
}

int32_t TVlxAccessor::GetBlobString(int32_t column, std::string& bytes, int32_t maximum)
{
    bytes.clear();
    int32_t typeWord = 0;
    const int64_t length = LoadBlob(column, typeWord);
    if (length <= 0)
        return static_cast<int32_t>(length);
    // The type word is included again: a length of 5 makes 7 bytes, read from offset -2. The
    // maximum counts these two bytes too.
    int64_t whole = length + 2;
    if (maximum >= 0 && maximum < whole)
        whole = maximum;
    bytes.resize(static_cast<size_t>(whole));
    bytes.resize(static_cast<size_t>(ReadBlobChunk(-2, static_cast<int32_t>(whole), bytes.data())));
    EndBlobAccess();
    return 0;
}

int32_t TVlxAccessor::GetWideMemoString(int32_t column, std::u16string& text, int32_t maximum)
{
    text.clear();
    int32_t typeWord = 0;
    const int64_t length = LoadBlob(column, typeWord);
    if (length <= 0)
        return static_cast<int32_t>(length);
    // The maximum is in characters here, while LoadBlob and ReadBlobChunk count bytes.
    int64_t characters = length / 2;
    if (maximum >= 0 && maximum < characters)
        characters = maximum;
    text.resize(static_cast<size_t>(characters));
    const int32_t copied = ReadBlobChunk(0, static_cast<int32_t>(2 * characters), text.data());
    text.resize(static_cast<size_t>(copied / 2));
    EndBlobAccess();
    return 0;
}

int32_t TVlxAccessor::SetMemoString(int32_t column, const std::string& text)
{
    const int32_t result = SetBlobLength(column, static_cast<int64_t>(text.size()));
    // The entry was just sized to the text, so a single chunk from offset 0 fills it.
    if (result >= 0 && !text.empty())
        WriteBlobChunk(0, static_cast<int32_t>(text.size()), text.data());
    ResetBlobColumn();
    blobWriting_ = false;
    return result;
}

int32_t TVlxAccessor::SetBlobString(int32_t column, const std::string& bytes)
{
    // The bytes must already begin with the type word, because they are stored from offset 0 as
    // given.
    return SetMemoString(column, bytes);
}

int32_t TVlxAccessor::SetWideMemoString(int32_t column, const std::u16string& text)
{
    if (!IsBlobType(relation_->GetColumnType(column)))
        return Fail(168, relation_->GetColumnName(column));
    // Replaces the whole pending text at once, without opening the column for chunked writing.
    blobData_[static_cast<size_t>(AllocBlobEntry(column))].WideData = text;
    return 0;
}

// ---------------------------------------------------------------- sizes and type words

int64_t TVlxAccessor::GetBlobSize(int32_t column)
{
    // Pending values belong to the record being edited; for any other current record the stored
    // value is asked.
    const int32_t found = IsEditingCurrent() ? FindBlobEntry(column) : -1;
    if (found >= 0) {
        const TVlxBlobData& entry = blobData_[static_cast<size_t>(found)];
        switch (relation_->GetColumnType(column)) {
        case ftWideMemo:
            return 2 * static_cast<int64_t>(entry.WideData.size());
        case ftMemo:
        case ftBlob:
            // A pending blob's size includes its type word, unlike the length from LoadBlob.
            return static_cast<int64_t>(entry.Data.size());
        default:
            return -144;
        }
    }
    return QueryStoredValue(column, &TVlxRelation::GetBlobFieldSize);
}

int32_t TVlxAccessor::GetBlobTypeWord(int32_t column)
{
    const int32_t found = IsEditingCurrent() ? FindBlobEntry(column) : -1;
    if (found >= 0) {
        const TVlxBlobData& entry = blobData_[static_cast<size_t>(found)];
        if (relation_->GetColumnType(column) == ftBlob && entry.Data.size() >= 2)
            return kxLE::GetU16(reinterpret_cast<const uint8_t*>(entry.Data.data()));
        // A pending value that is no blob, or is shorter than two bytes, has type word 0.
        return 0;
    }
    return QueryStoredValue(column, &TVlxRelation::GetBlobFieldType);
}

int32_t TVlxAccessor::QueryStoredValue(int32_t column,
                                       int32_t (TVlxRelation::*query)(const uint8_t*, int32_t))
{
    // The query works on the record buffer as it stands; the record is not read again as in
    // LoadBlob.
    const uint8_t* image = GetRecordBuffer();
    const int16_t granted = relation_->BeginRead();
    if (granted < 0)
        return granted;
    const int32_t answer = (relation_->*query)(image, column);
    relation_->EndRead();
    // Fail takes the positive error number, so an answer of -168 is reported as 168 with the
    // column's name. A refused read lock is returned above without such a report.
    return answer < 0 ? Fail(-answer, relation_->GetColumnName(column)) : answer;
}
