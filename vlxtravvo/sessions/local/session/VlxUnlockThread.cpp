/*
 * A wait that times out every few milliseconds drives passes over the session's idle locks, until
 * Terminate sets the flag under the mutex, notifies and joins.
 */
#include "VlxUnlockThread.h"

#include "VlxLocalSession.h"
#include "VlxLockClock.h"

#include <chrono>

TVlxUnlockThread::TVlxUnlockThread(TVlxLocalSession& session) : session_(session)
{
    thread_ = std::thread([this] { Execute(); });
}

TVlxUnlockThread::~TVlxUnlockThread()
{
    Terminate();
}

void TVlxUnlockThread::Terminate()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TVlxUnlockThread::Execute()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!terminated_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kPassIntervalMs), [this] { return terminated_; });
        if (terminated_)
            break;
        // The mutex is free during a pass, so Terminate can set the flag meanwhile; the loop
        // condition reads it after relocking.
        lock.unlock();
        try {
            session_.ReleaseIdleLocks(VlxLockClock::Get().Tick());
        } catch (...) {
            // A pass never ends the thread.
        }
        ++passes_;
        lock.lock();
    }
}
