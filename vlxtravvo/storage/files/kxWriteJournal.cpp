/*
 * Keeps a redo journal: the sizes and bytes a group of changes will give its files, written out
 * whole before the files are touched. Target, AddSize and AddWrite collect records in memory,
 * Commit puts them on the disk with a checksum, and Apply then makes the changes. After an
 * interruption, Replay loads the journal, applies it again and deletes it. Records carry absolute
 * sizes and offsets, so applying them twice leaves the same result as applying them once. Load and
 * Serialize must agree on the layout byte for byte.
 */
#include "kxWriteJournal.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxJournalBytes.h"

namespace {

using kxJournal::Crc;
using kxJournal::NewSalt;
using kxJournal::RaiseIo;

constexpr uint32_t kMagic = 0x4A584C56;    // "VLXJ"
constexpr uint32_t kEndMagic = 0x444E454A; // "JEND"
constexpr uint32_t kVersion = 1;
// Eight 32-bit fields: magic, version, salt (low, high), target count, record count, body length
// (low, high).
constexpr int32_t kHeaderSize = 32;
// The checksum, then the end magic.
constexpr int32_t kTrailerSize = 8;
constexpr uint8_t kSizeRecord = 1;
constexpr uint8_t kWriteRecord = 2;
// Kind at 0, target index at 1, value at 5, data length at 13: 17 bytes without padding. The value
// is the new size in a size record and the file offset in a write record.
constexpr int32_t kRecordHead = 1 + 4 + 8 + 4;
// A journal larger than this is not one of ours.
constexpr int64_t kMaxJournal = int64_t(1) << 40;

// Appends one record head; a write's data must follow it directly. The value goes out as two
// halves, low first, which GetI64 reads back as one number: 0x100000200 is stored as 0x200 at 5
// and 1 at 9.
void PutRecordHead(std::vector<uint8_t>& out, uint8_t kind, uint32_t target, int64_t value, uint32_t length)
{
    const size_t at = out.size();
    out.resize(at + kRecordHead);
    out[at] = kind;
    kxLE::PutU32(out.data() + at + 1, target);
    kxLE::PutU32(out.data() + at + 5, static_cast<uint32_t>(static_cast<uint64_t>(value)));
    kxLE::PutU32(out.data() + at + 9, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    kxLE::PutU32(out.data() + at + 13, length);
}

// The journal's own handle: opened for reading and writing by any number of
// processes (the locks of the files it serves keep writers apart).
THandle OpenJournal(const std::string& path, bool create)
{
    // OPEN_ALWAYS makes a missing file but keeps the contents of an existing one, so Commit has to
    // cut what is left over itself.
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       create ? OPEN_ALWAYS : OPEN_EXISTING);
}

} // namespace

TkxWriteJournal::TkxWriteJournal(std::string path) : path_(std::move(path)), folder_(ExtractFilePath(path_))
{
}

std::string TkxWriteJournal::FullPath(const std::string& name) const
{
    return kxJournal::FullName(folder_, name);
}

// Returns the index that records use in place of the name. The same stored name gets the same
// index again, and indexes hold until Clear or Load replaces the list.
uint32_t TkxWriteJournal::Target(const std::string& path)
{
    const std::string name = kxJournal::StoredName(folder_, path);
    for (size_t i = 0; i < targets_.size(); ++i)
        if (targets_[i] == name)
            return static_cast<uint32_t>(i);
    targets_.push_back(name);
    return static_cast<uint32_t>(targets_.size() - 1);
}

void TkxWriteJournal::AddSize(uint32_t target, int64_t size)
{
    PutRecordHead(body_, kSizeRecord, target, size, 0);
    ++records_;
}

