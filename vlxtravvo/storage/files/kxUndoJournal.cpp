#include "kxUndoJournal.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxJournalBytes.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {

using kxJournal::Crc;
using kxJournal::RaiseDamaged;
using kxJournal::RaiseIo;

constexpr uint32_t kMagic = 0x55584C56; // "VLXU"
constexpr uint32_t kVersion = 3;
constexpr uint32_t kOldVersion = 2; // marks without their start, still read
constexpr int32_t kMarkAt = 16;
constexpr int32_t kMarkSize = 24;
constexpr int32_t kOldMarkSize = 16;
constexpr int32_t kHeaderSize = kMarkAt + 2 * kMarkSize;
constexpr int32_t kOldHeaderSize = kMarkAt + 2 * kOldMarkSize;
// `pending_` holds room for the header before the records not yet in the
// journal: the header is put there and written with the epoch's first
// records, and the room is passed over after that.
constexpr size_t kHeaderRoom = kHeaderSize;
constexpr uint8_t kFileRecord = 1;
constexpr uint8_t kBytesRecord = 2;
constexpr uint8_t kCutRecord = 3;
constexpr uint8_t kMadeRecord = 4;
constexpr uint8_t kUnmadeRecord = 5;
constexpr int32_t kMadeEntry = 16;
// The records of an epoch made without a new salt stay valid on the disk;
// the next epoch's follow them while the file stays within this size, else
// they are voided first.
constexpr int64_t kMadeRoom = int64_t(1) << 20;
constexpr int32_t kRecordHead = 1 + 4 + 8 + 4;
constexpr int32_t kRecordTail = 4;
// Saved bytes are read and recorded in pieces of at most this size.
constexpr int64_t kPiece = int64_t(1) << 20;
// Records gathered in memory beyond this go to the journal's file at once.
constexpr size_t kPendingLimit = size_t(8) << 20;
// The longest name a file record may hold.
constexpr uint32_t kLongestName = 4096;

uint32_t SaltCrc(uint64_t salt)
{
    uint8_t bytes[8];
    kxLE::PutU32(bytes, static_cast<uint32_t>(salt));
    kxLE::PutU32(bytes + 4, static_cast<uint32_t>(salt >> 32));
    return Crc(bytes, 8);
}

void PutI64(uint8_t* at, int64_t value)
{
    kxLE::PutU32(at, static_cast<uint32_t>(static_cast<uint64_t>(value)));
    kxLE::PutU32(at + 4, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

void PutMark(uint8_t* mark, uint32_t sequence, int64_t from, int64_t to, uint32_t saltCrc)
{
    kxLE::PutU32(mark, sequence);
    PutI64(mark + 4, from);
    PutI64(mark + 12, to);
    kxLE::PutU32(mark + 20, Crc(mark, 20, saltCrc));
}

// Where the valid records lie by the header's marks: those of the right
// mark with the higher sequence number; {0, 0} when neither is right.
std::pair<int64_t, int64_t> MarkedRange(const uint8_t* header, bool old, uint32_t saltCrc)
{
    const int32_t size = old ? kOldMarkSize : kMarkSize;
    const int32_t crcAt = size - 4;
    std::pair<int64_t, int64_t> range {0, 0};
    uint32_t best = 0;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* mark = header + kMarkAt + i * size;
        const uint32_t sequence = kxLE::GetU32(mark);
        if (sequence == 0 || kxLE::GetU32(mark + crcAt) != Crc(mark, crcAt, saltCrc) || sequence <= best)
            continue;
        best = sequence;
        range = old ? std::make_pair(int64_t(kOldHeaderSize), kxLE::GetI64(mark + 4))
                    : std::make_pair(kxLE::GetI64(mark + 4), kxLE::GetI64(mark + 12));
    }
    return range;
}

} // namespace

