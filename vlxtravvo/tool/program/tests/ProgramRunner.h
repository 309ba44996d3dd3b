// Runs the built exchange tool as a child process in a working folder and
// collects what it writes to standard output and its exit code.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct ProgramRun {
    std::string output;
    int exitCode = -1;
};

// prelude: an optional shell command run before the program in the same
// shell (e.g. "trap '' XFSZ; ulimit -f 8"); the program is then exec'd
// with the arguments as they are, no shell splitting.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workingFolder,
                      const std::string& prelude = std::string());

} // namespace tooltest
