// Temporary folders, fresh embedded databases and child processes for tests.
#include "DbTesting.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// Test fixtures here are scratch folders whose lifetime follows a C++ object, with databases built
// inside them by running isql-fb as a child process. RunProgram is the one place that starts a
// child; the TestDatabase constructor and RunIsql both write their SQL to a file and hand it over.
// The FIREBIRD_LOCK environment variable is shared state: it is set before a child starts, so the
// child inherits it through environ.
extern char** environ;

// The embedded engine runs in the test process, and at exit its worker
// threads are still running: LeakSanitizer's stop-the-world tracer then
// crashes now and again ("Tracer caught signal 11") and fails tests that
// passed.  Every binary that links this library therefore starts with leak
// detection off (an ASAN_OPTIONS setting in the environment still wins).
// AddressSanitizer itself stays on.  Weak, so that a test main of its own
// may define the hook too.
extern "C" __attribute__((weak, visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace dbtesting {

static std::string TempRoot()
{
    const char* root = std::getenv("SUITE_TEST_TMP");
    if (root != nullptr && *root != '\0')
        return root;
    return std::filesystem::temp_directory_path().string();
}

static std::string MakeFolder(const std::string& prefix)
{
    std::string pattern = TempRoot() + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder under " + TempRoot());
    return pattern;
}

void EnsureLockFolder()
{
    static std::string lockFolder;
    const char* lock = std::getenv("FIREBIRD_LOCK");
    if (lock != nullptr && *lock != '\0') {
        std::filesystem::create_directories(lock);
        return;
    }
    lockFolder = MakeFolder("firebird-lock.");
    // The next call finds the variable set and returns early, which keeps one folder per process.
    // The final 1 overwrites a variable that is set but empty.
    setenv("FIREBIRD_LOCK", lockFolder.c_str(), 1);
}

TempFolder::TempFolder()
{
    EnsureLockFolder();
    path = MakeFolder("dbtest.");
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string QuoteSql(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        // For example, it's becomes 'it''s'.
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

TestDatabase::TestDatabase(const std::string& script, const std::string& charset)
{
    database = File("test.fdb");
    std::string sql = "CREATE DATABASE " + QuoteSql(database) + " USER 'SYSDBA' DEFAULT CHARACTER SET "
        + charset + ";\n" + script + "\ncommit;\n";
    std::string scriptFile = File("create.sql");
    // With bail on, isql stops at the first failing statement and exits with a nonzero code, which
    // the check below relies on.
    WriteFile(scriptFile, "set bail on;\n" + sql);
    int exitCode = 0;
    std::string output = RunProgram({"isql-fb", "-q", "-i", scriptFile}, &exitCode);
    if (exitCode != 0 || !FileExists(database))
        throw std::runtime_error("isql-fb could not make the test database:\n" + output);
}

std::string RunProgram(const std::vector<std::string>& argv, int* exitCode)
{
    EnsureLockFolder();
    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as 1
    // and 2 stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop would never see end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    std::string output;
    char buffer[4096];
    ssize_t n;
    // Output is drained before waitpid, since a child blocked on a full pipe would never exit. A
    // read interrupted by a signal is retried.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string RunIsql(const std::string& database, const std::string& sql, int* exitCode)
{
    // The script's folder lives until RunProgram has returned, so the file exists while isql-fb
    // reads it.
    TempFolder folder;
    std::string scriptFile = folder.File("query.sql");
    WriteFile(scriptFile, sql);
    return RunProgram({"isql-fb", "-q", "-user", "SYSDBA", "-i", scriptFile, database}, exitCode);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the check also catches late write errors.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace dbtesting
