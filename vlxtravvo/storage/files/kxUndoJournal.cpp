#include "kxUndoJournal.h"

#include "SysExceptions.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxJournalBytes.h"

#include <algorithm>

namespace {

using kxJournal::Crc;
using kxJournal::RaiseIo;

constexpr uint32_t kMagic = 0x55584C56; // "VLXU"
constexpr uint32_t kVersion = 1;
constexpr int32_t kHeaderSize = 16;
constexpr uint8_t kFileRecord = 1;
constexpr uint8_t kBytesRecord = 2;
constexpr int32_t kRecordHead = 1 + 4 + 8 + 4;
constexpr int32_t kRecordTail = 4;
// Saved bytes are read and recorded in pieces of at most this size.
constexpr int64_t kPiece = int64_t(1) << 20;

uint32_t SaltCrc(uint64_t salt)
{
    uint8_t bytes[8];
    kxLE::PutU32(bytes, static_cast<uint32_t>(salt));
    kxLE::PutU32(bytes + 4, static_cast<uint32_t>(salt >> 32));
    return Crc(bytes, 8);
}

} // namespace

TkxUndoJournal::TkxUndoJournal(std::string path)
    : path_(std::move(path)), folder_(ExtractFilePath(path_)), salt_(kxJournal::NewSalt())
{
}

TkxUndoJournal::~TkxUndoJournal()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
}

std::string TkxUndoJournal::FullPath(const std::string& name) const
{
    return kxJournal::FullName(folder_, name);
}

std::vector<std::string> TkxUndoJournal::Files() const
{
    std::vector<std::string> paths;
    for (const File& file : files_)
        paths.push_back(FullPath(file.Name));
    return paths;
}

void TkxUndoJournal::AddRecord(uint8_t kind, uint32_t file, int64_t value, const void* data, uint32_t length)
{
    const size_t at = pending_.size();
    pending_.resize(at + kRecordHead + length + kRecordTail);
    uint8_t* record = pending_.data() + at;
    record[0] = kind;
    kxLE::PutU32(record + 1, file);
    kxLE::PutU32(record + 5, static_cast<uint32_t>(static_cast<uint64_t>(value)));
    kxLE::PutU32(record + 9, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    kxLE::PutU32(record + 13, length);
    if (length > 0)
        std::copy_n(static_cast<const uint8_t*>(data), length, record + kRecordHead);
    kxLE::PutU32(record + kRecordHead + length, Crc(record, kRecordHead + length, SaltCrc(salt_)));
}

uint32_t TkxUndoJournal::FileNumber(const std::string& path, int64_t diskSize)
{
    const std::string name = kxJournal::StoredName(folder_, path);
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].Name == name)
            return static_cast<uint32_t>(i);
    File file;
    file.Name = name;
    file.OldSize = diskSize;
    files_.push_back(file);
    const auto number = static_cast<uint32_t>(files_.size() - 1);
    AddRecord(kFileRecord, number, diskSize, name.data(), static_cast<uint32_t>(name.size()));
    files_.back().Recorded = true;
    return number;
}

void TkxUndoJournal::Save(const std::string& path, THandle handle, int64_t diskSize, int64_t offset,
                          int64_t length)
{
    const uint32_t number = FileNumber(path, diskSize);
    File& file = files_[number];
    // Only bytes the file held when the epoch began, and only once.
    const int64_t end = std::min(length < 0 ? file.OldSize : offset + length, file.OldSize);
    std::vector<std::pair<int64_t, int64_t>> gaps;
    int64_t at = offset;
    auto it = file.Saved.upper_bound(at);
    if (it != file.Saved.begin() && std::prev(it)->second > at)
        at = std::prev(it)->second;
    while (at < end) {
        it = file.Saved.upper_bound(at);
        const int64_t next = it == file.Saved.end() ? end : std::min(end, it->first);
        if (next > at)
            gaps.emplace_back(at, next);
        if (it == file.Saved.end() || it->first >= end)
            break;
        at = it->second;
    }
    std::vector<uint8_t> bytes;
    for (const auto& [from, to] : gaps) {
        for (int64_t piece = from; piece < to; piece += kPiece) {
            const auto count = static_cast<int32_t>(std::min(to - piece, kPiece));
            bytes.assign(static_cast<size_t>(count), 0);
            const int32_t got = FileReadAt(handle, bytes.data(), piece, count);
            if (got < 0)
                RaiseIo("read", path);
            AddRecord(kBytesRecord, number, piece, bytes.data(), static_cast<uint32_t>(count));
        }
        // Merge the saved region with its neighbours.
        int64_t start = from, stop = to;
        auto first = file.Saved.lower_bound(start);
        if (first != file.Saved.begin() && std::prev(first)->second >= start)
            --first;
        auto last = first;
        while (last != file.Saved.end() && last->first <= stop) {
            start = std::min(start, last->first);
            stop = std::max(stop, last->second);
            ++last;
        }
        file.Saved.erase(first, last);
        file.Saved[start] = stop;
    }
}

