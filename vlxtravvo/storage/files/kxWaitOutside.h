// Waiting for a file system outside a caller's lock. The page manager reads
// pages under its one lock for the whole process; a single-file database's
// container may have to wait there (another thread commits to it, another
// process holds its file lock). Around the reads whose findings it checks
// again afterwards, the manager names its lock here; a file system that must
// wait sets the lock aside for the wait (every level the thread holds) and
// takes it back before the call goes on, so that one session's wait for a
// container holds up no other session of the process.
//
// A file system never holds a lock of its own while it takes the named lock
// back: the caller's lock stays the outer one.
#pragma once

#include "SyncObjs.h"

#include <atomic>

// Names the lock for the calling thread while it lives; scopes nest. With
// `writing`, a write group begun inside the scope is going to write: it
// waits for the file system's write lock outside the lock as well.
class TkxWaitOutside {
public:
    explicit TkxWaitOutside(TCriticalSection& lock, bool writing = false);
    ~TkxWaitOutside();
    TkxWaitOutside(const TkxWaitOutside&) = delete;
    TkxWaitOutside& operator=(const TkxWaitOutside&) = delete;

    // Whether a wait set the lock aside during this scope: what the caller
    // found under it before may have changed.
    bool SetAside() const { return setAside_; }

    // The calling thread's innermost scope when the thread holds its lock,
    // else nullptr.
    static TkxWaitOutside* Current();
    TCriticalSection& Lock() const { return lock_; }
    bool Writing() const { return writing_; }

private:
    friend class TkxLockSetAside;
    TCriticalSection& lock_;
    TkxWaitOutside* outer_;
    bool writing_;
    bool setAside_ = false;
};

// Leaves every level of the scope's lock that the thread holds, and enters
// them all again when it goes.
class TkxLockSetAside {
public:
    // For tests: called by a thread that has just set its lock aside,
    // before it waits (nullptr: nothing is called).
    static std::atomic<void (*)()> OnSetAside;

    explicit TkxLockSetAside(TkxWaitOutside& scope);
    ~TkxLockSetAside();
    TkxLockSetAside(const TkxLockSetAside&) = delete;
    TkxLockSetAside& operator=(const TkxLockSetAside&) = delete;

private:
    TCriticalSection& lock_;
    int depth_;
};
