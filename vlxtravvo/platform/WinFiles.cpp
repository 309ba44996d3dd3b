/*
 * Runs Windows-style file calls on Linux descriptors; a handle is the descriptor number itself.
 * CreateFileA makes the handles: it opens, publishes share markers as locks, looks for conflicts,
 * registers the handle and only then empties the file. The process-wide registry, guarded by one
 * mutex, remembers write access and locked regions, while the marker locks live in the kernel and
 * so bind other processes too. Deleting and renaming by name probe those markers. Writes, size
 * changes and syncs ask the installed hooks first, and failures end up as the thread's last error.
 */
#include "WinFiles.h"

#include "WinFileHooks.h"
#include "WinError.h"
#include "WinPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<TFileHooks*> installedHooks {nullptr};

// The acquire load pairs with the release store in SetFileHooks: a thread that sees the pointer
// also sees the object fully built.
TFileHooks* Hooks()
{
    return installedHooks.load(std::memory_order_acquire);
}

// Marker bytes of the share modes, far beyond any data.
constexpr off_t kShareBase = static_cast<off_t>(1) << 62;
// Offsets from kShareBase. Processes meet on these very bytes, so all programs that share files
// must agree on the numbering.
enum ShareByte : off_t { kHasRead = 0, kHasWrite = 1, kDenyRead = 2, kDenyWrite = 3, kShareBytes = 4 };

// A half-open byte range: offset 0 with length 10 covers bytes 0 to 9.
struct Region {
    int64_t offset;
    int64_t length;
};

// What the registry keeps per open handle. The regions are those LockFile obtained; they do not
// overlap one another, because LockFile refuses an overlap.
struct HandleInfo {
    bool writable = false;
    std::vector<Region> regions;
};

// The registry lives as long as the process: handles are still closed
// while other objects of static life are destroyed at its end.
std::mutex& RegistryLock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// Keyed by descriptor number. Touch it only while holding RegistryLock.
std::unordered_map<int, HandleInfo>& Registry()
{
    static auto& registry = *new std::unordered_map<int, HandleInfo>;
    return registry;
}

bool Fail(uint32_t code)
{
    SetLastError(code);
    return false;
}

bool FailErrno()
{
    SetLastErrorFromErrno();
    return false;
}

