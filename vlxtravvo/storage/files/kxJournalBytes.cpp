/*
 * Provides the groundwork for journals: opening target files, moving bytes at given offsets,
 * checksums, salts, stored names and durable deletion. StoredName turns a path into a name
 * relative to the journal's folder, and FullName joins the two again. Failures that raise go
 * mostly through RaiseIo, which reads the last system error, so no other system call may come
 * between the failure and it. WriteAll and ReadAll answer false instead.
 */
#include "kxJournalBytes.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinFiles.h"
#include "WinPaths.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <random>

namespace kxJournal {

// Closes only the handles opened here; those from resolve_ are not in the list.
TTargetFiles::~TTargetFiles()
{
    for (THandle handle : opened_)
        CloseHandle(handle);
}

THandle TTargetFiles::Of(const std::string& path)
{
    if (resolve_) {
        // A session that only reads holds its files read-only: the journal
        // is then written through a handle of its own.
        const THandle handle = resolve_(path);
        if (handle != INVALID_HANDLE_VALUE && IsHandleWritable(handle))
            return handle;
    }
    const THandle handle =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
        opened_.push_back(handle);
        return handle;
    }
    const uint32_t error = GetLastError();
    // A missing file is an answer, not a failure: the caller gets INVALID_HANDLE_VALUE. Any other
    // error raises.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        RaiseIo("write", path);
    return INVALID_HANDLE_VALUE;
}

uint64_t NewSalt()
{
    // Both objects are never destroyed, so a salt can still be drawn while static objects are
    // being torn down.
    static std::mutex& lock = *new std::mutex;
    static std::mt19937_64& generator = *new std::mt19937_64 {std::random_device {}()};
    std::lock_guard<std::mutex> guard(lock);
    return generator();
}

// Passing an earlier result as crc continues it, so data checked in two parts gives the same value
// as in one.
uint32_t Crc(const void* data, size_t length, uint32_t crc)
{
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

void RaiseIo(const std::string& what, const std::string& path)
{
    // Read first, before formatting the message can change it.
    const auto code = static_cast<int32_t>(GetLastError());
    throw EInOutError(Format("Cannot %s \"%s\": %s", {what, path, SysErrorMessage(code)}), code);
}

void RaiseDamaged(const std::string& path, const std::string& what)
{
    throw EkxJournalDamaged(
        Format("The journal \"%s\" is damaged (%s): nothing of it is applied and the files it names are left "
               "as they are",
               {path, what}),
        ERROR_INVALID_DATA);
}

std::string FolderOf(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    // A bare file name has no folder part; "." then names the current one.
    return folder.empty() ? std::string(".") : folder;
}

std::string StoredName(const std::string& folder, const std::string& path)
{
    const std::string name = ToInternalPath(path);
    // The folder must end with a separator: "/db/" and "/db/a/b.dat" give "a/b.dat", while "/db"
    // would leave "/a/b.dat", which IsStoredName refuses.
    if (!folder.empty() && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0) {
        std::string relative = name.substr(folder.size());
        if (IsStoredName(relative))
            return relative;
    }
    // No system call failed here, so the error RaiseIo reports is set by hand.
    SetLastError(ERROR_BAD_PATHNAME);
    RaiseIo("keep in the journal of " + folder + " the file", path);
}

// Accepts only names that stay below the folder: "a/b" passes, while "/a", "a//b", "a/", "../a"
// and "C:a" are refused.
bool IsStoredName(const std::string& name)
{
    if (name.empty() || name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string FullName(const std::string& folder, const std::string& name)
{
    return folder + ToInternalPath(name);
}

namespace {

// The largest piece one call of the file layer moves.
constexpr int64_t kLargestPiece = int64_t(1) << 30;

// Moves `size` bytes piece by piece: `move(done, piece)` answers whether
// the piece `done` bytes in moved whole.
template <typename Move> bool InPieces(int64_t size, const Move& move)
{
    // A size of 2.5 GiB moves as 1, 1 and 0.5 GiB, each fitting an int32_t. A size of zero
    // succeeds without a call.
    for (int64_t done = 0; done < size;) {
        const auto piece = static_cast<int32_t>(std::min(size - done, kLargestPiece));
        if (!move(done, piece))
            return false;
        done += piece;
    }
    return true;
}

} // namespace

// A short write counts as failure, and pieces written before it stay in the file.
bool WriteAll(THandle handle, const void* data, int64_t offset, int64_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return InPieces(size, [&](int64_t done, int32_t piece) {
        return FileWriteAt(handle, bytes + done, offset + done, piece) == piece;
    });
}

bool ReadAll(THandle handle, void* data, int64_t offset, int64_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    return InPieces(size, [&](int64_t done, int32_t piece) {
        return FileReadAt(handle, bytes + done, offset + done, piece) == piece;
    });
}

void Delete(const std::string& path)
{
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return;
    // Looks again after a failed deletion: if the journal has vanished meanwhile, the aim is
    // reached.
    if (!DeleteFileA(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        RaiseIo("delete the journal", path);
    // The one failure after which the journal's work is done: the files
    // hold the new state, only the deletion may not be durable yet.
    if (!SyncDirectory(FolderOf(path)))
        RaiseIo("make durable the deletion of the journal", path);
}

} // namespace kxJournal
