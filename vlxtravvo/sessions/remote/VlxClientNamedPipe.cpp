#include "VlxClientNamedPipe.h"

#include "SysExceptions.h"
#include "VlxRemoteSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Stale messages dropped before one request at most; a server that floods
// the socket cannot hold the client in the drain.
constexpr int kMaxStaleMessages = 4096;

// Keeps descriptors 0 to 2 free for the standard streams.
int AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// The server runs as this user or as the administrator: the socket folder is
// private, and the peer's credentials must say the same.
bool IsTrustedPeer(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

} // namespace

TVlxClientNamedPipe::TVlxClientNamedPipe(std::string serverName, std::string pipeName)
    : serverName_(std::move(serverName)), pipeName_(std::move(pipeName))
{
}

TVlxClientNamedPipe::~TVlxClientNamedPipe()
{
    Close();
}

void TVlxClientNamedPipe::RaiseOSError(int code)
{
    throw Exception(std::strerror(code));
}

void TVlxClientNamedPipe::Open()
{
    Close();
    const std::string path = VlxRemoteSettings::SocketPath(serverName_, pipeName_);
    VlxRemoteSettings::CheckSocketFolder(VlxRemoteSettings::GetSocketFolder());

    const int fd = AboveStandardStreams(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0)
        RaiseOSError(errno);
    handle_ = fd;
    // The send time-out bounds the connect as well: a server that does not
    // accept (its backlog full) fails the open instead of holding it.
    ApplySendTimeout();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    else if (!IsTrustedPeer(fd)) {
        Close();
        throw Exception("the server \"" + serverName_ + "\" runs as another user");
    }
    if (error != 0) {
        Close();
        const std::string server = "the server \"" + serverName_ + "\"";
        switch (error) {
        case ENOENT:
            throw Exception("no server \"" + serverName_ + "\" runs (there is no socket \"" + path + "\")");
        case ECONNREFUSED:
            throw Exception(server + " does not run any more (its socket \"" + path + "\" was left behind)");
        case EAGAIN:
        case ETIMEDOUT:
        case EINPROGRESS:
            throw Exception(server + " is busy: it takes no more connections now");
        default:
            throw Exception(server + " cannot be connected to: " + std::strerror(error));
        }
    }
}

void TVlxClientNamedPipe::Close()
{
    if (handle_ >= 0) {
        close(handle_);
        handle_ = -1;
    }
}

void TVlxClientNamedPipe::SetTimeout(int32_t milliseconds)
{
    timeout_ = std::max(milliseconds, 0);
    if (IsOpen())
        ApplySendTimeout();
}

void TVlxClientNamedPipe::ApplySendTimeout()
{
    // A send blocks only while the server does not read; it gives up after
    // the same time a reply may take. Zero would mean "never" to the kernel.
    const int32_t ms = std::max(timeout_, 1);
    timeval limit {};
    limit.tv_sec = ms / 1000;
    limit.tv_usec = (ms % 1000) * 1000;
    setsockopt(handle_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void TVlxClientNamedPipe::Write(const void* buffer, int32_t n)
{
    if (!IsOpen())
        RaiseOSError(EBADF);
    const ssize_t sent = send(handle_, buffer, static_cast<size_t>(std::max(n, 0)), MSG_NOSIGNAL);
    if (sent < 0)
        RaiseOSError(errno);
    if (sent != n)
        RaiseOSError(EIO);
}

void TVlxClientNamedPipe::WaitForMessage()
{
    if (!IsOpen())
        RaiseOSError(EBADF);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watch {handle_, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0)
            return; // a message, or the end of the connection (a read answers 0)
        if (ready == 0)
            throw Exception("Timeout while waiting for response");
        if (errno != EINTR)
            RaiseOSError(errno);
    }
}

int32_t TVlxClientNamedPipe::NextMessageSize()
{
    WaitForMessage();
    const ssize_t size = recv(handle_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0)
        RaiseOSError(errno);
    return static_cast<int32_t>(std::min<ssize_t>(size, INT32_MAX));
}

int32_t TVlxClientNamedPipe::Read(void* buffer, int32_t max)
{
    WaitForMessage();
    max = std::max(max, 0);
    // With MSG_TRUNC the answer is the message's real size; the kernel drops
    // what did not fit together with the message.
    const ssize_t size = recv(handle_, buffer, static_cast<size_t>(max), MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0)
        RaiseOSError(errno);
    lastMessageSize_ = static_cast<int32_t>(std::min<ssize_t>(size, INT32_MAX));
    return std::min(lastMessageSize_, max);
}

void TVlxClientNamedPipe::DrainStaleMessages()
{
    if (!IsOpen())
        return;
    for (int i = 0; i < kMaxStaleMessages; ++i) {
        char scrap;
        const ssize_t size = recv(handle_, &scrap, 1, MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0)
            return; // nothing waiting (or a fault the next send reports)
        if (size == 0) {
            // An empty message, or the server has gone: then nothing more
            // can come, and the send of the request reports it.
            pollfd watch {handle_, POLLIN, 0};
            if (poll(&watch, 1, 0) <= 0 || (watch.revents & (POLLHUP | POLLERR)) != 0)
                return;
        }
    }
}
