// Transaction log of a table.
#include "VlxRedoLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "VlxStream.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxFileSystem.h"

namespace {

// The log is opened without sharing, so a successful Open also tells a recovering session that no
// other session still holds the log.
constexpr uint8_t kExclusiveReadWrite = fmOpenReadWrite | fmShareExclusive;

void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t bytes[4];
    kxLE::PutI32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}
using kxLE::GetI32;

} // namespace

// A negative record size counts as 0, and such a log stores entries without a record image.
// record_ takes its size from recordSize_, which works only while recordSize_ is declared before
// it in the class.
TVlxRedoLog::TVlxRedoLog(TkxFileSystem* fileSystem, int32_t recordSize, bool alternative,
                         const std::string& tableFileName)
    : fileSystem_(fileSystem), stream_(std::make_unique<TkxFileSystemStream>(fileSystem)),
      fileName_(ChangeFileExt(tableFileName, alternative ? ".rtr" : ".tra")),
      recordSize_(recordSize > 0 ? recordSize : 0), record_(static_cast<size_t>(recordSize_))
{
}

TVlxRedoLog::~TVlxRedoLog()
{
    // Write raises when the file cannot be written, and an exception that left a destructor would
    // end the program. After Discard nothing is pending, so the closed stream is not touched.
    try {
        Write();
    } catch (const std::exception&) {
        // Entries that never reached the file cover no change in the files.
    }
    stream_->Close();
}

void TVlxRedoLog::CreateFile()
{
    if (stream_->Create(fileName_, kExclusiveReadWrite) != 0)
        RaiseEngineMessage(3, {fileName_});
    if (stream_->Truncate(0) != 0)
        RaiseEngineMessage(3, {fileName_});
    std::vector<uint8_t> header;
    PutI32(header, static_cast<int32_t>(kMagic));
    PutI32(header, 0);
    // Write derives its place from position_ and the pending size, so both start from zero here:
    // Append moves position_ to 8, and the 8 header bytes land at 8 - 8 = 0.
    position_ = 0;
    flushed_ = 0;
    pending_.clear();
    Append(header);
    Write();
}

void TVlxRedoLog::Write()
{
    if (pending_.empty())
        return;
    // position_ counts the pending bytes too, so the file's part ends that much earlier: position_
    // 150 with 50 bytes pending writes at 100. pending_ is emptied only after success, so a failed
    // write can be repeated at the same place.
    const int64_t at = position_ - static_cast<int64_t>(pending_.size());
    if (stream_->WriteAt(static_cast<int32_t>(pending_.size()), pending_.data(), at, false) != 0)
        RaiseEngineMessage(3, {fileName_});
    pending_.clear();
}

void TVlxRedoLog::Clear()
{
    // The entries go before the mark: a stop between the two steps leaves a bare header, not
    // entries under a mark of 0 that denies their changes.
    CutAt(8);
    uint8_t word[4] = {};
    if (stream_->WriteAt(4, word, 4, false) != 0)
        RaiseEngineMessage(3, {fileName_});
    flushed_ = 0;
}

int32_t TVlxRedoLog::Open()
{
    const int16_t opened = stream_->Open(fileName_, kExclusiveReadWrite);
    if (opened != 0)
        return opened;
    uint8_t header[8];
    const int64_t size = stream_->GetSize();
    if (size < 8 || stream_->ReadAt(8, header, 0, false) != 0
        || GetI32(header) != static_cast<int32_t>(kMagic)) {
        stream_->Close();
        return -1;
    }
    // The walk back starts at the end of the file, where the last entry's length word stands.
    position_ = size;
    flushed_ = static_cast<uint32_t>(GetI32(header + 4));
    pending_.clear();
    return 0;
}

void TVlxRedoLog::Append(const std::vector<uint8_t>& bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    position_ += static_cast<int64_t>(bytes.size());
}

