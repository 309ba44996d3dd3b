// TVlxUnlockThread: the second thread of a local session. Every 5 ms it
// takes the session lock and hands the tick count to every open table,
// which lowers its lock-file lock once it has been idle for 10 ms (the
// table only tries its own lock and never waits for it). Exceptions of a
// table are swallowed; the thread goes on with the next one.
//
// It runs from its creation until Terminate, which wakes it at once and
// joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TVlxLocalSession;

class TVlxUnlockThread {
public:
    static constexpr int32_t kPassIntervalMs = 5;

    explicit TVlxUnlockThread(TVlxLocalSession& session);
    // Terminates.
    ~TVlxUnlockThread();
    TVlxUnlockThread(const TVlxUnlockThread&) = delete;
    TVlxUnlockThread& operator=(const TVlxUnlockThread&) = delete;

    // Stops the thread and waits for it to end.
    void Terminate();
    bool IsRunning() const { return thread_.joinable(); }
    // Passes completed so far.
    int64_t PassCount() const { return passes_; }

private:
    void Execute();

    TVlxLocalSession& session_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool terminated_ = false;
    std::atomic<int64_t> passes_ {0};
    std::thread thread_;
};