// Sets or clears a lock without waiting: a conflict fails at once, with the reason in errno. The
// zeroed structure matters, as the kernel demands l_pid 0 for this kind of lock.
bool OfdSet(int fd, short type, off_t start, off_t length)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds a lock on the bytes.
bool OfdLockedByOthers(int fd, off_t start, off_t length)
{
    struct flock fl = {};
    // Asking as a would-be writer makes shared locks count as well as exclusive ones. Nothing is
    // locked by the question.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

// Error 3 instead of 2 when the directory of the name is missing.
uint32_t NotFoundCode(const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return ERROR_FILE_NOT_FOUND;
    struct stat st;
    const std::string dir = osPath.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// Call it straight after the failed system call: it takes errno first, since the stat in
// NotFoundCode may overwrite it.
bool FailPath(const std::string& osPath)
{
    const int error = errno;
    if (error == ENOENT)
        return Fail(NotFoundCode(osPath));
    return Fail(WinErrorFromErrno(error));
}

// Moves a descriptor to 3 or above.
int AboveStandard(int fd)
{
    if (fd >= 3)
        return fd;
    // If a standard descriptor was closed at start, open could return 1, and text printed to
    // standard output would land in the file. The duplicate refers to the same open file
    // description; on failure the original is closed too and -1 goes back with the errno of the
    // duplication.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    close(fd);
    errno = saved;
    return moved;
}

// Inode numbers are unique only within one file system, hence the device as well.
bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// True when some handle (of any process) holds the file open through this layer.
bool HeldOpenElsewhere(const std::string& osPath)
{
    // A fresh open makes a description of its own, so handles of this process count as others too.
    // O_NOFOLLOW keeps a symbolic link from standing in for its target, and O_NONBLOCK keeps a
    // named pipe from stalling the open.
    const int fd = open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    // Each admitted handle holds at least the read or the write marker, so probing all four bytes
    // finds it whatever its share mode.
    const bool held
        = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OfdLockedByOthers(fd, kShareBase, kShareBytes);
    close(fd);
    return held;
}

bool Overlaps(const Region& r, int64_t offset, int64_t length)
{
    // Ranges that merely touch do not overlap: for 0..9 and a request at 10, 10 < 0 + 10 is false.
    return offset < r.offset + r.length && r.offset < offset + length;
}

} // namespace

THandle CreateFileA(const std::string& name, uint32_t access, uint32_t share, uint32_t disposition)
{
    const bool wantWrite = (access & GENERIC_WRITE) != 0;
    // A call that asks for neither access counts as a reader, so that no handle goes without a
    // marker.
    const bool wantRead = (access & GENERIC_READ) != 0 || !wantWrite;
    // Write-only access still opens with O_RDWR, because the markers are read locks and those need
    // a readable descriptor.
    int flags = O_CLOEXEC | (wantWrite ? O_RDWR : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    // No O_TRUNC here: it would empty the file before the share check could refuse the open.
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string osPath = ToOsPath(name);
    struct stat before;
    // Must come before the open, which may create the file. Without hooks the extra stat is
    // skipped.
    const bool existed = !Hooks() || stat(osPath.c_str(), &before) == 0;
    int fd = open(osPath.c_str(), flags, 0666);
    if (fd < 0) {
        // The general mapping turns EEXIST into 183; CREATE_NEW answers 80 instead.
        if (errno == EEXIST && disposition == CREATE_NEW)
            SetLastError(ERROR_FILE_EXISTS);
        else
            FailPath(osPath);
        return INVALID_HANDLE_VALUE;
    }
    fd = AboveStandard(fd);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Linux lets a directory be opened for reading, so it has to be turned away here, with error
    // 5.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Publish first, then look for opposing handles: two opens racing may
    // both be refused, never both admitted.
    const bool shareRead = (share & FILE_SHARE_READ) != 0;
    const bool shareWrite = (share & FILE_SHARE_WRITE) != 0;
    bool ok = true;
    // Read locks are shared, so many handles can hold the same marker at once. For example,
    // FileOpen with mode 0x20 (read, deny write) sets kHasRead and kDenyWrite.
    if (wantRead)
        ok = ok && OfdSet(fd, F_RDLCK, kShareBase + kHasRead, 1);
    if (wantWrite)
        ok = ok && OfdSet(fd, F_RDLCK, kShareBase + kHasWrite, 1);
    if (!shareRead)
        ok = ok && OfdSet(fd, F_RDLCK, kShareBase + kDenyRead, 1);
    if (!shareWrite)
        ok = ok && OfdSet(fd, F_RDLCK, kShareBase + kDenyWrite, 1);
    if (!ok) {
        // A write lock of another handle on a marker: someone refuses us.
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Each side is checked against the other: what this open wants against what others deny, and
    // what it denies against what others do. With a 0x20 handle open, a second 0x20 open passes,
    // since nobody denies reading or has write access; an open for writing meets kDenyWrite and
    // gets 32.
    const bool conflict = (wantRead && OfdLockedByOthers(fd, kShareBase + kDenyRead, 1))
        || (wantWrite && OfdLockedByOthers(fd, kShareBase + kDenyWrite, 1))
        || (!shareRead && OfdLockedByOthers(fd, kShareBase + kHasRead, 1))
        || (!shareWrite && OfdLockedByOthers(fd, kShareBase + kHasWrite, 1));
    if (conflict) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        Registry()[fd] = HandleInfo {wantWrite, {}};
    }
    TFileHooks* hooks = Hooks();
    if (hooks)
        hooks->Opened(fd, osPath, existed);
    // From here on the handle is registered and announced to the hooks, so failures leave through
    // CloseHandle rather than plain close. The error is set after that call, which may change it.
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
        // Emptying a file that holds something is a write like any other.
        struct stat st;
        const bool holds = fstat(fd, &st) == 0 && st.st_size > 0;
        if (holds && hooks && !hooks->BeforeWrite(fd, nullptr, 0, -1)) {
            CloseHandle(fd);
            SetLastError(ERROR_DISK_FULL);
            return INVALID_HANDLE_VALUE;
        }
        if (holds && ftruncate(fd, 0) != 0) {
            // Taken before CloseHandle, whose own system calls may overwrite errno.
            const uint32_t error = WinErrorFromErrno(errno);
            CloseHandle(fd);
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return fd;
}

THandle FileOpen(const std::string& name, uint32_t mode)
{
    static const uint32_t kAccess[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
    static const uint32_t kShare[5]
        = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Mode 0x22 gives access index 2 (read and write) and share index 2 (others may read). Access
    // bits 3 map to 0 and are refused, as is a share index above 4, such as 5 from mode 0x50.
    const uint32_t access = kAccess[mode & 3];
    const uint32_t shareIndex = (mode & 0xF0) >> 4;
    if (access == 0 || shareIndex > 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(name, access, kShare[shareIndex], OPEN_EXISTING);
}

THandle FileCreate(const std::string& name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
}

bool CloseHandle(THandle handle)
{
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        // The entry goes before the descriptor is closed. The other way round, another thread
        // could be given the same number, register it, and lose its new entry to this erase.
        if (Registry().erase(handle) == 0)
            return Fail(ERROR_INVALID_HANDLE);
    }
    // The registry lock is already released here, so a hook may itself call functions that take
    // it.
    if (TFileHooks* hooks = Hooks())
        hooks->Closed(handle);
    // Closing the last descriptor of the description drops its locks.
    if (close(handle) != 0)
        return FailErrno();
    return true;
}

// Gathers partial reads until `count` bytes or the end of the file, so a shorter result means the
// end: 100 bytes asked at 950 of a 1000-byte file give 50. The handle's own position stays put.
int32_t FileReadAt(THandle handle, void* buffer, int64_t position, int32_t count)
{
    if (position < 0 || count < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = pread(handle, static_cast<char*>(buffer) + done, count - done, position + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno();
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t FileWriteAt(THandle handle, const void* buffer, int64_t position, int32_t count)
{
    if (position < 0 || count < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    // Asked once for the whole request, before the loop, however many system calls the write
    // takes.
    if (TFileHooks* hooks = Hooks(); hooks && !hooks->BeforeWrite(handle, buffer, position, count)) {
        SetLastError(ERROR_DISK_FULL);
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        const ssize_t n
            = pwrite(handle, static_cast<const char*>(buffer) + done, count - done, position + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Answers -1 even if earlier rounds wrote something, so after a failure the region may
            // be partly written. FileWrite differs: it reports the bytes done.
            SetLastErrorFromErrno();
            return -1;
        }
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t FileSeek(THandle handle, int64_t offset, int32_t origin)
{
    // An origin other than 1 or 2 counts from the start of the file.
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    const off_t r = lseek(handle, offset, whence);
    if (r < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : WinErrorFromErrno(errno));
        return -1;
    }
    return r;
}

// One read, repeated only when a signal interrupts it. Unlike FileReadAt it may return fewer bytes
// than asked before the end of the file; 0 means the end when `count` is positive.
int32_t FileRead(THandle handle, void* buffer, int32_t count)
{
    for (;;) {
        const ssize_t n = read(handle, buffer, count < 0 ? 0 : count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            SetLastErrorFromErrno();
        return static_cast<int32_t>(n);
    }
}

int32_t FileWrite(THandle handle, const void* buffer, int32_t count)
{
    if (TFileHooks* hooks = Hooks(); hooks && !hooks->BeforeWrite(handle, buffer, -1, count)) {
        SetLastError(ERROR_DISK_FULL);
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno();
            // The position has already moved past the bytes written, so their number is reported.
            // The caller must compare the result with `count` to notice a short write.
            return done > 0 ? done : -1;
        }
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t GetFileSize64(THandle handle)
{
    struct stat st;
    if (fstat(handle, &st) != 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    // Clears the last error, so a caller can tell this success from an earlier failure.
    SetLastError(ERROR_SUCCESS);
    return st.st_size;
}

bool SetFileSizeTo(THandle handle, int64_t size)
{
    if (size < 0)
        return Fail(ERROR_NEGATIVE_SEEK);
    if (TFileHooks* hooks = Hooks(); hooks && !hooks->BeforeWrite(handle, nullptr, size, -1))
        return Fail(ERROR_DISK_FULL);
    if (ftruncate(handle, size) != 0)
        return FailErrno();
    return true;
}

void SetFileHooks(TFileHooks* hooks)
{
    installedHooks.store(hooks, std::memory_order_release);
}

TFileHooks* InstalledFileHooks()
{
    return Hooks();
}

bool IsHandleWritable(THandle handle)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(handle);
    return it != Registry().end() && it->second.writable;
}

// Example: in a file of 1 MiB with data only in bytes 65536 to 131071, `from` 0 yields start 65536
// and end 131072; calling again from 131072 yields false.
bool FileDataExtent(THandle handle, int64_t from, int64_t& start, int64_t& end)
{
    struct stat st;
    if (fstat(handle, &st) != 0 || from >= st.st_size)
        return false;
    // The seeks move the handle's position, which sequential reads use.
    const off_t position = lseek(handle, 0, SEEK_CUR);
    const off_t data = lseek(handle, from, SEEK_DATA);
    // Kept now, because the seeks below may overwrite errno, and ENXIO (no data left) must stay
    // distinct from a file system that cannot answer.
    const int error = errno;
    const off_t hole = data < 0 ? -1 : lseek(handle, data, SEEK_HOLE);
    if (position >= 0)
        lseek(handle, position, SEEK_SET);
    if (data < 0) {
        if (error == ENXIO)
            return false;
        start = from, end = st.st_size;
        return true;
    }
    start = data;
    // Capped at the size read above, as the file may have grown since; a start beyond that size
    // then makes the result false.
    end = hole < 0 ? st.st_size : std::min<int64_t>(hole, st.st_size);
    return start < end;
}

bool FlushFileBuffers(THandle handle)
{
    // Read once, so that BeforeSync and Synced reach the same object even if the hooks change in
    // between.
    TFileHooks* hooks = Hooks();
    if (hooks && !hooks->BeforeSync(handle, std::string()))
        return Fail(ERROR_GEN_FAILURE);
    if (fsync(handle) != 0)
        return FailErrno();
    if (hooks)
        hooks->Synced(handle, std::string());
    return true;
}

bool FileDataSync(THandle handle)
{
    TFileHooks* hooks = Hooks();
    if (hooks && !hooks->BeforeSync(handle, std::string()))
        return Fail(ERROR_GEN_FAILURE);
    while (fdatasync(handle) != 0) {
        if (errno != EINTR)
            return FailErrno();
    }
    if (hooks)
        hooks->Synced(handle, std::string());
    return true;
}

bool SyncDirectory(const std::string& name)
{
    std::string osPath = ToOsPath(name);
    // "data//" becomes "data", while a lone "/" stays, so the hooks see one spelling of a folder.
    while (osPath.size() > 1 && osPath.back() == '/')
        osPath.pop_back();
    if (osPath.empty())
        osPath = ".";
    TFileHooks* hooks = Hooks();
    if (hooks && !hooks->BeforeSync(-1, osPath))
        return Fail(ERROR_GEN_FAILURE);
    const int fd = open(osPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FailPath(osPath);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!synced)
        return Fail(WinErrorFromErrno(error));
    if (hooks)
        hooks->Synced(-1, osPath);
    return true;
}

bool LockFile(THandle handle, int64_t offset, int64_t length)
{
    // Keeps region locks below kShareBase, so they cannot cover the share markers.
    if (offset < 0 || length < 0 || offset + length > kShareBase)
        return Fail(ERROR_INVALID_PARAMETER);
    // To the kernel a length of 0 means everything from the offset onwards, which would take in
    // the markers.
    if (length == 0)
        return true;
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(handle);
    if (it == Registry().end())
        return Fail(ERROR_INVALID_HANDLE);
    // The kernel does not set locks of one description against each other, so a handle's overlap
    // with itself must be found here.
    for (const Region& r : it->second.regions)
        if (Overlaps(r, offset, length))
            return Fail(ERROR_LOCK_VIOLATION);
    // An exclusive lock needs a descriptor open for writing; read-only handles get a shared one,
    // so two of them can lock the same bytes.
    if (!OfdSet(handle, it->second.writable ? F_WRLCK : F_RDLCK, offset, length)) {
        const int error = errno;
        return Fail(error == EAGAIN || error == EACCES ? ERROR_LOCK_VIOLATION : WinErrorFromErrno(error));
    }
    it->second.regions.push_back(Region {offset, length});
    return true;
}

bool UnlockFile(THandle handle, int64_t offset, int64_t length)
{
    // Passed on, a length of 0 would unlock to the end of the range and drop this handle's share
    // markers.
    if (length == 0)
        return true;
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(handle);
    if (it == Registry().end())
        return Fail(ERROR_INVALID_HANDLE);
    auto& regions = it->second.regions;
    for (size_t k = 0; k < regions.size(); ++k) {
        // Only an exact match is released: after locking 0 to 99, unlocking the first 50 bytes
        // fails with 158 and the lock stays whole.
        if (regions[k].offset == offset && regions[k].length == length) {
            if (!OfdSet(handle, F_UNLCK, offset, length))
                return FailErrno();
            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(k));
            return true;
        }
    }
    return Fail(ERROR_NOT_LOCKED);
}

bool IsRegionLockedByOthers(THandle handle, int64_t offset, int64_t length)
{
    if (length <= 0)
        return false;
    return OfdLockedByOthers(handle, offset, length);
}

bool DeleteFileA(const std::string& name)
{
    const std::string osPath = ToOsPath(name);
    if (HeldOpenElsewhere(osPath))
        return Fail(ERROR_SHARING_VIOLATION);
    if (TFileHooks* hooks = Hooks())
        hooks->BeforeDelete(osPath);
    if (unlink(osPath.c_str()) != 0)
        return FailPath(osPath);
    return true;
}

bool NameLeadsToHeldFile(THandle handle, const std::string& name)
{
    const std::string osPath = ToOsPath(name);
    struct stat held, named;
    if (fstat(handle, &held) != 0)
        return FailErrno();
    // lstat looks at the name itself: a symbolic link to the held file is another inode and does
    // not match. That suits DeleteHeldFile, whose unlink would remove the link and not its target.
    if (lstat(osPath.c_str(), &named) != 0)
        return FailPath(osPath);
    return SameFile(held, named) || Fail(ERROR_FILE_NOT_FOUND);
}

bool DeleteHeldFile(THandle handle, const std::string& name)
{
    if (!NameLeadsToHeldFile(handle, name))
        return false;
    const std::string osPath = ToOsPath(name);
    if (TFileHooks* hooks = Hooks())
        hooks->BeforeDelete(osPath);
    if (unlink(osPath.c_str()) != 0)
        return FailPath(osPath);
    return true;
}

bool MoveFileA(const std::string& oldName, const std::string& newName)
{
    const std::string from = ToOsPath(oldName);
    const std::string to = ToOsPath(newName);
    if (HeldOpenElsewhere(from))
        return Fail(ERROR_SHARING_VIOLATION);
    if (TFileHooks* hooks = Hooks())
        hooks->BeforeRename(from, to);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL also comes back when a directory is moved into itself; directories skip the link path
    // and fall through to the error mapping.
    if (errno == EINVAL) {
        // A file system without the no-replace flag: a hard link never replaces.
        struct stat st;
        if (lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (link(from.c_str(), to.c_str()) != 0)
                return errno == EEXIST ? Fail(ERROR_ALREADY_EXISTS) : FailPath(to);
            unlink(from.c_str());
            return true;
        }
        // Restored because the lstat above may have changed it.
        errno = EINVAL;
    }
    const int error = errno;
    if (error == EEXIST || error == ENOTEMPTY)
        return Fail(ERROR_ALREADY_EXISTS);
    if (error != ENOENT)
        return Fail(WinErrorFromErrno(error));
    // The source exists: the target's directory is missing.
    if (access(from.c_str(), F_OK) == 0)
        return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(NotFoundCode(from));
}

uint32_t GetFileAttributesA(const std::string& name)
{
    struct stat st;
    const std::string osPath = ToOsPath(name);
    if (stat(osPath.c_str(), &st) != 0) {
        FailPath(osPath);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Links are followed by stat. A file with mode 0444 gives 32 + 1 = 33, a directory with 0755
    // gives 16; one write bit for anybody is enough to clear the read-only bit.
    uint32_t attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & 0222) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

bool FileExists(const std::string& name)
{
    const uint32_t a = GetFileAttributesA(name);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& name)
{
    const uint32_t a = GetFileAttributesA(name);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectoryA(const std::string& name)
{
    const std::string osPath = ToOsPath(name);
    if (mkdir(osPath.c_str(), 0777) != 0)
        return FailPath(osPath);
    return true;
}

bool RemoveDirectoryA(const std::string& name)
{
    const std::string osPath = ToOsPath(name);
    if (rmdir(osPath.c_str()) != 0)
        return FailPath(osPath);
    return true;
}

// Works from the top down by recursion: with only "a" present, "a/b/c" first makes "a/b", then
// itself. An empty name counts as present, and a path that is its own parent ends the recursion.
bool ForceDirectories(const std::string& name)
{
    std::string dir = ExcludeTrailingPathDelimiter(name);
    if (dir.empty() || DirectoryExists(dir))
        return true;
    const std::string parent = ExtractFilePath(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent))
        return false;
    // Another process may create the directory between the check and the call; that still counts
    // as success.
    return CreateDirectoryA(dir) || DirectoryExists(dir);
}