// Copies the data into the body, so the caller's buffer is not needed afterwards. The length must
// not exceed INT32_MAX, or Load will refuse the record.
void TkxWriteJournal::AddWrite(uint32_t target, int64_t offset, const void* data, uint32_t length)
{
    PutRecordHead(body_, kWriteRecord, target, offset, length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    body_.insert(body_.end(), bytes, bytes + length);
    ++records_;
}

void TkxWriteJournal::Clear()
{
    targets_.clear();
    body_.clear();
    records_ = 0;
}

std::vector<std::string> TkxWriteJournal::TargetPaths() const
{
    std::vector<std::string> paths;
    for (const std::string& name : targets_)
        paths.push_back(FullPath(name));
    return paths;
}

// Builds the whole file in memory: header, names (each with a 16-bit length before it), records,
// trailer. One name of 5 bytes and one write of 10 give a body of 7 + 27 = 34 bytes and a file of
// 32 + 34 + 8 = 74.
std::vector<uint8_t> TkxWriteJournal::Serialize()
{
    std::vector<uint8_t> names;
    for (const std::string& name : targets_) {
        const size_t at = names.size();
        names.resize(at + 2);
        kxLE::PutU16(names.data() + at, static_cast<uint16_t>(name.size()));
        names.insert(names.end(), name.begin(), name.end());
    }
    const uint64_t bodyLength = names.size() + body_.size();
    std::vector<uint8_t> out(kHeaderSize);
    out.reserve(kHeaderSize + bodyLength + kTrailerSize);
    const uint64_t salt = NewSalt();
    salt_ = salt;
    kxLE::PutU32(out.data(), kMagic);
    kxLE::PutU32(out.data() + 4, kVersion);
    kxLE::PutU32(out.data() + 8, static_cast<uint32_t>(salt));
    kxLE::PutU32(out.data() + 12, static_cast<uint32_t>(salt >> 32));
    kxLE::PutU32(out.data() + 16, static_cast<uint32_t>(targets_.size()));
    kxLE::PutU32(out.data() + 20, records_);
    kxLE::PutU32(out.data() + 24, static_cast<uint32_t>(bodyLength));
    kxLE::PutU32(out.data() + 28, static_cast<uint32_t>(bodyLength >> 32));
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), body_.begin(), body_.end());
    // Covers the header, names and records, all that precedes the trailer; Load computes it over
    // the same span.
    const uint32_t crc = Crc(out.data(), out.size());
    const size_t at = out.size();
    out.resize(at + kTrailerSize);
    kxLE::PutU32(out.data() + at, crc);
    kxLE::PutU32(out.data() + at + 4, kEndMagic);
    return out;
}

// When this returns, the journal's bytes are synced, and only then may the target files be
// changed. The records stay in memory for Apply.
void TkxWriteJournal::Commit(bool syncFolder)
{
    const std::vector<uint8_t> bytes = Serialize();
    // Asked before the open, which would itself create the file.
    const bool existed = FileExists(path_);
    const THandle handle = OpenJournal(path_, true);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseIo("create the journal", path_);
    const auto size = static_cast<int64_t>(bytes.size());
    // A longer journal of an earlier group must not stay behind this one.
    const bool ok = kxJournal::WriteAll(handle, bytes.data(), 0, size)
        && (GetFileSize64(handle) == size || SetFileSizeTo(handle, size)) && FileDataSync(handle);
    // CloseHandle may change the last error, so the one from the failed step is put back before
    // RaiseIo is called.
    const uint32_t error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    if (!ok)
        RaiseIo("write the journal", path_);
    // A new file's folder entry needs its own sync, or a crash could lose the journal although its
    // bytes were written.
    if ((!existed || syncFolder) && !SyncDirectory(kxJournal::FolderOf(path_)))
        RaiseIo("write the folder of the journal", path_);
}

// Makes the changes in the order recorded, then syncs the files. The body is walked without bounds
// checks, relying on the Add methods or on Load having checked it. Handles come from `open` and
// are not closed here; a target it refuses is skipped.
void TkxWriteJournal::Apply(const std::function<THandle(const std::string&)>& open) const
{
    std::vector<THandle> handles(targets_.size(), INVALID_HANDLE_VALUE);
    std::vector<bool> opened(targets_.size(), false);
    auto handleOf = [&](uint32_t target) {
        // Remembers refusals too, so `open` is called at most once for each target.
        if (!opened[target]) {
            opened[target] = true;
            handles[target] = open(FullPath(targets_[target]));
        }
        return handles[target];
    };
    for (size_t at = 0; at < body_.size();) {
        const uint8_t kind = body_[at];
        const uint32_t target = kxLE::GetU32(body_.data() + at + 1);
        const int64_t value = kxLE::GetI64(body_.data() + at + 5);
        const uint32_t length = kxLE::GetU32(body_.data() + at + 13);
        const uint8_t* data = body_.data() + at + kRecordHead;
        // Moves on before the handle is tested, so that a skipped record is still passed over: 17
        // bytes for a size, 17 + 10 for a write of 10 bytes.
        at += kRecordHead + (kind == kWriteRecord ? length : 0);
        const THandle handle = handleOf(target);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        const bool ok = kind == kSizeRecord
            ? SetFileSizeTo(handle, value)
            : FileWriteAt(handle, data, value, static_cast<int32_t>(length)) == static_cast<int32_t>(length);
        if (!ok)
            RaiseIo("write", FullPath(targets_[target]));
    }
    // Replay deletes the journal once Apply returns, so the changes must be on the disk by then.
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i] != INVALID_HANDLE_VALUE && !FileDataSync(handles[i]))
            RaiseIo("write", FullPath(targets_[i]));
}

// A missing file, a folder and an empty file all count as no content; the last is what Empty
// leaves behind.
bool TkxWriteJournal::HasContent(const std::string& path)
{
    const uint32_t attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const THandle handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const int64_t size = GetFileSize64(handle);
    CloseHandle(handle);
    return size > 0;
}