// An entry is the kind (1 byte), the number (4), the data and a length word (4) that does not
// count itself. An insert thus takes 9 bytes with length 5; a 6-byte record image takes 15 with
// length 11. The returned pointer holds only until pending_ grows again.
uint8_t* TVlxRedoLog::BeginEntry(uint8_t kind, int32_t number, size_t size)
{
    // This runs before the new entry is begun, so whole entries are written. Until FinishEntry
    // moves position_, pending_ is ahead of it and Write would compute a wrong place.
    if (pending_.size() >= kWriteBytes)
        Write();
    const size_t at = pending_.size();
    // Room in two steps: a short transaction's few entries, then at once all
    // that waits for one write. A long transaction's entries are not copied
    // again at every doubling of the buffer, each time into new memory.
    const size_t needed = at + 5 + size + 4;
    if (needed > pending_.capacity())
        pending_.reserve(
            std::max(needed, pending_.capacity() < kFirstRoom ? kFirstRoom : kWriteBytes + kFirstRoom));
    pending_.resize(at + 5 + size);
    pending_[at] = kind;
    kxLE::PutI32(&pending_[at + 1], number);
    return &pending_[at + 5];
}

void TVlxRedoLog::FinishEntry(int32_t length)
{
    PutI32(pending_, length);
    position_ += length + 4;
}

// Without an image the entry has no data. ReadPrevious accepts that for an insert, but for a
// modify or delete only when the record size is 0.
void TVlxRedoLog::LogRecord(uint8_t kind, int32_t recordNo, const void* image)
{
    const size_t size = image != nullptr ? static_cast<size_t>(recordSize_) : 0;
    uint8_t* data = BeginEntry(kind, recordNo, size);
    if (size > 0)
        std::memcpy(data, image, size);
    FinishEntry(static_cast<int32_t>(5 + size));
}

void TVlxRedoLog::LogInsert(int32_t recordNo)
{
    LogRecord(rkInsert, recordNo, nullptr);
}

void TVlxRedoLog::LogModify(int32_t recordNo, const void* oldImage, const TVlxBlobDataList& oldValues)
{
    // The record entry must come before its values: ReadPrevious walks backwards, gathers the
    // values first and stops at the record they belong to.
    LogRecord(rkModify, recordNo, oldImage);
    WriteBlobEntries(oldValues);
}

void TVlxRedoLog::LogDelete(int32_t recordNo, const void* oldImage, const TVlxBlobDataList& oldValues)
{
    LogRecord(rkDelete, recordNo, oldImage);
    WriteBlobEntries(oldValues);
}

void TVlxRedoLog::WriteBlobEntries(const TVlxBlobDataList& values)
{
    for (const TVlxBlobData& value : values) {
        // Columns count from 1, and ReadPrevious treats a value entry with a smaller number as
        // damage.
        if (value.Column <= 0)
            continue;
        // Wide data wins when it is present; a value with neither kind of data is still logged, as
        // an rkValue entry of length 5. Three UTF-16 units give 6 data bytes and length 11.
        if (value.WideData.empty()) {
            uint8_t* data = BeginEntry(rkValue, value.Column, value.Data.size());
            std::copy(value.Data.begin(), value.Data.end(), data);
            FinishEntry(static_cast<int32_t>(5 + value.Data.size()));
        } else {
            uint8_t* data = BeginEntry(rkWideValue, value.Column, 2 * value.WideData.size());
            kxLE::PutUtf16(data, value.WideData);
            FinishEntry(static_cast<int32_t>(5 + 2 * value.WideData.size()));
        }
    }
}

void TVlxRedoLog::ReadBytes(void* buffer, int32_t count, int64_t position)
{
    if (count < 0 || stream_->ReadAt(count, buffer, position, false) != 0)
        RaiseEngineMessage(2, {fileName_});
}

