// A second process running the file peer; it keeps its handles until the
// object is destroyed.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class PeerProcess {
public:
    // Returns only after the peer has sent its reply line or closed its output, so by then the
    // peer's file operation is done.
    explicit PeerProcess(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        // Close-on-exec keeps the peer from inheriting the write end of its own input, which would
        // hide the end of input from it. The copies made on 0 and 1 do not carry the flag.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all {VLX_PLATFORM_PEER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // While this copy is open, the read below would never see the end if the peer died without
        // a reply.
        close(out[1]);
        toPeer_ = in[1];
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            reply_ += c;
        close(out[0]);
    }
    ~PeerProcess() { Stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // "ok" or "err <code>".
    const std::string& Reply() const { return reply_; }

    void Stop()
    {
        if (toPeer_ >= 0) {
            // Closing comes before waiting: the peer ends only when its input ends, so waitpid
            // first would block forever.
            close(toPeer_);
            toPeer_ = -1;
        }
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    std::string reply_;
};
