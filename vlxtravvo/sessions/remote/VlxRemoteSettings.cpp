/*
 * Builds the path of a server's socket, checks the folder that holds it, and keeps the
 * process-wide reply time-out. SocketPath tests both names before joining them to the folder from
 * GetSocketFolder, which prefers the folder set by the caller to the environment. It does not look
 * at the disk: CheckSocketFolder is a separate step for whoever connects. The folder setting is
 * guarded by a mutex and the time-out is atomic.
 */
#include "VlxRemoteSettings.h"

#include "SysExceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::mutex settingsLock;
std::string socketFolder; // guarded by settingsLock; empty: the default
std::atomic<int32_t> replyTimeout {20000};

constexpr size_t kMaxServerNameLength = 64;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    // A null from getenv becomes an empty string, so an unset variable and one set to nothing both
    // fall through to the next choice.
    return value ? std::string(value) : std::string();
}

std::string DefaultSocketFolder()
{
    std::string folder = Environment("VELLOX_PIPE_DIR");
    if (!folder.empty())
        return folder;
    folder = Environment("XDG_RUNTIME_DIR");
    if (!folder.empty())
        return folder + "/vellox";
    folder = Environment("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    // The temporary folder may be shared between users, so the name carries the effective user id:
    // user 501 with none of the variables set gets /tmp/vellox-501.
    return folder + "/vellox-" + std::to_string(geteuid());
}

[[noreturn]] void RaiseErrno(int error)
{
    throw Exception(std::strerror(error));
}

bool IsNameCharacter(char c)
{
    // The ranges are spelled out so that the answer does not depend on the locale, as that of
    // isalnum would.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.';
}

} // namespace

namespace VlxRemoteSettings {

std::string GetSocketFolder()
{
    {
        // The setting is copied while the lock is held. The lock ends with this block, before the
        // environment is read.
        std::lock_guard<std::mutex> guard(settingsLock);
        if (!socketFolder.empty())
            return socketFolder;
    }
    return DefaultSocketFolder();
}

void SetSocketFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    socketFolder = folder;
}

int32_t GetReplyTimeout()
{
    return replyTimeout.load();
}

void SetReplyTimeout(int32_t milliseconds)
{
    replyTimeout.store(std::max(milliseconds, 0));
}

bool IsValidServerName(const std::string& server)
{
    if (server.empty() || server.size() > kMaxServerNameLength || server == "." || server == "..")
        return false;
    return std::all_of(server.begin(), server.end(), IsNameCharacter);
}

std::string SocketPath(const std::string& server, const std::string& pipeName)
{
    if (!IsValidServerName(server))
        throw Exception("\"" + server + "\" is no server name (letters, digits, \"-\", \"_\" and \".\", at most "
                        + std::to_string(kMaxServerNameLength) + ")");
    if (!IsValidServerName(pipeName))
        throw Exception("Invalid pipe name \"" + pipeName + "\"");
    const std::string path = GetSocketFolder() + "/" + server + "/" + pipeName;
    // The address holds the path and its terminating zero.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw Exception("the socket path \"" + path + "\" is longer than a socket address takes ("
                        + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
    return path;
}

void CheckSocketFolder(const std::string& folder)
{
    struct stat info;
    // lstat looks at the entry itself, so a link to a directory fails the directory test below,
    // where stat would have followed it.
    if (lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT)
            throw Exception("no server runs: the socket folder \"" + folder + "\" does not exist");
        throw Exception("the socket folder \"" + folder + "\" cannot be read: " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw Exception("the socket folder \"" + folder + "\" is no folder");
    // The mask 077 picks the group and other bits: mode 0750 leaves 050 and is refused, 0700
    // leaves 0.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        throw Exception("The socket folder \"" + folder + "\" is not private to this user");
}

void EnsureSocketFolder(const std::string& folder)
{
    // An existing entry is no error yet, since CheckSocketFolder decides whether it will do. Only
    // the last level is created, so a missing parent raises.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        RaiseErrno(errno);
    CheckSocketFolder(folder);
}

} // namespace VlxRemoteSettings
