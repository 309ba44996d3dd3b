// Runs a program as a user runs it and measures it: wall time from the
// start to the end of the child and its peak resident memory (wait4's
// ru_maxrss), with its working folder and its standard output in a file.
// Shared by the exchange tool's export and import benchmarks.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace MeasuredRun {

struct TResult {
    bool ok = false;
    double seconds = 0;
    long peakKB = 0;
};

// argv[0] is the program's path; output "" sends standard output to
// /dev/null.
inline TResult Run(const std::vector<std::string>& argv, const std::string& folder, const std::string& output)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string target = output.empty() ? "/dev/null" : output;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        close(fd);
        execv(args[0], args.data());
        _exit(127);
    }
    TResult result;
    if (pid < 0)
        return result;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The program's path as the shell finds it on PATH (the name itself when
// it is on none).
inline std::string Program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string paths = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= paths.size()) {
        const size_t colon = std::min(paths.find(':', from), paths.size());
        const std::string candidate = paths.substr(from, colon - from) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = colon + 1;
    }
    return name;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The uptime line (load averages) as the machine reports it now.
inline std::string LoadLine()
{
    std::string line;
    if (FILE* f = popen("uptime", "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f))
            line += buffer;
        pclose(f);
    }
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace MeasuredRun
