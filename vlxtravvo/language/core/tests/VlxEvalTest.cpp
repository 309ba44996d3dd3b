// vlxeval, the developer's tool, run as a child process from an argument
// list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each check starts the real program through RunEval, which spawns it with this environment,
// collects its standard output up to end of file and then reaps it. RunEval appends to the
// caller's string, so the test clears that string between runs. The expected statuses are 0 for
// success, 1 for a text that fails to compile or to run, and 2 for the command frobnicate.
extern char** environ;

namespace {

// The tool's exit status; its standard output in output.
int RunEval(std::vector<std::string> args, std::string& output)
{
    args.insert(args.begin(), VLX_EVAL_TOOL);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec; the duplicate made here does not, so the child keeps the pipe
    // only as descriptor 1.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the loop, or read would never report end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VlxEval, CompilesAndRunsATextFromTheCommandLine)
{
    std::string output;
    EXPECT_EQ(RunEval({"code", "300"}, output), 0);
    // 300 is 0x012C, stored low byte first after tag 0x43 (67); integers below 256 take tag 0x44
    // and one byte, as in the next check.
    EXPECT_EQ(output, "code: 43 2C 01\n");
    output.clear();
    EXPECT_EQ(RunEval({"eval", "7 div 2"}, output), 0);
    EXPECT_EQ(output, "code: 44 07 9A 44 02\nvalue: 3\ntype: Integer\n");
    output.clear();
    EXPECT_EQ(RunEval({"eval", "'Grüße' + '!'"}, output), 0);
    EXPECT_NE(output.find("value: Grüße!\n"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunEval({"eval", "5 div 0"}, output), 1);
    EXPECT_NE(output.find("error: 178 Division by zero\n"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunEval({"cond", "'Smith' like 'S*'"}, output), 0);
    EXPECT_NE(output.find("passes: yes\n"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunEval({"eval", "-x", "Print(hello)"}, output), 0);
    EXPECT_NE(output.find("print: hello\n"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunEval({"eval", "Nosuch"}, output), 1);
    EXPECT_NE(output.find("error: 50 Unknown identifier \"Nosuch\"\n"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunEval({"frobnicate", "1"}, output), 2);
}

} // namespace
