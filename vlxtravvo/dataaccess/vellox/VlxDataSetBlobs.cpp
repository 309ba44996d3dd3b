// TVlxDataSet: memo, blob and wide-memo values. Each record buffer may own
// one entry of the blob cache, with one item per blob field of the dataset
// (indexed by the field's blob number): the value bytes, whether they were
// loaded and whether they were changed. Changed items are written to the
// cursor when the record is posted. Also TVlxBlobStream over those bytes.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "VlxDataSetFields.h"
#include "VlxEng.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace VlxDataSet {

namespace {

constexpr int32_t kCacheGrowth = 100;
constexpr int16_t kColumnMemo = 7;
constexpr int16_t kColumnBlob = 11;
constexpr int16_t kColumnWideMemo = 19;
// Type word bit 0: the blob's stored bytes name a file that holds the data.
constexpr uint16_t kLinkedFileBlob = 1;

// The first free entry of a cache table; the table grows when it is full.
template <typename Entry> int32_t FreeEntry(std::vector<std::unique_ptr<Entry>>& table)
{
    // The returned slot is still empty, so the caller must fill it before asking again, or the
    // same index comes back. A full table of 100 entries grows to 200 and index 100 is returned.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i])
            return static_cast<int32_t>(i);
    const size_t index = table.size();
    table.resize(index + kCacheGrowth);
    return static_cast<int32_t>(index);
}

// The file a linked-file blob names: stored names are Windows paths,
// relative ones taken from the database's folder.
std::filesystem::path LinkedFilePath(const std::string& folder, std::string name)
{
    // Outside Windows a backslash is an ordinary file name character, so it is replaced before the
    // path is split. Folder /db/main with the name ..\img\a.bmp gives /db/img/a.bmp.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path path(name);
    if (path.is_relative())
        path = std::filesystem::path(folder) / path;
    return path.lexically_normal();
}

bool IsWriteState(TDataSetState state)
{
    // The range test depends on the declaration order of TDataSetState: every state placed from
    // dsEdit to dsNewValue counts as writable, so reordering the enumeration changes the result.
    return (state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc;
}

} // namespace

// ---- the cache ---------------------------------------------------------------------

TBlobInfo* TVlxDataSet::BlobItem(TField* field, TRecordBuffer buffer, bool create)
{
    int32_t index = BufferBlobIndex(buffer);
    // An index outside the table or pointing at an emptied slot counts as having no entry. With
    // create false the caller then gets nullptr, so lookups such as IsBlobModified allocate
    // nothing.
    if (index < 0 || index >= static_cast<int32_t>(blobCache_.size())
        || !blobCache_[static_cast<size_t>(index)]) {
        if (!create)
            return nullptr;
        index = FreeEntry(blobCache_);
        blobCache_[static_cast<size_t>(index)]
            = std::make_unique<std::vector<TBlobInfo>>(static_cast<size_t>(std::max(BlobFieldCount(), 1)));
        SetBufferBlobIndex(buffer, index);
    }
    std::vector<TBlobInfo>& entry = *blobCache_[static_cast<size_t>(index)];
    const size_t number = static_cast<size_t>(std::max(field->Offset(), 0));
    if (number >= entry.size()) {
        if (!create)
            return nullptr;
        // Resizing can move the items, so TBlobInfo pointers and byte references taken from this
        // entry earlier must not be used afterwards. Growing blobCache_ itself leaves them valid,
        // because each entry sits behind its own unique_ptr.
        entry.resize(number + 1);
    }
    return &entry[number];
}

void TVlxDataSet::FreeBlobEntry(TRecordBuffer buffer)
{
    const int32_t index = BufferBlobIndex(buffer);
    if (index >= 0 && index < static_cast<int32_t>(blobCache_.size()))
        blobCache_[static_cast<size_t>(index)].reset();
    // Without this reset the buffer would keep an index that FreeEntry may hand to another buffer,
    // and both would then share one set of values.
    SetBufferBlobIndex(buffer, -1);
}

void TVlxDataSet::FreeRelationEntry(TRecordBuffer buffer)
{
    const int32_t index = BufferRelationIndex(buffer);
    if (index >= 0 && index < static_cast<int32_t>(relationCache_.size()))
        relationCache_[static_cast<size_t>(index)].reset();
    SetBufferRelationIndex(buffer, -1);
}

// Loads the value on first use and answers from the cache afterwards, for empty values too. The
// result refers to the cached bytes, so later writes to the field change it and freeing the entry
// ends it. If LoadBlob throws, nothing is stored and the next call tries again.
const TBytes& TVlxDataSet::GetBlobBytes(TField* field, TRecordBuffer buffer)
{
    TBlobInfo* item = BlobItem(field, buffer, false);
    if (item == nullptr || !item->Loaded) {
        StoreBlobBytes(field, buffer, LoadBlob(field, buffer));
        item = BlobItem(field, buffer, true);
        item->Loaded = true;
    }
    return item->Bytes;
}

bool TVlxDataSet::IsBlobModified(TField* field, TRecordBuffer buffer)
{
    const TBlobInfo* item = BlobItem(field, buffer, false);
    return item != nullptr && item->Modified;
}

void TVlxDataSet::MarkBlobModified(TField* field, TRecordBuffer buffer)
{
    BlobItem(field, buffer, true)->Modified = true;
}

void TVlxDataSet::StoreBlobBytes(TField* field, TRecordBuffer buffer, const TBytes& bytes)
{
    TBlobInfo* item = BlobItem(field, buffer, false);
    if (item == nullptr) {
        // WriteBlobBytes creates the missing item. Neither way sets Modified, so a value that was
        // merely loaded is not written back on posting.
        WriteBlobBytes(field, buffer, static_cast<int64_t>(bytes.size()), bytes.data(), 0);
        return;
    }
    item->Bytes = bytes;
    item->Loaded = true;
}

void TVlxDataSet::WriteBlobBytes(TField* field, TRecordBuffer buffer, int64_t count, const void* source,
                                 int64_t offset)
{
    TBlobInfo* item = BlobItem(field, buffer, true);
    // The value is made to end where this write ends: 4 bytes at offset 2 leave 6 bytes, whatever
    // the length was before. When offset lies past the old end, resize fills the gap with zeros.
    item->Bytes.resize(static_cast<size_t>(offset + count));
    item->Loaded = true;
    if (count > 0)
        std::memcpy(item->Bytes.data() + offset, source, static_cast<size_t>(count));
}

// ---- reading and writing values ------------------------------------------------------

TBytes TVlxDataSet::LoadBlob(TField* field, TRecordBuffer buffer)
{
    const int32_t column = field->FieldNo();
    const int16_t type = VlxEng::GetColumnType(cursor_, column);
    const int32_t remembered = VlxEng::GetRecordNo(cursor_);
    const uint8_t crack = Crack();
    // The blob calls below take no record argument and read where the cursor stands, so it moves
    // to the buffer's record first. Its record number and crack were saved above for restore.
    InternalSetToRecord(buffer);
    TBytes value;
    // The cursor goes back where it stood, also when reading fails.
    auto restore = [&] {
        PositionCursor(remembered);
        SetCrack(crack);
        CursorPosChanged();
    };
    try {
        int16_t typeWord = 0;
        const int32_t size = VlxEng::GetBlobSize(cursor_, column, -1, &typeWord);
        if (size < 0)
            RaiseCursorError(size, "Reading blob");
        // An empty blob stays empty, without a type word. Otherwise a 10-byte non-memo blob
        // becomes 12 bytes: the type word in bytes 0 and 1, low byte first, and the data from byte
        // 2. Memos hold their data from byte 0.
        if (size > 0) {
            const bool memo = type == kColumnMemo || type == kColumnWideMemo;
            const size_t head = memo ? 0 : 2;
            value.resize(head + static_cast<size_t>(size));
            if (!memo) {
                value[0] = static_cast<uint8_t>(typeWord & 0xFF);
                value[1] = static_cast<uint8_t>((typeWord >> 8) & 0xFF);
            }
            const int32_t r = VlxEng::GetBlobData(cursor_, value.data() + head, size);
            if (r < 0)
                RaiseCursorError(r, memo ? "Reading memo" : "Reading blob");
            if (!memo && (static_cast<uint16_t>(typeWord) & kLinkedFileBlob) != 0) {
                // The stored bytes: a 16-bit name length and the name. The
                // file's content follows them; a missing file empties the value.
                const size_t length = value.size() >= 4 ? static_cast<size_t>(value[2] | (value[3] << 8)) : 0;
                // Both ends are limited to the value's size, so a stored length larger than the
                // data cuts the name short: 20 bytes with a length of 30 give a 16-byte name.
                const std::string name(value.begin() + std::min<size_t>(4, value.size()),
                                       value.begin() + std::min(4 + length, value.size()));
                std::string folder = database_ != nullptr ? database_->Location() : std::string();
                if (database_ != nullptr && database_->DatabaseType() == dbtSingleFile)
                    folder = std::filesystem::path(folder).parent_path().string();
                std::ifstream file(LinkedFilePath(folder, name), std::ios::binary);
                if (file)
                    value.insert(value.end(), std::istreambuf_iterator<char>(file),
                                 std::istreambuf_iterator<char>());
                else
                    value.clear();
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return value;
}

void TVlxDataSet::WriteModifiedBlobs()
{
    TRecordBuffer buffer = ActiveBuffer();
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        TField* field = Fields().Fields(i);
        if (dynamic_cast<TBlobField*>(field) == nullptr || field->FieldNo() <= 0
            || !IsBlobModified(field, buffer))
            continue;
        const int16_t type = VlxEng::GetColumnType(cursor_, field->FieldNo());
        if (type != kColumnMemo && type != kColumnBlob && type != kColumnWideMemo)
            continue;
        const TBytes& bytes = GetBlobBytes(field, buffer);
        if (type == kColumnWideMemo && bytes.size() % 2 != 0)
            DatabaseErrorFmt("Wide memo \"%s\" is invalid, must have even number of bytes.",
                             {field->Name().empty() ? field->FieldName() : field->Name()});
        const int32_t r
            = VlxEng::PutBlob(cursor_, field->FieldNo(), bytes.data(), static_cast<int32_t>(bytes.size()));
        if (r < 0)
            RaiseCursorError(r, "Writing blob");
    }
}

std::unique_ptr<TStream> TVlxDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    if (mode != bmRead && !IsWriteState(State()))
        DatabaseError(DBMessages::NotEditing);
    auto* blobField = dynamic_cast<TBlobField*>(field);
    if (blobField == nullptr)
        DatabaseErrorFmt(DBMessages::FieldAccessError, {field->DisplayName(), "Blob"});
    return std::make_unique<TVlxBlobStream>(blobField, mode);
}

// ---- the blob stream -------------------------------------------------------------------

TVlxBlobStream::TVlxBlobStream(TBlobField* field, TBlobStreamMode mode)
    : dataSet_(dynamic_cast<TVlxDataSet*>(field->DataSet())), field_(field),
      buffer_(dataSet_ != nullptr ? dataSet_->ActiveRecordBuffer() : nullptr)
{
    // Without a record buffer the stream stays invalid: Read, Write, Seek and ReadWide return 0
    // and the destructor does nothing. No error is raised.
    if (buffer_ == nullptr)
        return;
    TVlxFieldDef* def = dataSet_->VlxDefOf(field);
    blob_ = def != nullptr && def->DataTypeVlx() == dtBlob;
    if (mode == bmWrite || mode == bmReadWrite) {
        if (field->ReadOnly())
            DatabaseErrorFmt(DBMessages::FieldReadOnly, {field->DisplayName()});
        if (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert)
            DatabaseError(DBMessages::NotEditing);
        typeWord_ = 0;
        // Opening for writing empties the cached value at once, in bmReadWrite too. With modified_
        // set, closing the stream without any Write still marks the empty value as changed.
        dataSet_->StoreBlobBytes(field, buffer_, TBytes());
        modified_ = true;
    } else {
        const TBytes& value = dataSet_->GetBlobBytes(field, buffer_);
        if (blob_ && value.size() >= 2) {
            // The header is the part hidden from callers: 2 bytes of type word, or for a linked
            // file the name and its length as well. A 12-byte name gives 4 + 12 = 16, which is
            // where LoadBlob appended the file's content.
            typeWord_ = static_cast<uint16_t>(value[0] | (value[1] << 8));
            header_ = 2;
            if ((typeWord_ & kLinkedFileBlob) != 0)
                header_ = 4 + (value.size() >= 4 ? (value[2] | (value[3] << 8)) : 0);
        }
        position_ = header_;
    }
    valid_ = true;
}

// Works through the raw field, dataset and buffer pointers, so a modified stream must be destroyed
// while all three still exist and the buffer still holds the same record.
TVlxBlobStream::~TVlxBlobStream()
{
    if (!valid_ || !modified_)
        return;
    field_->SetModified(true);
    try {
        dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
    } catch (...) {
        // A field's change handler that fails cannot be reported from here;
        // the value is written all the same.
    }
    dataSet_->MarkBlobModified(field_, buffer_);
}

int64_t TVlxBlobStream::ValueLength()
{
    return static_cast<int64_t>(dataSet_->GetBlobBytes(field_, buffer_).size());
}

int32_t TVlxBlobStream::Read(void* buffer, int32_t count)
{
    if (!valid_ || count <= 0 || position_ < header_)
        return 0;
    const TBytes& value = dataSet_->GetBlobBytes(field_, buffer_);
    const int64_t length = static_cast<int64_t>(value.size());
    if (position_ >= length)
        return 0;
    // position_ counts from the start of the cached value, header included. With a 12-byte value
    // at position 10, a request for 8 bytes copies 2, and the next one returns 0.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, length - position_));
    std::memcpy(buffer, value.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TVlxBlobStream::Write(const void* buffer, int32_t count)
{
    if (!valid_ || count < 0 || position_ < header_)
        return 0;
    // The first write to a blob puts the type word ahead of the caller's data, so 5 bytes written
    // give a 7-byte value and leave the position at 7. Memos get no such word.
    if (blob_ && position_ == 0) {
        const uint8_t word[2]
            = {static_cast<uint8_t>(typeWord_ & 0xFF), static_cast<uint8_t>(typeWord_ >> 8)};
        dataSet_->WriteBlobBytes(field_, buffer_, 2, word, 0);
        position_ = 2;
    }
    dataSet_->WriteBlobBytes(field_, buffer_, count, buffer, position_);
    position_ += count;
    field_->SetModified(true);
    dataSet_->MarkBlobModified(field_, buffer_);
    modified_ = true;
    return count;
}

int64_t TVlxBlobStream::Seek(int64_t offset, TSeekOrigin origin)
{
    if (!valid_)
        return 0;
    switch (origin) {
    case soBeginning:
        position_ = header_ + offset;
        break;
    case soCurrent:
        position_ += offset;
        break;
    case soEnd:
        // ValueLength includes the header. For a 12-byte value with a 2-byte header, offset 0 sets
        // position_ to 12 and Seek returns 10, the length of the content.
        position_ = ValueLength() + offset;
        break;
    }
    // Never before the header: reads and writes there would reach outside
    // the value.
    position_ = std::max(position_, header_);
    return position_ - header_;
}

int32_t TVlxBlobStream::ReadWide(std::u16string& text, int32_t count)
{
    text.clear();
    if (!valid_ || count <= 0)
        return 0;
    const TBytes& value = dataSet_->GetBlobBytes(field_, buffer_);
    const size_t bytes = std::min(static_cast<size_t>(count), value.size());
    // count is in bytes and is rounded up to whole code units: 5 gives 3. With a 4-byte value the
    // first two are filled and the third stays zero. The result counts code units, not bytes.
    text.assign((static_cast<size_t>(count) + 1) / 2, u'\0');
    std::memcpy(text.data(), value.data(), bytes);
    return static_cast<int32_t>(text.size());
}

} // namespace VlxDataSet
