// Locking primitives. A critical section is re-entrant and knows the thread
// that holds it: leaving it from any other thread raises EInvalidOperation
// instead of corrupting the lock. Entering it again from the holding thread
// only counts (the mutex is taken once, by the outermost entry), so that
// nested sections cost no atomic operation.
#pragma once

#include "SysObject.h"

#include <atomic>
#include <mutex>
#include <thread>

class TSynchroObject : public TObject {
public:
    virtual void Acquire() = 0;
    virtual void Release() = 0;
};

class TCriticalSection : public TSynchroObject {
public:
    void Acquire() override { Enter(); }
    void Release() override { Leave(); }
    void Enter();
    void Leave();
    bool TryEnter();
    // True when the calling thread holds the section.
    bool OwnedByCurrentThread() const;
    // How often the holder has entered it (0 when free or held by another thread).
    int Depth() const;

private:
    // Only the holder writes owner_ (its own id, then none before it lets
    // the mutex go), so a thread reads its own id there exactly while it
    // holds the section, whatever the memory order.
    bool HeldHere() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_ {};
    int depth_ = 0;
};

// Enters a section for the lifetime of the guard.
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& section) : section_(section) { section_.Enter(); }
    ~TCriticalSectionGuard() { section_.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& section_;
};
