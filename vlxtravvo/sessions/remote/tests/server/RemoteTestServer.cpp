// A scripted server for the remote session's tests: it listens on a local
// sequenced-packet socket, records every request it receives, and answers
// from a script that the test feeds it on standard input, one command a line
// (each acknowledged by one line on standard output):
//
//   reply <hex>        answer the next request with these bytes
//   big <hex> <size>   answer the next request with these bytes padded
//                      with 'A' to size bytes
//   silent             do not answer the next request
//   hold <hex>         do not answer the next request now; keep the bytes
//   release            send the kept bytes now                ("ok"/"none")
//   drop               close the connection of the next request
//   send <hex>         send these bytes now, unasked, on the newest connection
//   log                the requests since the last log, in hex, separated by
//                      blanks ("-" for none)
//   connections        how many connections were accepted
//   quit
//
// A request with no script waiting gets an answer of its own: the login
// (code 1) session number 7; a blob block (code 3501) status 0 and the
// requested count of bytes, each the low byte of its offset in the value;
// anything else the int32 0 (which reads as the int16 0 as well).
//
// Usage: vlx_remote_test_server <socket path> [uid]. The socket's folder is
// made with mode 0700. With a uid (the server started by the administrator)
// the server takes that user's identity after binding its socket, so that a
// client sees a peer of another user. The server stops when its input ends, on "quit", or after
// ten minutes; it accepts at most 64 connections. Only local sockets.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

enum class Action { Reply, Silent, Hold, Drop };

struct Step {
    Action action;
    Bytes bytes;
};

constexpr size_t kMaxConnections = 64;
constexpr auto kLifetime = std::chrono::minutes(10);

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

int32_t GetI32(const Bytes& bytes, size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
                   | uint32_t(bytes[at + 3]) << 24);
}

class Server {
public:
    explicit Server(int listener) : listener_(listener) {}

    int Run()
    {
        const auto deadline = std::chrono::steady_clock::now() + kLifetime;
        std::string pending;
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<pollfd> watch = Watches(true);
            if (poll(watch.data(), watch.size(), 1000) < 0 && errno != EINTR)
                return 1;
            ServeSockets(watch);
            if (watch[0].revents & (POLLIN | POLLHUP)) {
                char chunk[65536];
                const ssize_t n = read(0, chunk, sizeof chunk);
                if (n <= 0)
                    return 0;
                pending.append(chunk, static_cast<size_t>(n));
                size_t end;
                while ((end = pending.find('\n')) != std::string::npos) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    if (!Command(line))
                        return 0;
                }
            }
        }
        return 0;
    }

private:
    std::vector<pollfd> Watches(bool withInput)
    {
        std::vector<pollfd> watch;
        watch.push_back({withInput ? 0 : -1, POLLIN, 0});
        watch.push_back({connections_.size() < kMaxConnections ? listener_ : -1, POLLIN, 0});
        for (int fd : clients_)
            watch.push_back({fd, POLLIN, 0});
        return watch;
    }

    void ServeSockets(const std::vector<pollfd>& watch)
    {
        if (watch[1].fd >= 0 && (watch[1].revents & POLLIN)) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients_.push_back(fd);
                connections_.push_back(fd);
            }
        }
        for (size_t i = 2; i < watch.size(); ++i)
            if (watch[i].revents & (POLLIN | POLLHUP | POLLERR))
                Serve(watch[i].fd);
    }

    // Takes everything already waiting on the sockets, without waiting.
    void CatchUp()
    {
        for (int round = 0; round < 1000; ++round) {
            std::vector<pollfd> watch = Watches(false);
            if (poll(watch.data(), watch.size(), 0) <= 0)
                return;
            ServeSockets(watch);
        }
    }

    void Serve(int fd)
    {
        Bytes request(256 * 1024);
        const ssize_t n = recv(fd, request.data(), request.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            Forget(fd);
            return;
        }
        request.resize(static_cast<size_t>(n));
        log_.push_back(request);
        Step step {Action::Reply, AutoReply(request)};
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
        switch (step.action) {
        case Action::Reply:
            send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
            break;
        case Action::Silent:
            break;
        case Action::Hold:
            held_ = step.bytes;
            heldFd_ = fd;
            break;
        case Action::Drop:
            Forget(fd);
            break;
        }
    }

    static Bytes AutoReply(const Bytes& request)
    {
        const uint8_t codeLow = request.size() > 2 ? request[2] : 0;
        const uint8_t codeHigh = request.size() > 3 ? request[3] : 0;
        Bytes reply {2, 0, codeLow, codeHigh};
        const int code = codeLow | codeHigh << 8;
        if (code == 1) {
            reply.insert(reply.end(), {7, 0});
        } else if (code == 3501) {
            const int32_t offset = GetI32(request, 6);
            const int32_t count = GetI32(request, 10);
            reply.insert(reply.end(), {0, 0});
            for (int32_t i = 0; i < count; ++i)
                reply.push_back(static_cast<uint8_t>(offset + i));
        } else {
            reply.insert(reply.end(), {0, 0, 0, 0});
        }
        return reply;
    }

    void Forget(int fd)
    {
        close(fd);
        clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
        if (heldFd_ == fd)
            heldFd_ = -1;
    }

    bool Command(const std::string& line)
    {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::string answer = "ok";
        if (verb == "reply") {
            script_.push_back({Action::Reply, FromHex(argument)});
        } else if (verb == "big") {
            const size_t blank = argument.find(' ');
            Bytes bytes = FromHex(argument.substr(0, blank));
            bytes.resize(std::stoul(argument.substr(blank + 1)), 'A');
            script_.push_back({Action::Reply, bytes});
        } else if (verb == "silent") {
            script_.push_back({Action::Silent, {}});
        } else if (verb == "hold") {
            script_.push_back({Action::Hold, FromHex(argument)});
        } else if (verb == "drop") {
            script_.push_back({Action::Drop, {}});
        } else if (verb == "release") {
            CatchUp();
            if (heldFd_ >= 0 && send(heldFd_, held_.data(), held_.size(), MSG_NOSIGNAL) >= 0)
                heldFd_ = -1;
            else
                answer = "none";
        } else if (verb == "send") {
            const Bytes bytes = FromHex(argument);
            CatchUp();
            if (clients_.empty() || send(clients_.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
                answer = "none";
        } else if (verb == "log") {
            CatchUp();
            answer.clear();
            for (const Bytes& request : log_)
                answer += (answer.empty() ? "" : " ") + ToHex(request);
            if (answer.empty())
                answer = "-";
            log_.clear();
        } else if (verb == "connections") {
            CatchUp();
            answer = std::to_string(connections_.size());
        } else if (verb == "quit") {
            return false;
        } else {
            answer = "unknown command";
        }
        std::cout << answer << std::endl;
        return true;
    }

    int listener_;
    std::vector<int> clients_;
    std::vector<int> connections_; // every one accepted, for the count
    std::deque<Step> script_;
    std::vector<Bytes> log_;
    Bytes held_;
    int heldFd_ = -1;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: vlx_remote_test_server <socket path> [uid]\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string folder = path.substr(0, path.rfind('/'));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror(folder.c_str());
        return 1;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::cerr << "socket path too long\n";
        return 1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bind");
        return 1;
    }
    // A client learns the credentials the server had when it began to listen.
    if (argc == 3) {
        const auto uid = static_cast<uid_t>(std::stoul(argv[2]));
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            std::perror("setuid");
            return 1;
        }
    }
    if (listen(listener, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    std::cout << "ready" << std::endl;
    const int code = Server(listener).Run();
    close(listener);
    unlink(path.c_str());
    return code;
}
