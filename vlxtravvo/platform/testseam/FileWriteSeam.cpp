/*
 * Follows the writes, syncs, deletions and renames of the file layer and, at a number chosen in
 * the environment, ends the process or makes a write or sync fail. A static initialiser builds the
 * one TWriteSeam from the settings, hands it to SetFileHooks and registers LoseAtEnd for a normal
 * exit. Each hook that runs before an operation takes the lock, passes over skipped files, counts,
 * and compares the number with the settings. When a power loss is asked for, the events also go to
 * TPowerLoss, which needs them to know what is lost.
 */
#include "FileWriteSeam.h"

#include "PowerLoss.h"
#include "WinFileHooks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Events are numbered from 1, so a setting of 0 never matches.
struct Settings {
    int64_t killAt = 0; // 0: never
    int64_t killAtDelete = 0;
    int64_t failAt = 0; // 0: never
    int64_t failSyncAt = 0;
    int64_t powerLossAt = 0;     // a write's number, or
    int64_t powerLossAtSync = 0; // a sync's
    uint64_t powerLossSeed = 0;
    bool torn = false;
    std::vector<std::string> skipped; // extensions, with their dot
};

Settings ReadSettings()
{
    Settings s;
    if (const char* at = std::getenv("VLX_KILL_AT_WRITE")) {
        char* end = nullptr;
        s.killAt = std::strtoll(at, &end, 10);
        // The number parse stops at the first character that is no digit: 5/2 gives write 5 with
        // /2 left over, which asks for the half write.
        s.torn = end && std::string(end) == "/2";
    }
    if (const char* at = std::getenv("VLX_KILL_AT_DELETE"))
        s.killAtDelete = std::strtoll(at, nullptr, 10);
    if (const char* fail = std::getenv("VLX_FAIL_AT_WRITE"))
        s.failAt = std::strtoll(fail, nullptr, 10);
    if (const char* fail = std::getenv("VLX_FAIL_AT_SYNC"))
        s.failSyncAt = std::strtoll(fail, nullptr, 10);
    // Both variables have the form number:seed, so 12:7 means event 12 with seed 7. They share one
    // seed; if both give one, that of the sync variable, read last, holds.
    for (const bool atSync : {false, true}) {
        const char* loss = std::getenv(atSync ? "VLX_POWER_LOSS_AT_SYNC" : "VLX_POWER_LOSS_AT");
        if (!loss)
            continue;
        char* end = nullptr;
        (atSync ? s.powerLossAtSync : s.powerLossAt) = std::strtoll(loss, &end, 10);
        if (end && *end == ':')
            s.powerLossSeed = std::strtoull(end + 1, nullptr, 10);
    }
    if (const char* skip = std::getenv("VLX_KILL_SKIP")) {
        std::string list = skip;
        size_t start = 0;
        // A comma at the end leaves start equal to the size; substr then gives an empty item,
        // which is dropped.
        while (start <= list.size()) {
            const size_t comma = list.find(',', start);
            const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
            if (!item.empty())
                s.skipped.push_back(item);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return s;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class TWriteSeam : public TFileHooks {
public:
    // The test reads the member s_, not the parameter, which has been moved from by then; this
    // relies on s_ being declared before power_.
    explicit TWriteSeam(Settings settings)
        : s_(std::move(settings)), power_(s_.powerLossAt > 0 || s_.powerLossAtSync > 0 ? new TPowerLoss : nullptr)
    {
    }

    void KillAfter(int64_t writes)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // After 10 writes, a value of 3 ends the process before write 13 and a value of 1 before
        // the very next one.
        s_.killAt = writes_ + writes;
        s_.torn = false;
    }
    int64_t Count() const { return writes_.load(); }
    int64_t SyncCount() const { return syncs_.load(); }
    int64_t DeleteCount() const { return deletes_.load(); }

    void Opened(int handle, const std::string& osPath, bool existed) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The system reuses handle numbers, so a mark left from an earlier file must not pass to
        // this one.
        skippedHandles_.erase(handle);
        for (const std::string& extension : s_.skipped)
            if (EndsWith(osPath, extension)) {
                skippedHandles_.insert(handle);
                return;
            }
        if (power_)
            power_->Opened(handle, osPath, existed);
    }

    void Closed(int handle) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        skippedHandles_.erase(handle);
        if (power_)
            power_->Closed(handle);
    }

    // The result false makes the write fail. The order of the checks decides what the power loss
    // knows: a failed write, or the one at which the power goes, is never recorded as made.
    bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) override
    {
        std::unique_lock<std::mutex> guard(lock_);
        // Checked before counting, so writes to skipped files do not shift the numbers of the
        // others.
        if (skippedHandles_.count(handle) != 0)
            return true;
        const int64_t n = ++writes_;
        if (n == s_.failAt)
            return false;
        if (power_ && n == s_.powerLossAt) {
            power_->Lose(s_.powerLossSeed);
            End();
        }
        if (power_)
            power_->BeforeWrite(handle, buffer, position, count);
        if (n != s_.killAt)
            return true;
        // Half is rounded down, so 5 bytes leave 2. A single byte has no half, and without a
        // position there is no place to write to; in both cases nothing is written.
        if (s_.torn && buffer && count > 1 && position >= 0) {
            const ssize_t ignored = pwrite(handle, buffer, static_cast<size_t>(count / 2), position);
            (void)ignored;
        }
        End();
    }

    bool BeforeSync(int handle, const std::string&) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only a real handle can be marked as skipped; a sync that comes with a negative one is
        // counted.
        if (handle >= 0 && skippedHandles_.count(handle) != 0)
            return true;
        const int64_t n = ++syncs_;
        if (power_ && n == s_.powerLossAtSync) {
            // A sync under way on another thread counts as not ended.
            power_->Lose(s_.powerLossSeed);
            End();
        }
        return n != s_.failSyncAt;
    }

    void Synced(int handle, const std::string& folder) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (power_)
            power_->Synced(handle, folder);
    }

    void BeforeDelete(const std::string& osPath) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (SkippedName(osPath))
            return;
        CountDelete();
        if (power_)
            power_->BeforeDelete(osPath);
    }

    void BeforeRename(const std::string& from, const std::string& to) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The old name alone decides whether a rename is skipped.
        if (SkippedName(from))
            return;
        CountDelete();
        if (power_)
            power_->BeforeRename(from, to);
    }

    // A power loss asked for at a write (or a sync) the run never reaches
    // happens when the process ends: what its last steps (syncs, deletions)
    // did not make durable is lost then, as if the machine stopped right
    // after it.
    void LoseAtEnd()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With a loss set for write 50 and only 12 writes made, the loss happens here. If the
        // number was reached, the process has already been killed and this does not run.
        if (power_
            && ((s_.powerLossAt > 0 && writes_.load() < s_.powerLossAt)
                || (s_.powerLossAtSync > 0 && syncs_.load() < s_.powerLossAtSync)))
            power_->Lose(s_.powerLossSeed);
    }