bool TkxUndoJournal::Covers(const std::string& path, int64_t offset, int64_t length) const
{
    if (!pending_.empty() || length < 0)
        return false;
    const std::string name = kxJournal::StoredName(folder_, path);
    for (const File& file : files_) {
        if (file.Name != name)
            continue;
        const int64_t end = std::min(offset + length, file.OldSize);
        if (offset >= end)
            return true;
        auto it = file.Saved.upper_bound(offset);
        return it != file.Saved.begin() && std::prev(it)->first <= offset && std::prev(it)->second >= end;
    }
    return false;
}

void TkxUndoJournal::Sync()
{
    if (pending_.empty())
        return;
    if (handle_ == INVALID_HANDLE_VALUE) {
        handle_ = CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              CREATE_ALWAYS);
        if (handle_ == INVALID_HANDLE_VALUE)
            RaiseIo("create the journal", path_);
        uint8_t header[kHeaderSize];
        kxLE::PutU32(header, kMagic);
        kxLE::PutU32(header + 4, kVersion);
        kxLE::PutU32(header + 8, static_cast<uint32_t>(salt_));
        kxLE::PutU32(header + 12, static_cast<uint32_t>(salt_ >> 32));
        pending_.insert(pending_.begin(), header, header + kHeaderSize);
        // The journal's name is on the disk before anything relies on it.
        if (!SyncDirectory(kxJournal::FolderOf(path_)))
            RaiseIo("write the folder of the journal", path_);
    }
    const auto size = static_cast<int64_t>(pending_.size());
    if (!kxJournal::WriteAll(handle_, pending_.data(), written_, size) || !FileDataSync(handle_))
        RaiseIo("write the journal", path_);
    written_ += size;
    pending_.clear();
}

void TkxUndoJournal::Finish(const Resolver& resolve)
{
    {
        kxJournal::TTargetFiles handles(resolve);
        for (const File& file : files_) {
            const THandle handle = handles.Of(FullPath(file.Name));
            if (handle != INVALID_HANDLE_VALUE && !FileDataSync(handle))
                RaiseIo("write", FullPath(file.Name));
        }
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        kxJournal::Delete(path_);
    }
    files_.clear();
    pending_.clear();
    written_ = 0;
}

std::vector<std::string> TkxUndoJournal::Restore(const std::string& path, const Resolver& resolve)
{
    const THandle journal
        = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (journal == INVALID_HANDLE_VALUE)
        return {};
    const int64_t size = GetFileSize64(journal);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
    const bool read = size >= 0 && kxJournal::ReadAll(journal, bytes.data(), 0, size);
    CloseHandle(journal);
    if (!read)
        RaiseIo("read the journal", path);
    if (size < kHeaderSize || kxLE::GetU32(bytes.data()) != kMagic
        || kxLE::GetU32(bytes.data() + 4) != kVersion) {
        // Torn before its first record was whole: no write relied on it.
        kxJournal::Delete(path);
        return {};
    }
    const uint64_t salt
        = uint64_t(kxLE::GetU32(bytes.data() + 8)) | uint64_t(kxLE::GetU32(bytes.data() + 12)) << 32;
    const uint32_t saltCrc = SaltCrc(salt);
    TkxUndoJournal restore(path);
    struct Piece {
        uint32_t File;
        int64_t Offset;
        size_t At;
        uint32_t Length;
    };
    std::vector<Piece> pieces;
    for (size_t at = kHeaderSize; at + kRecordHead + kRecordTail <= bytes.size();) {
        const uint8_t kind = bytes[at];
        const uint32_t number = kxLE::GetU32(bytes.data() + at + 1);
        const int64_t value = kxLE::GetI64(bytes.data() + at + 5);
        const uint32_t length = kxLE::GetU32(bytes.data() + at + 13);
        if (length > bytes.size() - at - kRecordHead - kRecordTail
            || kxLE::GetU32(bytes.data() + at + kRecordHead + length)
                != Crc(bytes.data() + at, kRecordHead + length, saltCrc))
            break; // torn: its flush had not begun to write
        if (kind == kFileRecord && number == restore.files_.size() && value >= 0) {
            File file;
            file.Name.assign(reinterpret_cast<const char*>(bytes.data() + at + kRecordHead), length);
            file.OldSize = value;
            restore.files_.push_back(file);
        } else if (kind == kBytesRecord && number < restore.files_.size() && value >= 0) {
            pieces.push_back({number, value, at + kRecordHead, length});
        } else {
            break;
        }
        at += kRecordHead + length + kRecordTail;
    }
    {
        kxJournal::TTargetFiles handles(resolve);
        std::vector<THandle> targets;
        for (const File& file : restore.files_)
            targets.push_back(handles.Of(restore.FullPath(file.Name)));
        for (const Piece& piece : pieces) {
            const THandle handle = targets[piece.File];
            if (handle != INVALID_HANDLE_VALUE
                && FileWriteAt(handle, bytes.data() + piece.At, piece.Offset,
                               static_cast<int32_t>(piece.Length))
                    != static_cast<int32_t>(piece.Length))
                RaiseIo("write", restore.FullPath(restore.files_[piece.File].Name));
        }
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i] == INVALID_HANDLE_VALUE)
                continue;
            if (!SetFileSizeTo(targets[i], restore.files_[i].OldSize) || !FileDataSync(targets[i]))
                RaiseIo("write", restore.FullPath(restore.files_[i].Name));
        }
    }
    kxJournal::Delete(path);
    std::vector<std::string> mended = restore.Files();
    restore.files_.clear();
    return mended;
}
