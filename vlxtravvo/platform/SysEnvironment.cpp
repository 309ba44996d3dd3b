/*
 * Reads the environment through the C library and /proc, and keeps a copy of the command-line
 * arguments behind one mutex. ParamCount and ParamStr report no arguments until SetCommandLine has
 * filled the list; a second call replaces it.
 */
#include "SysEnvironment.h"

#include "WinPaths.h"

#include <cstdlib>
#include <mutex>

#include <limits.h>
#include <unistd.h>

namespace {

std::mutex& ArgsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Args()
{
    static std::vector<std::string> args;
    return args;
}

} // namespace

std::string GetEnvironmentVariableA(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

std::string GetTempPath()
{
    std::string dir = GetEnvironmentVariableA("TMPDIR");
    if (dir.empty())
        dir = "/tmp";
    return IncludeTrailingPathDelimiter(ToInternalPath(dir));
}

std::string GetModuleFileName()
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void SetCommandLine(int argc, const char* const* argv)
{
    std::lock_guard<std::mutex> guard(ArgsLock());
    Args().clear();
    // Starts at 1 because ParamStr(0) asks the system for the program's file instead.
    for (int i = 1; i < argc; ++i)
        Args().push_back(argv[i] ? argv[i] : "");
}

int ParamCount()
{
    std::lock_guard<std::mutex> guard(ArgsLock());
    return static_cast<int>(Args().size());
}

std::string ParamStr(int index)
{
    if (index == 0)
        return GetModuleFileName();
    std::lock_guard<std::mutex> guard(ArgsLock());
    if (index < 1 || index > static_cast<int>(Args().size()))
        return {};
    return Args()[static_cast<size_t>(index) - 1];
}