TkxUndoJournal::TkxUndoJournal(std::string path)
    : path_(std::move(path)), folder_(ExtractFilePath(path_)), salt_(kxJournal::NewSalt()),
      pending_(kHeaderRoom, 0)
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
    if (made_ && kind != kMadeRecord) {
        // A flush after the one that said what the files hold once made.
        made_ = false;
        AddRecord(kUnmadeRecord, 0, 0, nullptr, 0);
    }
    // Appended piece by piece: nothing of the buffer is cleared first only to
    // be written over.
    uint8_t head[kRecordHead];
    head[0] = kind;
    kxLE::PutU32(head + 1, file);
    kxLE::PutU32(head + 5, static_cast<uint32_t>(static_cast<uint64_t>(value)));
    kxLE::PutU32(head + 9, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    kxLE::PutU32(head + 13, length);
    const size_t at = pending_.size();
    pending_.insert(pending_.end(), head, head + kRecordHead);
    if (length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        pending_.insert(pending_.end(), bytes, bytes + length);
    }
    uint8_t tail[kRecordTail];
    kxLE::PutU32(tail, Crc(pending_.data() + at, kRecordHead + length, SaltCrc(salt_)));
    pending_.insert(pending_.end(), tail, tail + kRecordTail);
    if (pending_.size() - kHeaderRoom >= kPendingLimit)
        WritePending();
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

void TkxUndoJournal::SaveRange(File& file, uint32_t number, const std::string& path, THandle handle,
                               int64_t from, int64_t to, bool dataOnly, const uint8_t* known)
{
    std::vector<std::pair<int64_t, int64_t>> gaps;
    int64_t at = from;
    auto it = file.Saved.upper_bound(at);
    if (it != file.Saved.begin() && std::prev(it)->second > at)
        at = std::prev(it)->second;
    while (at < to) {
        it = file.Saved.upper_bound(at);
        const int64_t next = it == file.Saved.end() ? to : std::min(to, it->first);
        if (next > at)
            gaps.emplace_back(at, next);
        if (it == file.Saved.end() || it->first >= to)
            break;
        at = it->second;
    }
    std::vector<uint8_t> bytes;
    auto save = [&](int64_t start, int64_t stop) {
        for (int64_t piece = start; piece < stop; piece += kPiece) {
            const auto count = static_cast<int32_t>(std::min(stop - piece, kPiece));
            if (known) {
                AddRecord(kBytesRecord, number, piece, known + (piece - from), static_cast<uint32_t>(count));
                continue;
            }
            bytes.assign(static_cast<size_t>(count), 0);
            if (FileReadAt(handle, bytes.data(), piece, count) < 0)
                RaiseIo("read", path);
            AddRecord(kBytesRecord, number, piece, bytes.data(), static_cast<uint32_t>(count));
        }
    };
    for (const auto& [gapFrom, gapTo] : gaps) {
        if (!dataOnly) {
            save(gapFrom, gapTo);
            continue;
        }
        int64_t start = 0, stop = 0;
        for (int64_t next = gapFrom; next < gapTo && FileDataExtent(handle, next, start, stop); next = stop) {
            if (start >= gapTo)
                break;
            save(std::max(start, gapFrom), std::min(stop, gapTo));
        }
    }
    // The range counts as saved: what was not saved is a hole, which the
    // cut's record brings back.
    if (from >= to)
        return;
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

void TkxUndoJournal::Save(const std::string& path, THandle handle, int64_t diskSize, int64_t offset,
                          int64_t length)
{
    const uint32_t number = FileNumber(path, diskSize);
    // Only bytes the file held when the epoch began, and only once.
    const int64_t oldSize = files_[number].OldSize;
    if (length < 0) {
        if (offset >= oldSize)
            return;
        AddRecord(kCutRecord, number, offset, nullptr, 0);
        SaveRange(files_[number], number, path, handle, offset, oldSize, true);
        return;
    }
    SaveRange(files_[number], number, path, handle, offset, std::min(offset + length, oldSize), false);
}

void TkxUndoJournal::SaveRead(const std::string& path, int64_t diskSize, int64_t offset, const uint8_t* old,
                              int64_t length)
{
    const uint32_t number = FileNumber(path, diskSize);
    const int64_t end = std::min(offset + length, files_[number].OldSize);
    SaveRange(files_[number], number, path, INVALID_HANDLE_VALUE, offset, end, false, old);
}

std::vector<std::pair<int64_t, int64_t>> TkxUndoJournal::Unsaved(const std::string& path, int64_t diskSize,
                                                                   int64_t from, int64_t to) const
{
    std::vector<std::pair<int64_t, int64_t>> gaps;
    const std::string name = kxJournal::StoredName(folder_, path);
    auto file = std::find_if(files_.begin(), files_.end(), [&name](const File& each) { return each.Name == name; });
    to = std::min(to, file == files_.end() ? diskSize : file->OldSize);
    if (file == files_.end()) {
        if (from < to)
            gaps.emplace_back(from, to);
        return gaps;
    }
    int64_t at = from;
    auto it = file->Saved.upper_bound(at);
    if (it != file->Saved.begin() && std::prev(it)->second > at)
        at = std::prev(it)->second;
    for (; it != file->Saved.end() && at < to; ++it) {
        if (it->first > at)
            gaps.emplace_back(at, std::min(it->first, to));
        at = std::max(at, it->second);
    }
    if (at < to)
        gaps.emplace_back(at, to);
    return gaps;
}

void TkxUndoJournal::Made(const std::string& path, int64_t diskSize, int64_t size, const std::vector<Written>& writes)
{
    const uint32_t number = FileNumber(path, diskSize);
    std::vector<uint8_t> entries;
    auto add = [&] {
        AddRecord(kMadeRecord, number, size, entries.data(), static_cast<uint32_t>(entries.size()));
        entries.clear();
    };
    for (const Written& write : writes) {
        for (int64_t piece = 0; piece < write.Count; piece += kPiece) {
            const auto count = static_cast<uint32_t>(std::min(write.Count - piece, kPiece));
            if (entries.size() + kMadeEntry > static_cast<size_t>(kPiece))
                add();
            const size_t at = entries.size();
            entries.resize(at + kMadeEntry);
            PutI64(entries.data() + at, write.At + piece);
            kxLE::PutU32(entries.data() + at + 8, count);
            kxLE::PutU32(entries.data() + at + 12, Crc(write.Bytes + piece, count));
        }
    }
    // One record at least for every file, so that a recovery knows them all.
    add();
    made_ = true;
}

bool TkxUndoJournal::IsEmpty() const
{
    return files_.empty() && pending_.size() <= kHeaderRoom && !headerWritten_;
}

bool TkxUndoJournal::HoldsMade(const std::string& path) const
{
    return holdsMade_ && std::find(madeFiles_.begin(), madeFiles_.end(), path) != madeFiles_.end();
}

void TkxUndoJournal::Void()
{
    if (!holdsMade_)
        return;
    if (!headerWritten_) {
        // The next epoch's header, with its new salt and no mark.
        uint8_t header[kHeaderSize] = {};
        PutHeader(header);
        if (!kxJournal::WriteAll(handle_, header, 0, kHeaderSize))
            RaiseIo("write the journal", path_);
    }
    if (!FileDataSync(handle_))
        RaiseIo("write the journal", path_);
    holdsMade_ = false;
}

void TkxUndoJournal::Reset()
{
    headerWritten_ = false;
    files_.clear();
    pending_.resize(kHeaderRoom);
    written_ = marked_ = 0;
    marks_ = 0;
    start_ = 0;
    made_ = false;
}

void TkxUndoJournal::Abandon()
{
    if (!headerWritten_)
        Reset();
}

bool TkxUndoJournal::Covers(const std::string& path, int64_t offset, int64_t length) const
{
    if (pending_.size() > kHeaderRoom || marked_ != written_ || length < 0)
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

void TkxUndoJournal::WritePending()
{
    if (pending_.size() <= kHeaderRoom)
        return;
    // The header goes before the first records of the file, in its room.
    bool header = false;
    if (handle_ != INVALID_HANDLE_VALUE && !headerWritten_) {
        // The file of the epoch before, whose name is on the disk already.
        // It holds nothing to restore, or an epoch made without a new salt
        // (Made), whose records this one's follow: its marks stay until the
        // new salt is on the disk, at this epoch's first sync, before any
        // file changes. Past a bound it is voided on the disk first.
        if (holdsMade_ && madeEnd_ + static_cast<int64_t>(pending_.size()) > kMadeRoom)
            Void();
        start_ = holdsMade_ ? madeEnd_ : kHeaderSize;
        PutHeader(pending_.data());
        if (start_ == kHeaderSize) {
            header = true;
            written_ = 0;
        } else {
            if (!kxJournal::WriteAll(handle_, pending_.data(), 0, kHeaderSize))
                RaiseIo("write the journal", path_);
            written_ = start_;
        }
    } else if (handle_ == INVALID_HANDLE_VALUE) {
        // Never over a journal that is there: that one waits to be restored.
        handle_ = CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              CREATE_NEW);
        if (handle_ == INVALID_HANDLE_VALUE) {
            const uint32_t error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                throw EInOutError(Format("Cannot create the journal \"%s\": the journal of a flush that did not "
                                         "end is there and must be restored first",
                                         {path_}),
                                  static_cast<int32_t>(error));
            RaiseIo("create the journal", path_);
        }
        PutHeader(pending_.data());
        header = true;
        start_ = kHeaderSize;
        written_ = 0;
        holdsMade_ = false;
        // The journal's name is on the disk before anything relies on it.
        if (!SyncDirectory(kxJournal::FolderOf(path_)))
            RaiseIo("write the folder of the journal", path_);
    }
    const size_t from = header ? 0 : kHeaderRoom;
    const auto size = static_cast<int64_t>(pending_.size() - from);
    if (!kxJournal::WriteAll(handle_, pending_.data() + from, written_, size))
        RaiseIo("write the journal", path_);
    written_ += size;
    headerWritten_ = true;
    pending_.resize(kHeaderRoom);
}

void TkxUndoJournal::PutHeader(uint8_t* header) const
{
    kxLE::PutU32(header, kMagic);
    kxLE::PutU32(header + 4, kVersion);
    kxLE::PutU32(header + 8, static_cast<uint32_t>(salt_));
    kxLE::PutU32(header + 12, static_cast<uint32_t>(salt_ >> 32));
}

void TkxUndoJournal::Sync()
{
    WritePending();
    if (marked_ == written_)
        return;
    if (!FileDataSync(handle_))
        RaiseIo("write the journal", path_);
    // The new salt is on the disk: an epoch made before is void.
    holdsMade_ = false;
    uint8_t mark[kMarkSize];
    const uint32_t sequence = marks_ + 1;
    PutMark(mark, sequence, start_, written_, SaltCrc(salt_));
    if (!kxJournal::WriteAll(handle_, mark, kMarkAt + (sequence % 2) * kMarkSize, kMarkSize)
        || !FileDataSync(handle_))
        RaiseIo("write the journal", path_);
    marks_ = sequence;
    marked_ = written_;
}

void TkxUndoJournal::Finish(const Resolver& resolve)
{
    if (made_) {
        // The flush wrote and synced the files one after the other (Made):
        // the epoch was made with the last of them, and its records stay
        // valid for a recovery to find the files holding it.
        holdsMade_ = true;
        madeEnd_ = written_;
        madeFiles_ = Files();
        salt_ = kxJournal::NewSalt();
        Reset();
        return;
    }
    {
        kxJournal::TTargetFiles handles(resolve);
        std::set<std::string> newFolders;
        for (const File& file : files_) {
            const std::string full = FullPath(file.Name);
            const THandle handle = handles.Of(full);
            if (handle != INVALID_HANDLE_VALUE && !FileDataSync(handle))
                RaiseIo("write", full);
            if (file.OldSize == 0)
                newFolders.insert(kxJournal::FolderOf(full));
        }
        // A file made in the epoch is named on the disk before the journal
        // that could take it back goes.
        for (const std::string& folder : newFolders)
            if (!SyncDirectory(folder))
                RaiseIo("write the folder", folder);
    }
    if (handle_ != INVALID_HANDLE_VALUE && headerWritten_) {
        // A new salt, which no mark of the epoch fits: however much of the
        // eight bytes reaches the disk, either the whole journal is valid
        // still (the epoch is not made and is undone) or none of it.
        const uint64_t made = kxJournal::NewSalt();
        uint8_t salt[8];
        auto put = [&salt](uint64_t value) {
            kxLE::PutU32(salt, static_cast<uint32_t>(value));
            kxLE::PutU32(salt + 4, static_cast<uint32_t>(value >> 32));
        };
        put(made);
        if (!kxJournal::WriteAll(handle_, salt, 8, sizeof salt) || !FileDataSync(handle_)) {
            // Not made: the epoch's own salt goes back, so that the journal
            // undoes it (the caller restores from the file).
            put(salt_);
            kxJournal::WriteAll(handle_, salt, 8, sizeof salt);
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            RaiseIo("write the journal", path_);
        }
        salt_ = made;
    }
    Reset();
}

void TkxUndoJournal::Discard()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    try {
        Void();
    } catch (const std::exception&) {
        // Left on the disk as it is: a recovery finds the files holding the
        // epoch it holds and keeps them.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return;
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileA(path_);
}

std::vector<std::string> TkxUndoJournal::Restore(const std::string& path, const Resolver& resolve)
{
    return RestoreFile(path, resolve, nullptr);
}

std::vector<std::string> TkxUndoJournal::Undo(const std::string& path, uint64_t salt, const Resolver& resolve)
{
    return RestoreFile(path, resolve, &salt);
}

std::vector<std::string> TkxUndoJournal::RestoreFile(const std::string& path, const Resolver& resolve,
                                                     const uint64_t* onlySalt)
{
    const THandle journal
        = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (journal == INVALID_HANDLE_VALUE)
        return {};
    struct Closer {
        THandle Handle;
        ~Closer()
        {
            if (Handle != INVALID_HANDLE_VALUE)
                CloseHandle(Handle);
        }
    } closer {journal};
    const int64_t size = GetFileSize64(journal);
    if (size < 0)
        RaiseIo("read the journal", path);
    uint8_t header[kHeaderSize] = {};
    if (!kxJournal::ReadAll(journal, header, 0, std::min<int64_t>(size, kHeaderSize)))
        RaiseIo("read the journal", path);
    const uint64_t salt = uint64_t(kxLE::GetU32(header + 8)) | uint64_t(kxLE::GetU32(header + 12)) << 32;
    if (onlySalt && (size < 16 || salt != *onlySalt))
        return {}; // an epoch made before the one to undo, which never wrote over it
    const uint32_t saltCrc = SaltCrc(salt);
    const uint32_t version = kxLE::GetU32(header + 4);
    const bool old = version == kOldVersion;
    const int32_t headerSize = old ? kOldHeaderSize : kHeaderSize;
    const auto [from, valid] = size < headerSize ? std::make_pair(int64_t(0), int64_t(0))
                                                 : MarkedRange(header, old, saltCrc);
    if (valid == 0) {
        // Torn before it was first marked: no write relied on it.
        CloseHandle(journal);
        closer.Handle = INVALID_HANDLE_VALUE;
        kxJournal::Delete(path);
        return {};
    }
    if (kxLE::GetU32(header) != kMagic || (version != kVersion && !old))
        RaiseDamaged(path, "its header is not right");
    if (valid < headerSize || valid > size)
        RaiseDamaged(path, Format("it holds %s bytes of the %s it was written with",
                                  {std::to_string(size), std::to_string(valid)}));
    if (from < headerSize || from > valid)
        RaiseDamaged(path, "its mark is not right");

    // Every record up to the marked length is checked before anything is
    // written; the records are read again, piece by piece, to be applied.
    TkxUndoJournal restore(path);
    std::vector<int64_t> cuts;
    // What each file holds once the epoch is made, where its records say.
    struct Held {
        bool Listed = false;
        int64_t Size = 0;
        std::vector<std::tuple<int64_t, uint32_t, uint32_t>> Crcs; // offset, length, CRC-32
    };
    std::vector<Held> made;
    bool unmade = false;
    std::vector<uint8_t> record;
    auto readRecord = [&](int64_t at, uint8_t& kind, uint32_t& number, int64_t& value, uint32_t& length) {
        uint8_t head[kRecordHead];
        if (at + kRecordHead + kRecordTail > valid)
            RaiseDamaged(path, Format("a record at byte %s runs past its end", {std::to_string(at)}));
        if (!kxJournal::ReadAll(journal, head, at, kRecordHead))
            RaiseIo("read the journal", path);
        kind = head[0];
        number = kxLE::GetU32(head + 1);
        value = kxLE::GetI64(head + 5);
        length = kxLE::GetU32(head + 13);
        if (length > kPiece || at + kRecordHead + length + kRecordTail > valid)
            RaiseDamaged(path, Format("a record at byte %s runs past its end", {std::to_string(at)}));
        record.resize(kRecordHead + length + kRecordTail);
        std::copy_n(head, kRecordHead, record.data());
        if (!kxJournal::ReadAll(journal, record.data() + kRecordHead, at + kRecordHead, length + kRecordTail))
            RaiseIo("read the journal", path);
        if (kxLE::GetU32(record.data() + kRecordHead + length) != Crc(record.data(), kRecordHead + length, saltCrc))
            RaiseDamaged(path, Format("the record at byte %s is not right", {std::to_string(at)}));
        return at + kRecordHead + length + kRecordTail;
    };
    for (int64_t at = from; at < valid;) {
        uint8_t kind = 0;
        uint32_t number = 0, length = 0;
        int64_t value = 0;
        const int64_t next = readRecord(at, kind, number, value, length);
        const bool known = number < restore.files_.size();
        if (kind == kFileRecord && number == restore.files_.size() && value >= 0 && length <= kLongestName) {
            File file;
            file.Name.assign(reinterpret_cast<const char*>(record.data() + kRecordHead), length);
            if (!kxJournal::IsStoredName(file.Name))
                RaiseDamaged(path, Format("it names \"%s\", which is not a file of its own folder", {file.Name}));
            file.OldSize = value;
            restore.files_.push_back(file);
            cuts.push_back(-1);
            made.emplace_back();
        } else if (kind == kBytesRecord && known && value >= 0
                   && value + length <= restore.files_[number].OldSize) {
        } else if (kind == kCutRecord && known && value >= 0 && length == 0) {
            cuts[number] = cuts[number] < 0 ? value : std::min(cuts[number], value);
        } else if (kind == kMadeRecord && known && value >= 0 && length % kMadeEntry == 0
                   && (!made[number].Listed || made[number].Size == value)) {
            Held& held = made[number];
            held.Listed = true;
            held.Size = value;
            for (uint32_t e = 0; e < length; e += kMadeEntry) {
                const uint8_t* entry = record.data() + kRecordHead + e;
                const int64_t offset = kxLE::GetI64(entry);
                const uint32_t count = kxLE::GetU32(entry + 8);
                if (offset < 0 || count > value || offset > value - count)
                    RaiseDamaged(path, Format("the record at byte %s is not right", {std::to_string(at)}));
                held.Crcs.emplace_back(offset, count, kxLE::GetU32(entry + 12));
            }
        } else if (kind == kUnmadeRecord && length == 0) {
            unmade = true;
        } else {
            RaiseDamaged(path, Format("the record at byte %s is not right", {std::to_string(at)}));
        }
        at = next;
    }

    const bool madeEpoch
        = !unmade && std::any_of(made.begin(), made.end(), [](const Held& held) { return held.Listed; });
    if (madeEpoch && !std::all_of(made.begin(), made.end(), [](const Held& held) { return held.Listed; }))
        RaiseDamaged(path, "it does not say what every file of its epoch holds once made");
    if (madeEpoch && !onlySalt) {
        // Made once the files hold all of it (the commit answers only after
        // that): kept, on the disk, rather than taken back.
        kxJournal::TTargetFiles handles(resolve);
        std::vector<THandle> targets;
        bool whole = true;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < restore.files_.size() && whole; ++i) {
            const std::string file = restore.FullPath(restore.files_[i].Name);
            const THandle target = handles.Of(file);
            targets.push_back(target);
            // Only bytes that differ take the epoch back: a file that cannot
            // be read leaves the journal for a later try (a made epoch is
            // never undone on a read error).
            const int64_t size = target == INVALID_HANDLE_VALUE ? -1 : GetFileSize64(target);
            if (target != INVALID_HANDLE_VALUE && size < 0)
                RaiseIo("read", file);
            whole = size == made[i].Size;
            for (size_t e = 0; whole && e < made[i].Crcs.size(); ++e) {
                const auto& [offset, count, crc] = made[i].Crcs[e];
                bytes.resize(count);
                if (!kxJournal::ReadAll(target, bytes.data(), offset, count))
                    RaiseIo("read", file);
                whole = Crc(bytes.data(), count) == crc;
            }
        }
        if (whole) {
            for (size_t i = 0; i < targets.size(); ++i)
                if (!FileDataSync(targets[i]))
                    RaiseIo("write", restore.FullPath(restore.files_[i].Name));
            CloseHandle(journal);
            closer.Handle = INVALID_HANDLE_VALUE;
            kxJournal::Delete(path);
            restore.files_.clear();
            return {};
        }
    }

    {
        kxJournal::TTargetFiles handles(resolve);
        std::vector<THandle> targets;
        for (const File& file : restore.files_)
            targets.push_back(handles.Of(restore.FullPath(file.Name)));
        auto failed = [&](size_t i) { RaiseIo("write", restore.FullPath(restore.files_[i].Name)); };
        // Cut where the epoch cut, then the old size: what lies beyond the
        // cut and was not saved (holes) reads as zeros again.
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i] == INVALID_HANDLE_VALUE)
                continue;
            const int64_t current = GetFileSize64(targets[i]);
            if (cuts[i] >= 0 && current > cuts[i] && !SetFileSizeTo(targets[i], cuts[i]))
                failed(i);
            if (!SetFileSizeTo(targets[i], restore.files_[i].OldSize))
                failed(i);
        }
        for (int64_t at = from; at < valid;) {
            uint8_t kind = 0;
            uint32_t number = 0, length = 0;
            int64_t value = 0;
            at = readRecord(at, kind, number, value, length);
            if (kind != kBytesRecord || targets[number] == INVALID_HANDLE_VALUE)
                continue;
            if (FileWriteAt(targets[number], record.data() + kRecordHead, value, static_cast<int32_t>(length))
                != static_cast<int32_t>(length))
                failed(number);
        }
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i] != INVALID_HANDLE_VALUE && !FileDataSync(targets[i]))
                failed(i);
    }
    CloseHandle(journal);
    closer.Handle = INVALID_HANDLE_VALUE;
    kxJournal::Delete(path);
    std::vector<std::string> mended = restore.Files();
    restore.files_.clear();
    return mended;
}
