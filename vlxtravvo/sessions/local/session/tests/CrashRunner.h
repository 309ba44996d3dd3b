// Runs the crash tests' writer (tests/peer/CrashWriter.cpp) as a child
// process, with the environment of the file layer's write seam, reading the
// lines it prints; reads what a checking run printed; and places the
// tests' databases.
#pragma once

#include "CompoundBuilder.h"
#include "SpawnedChild.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crashwork {

struct ChildRun {
    std::vector<std::string> Lines;
    bool Killed = false; // ended by SIGKILL
    int ExitCode = -1;

    bool Has(const std::string& line) const
    {
        for (const std::string& l : Lines)
            if (l == line)
                return true;
        return false;
    }
    // The number after a line's first word, -1 when no line starts so.
    int64_t Number(const std::string& word) const
    {
        for (const std::string& l : Lines)
            if (l.rfind(word + " ", 0) == 0)
                return std::strtoll(l.c_str() + word.size() + 1, nullptr, 10);
        return -1;
    }
    // The numbers after a line's first words, none when no line starts so.
    std::vector<int64_t> Numbers(const std::string& words) const
    {
        std::vector<int64_t> numbers;
        for (const std::string& l : Lines) {
            if (l.rfind(words + " ", 0) != 0)
                continue;
            std::istringstream in(l.substr(words.size() + 1));
            for (int64_t n = 0; in >> n;)
                numbers.push_back(n);
            break;
        }
        return numbers;
    }
    // The last transaction reported made, `base` when none.
    int32_t LastDone(int32_t base) const
    {
        int32_t done = base;
        for (const std::string& l : Lines)
            if (l.rfind("done ", 0) == 0)
                done = std::atoi(l.c_str() + 5);
        return done;
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& l : Lines)
            text += l + "\n";
        return text;
    }
};

// Runs the crash writer with extra environment variables, reading its
// lines until it ends; with `killAfterMs` >= 0 it is ended with SIGKILL
// after that long.
inline ChildRun RunWriter(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   int killAfterMs = -1)
{
    ChildRun run;
    std::vector<std::string> command {VLX_CRASH_WRITER};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("VLX_KILL_", 0) != 0)
            envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    const spawned::Child child = spawned::Start(command, &envStore);
    if (child.Pid < 0) {
        run.Lines.push_back(child.Failure);
        return run;
    }
    const pid_t pid = child.Pid;
    const int out = child.Out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs);
    std::string pending;
    for (;;) {
        int timeout = -1;
        if (killAfterMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                killAfterMs = -1;
                continue;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd p {out, POLLIN, 0};
        if (poll(&p, 1, timeout) == 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            run.Lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    if (!pending.empty())
        run.Lines.push_back(pending);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    run.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What a fresh process finds in the database.
struct Checked {
    bool Sound = false;  // no fault, no finding, no duplicate id, no index file left
    uint64_t Digest = 0; // of the rows (the last ones printed)
    std::vector<uint64_t> Digests; // of every check printed
    std::string Report;
};

// What a checking run of the writer printed.
inline Checked ReadCheck(const ChildRun& run)
{
    Checked checked;
    checked.Report = run.Text();
    bool ended = false, faults = false;
    for (const std::string& line : run.Lines) {
        if (line.rfind("rows ", 0) == 0) {
            std::istringstream in(line.substr(5));
            size_t count = 0;
            in >> count >> std::hex >> checked.Digest;
            checked.Digests.push_back(checked.Digest);
        } else if (line.rfind("fault ", 0) == 0 || line.rfind("finding ", 0) == 0 || line.rfind("left ", 0) == 0
                   || (line.rfind("duplicates ", 0) == 0 && line != "duplicates 0")) {
            faults = true;
        } else if (line == "end") {
            ended = true;
        }
    }
    checked.Sound = ended && !faults && run.ExitCode == 0;
    return checked;
}

inline Checked CheckDatabase(const std::string& db, const std::string& scratch)
{
    std::filesystem::create_directories(scratch);
    return ReadCheck(RunWriter({"check", db, scratch}));
}

// The database of the crash tests inside a folder (made when missing): a
// single-file database "shop.vlxd", or the folder database "db".
inline std::string DatabaseIn(const std::string& folder, bool singleFile)
{
    if (singleFile) {
        std::filesystem::create_directories(folder);
        const std::string container = folder + "/shop.vlxd";
        if (!std::filesystem::exists(container))
            builder::Container().Save(container);
        return container;
    }
    std::filesystem::create_directories(folder + "/db");
    return folder + "/db";
}

} // namespace crashwork
