// A peer program as a second process: commands go to its standard input,
// replies come back a line each. Started with posix_spawn (a forked child
// would share this process's open file descriptions and locks).
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class StdioPeerProcess {
public:
    explicit StdioPeerProcess(std::string program)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }
    ~StdioPeerProcess() { Stop(); }
    StdioPeerProcess(const StdioPeerProcess&) = delete;
    StdioPeerProcess& operator=(const StdioPeerProcess&) = delete;

    // Sends one command and waits for its reply line.
    std::string Ask(const std::string& command)
    {
        if (!Send(command))
            return "<no peer>";
        return Reply();
    }

    // Sends one command without waiting for its reply.
    bool Send(const std::string& command)
    {
        const std::string line = command + "\n";
        return write(toPeer_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

    // Waits for the next reply line.
    std::string Reply()
    {
        std::string reply;
        char c;
        while (read(fromPeer_, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply;
    }

    // Ends the peer at once (SIGKILL), closing nothing of what it opened.
    void Kill()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        Stop();
    }

    // Closes its input (the peer closes what it opened and ends); its exit code.
    int Stop()
    {
        if (toPeer_ >= 0) {
            close(toPeer_);
            toPeer_ = -1;
        }
        if (fromPeer_ >= 0) {
            close(fromPeer_);
            fromPeer_ = -1;
        }
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    int status_ = 0;
};