private:
    // A deletion or a rename counted; at the chosen one the process ends
    // before the name changes.
    void CountDelete()
    {
        if (++deletes_ == s_.killAtDelete)
            End();
    }

    bool SkippedName(const std::string& osPath) const
    {
        for (const std::string& extension : s_.skipped)
            if (EndsWith(osPath, extension))
                return true;
        return false;
    }

    [[noreturn]] static void End()
    {
        // SIGKILL runs no exit handlers or destructors, so nothing is tidied up and LoseAtEnd does
        // not follow. The loop keeps the function from returning before the signal takes effect.
        kill(getpid(), SIGKILL);
        for (;;)
            pause();
    }

    Settings s_; // the kill point may be moved (KillAfter), under lock_
    // The counters are raised under lock_ but are atomic, so that the Count methods can read them
    // without it.
    std::atomic<int64_t> writes_ {0};
    std::atomic<int64_t> syncs_ {0};
    std::atomic<int64_t> deletes_ {0};
    std::mutex lock_;
    std::set<int> skippedHandles_;
    TPowerLoss* power_; // lives as long as the process
};

// Lives as long as the process (files are still written while objects of
// static life are destroyed at its end); installed before main runs.
TWriteSeam& Seam()
{
    static TWriteSeam& seam = *new TWriteSeam(ReadSettings());
    return seam;
}

// Exit handlers run in reverse order of registration, so one registered this early runs after
// those added later, and the writes these still make are counted first.
const bool installed = [] {
    SetFileHooks(&Seam());
    std::atexit([] { Seam().LoseAtEnd(); });
    return true;
}();

} // namespace

namespace FileWriteSeam {

int64_t Count()
{
    (void)installed;
    return Seam().Count();
}

int64_t SyncCount()
{
    return Seam().SyncCount();
}

int64_t DeleteCount()
{
    return Seam().DeleteCount();
}

void KillAtWriteFromNow(int64_t n)
{
    Seam().KillAfter(n);
}

} // namespace FileWriteSeam
