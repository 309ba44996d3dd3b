// Support of the remote session's tests: the scripted test server as a
// second process, a private socket folder, and a builder of expected message
// bytes that is independent of the formatter under test.
#pragma once

#include "VlxRemoteSettings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Little-endian message bytes written by hand, shown as lower-case hex.
class Msg {
public:
    Msg& I16(int v) { return Raw({uint8_t(v), uint8_t(unsigned(v) >> 8)}); }
    Msg& I32(int64_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        return Raw({uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    Msg& Str(const std::string& s)
    {
        I32(static_cast<int64_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Msg& WStr(const std::u16string& s)
    {
        I32(static_cast<int64_t>(s.size()));
        for (char16_t c : s)
            I16(c);
        return *this;
    }
    Msg& Block(const std::vector<uint8_t>& b)
    {
        I32(static_cast<int64_t>(b.size()));
        return Raw(b);
    }
    Msg& PChar(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return Raw({0});
    }
    Msg& Raw(const std::vector<uint8_t>& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // A request or reply header.
    static Msg Request(int code) { return Msg().I16(1).I16(code); }
    static Msg Reply(int code) { return Msg().I16(2).I16(code); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::string Hex() const
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : bytes_) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }

private:
    std::vector<uint8_t> bytes_;
};

// n bytes counting up from first (mod 256): a record whose every byte shows.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The test server in its own process, driven a command at a time.
class TestServerProcess {
public:
    // With a uid, the server runs as that user once its socket is bound.
    // Another server program that takes the socket path and says "ready"
    // can stand in for the scripted one.
    explicit TestServerProcess(const std::string& socketPath, const std::string& uid = std::string(),
                               const std::string& serverProgram = VLX_REMOTE_TEST_SERVER)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = serverProgram;
        std::string path = socketPath;
        std::string user = uid;
        char* argv[] = {program.data(), path.data(), user.empty() ? nullptr : user.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
        ready_ = ReadLine() == "ready";
    }
    ~TestServerProcess()
    {
        close(toServer_);
        close(fromServer_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    bool Ready() const { return ready_; }

    // One command and its one-line answer.
    std::string Ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(toServer_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "<no server>";
        return ReadLine();
    }
    void Reply(const Msg& reply) { Ask("reply " + reply.Hex()); }
    // The requests received since the last call.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> requests;
        const std::string line = Ask("log");
        if (line == "-")
            return requests;
        size_t start = 0;
        while (start <= line.size()) {
            const size_t blank = line.find(' ', start);
            requests.push_back(line.substr(start, blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        return requests;
    }
    int Connections() { return std::stoi(Ask("connections")); }

private:
    // A server that stops answering ends the line after 30 seconds.
    std::string ReadLine()
    {
        std::string line;
        char c;
        for (;;) {
            pollfd watch {fromServer_, POLLIN, 0};
            if (poll(&watch, 1, 30000) <= 0 || read(fromServer_, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    bool ready_ = false;
};

// A private socket folder (mode 0700) set as the client's folder for the
// life of the object; a socket path must stay short, so it lives under /tmp
// unless the test folder's path is short.
class SocketFolder {
public:
    SocketFolder()
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        std::string root = base && *base && std::string(base).size() < 48 ? base : "/tmp";
        std::string pattern = root + "/vlxrem.XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        VlxRemoteSettings::SetSocketFolder(path_);
    }
    ~SocketFolder()
    {
        VlxRemoteSettings::SetSocketFolder("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string ServerSocket(const std::string& server) const
    {
        return path_ + "/" + server + "/VelloxServer";
    }

private:
    std::string path_;
};
