// The session's debug log: "VlxLog<connection id>_<generation>.txt" in the
// private folder, five generations kept.  The folder may be shared with
// other users (/tmp), so the default folder is made private to the user,
// the file is never opened through a symbolic link, and rotation never
// renames onto an existing name.
#include "VlxServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SysFormat.h"
#include "WinPaths.h"

namespace {

constexpr int32_t kGenerations = 5;
constexpr int32_t kMaxLogLevel = 4;
constexpr int32_t kWriteError = 3;

// Makes the per-user folder when it is missing; true when it is a folder
// of this user that is not a symbolic link.
bool EnsurePrivateFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, length);
}

} // namespace

std::string TVlxServices::LogFileName(int32_t generation) const
{
    return privateDirectory_ + Format("VlxLog%d_%.2d.txt", {ConnectionId, generation});
}

bool TVlxServices::OpenLogFile()
{
    if (privateDirectoryIsDefault_ && !EnsurePrivateFolder(ToOsPath(privateDirectory_)))
        return false;
    for (int32_t generation = kGenerations; generation >= 1; --generation) {
        const std::string name = ToOsPath(LogFileName(generation));
        if (!Exists(name))
            continue;
        if (generation == kGenerations)
            unlink(name.c_str());
        else
            renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, ToOsPath(LogFileName(generation + 1)).c_str(),
                      RENAME_NOREPLACE);
    }
    const std::string name = ToOsPath(LogFileName(1));
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && fd <= 2) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    logFile_ = fd;
    return fd >= 0;
}

void TVlxServices::CloseLogFile()
{
    if (logFile_ >= 0)
        close(logFile_);
    logFile_ = -1;
}

int32_t TVlxServices::SetLogLevel(int32_t level)
{
    if (logLevel_ == 0 && level > 0) {
        if (!OpenLogFile()) {
            SetError(kWriteError, LogFileName(1));
            return -kWriteError;
        }
        logLevel_ = static_cast<int16_t>(std::min(level, kMaxLogLevel));
        WriteLog(1, "Services", "Vellox log file opened");
    } else if (logLevel_ > 0 && level <= 0) {
        WriteLog(1, "Services", "Vellox log file closed");
        CloseLogFile();
        logLevel_ = 0;
    } else {
        logLevel_ = static_cast<int16_t>(std::clamp(level, 0, kMaxLogLevel));
    }
    return 0;
}

void TVlxServices::WriteLog(int32_t level, const std::string& category, const std::string& message)
{
    if (logLevel_ <= 0 || logLevel_ < level || logFile_ < 0)
        return;
    const std::string line = Format("%12s %2d %20s %s", {NowText(), level, category, message}) + "\r\n";
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(logFile_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}
