/*
 * Checks the critical section, the tick counts, sleeping and random numbers, and the per-thread
 * last error. Where ownership matters a second thread does the probing and is joined before its
 * results are read, so the plain captured variables need no lock of their own.
 */
#include "SyncObjs.h"
#include "SysExceptions.h"
#include "SysTime.h"
#include "WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

TEST(TCriticalSection, ReentrantAndOwned)
{
    TCriticalSection cs;
    EXPECT_FALSE(cs.OwnedByCurrentThread());
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    EXPECT_EQ(cs.Depth(), 2);
    bool otherGot = true;
    bool otherOwns = true;
    // A second thread is needed: the lock is reentrant, so TryEnter on the owning thread succeeds.
    // Both flags start as true, so only the calls can turn them false.
    std::thread([&] {
        otherGot = cs.TryEnter();
        otherOwns = cs.OwnedByCurrentThread();
    }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_FALSE(otherOwns);
    cs.Leave();
    EXPECT_TRUE(cs.OwnedByCurrentThread());
    cs.Leave();
    EXPECT_FALSE(cs.OwnedByCurrentThread());
    std::thread([&] {
        otherGot = cs.TryEnter();
        if (otherGot)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(TCriticalSection, LeaveFromAnotherThreadRaises)
{
    TCriticalSection cs;
    cs.Enter();
    bool raised = false;
    std::thread([&] {
        try {
            // Caught inside the thread, since an exception leaving a thread's function ends the
            // whole program.
            cs.Leave();
        } catch (const EInvalidOperation&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(cs.OwnedByCurrentThread());
    cs.Leave();
    EXPECT_THROW(cs.Leave(), EInvalidOperation);
}

TEST(TCriticalSection, ExcludesOtherThreads)
{
    TCriticalSection cs;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                TCriticalSectionGuard guard(cs);
                // A plain int, so the total of 4 times 1000 is reliable only if the guard really
                // excludes the other threads.
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4000);
}

TEST(Process, TicksSleepAndRandom)
{
    const uint32_t start = GetTickCount();
    const uint32_t coarseStart = GetCoarseTickCount();
    Sleep(20);
    // The unsigned difference stays right even when the count wraps round between the two
    // readings.
    EXPECT_GE(GetTickCount() - start, 20u);
    // The coarse count is the same clock in steps of a few milliseconds.
    EXPECT_GE(GetCoarseTickCount() - coarseStart, 10u);
    EXPECT_LE(std::abs(static_cast<int32_t>(GetTickCount() - GetCoarseTickCount())), 50);
    std::set<int32_t> seen;
    for (int i = 0; i < 500; ++i) {
        const int32_t r = Random(5);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        seen.insert(r);
    }
    // With 500 draws from five values, missing one by chance is practically impossible.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(Random(0), 0);
}

TEST(WinError, LastErrorIsPerThread)
{
    SetLastError(ERROR_LOCK_VIOLATION);
    uint32_t other = 1;
    // The new thread must start with 0, not with the 33 set above, and its own 5 must not reach
    // this thread.
    std::thread([&] {
        other = GetLastError();
        SetLastError(5);
    }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 33u);
    EXPECT_EQ(WinErrorFromErrno(ENOENT), 2u);
    EXPECT_EQ(WinErrorFromErrno(EEXIST), 183u);
    EXPECT_EQ(WinErrorFromErrno(EACCES), 5u);
    EXPECT_EQ(SysErrorMessage(12345), "System error 12345.");
    try {
        // Still raises with 33: the conversions and the message lookup above leave the last error
        // alone.
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 33u);
    }
}