bool TVlxRedoLog::ReadPrevious()
{
    // The walk reads from the file alone, so entries still in memory must get there first.
    Write();
    // The values read belong to one entry only.
    values_.clear();
    for (;;) {
        // An entry needs at least its length word behind the 8-byte header. With one insert logged
        // position_ is 17: the word at 13 holds 5, the entry starts at 17 - 4 - 5 = 8, and the
        // next call ends here.
        if (position_ < 12)
            return false;
        uint8_t word[4];
        ReadBytes(word, 4, position_ - 4);
        const int32_t length = GetI32(word);
        if (length < 1)
            return false;
        const int64_t start = position_ - 4 - length;
        // A length that leaves the entries' area, or a record entry of another
        // size, is a damaged log.
        if (length < 5 || start < 8)
            RaiseEngineMessage(2, {fileName_});
        uint8_t head[5];
        ReadBytes(head, 5, start);
        const uint8_t kind = head[0];
        const int32_t number = GetI32(head + 1);
        const int32_t dataSize = length - 5;
        if (kind == rkValue || kind == rkWideValue) {
            if (number < 1 || (kind == rkWideValue && dataSize % 2 != 0))
                RaiseEngineMessage(2, {fileName_});
            // Values come in the order they are met, so the list grows to the highest column seen;
            // columns without an entry keep a default element.
            if (values_.size() < static_cast<size_t>(number))
                values_.resize(static_cast<size_t>(number));
            TVlxBlobData& value = values_[static_cast<size_t>(number) - 1];
            value.Column = number;
            std::vector<uint8_t> data(static_cast<size_t>(dataSize));
            if (dataSize > 0)
                ReadBytes(data.data(), dataSize, start + 5);
            if (kind == rkValue) {
                value.Data.assign(data.begin(), data.end());
                value.WideData.clear();
            } else {
                value.Data.clear();
                value.WideData = kxLE::GetUtf16(data.data(), data.size() / 2);
            }
            position_ = start;
            continue;
        }
        // An insert has no old state, so record_ then still holds the image of an entry read
        // earlier.
        if (kind == rkModify || kind == rkDelete) {
            if (dataSize != recordSize_)
                RaiseEngineMessage(2, {fileName_});
            if (dataSize > 0)
                ReadBytes(record_.data(), dataSize, start + 5);
        } else if (kind != rkInsert || dataSize != 0) {
            RaiseEngineMessage(2, {fileName_});
        }
        kind_ = kind;
        recordNo_ = number;
        position_ = start;
        return true;
    }
}

void TVlxRedoLog::CutBack()
{
    Write();
    // position_ is the start of the record entry, and its values lie behind it, so one cut removes
    // them together.
    if (stream_->Truncate(position_) != 0)
        RaiseEngineMessage(3, {fileName_});
}

void TVlxRedoLog::MarkFlushed()
{
    // The mark is the file's size, so the pending entries must be in the file before it is
    // measured. The header word has 4 bytes, which limits a marked log to INT32_MAX bytes.
    Write();
    const int64_t size = stream_->GetSize();
    if (size < 8 || size > INT32_MAX)
        RaiseEngineMessage(3, {fileName_});
    if (size == flushed_)
        return;
    uint8_t word[4];
    kxLE::PutI32(word, static_cast<int32_t>(size));
    if (stream_->WriteAt(4, word, 4, false) != 0)
        RaiseEngineMessage(3, {fileName_});
    flushed_ = size;
}

void TVlxRedoLog::CutAt(int64_t length)
{
    length = std::max<int64_t>(length, 8);
    if (length < position_) {
        // Of the entries in memory only the bytes before the cut reach the
        // file: what a stop between the write and the cut leaves is the
        // start of what the whole write would have left.
        const int64_t at = position_ - static_cast<int64_t>(pending_.size());
        pending_.resize(static_cast<size_t>(std::max<int64_t>(length - at, 0)));
        position_ = at + static_cast<int64_t>(pending_.size());
    }
    Write();
    if (stream_->Truncate(length) != 0)
        RaiseEngineMessage(3, {fileName_});
    position_ = length;
}

void TVlxRedoLog::Restart()
{
    // Pending entries are dropped unwritten, and the next Write starts right behind the header.
    pending_.clear();
    position_ = 8;
    flushed_ = 0;
}

void TVlxRedoLog::Discard()
{
    // Clearing first keeps the destructor's Write from finding anything to do, and the exclusive
    // handle is closed before the file is deleted.
    pending_.clear();
    stream_->Close();
    fileSystem_->DeleteFile(fileName_);
    position_ = 0;
}
