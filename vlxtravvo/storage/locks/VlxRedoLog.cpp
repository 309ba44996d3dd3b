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

constexpr uint8_t kExclusiveReadWrite = fmOpenReadWrite | fmShareExclusive;

void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t bytes[4];
    kxLE::PutI32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}
using kxLE::GetI32;

} // namespace

TVlxRedoLog::TVlxRedoLog(TkxFileSystem* fileSystem, int32_t recordSize, bool alternative,
                         const std::string& tableFileName)
    : fileSystem_(fileSystem), stream_(std::make_unique<TkxFileSystemStream>(fileSystem)),
      fileName_(ChangeFileExt(tableFileName, alternative ? ".rtr" : ".tra")),
      recordSize_(recordSize > 0 ? recordSize : 0), record_(static_cast<size_t>(recordSize_))
{
}

TVlxRedoLog::~TVlxRedoLog()
{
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
    position_ = 0;
    flushed_ = 0;
    Append(header);
    // The log must still be there, after a power loss, when the changes it
    // covers are.
    try {
        fileSystem_->SyncName(fileName_);
    } catch (const std::exception&) {
        RaiseEngineMessage(3, {fileName_});
    }
}

void TVlxRedoLog::Sync()
{
    try {
        stream_->Sync();
    } catch (const std::exception&) {
        RaiseEngineMessage(3, {fileName_});
    }
}

void TVlxRedoLog::Clear()
{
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
    position_ = size;
    flushed_ = static_cast<uint32_t>(GetI32(header + 4));
    return 0;
}

void TVlxRedoLog::Append(const std::vector<uint8_t>& bytes)
{
    if (stream_->WriteAt(static_cast<int32_t>(bytes.size()), bytes.data(), position_, false) != 0)
        RaiseEngineMessage(3, {fileName_});
    position_ += static_cast<int64_t>(bytes.size());
}

void TVlxRedoLog::LogRecord(uint8_t kind, int32_t recordNo, const void* image)
{
    std::vector<uint8_t> entry;
    entry.reserve(static_cast<size_t>(recordSize_) + 9);
    entry.push_back(kind);
    PutI32(entry, recordNo);
    int32_t length = 5;
    if (image != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(image);
        entry.insert(entry.end(), bytes, bytes + recordSize_);
        length += recordSize_;
    }
    PutI32(entry, length);
    Append(entry);
}

void TVlxRedoLog::LogInsert(int32_t recordNo)
{
    LogRecord(rkInsert, recordNo, nullptr);
}

void TVlxRedoLog::LogModify(int32_t recordNo, const void* oldImage, const TVlxBlobDataList& oldValues)
{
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
        if (value.Column <= 0)
            continue;
        std::vector<uint8_t> entry;
        if (value.WideData.empty()) {
            entry.push_back(rkValue);
            PutI32(entry, value.Column);
            entry.insert(entry.end(), value.Data.begin(), value.Data.end());
            PutI32(entry, static_cast<int32_t>(5 + value.Data.size()));
        } else {
            entry.push_back(rkWideValue);
            PutI32(entry, value.Column);
            const size_t at = entry.size();
            entry.resize(at + 2 * value.WideData.size());
            kxLE::PutUtf16(entry.data() + at, value.WideData);
            PutI32(entry, static_cast<int32_t>(5 + 2 * value.WideData.size()));
        }
        Append(entry);
    }
}

void TVlxRedoLog::ReadBytes(void* buffer, int32_t count, int64_t position)
{
    if (count < 0 || stream_->ReadAt(count, buffer, position, false) != 0)
        RaiseEngineMessage(2, {fileName_});
}

bool TVlxRedoLog::ReadPrevious()
{
    // The values read belong to one entry only.
    values_.clear();
    for (;;) {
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
    if (stream_->Truncate(position_) != 0)
        RaiseEngineMessage(3, {fileName_});
}

void TVlxRedoLog::MarkFlushed()
{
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
    if (stream_->Truncate(length) != 0)
        RaiseEngineMessage(3, {fileName_});
    position_ = length;
}

void TVlxRedoLog::Discard()
{
    stream_->Close();
    fileSystem_->DeleteFile(fileName_);
    position_ = 0;
}