// Returns false for a journal that is missing, torn or of another format, and raises when the
// checksum is right but the structure contradicts itself. The members are replaced only after all
// checks have passed.
bool TkxWriteJournal::Load()
{
    const THandle handle
        = CreateFileA(path_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const int64_t size = GetFileSize64(handle);
    std::vector<uint8_t> bytes;
    // At least 40 bytes, so the header and trailer can be read without further checks and the
    // subtraction below cannot wrap.
    bool read = size >= kHeaderSize + kTrailerSize && size < kMaxJournal;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        read = kxJournal::ReadAll(handle, bytes.data(), 0, size);
    }
    CloseHandle(handle);
    if (!read || kxLE::GetU32(bytes.data()) != kMagic || kxLE::GetU32(bytes.data() + 4) != kVersion)
        return false;
    auto damaged = [&](const std::string& what) { kxJournal::RaiseDamaged(path_, what); };
    const uint64_t bodyLength = uint64_t(kxLE::GetI64(bytes.data() + 24));
    if (bodyLength != uint64_t(size) - kHeaderSize - kTrailerSize)
        return false;
    const size_t end = static_cast<size_t>(size) - kTrailerSize;
    if (kxLE::GetU32(bytes.data() + end + 4) != kEndMagic
        || kxLE::GetU32(bytes.data() + end) != Crc(bytes.data(), end))
        return false;

    // The checksum is right: the structure is ours, but every count is still
    // checked against the bytes it lies in.
    const uint32_t targetCount = kxLE::GetU32(bytes.data() + 16);
    const uint32_t recordCount = kxLE::GetU32(bytes.data() + 20);
    std::vector<std::string> targets;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < targetCount; ++i) {
        if (at + 2 > end)
            damaged("its names run past its end");
        const uint16_t length = kxLE::GetU16(bytes.data() + at);
        at += 2;
        if (at + length > end)
            damaged("its names run past its end");
        targets.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
        if (!kxJournal::IsStoredName(targets.back()))
            damaged("it names \"" + targets.back() + "\", which is not a file of its own folder");
        at += length;
    }
    const size_t bodyStart = at;
    for (uint32_t i = 0; i < recordCount; ++i) {
        if (at + kRecordHead > end)
            damaged("its records run past its end");
        const uint8_t kind = bytes[at];
        const uint32_t target = kxLE::GetU32(bytes.data() + at + 1);
        const int64_t value = kxLE::GetI64(bytes.data() + at + 5);
        const uint32_t length = kxLE::GetU32(bytes.data() + at + 13);
        // Apply uses the target as an index unchecked and casts the length to int32_t, so both are
        // bounded here.
        if ((kind != kSizeRecord && kind != kWriteRecord) || target >= targetCount || value < 0
            || length > uint32_t(INT32_MAX))
            damaged("a record is not right");
        at += kRecordHead;
        if (kind == kWriteRecord) {
            if (at + length > end)
                damaged("its records run past its end");
            at += length;
        }
    }
    // Bytes left over mean that the counts and the contents disagree.
    if (at != end)
        damaged("its records do not fill it");
    targets_ = std::move(targets);
    body_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
    records_ = recordCount;
    salt_ = uint64_t(kxLE::GetU32(bytes.data() + 8)) | uint64_t(kxLE::GetU32(bytes.data() + 12)) << 32;
    return true;
}

void TkxWriteJournal::Reset(const std::string& path)
{
    kxJournal::Delete(path);
}

// Unlike Reset, keeps the file, so the next Commit finds it there and syncs the folder only if
// asked to. The sync here keeps the old records from coming back after a crash.
void TkxWriteJournal::Empty(const std::string& path)
{
    const THandle handle = OpenJournal(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
        // A journal that is not there is already empty.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return;
        RaiseIo("empty the journal", path);
    }
    const bool ok = SetFileSizeTo(handle, 0) && FileDataSync(handle);
    const uint32_t error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    if (!ok)
        RaiseIo("empty the journal", path);
}

// Finishes an interrupted group and returns the full paths of the files its journal names, or an
// empty list when there was nothing to apply. With `began`, a missing or incomplete journal raises
// instead, since the files may already be partly changed.
std::vector<std::string> TkxWriteJournal::Replay(const std::string& path,
                                                 const std::function<THandle(const std::string&)>& own,
                                                 bool began)
{
    if (!HasContent(path)) {
        if (began)
            kxJournal::RaiseDamaged(path, "a commit began, and its journal is gone");
        return {};
    }
    TkxWriteJournal journal(path);
    if (!journal.Load()) {
        if (began)
            kxJournal::RaiseDamaged(path, "a commit began, and its journal is not whole");
        // Torn while it was written: a group that never counted, nothing of
        // which reached the files.
        Reset(path);
        return {};
    }
    {
        // A file that is gone has nothing left to mend; any other refusal
        // leaves the journal for a later replay.
        kxJournal::TTargetFiles targets(own);
        journal.Apply([&](const std::string& target) { return targets.Of(target); });
    }
    // An exception from Apply skips this, so the journal stays and can be replayed from its start.
    // The block above has ended, so `targets` is destroyed before the journal goes.
    Reset(path);
    return journal.TargetPaths();
}
