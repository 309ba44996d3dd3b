/*
 * Numbers writes with one atomic counter and compares each number with settings parsed once from
 * the environment. NoteOpen and NoteClose keep a mutex-guarded set of handles whose path ends in a
 * skipped extension, and BeforeWrite lets those through before the counter moves. A handle must
 * therefore be noted before its first write, or that write is counted like the rest.
 */
#include "FileWriteSeam.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <unistd.h>

namespace {

struct Settings {
    int64_t killAt = 0; // 0: never
    int64_t failAt = 0; // 0: never
    bool torn = false;
    std::vector<std::string> skipped; // extensions, with their dot
};

// Read once; it lives as long as the process (files are still written
// while objects of static life are destroyed at its end).
const Settings& Read()
{
    static const Settings& settings = *new Settings([] {
        Settings s;
        if (const char* at = std::getenv("VLX_KILL_AT_WRITE")) {
            char* end = nullptr;
            s.killAt = std::strtoll(at, &end, 10);
            // "3/2" parses as 3 and leaves end at "/2"; plain "3" leaves an empty rest, so nothing
            // is torn.
            s.torn = end && std::string(end) == "/2";
        }
        if (const char* fail = std::getenv("VLX_FAIL_AT_WRITE"))
            s.failAt = std::strtoll(fail, nullptr, 10);
        if (const char* skip = std::getenv("VLX_KILL_SKIP")) {
            std::string list = skip;
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item
                    = list.substr(start, comma == std::string::npos ? comma : comma - start);
                // An empty item, as after a trailing comma, would match every path in EndsWith.
                if (!item.empty())
                    s.skipped.push_back(item);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        return s;
    }());
    return settings;
}

std::atomic<int64_t> counted {0};

// Both live as long as the process: files are still written and closed
// while objects of static life are destroyed at its end.
std::mutex& SkipLock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

std::set<int>& SkippedHandles()
{
    static auto& handles = *new std::set<int>;
    return handles;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

namespace FileWriteSeam {

int64_t Count()
{
    return counted.load();
}

void NoteOpen(int handle, const std::string& osPath)
{
    const Settings& s = Read();
    if (s.skipped.empty())
        return;
    std::lock_guard<std::mutex> guard(SkipLock());
    // The system reuses handle numbers, so an entry left by an earlier file must not carry over to
    // this one.
    SkippedHandles().erase(handle);
    for (const std::string& extension : s.skipped)
        if (EndsWith(osPath, extension))
            SkippedHandles().insert(handle);
}

void NoteClose(int handle)
{
    if (Read().skipped.empty())
        return;
    std::lock_guard<std::mutex> guard(SkipLock());
    SkippedHandles().erase(handle);
}

bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count)
{
    const Settings& s = Read();
    if (!s.skipped.empty()) {
        std::lock_guard<std::mutex> guard(SkipLock());
        if (SkippedHandles().count(handle))
            return true;
    }
    // The increment's own result gives each thread a distinct number, starting at 1, so a setting
    // of 0 never matches.
    const int64_t n = ++counted;
    if (n == s.failAt)
        return false;
    if (n != s.killAt)
        return true;
    // A size change (count -1) has no half to write; a count of 5 puts down 2 bytes.
    if (s.torn && buffer && count > 1) {
        const ssize_t ignored = pwrite(handle, buffer, static_cast<size_t>(count / 2), position);
        (void)ignored;
    }
    // SIGKILL runs no handlers or destructors; the loop keeps this thread from returning and
    // letting the write go ahead.
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

} // namespace FileWriteSeam
