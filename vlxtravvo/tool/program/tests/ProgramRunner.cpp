// The exchange tool as a child process for the end-to-end tests.
#include "ProgramRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tooltest {

// Forks, points the child's standard output at a pipe and reads that pipe to its end before
// waitpid. Waiting first could hang: a child that fills the pipe blocks until someone reads.
// Standard error is not redirected, so it is missing from output. If no pipe can be made, the
// result keeps exit code -1 and empty output.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workingFolder,
                      const std::string& prelude)
{
    int pipeEnds[2];
    ProgramRun run;
    if (pipe(pipeEnds) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workingFolder.c_str()) != 0)
            _exit(126);
        std::vector<std::string> argv;
        if (prelude.empty()) {
            argv.push_back(VLXTRAVVO_PROGRAM);
        } else {
            // The shell runs the prelude, then replaces itself with the
            // program and its arguments ("$@").
            argv = {"/bin/bash", "-c", prelude + "; exec \"$0\" \"$@\"", VLXTRAVVO_PROGRAM};
        }
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // Until the parent's own write end is closed, read never reports end of file.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A death by signal is reported as shells do: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace tooltest
