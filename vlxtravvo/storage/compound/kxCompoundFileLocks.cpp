// The compound file's locks between processes and its background thread.
//
// Readers hold a shared lock on one of the lock bytes 768..777, a writer an
// exclusive lock on all ten. Both are open-file-description locks: they
// belong to the container's one handle, so they conflict between processes
// and between separate handles, and no other descriptor of the file can
// drop them. The lock calls never wait; a busy lock is retried after a
// short random sleep, a bounded number of times. Who waits says so on one of
// the two bytes after them, so that a newcomer lets it go first: a writer
// that commits again and again leaves room for an opener, and a stream of
// readers for a writer.
#include "kxCompoundFile.h"

#include "SysTime.h"
#include "kxByteOrder.h"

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
    const uint32_t milliseconds = static_cast<uint32_t>(10 + Random(10));
    if (auto pause = TkxCompoundFileSettings::LockPause.load())
        pause(milliseconds);
    else
        Sleep(milliseconds);
}

// Whether another open file description holds a lock on the byte.
bool OthersHold(THandle handle, int64_t byte)
{
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    return fcntl(handle, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}

// Rounds a new writer leaves to those who wait.
constexpr int32_t kWriterCourtesyRounds = 3;
// However much moves, a wait ends after this many budgets of rounds.
constexpr int32_t kBudgetsAtMost = 8;

// What a waiter sees of the others: the lock bytes they hold and the
// container's change counter (a commit raises it).
class LockWatch {
public:
    explicit LockWatch(THandle handle) : handle_(handle) {}
    // Before a pause: the first one looks (a lock taken at once costs no
    // look at all).
    void BeforePause()
    {
        if (!looked_)
            sight_ = Look();
        looked_ = true;
    }
    // After a pause: a round in which nothing moved counts as still.
    void NextRound()
    {
        const Sight seen = Look();
        still_ = seen == sight_ ? still_ + 1 : 0;
        sight_ = seen;
    }
    // Whether a wait with the budget is over after the round.
    bool Spent(int32_t rounds, int32_t round) const
    {
        return still_ >= rounds || round >= kBudgetsAtMost * rounds;
    }
    int32_t StillRounds() const { return still_; }

private:
    struct Sight {
        uint32_t HeldBytes = 0;
        int32_t Counter = 0;
        bool operator==(const Sight& other) const
        {
            return HeldBytes == other.HeldBytes && Counter == other.Counter;
        }
    };
    Sight Look() const
    {
        Sight seen;
        for (int32_t i = 0; i < LockBytesCount; ++i)
            if (OthersHold(handle_, LockBytesStart + i))
                seen.HeldBytes |= 1u << i;
        uint8_t bytes[4];
        // A read torn by a commit only counts as a move.
        if (FileReadAt(handle_, bytes, OffChangeCounter, 4) == 4)
            seen.Counter = kxLE::GetI32(bytes);
        return seen;
    }

    THandle handle_;
    Sight sight_;
    bool looked_ = false;
    int32_t still_ = 0;
};

// Holds a shared lock on a waiting byte while it lives.
class WaitMark {
public:
    WaitMark(THandle handle, int64_t byte) : handle_(handle), byte_(byte) {}
    ~WaitMark()
    {
        if (marked_)
            SetLock(handle_, F_UNLCK, byte_, 1);
    }
    WaitMark(const WaitMark&) = delete;
    WaitMark& operator=(const WaitMark&) = delete;
    void Set()
    {
        if (!marked_)
            marked_ = SetLock(handle_, F_RDLCK, byte_, 1) == LockResult::Taken;
    }

private:
    THandle handle_;
    int64_t byte_;
    bool marked_ = false;
};

} // namespace

bool TkxCompoundFileImpl::TakeSharedLock(bool wait)
{
    if (Exclusive)
        return true; // nobody else can have the file open
    const int32_t rounds = TkxCompoundFileSettings::LockRounds.load();
    WaitMark waiting(handle_, ReaderWaitsByte);
    LockWatch watch(handle_);
    // A newcomer stays behind a writer that waits (until nothing has moved
    // for the budget); once it found the lock taken, it waits like anyone
    // else.
    bool newcomer = true;
    for (int32_t round = 0;; ++round) {
        newcomer = newcomer && (!wait || watch.StillRounds() < rounds) && OthersHold(handle_, WriterWaitsByte);
        for (int32_t byte = sharedLockByte_; !newcomer && byte < LockBytesStart + LockBytesCount; ++byte) {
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
        if (!wait || watch.Spent(rounds, round))
            return false;
        if (!newcomer)
            waiting.Set();
        watch.BeforePause();
        PauseBeforeRetry();
        watch.NextRound();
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
    WaitMark waiting(handle_, WriterWaitsByte);
    LockWatch watch(handle_);
    for (int32_t round = 0;; ++round) {
        // A few rounds for readers who wait already, before the first try
        // (writers are put in order by the tables' locks).
        const bool courtesy = round < kWriterCourtesyRounds && OthersHold(handle_, ReaderWaitsByte);
        if (!courtesy) {
            const LockResult result = SetLock(handle_, F_WRLCK, LockBytesStart, LockBytesCount);
            if (result == LockResult::Taken)
                return true;
            if (result == LockResult::Failed || watch.Spent(rounds, round))
                return false;
            waiting.Set();
        }
        watch.BeforePause();
        PauseBeforeRetry();
        watch.NextRound();
    }
}

bool TkxCompoundFileImpl::OthersWait() const
{
    return !Exclusive && (OthersHold(handle_, ReaderWaitsByte) || OthersHold(handle_, WriterWaitsByte));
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
