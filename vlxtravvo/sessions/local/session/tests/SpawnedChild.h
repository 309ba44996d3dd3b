// Starts a helper program of the tests as a child process whose standard
// output comes back through a pipe. Started with posix_spawn: a forked child
// would share this process's open file descriptions and their locks.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace spawned {

struct Child {
    pid_t Pid = -1;
    int Out = -1;        // the reading end of the child's standard output
    int In = -1;         // the writing end of its standard input, when asked for
    std::string Failure; // why it did not start
};

// `command`: the program and its arguments; `env`: the child's whole
// environment ("NAME=value" each), this process's when nullptr; `input`:
// its standard input is a pipe from this process (else this process's).
inline Child Start(std::vector<std::string> command, std::vector<std::string>* env = nullptr,
                   bool input = false)
{
    Child child;
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (input && pipe2(in, O_CLOEXEC) != 0)) {
        child.Failure = "cannot make a pipe: " + std::string(std::strerror(errno));
        return child;
    }
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (std::string& e : *env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    const int failed
        = posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (input)
        close(in[0]);
    if (failed != 0) {
        close(out[0]);
        if (input)
            close(in[1]);
        child.Pid = -1;
        child.Failure = "cannot start " + command[0] + ": " + std::string(std::strerror(failed));
        return child;
    }
    child.Out = out[0];
    child.In = in[1];
    return child;
}

} // namespace spawned
