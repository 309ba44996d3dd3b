// Files with the Windows rules, on Linux descriptors.
//
// Share modes: every open handle publishes what it does (read, write) and
// what it refuses to others (deny read, deny write) as open-file-description
// read locks on marker bytes far beyond any data. A new open that conflicts
// with an open handle -- of this process or another -- fails with error 32,
// exactly where Windows refuses it. A file held open is not deleted or
// renamed (32); a rename never replaces an existing name (183).
// Region locks are open-file-description locks too, so two handles of one
// process conflict like two processes do (33). No handle below 3 is ever
// handed out. Failures answer -1 or false and set the last error (WinError.h).
#pragma once

#include <cstdint>
#include <string>

using THandle = int32_t;
constexpr THandle INVALID_HANDLE_VALUE = -1;

enum : uint32_t { GENERIC_READ = 0x80000000u, GENERIC_WRITE = 0x40000000u };
enum : uint32_t { FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2 };
enum : uint32_t {
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5
};
enum : uint32_t {
    FILE_ATTRIBUTE_READONLY = 1,
    FILE_ATTRIBUTE_DIRECTORY = 16,
    FILE_ATTRIBUTE_ARCHIVE = 32,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

// The run-time's file-mode bits: access in bits 0-1, sharing in bits 4-6.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000, // treated as exclusive
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
};

// Opens or creates a file (access: GENERIC_READ / GENERIC_WRITE; share:
// FILE_SHARE_READ / FILE_SHARE_WRITE; disposition: CREATE_NEW ...).
// CREATE_ALWAYS and TRUNCATE_EXISTING empty the file only after the share
// check passed.
THandle CreateFileA(const std::string& name, uint32_t access, uint32_t share, uint32_t disposition);
// An existing file with the run-time's mode bits.
THandle FileOpen(const std::string& name, uint32_t mode);
// A new or emptied file, read and write, no sharing.
THandle FileCreate(const std::string& name);
bool CloseHandle(THandle handle);
inline void FileClose(THandle handle)
{
    CloseHandle(handle);
}

// Reads or writes at a position; the number of bytes, -1 on an error.
int32_t FileReadAt(THandle handle, void* buffer, int64_t position, int32_t count);
int32_t FileWriteAt(THandle handle, const void* buffer, int64_t position, int32_t count);
// The handle's own position (for streams): seek (origin 0, 1, 2), read, write.
int64_t FileSeek(THandle handle, int64_t offset, int32_t origin);
int32_t FileRead(THandle handle, void* buffer, int32_t count);
int32_t FileWrite(THandle handle, const void* buffer, int32_t count);
// The size in bytes; -1 on an error.
int64_t GetFileSize64(THandle handle);
// Cuts or extends the file to the size.
bool SetFileSizeTo(THandle handle, int64_t size);
// Whether the handle was opened for writing (false for an unknown handle).
bool IsHandleWritable(THandle handle);
// The first stretch of the file at or after `from` that holds data (not a
// hole of a sparse file): false when none is left (or the file system
// cannot tell holes apart; then everything from `from` to the end is data).
bool FileDataExtent(THandle handle, int64_t from, int64_t& start, int64_t& end);
bool FlushFileBuffers(THandle handle);
// The file's written bytes and its size on the disk (fdatasync).
bool FileDataSync(THandle handle);
// The names of a directory on the disk: after a file in it was created,
// deleted or renamed.
bool SyncDirectory(const std::string& name);

// Exclusive lock of `length` bytes at `offset` (a shared lock on a handle
// open for reading only). A region that another handle has locked, or that
// this handle has locked already, fails with 33. Unlocking a region that is
// not locked as given fails with 158. A length of 0 locks nothing.
bool LockFile(THandle handle, int64_t offset, int64_t length);
bool UnlockFile(THandle handle, int64_t offset, int64_t length);
// True when another handle holds a lock on a byte of the region.
bool IsRegionLockedByOthers(THandle handle, int64_t offset, int64_t length);

bool DeleteFileA(const std::string& name);
// Deletes the file of that name that `handle` holds open (DeleteFileA
// refuses a file held open): only while the name still leads to that very
// file, so that a file made since under the name stays (ERROR_FILE_NOT_FOUND
// then). A file held with no sharing cannot be opened, deleted or made
// again by anyone else meanwhile.
bool DeleteHeldFile(THandle handle, const std::string& name);
// True when the name leads to the file open under the handle: false when
// nothing has the name any more or another file took it.
bool NameLeadsToHeldFile(THandle handle, const std::string& name);
bool MoveFileA(const std::string& oldName, const std::string& newName);
// Directory bit 16, read-only bit 1, archive bit 32 for files;
// INVALID_FILE_ATTRIBUTES when there is no such name.
uint32_t GetFileAttributesA(const std::string& name);
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);
bool CreateDirectoryA(const std::string& name);
bool RemoveDirectoryA(const std::string& name);
// Creates the directory and every missing parent; true when it exists after.
bool ForceDirectories(const std::string& name);
