// The compound file's locks between processes and its background thread.
//
// Readers hold a shared lock on one of the lock bytes 768..777, a writer an
// exclusive lock on all ten. Both are open-file-description locks: they
// belong to the container's one handle, so they conflict between processes
// and between separate handles, and no other descriptor of the file can
// drop them. The lock calls never wait; a busy lock is retried after a
// short random sleep, a bounded number of times.
#include "kxCompoundFile.h"

#include "SysTime.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>

using namespace kxCompound;

namespace {

enum class LockResult { Taken, Busy, Failed };

LockResult SetLock(THandle handle, short type, int64_t start, int64_t length)
{
    struct flock request = {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    request.l_pid = 0;
    if (fcntl(handle, F_OFD_SETLK, &request) == 0)
        return LockResult::Taken;
    return (errno == EAGAIN || errno == EACCES) ? LockResult::Busy : LockResult::Failed;
}

void PauseBeforeRetry()
{
    Sleep(static_cast<uint32_t>(10 + Random(10)));
}

} // namespace

bool TkxCompoundFileImpl::TakeSharedLock()
{
    if (Exclusive)
        return true; // nobody else can have the file open
    const int32_t rounds = TkxCompoundFileSettings::LockRounds.load();
    for (int32_t round = 0;; ++round) {
        for (int32_t byte = sharedLockByte_; byte < LockBytesStart + LockBytesCount; ++byte) {
            const LockResult result = SetLock(handle_, F_RDLCK, byte, 1);
            if (result == LockResult::Taken) {
                sharedLockByte_ = byte;
                heldSharedByte_ = byte;
                return true;
            }
            if (result == LockResult::Failed)
                return false;
        }
        sharedLockByte_ = LockBytesStart;
        if (round >= rounds)
            return false;
        PauseBeforeRetry();
    }
}

void TkxCompoundFileImpl::ReleaseSharedLock()
{
    if (heldSharedByte_ >= 0) {
        SetLock(handle_, F_UNLCK, heldSharedByte_, 1);
        heldSharedByte_ = -1;
    }
}

bool TkxCompoundFileImpl::TakeExclusiveLock()
{
    if (Exclusive)
        return true;
    const int32_t rounds = TkxCompoundFileSettings::LockRounds.load();
    for (int32_t round = 0;; ++round) {
        const LockResult result = SetLock(handle_, F_WRLCK, LockBytesStart, LockBytesCount);
        if (result == LockResult::Taken)
            return true;
        if (result == LockResult::Failed || round >= rounds)
            return false;
        PauseBeforeRetry();
    }
}

bool TkxCompoundFileImpl::TryExclusiveLock()
{
    return Exclusive || SetLock(handle_, F_WRLCK, LockBytesStart, LockBytesCount) == LockResult::Taken;
}

void TkxCompoundFileImpl::ReleaseExclusiveLock()
{
    if (!Exclusive)
        SetLock(handle_, F_UNLCK, LockBytesStart, LockBytesCount);
}

void TkxCompoundFileImpl::StartThread()
{
    threadStop_ = false;
    threadError_ = nullptr;
    threadFailed_ = false;
    thread_ = std::thread([this] { ThreadLoop(); });
}

void TkxCompoundFileImpl::StopThread()
{
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        threadStop_ = true;
    }
    threadWake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TkxCompoundFileImpl::ThreadLoop()
{
    std::unique_lock<std::mutex> wait(threadMutex_);
    while (!threadStop_) {
        threadWake_.wait_for(wait, std::chrono::milliseconds(TkxCompoundFileSettings::IdleIntervalMs.load()));
        if (threadStop_)
            break;
        wait.unlock();
        if (lock_.TryEnter()) {
            try {
                FlushIfIdle();
            } catch (...) {
                threadError_ = std::current_exception();
                threadFailed_ = true;
                lock_.Leave();
                return;
            }
            lock_.Leave();
        }
        wait.lock();
    }
}
