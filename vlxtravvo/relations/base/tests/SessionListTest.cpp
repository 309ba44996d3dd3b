/*
 * These tests drive TSessionList with stub sessions that write each disconnection and destruction
 * into a shared journal. AddSpy hands such a session to the list and returns the number the list
 * gave it, from 1 upwards, or -1 when the list refuses. From there the tests follow a number
 * through lookup, removal and reuse, and follow the session's ownership from caller to list and
 * back. A further test lets eight threads compete for numbers, and the last one goes through the
 * process-wide routines, which work on one common list.
 */
#include "VlxSession.h"

#include "SysExceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Records what the list does with its sessions.
struct Journal {
    // Guards both vectors while a session writes to them. The tests read them without it, which
    // works because the journalled sessions are used from one thread only.
    std::mutex lock;
    std::vector<int> disconnected;
    std::vector<int> freed;
};

// With a null journal the session records nothing. Otherwise the journal must outlive the session,
// because the destructor still writes to it.
class SpySession : public TVlxSession {
public:
    SpySession(Journal* journal, int id, bool connected = true)
        : journal_(journal), id_(id), connected_(connected)
    {
    }
    ~SpySession() override
    {
        if (journal_) {
            std::lock_guard<std::mutex> guard(journal_->lock);
            journal_->freed.push_back(id_);
        }
    }
    bool IsConnected() override { return connected_; }
    int16_t Connect(uint16_t) override { return 0; }
    void Disconnect() override
    {
        // Dropped before the journal is consulted, so a session without one also reports itself
        // unconnected afterwards.
        connected_ = false;
        if (journal_) {
            std::lock_guard<std::mutex> guard(journal_->lock);
            journal_->disconnected.push_back(id_);
        }
    }

private:
    Journal* journal_;
    int id_;
    bool connected_;
};

// Add takes the pointer by reference and empties it only when it accepts the session. After a
// refusal the session is still held here and is freed on return.
int AddSpy(TSessionList& list, Journal* journal, int id, bool connected = true)
{
    std::unique_ptr<TVlxSession> session = std::make_unique<SpySession>(journal, id, connected);
    return list.Add(session);
}

TEST(SessionList, NumbersAreReusedLowestFirst)
{
    TSessionList list;
    EXPECT_EQ(AddSpy(list, nullptr, 1), 1);
    EXPECT_EQ(AddSpy(list, nullptr, 2), 2);
    EXPECT_EQ(AddSpy(list, nullptr, 3), 3);
    // The returned owner is discarded, so the session dies here and number 2 becomes the lowest
    // free one. The next two sessions therefore get 2 and then 4.
    list.Remove(2);
    EXPECT_FALSE(list.IsValid(2));
    EXPECT_EQ(list.GetSession(2), nullptr);
    EXPECT_EQ(AddSpy(list, nullptr, 4), 2);
    EXPECT_EQ(AddSpy(list, nullptr, 5), 4);
}

TEST(SessionList, AHundredSessionsAtMost)
{
    TSessionList list;
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(AddSpy(list, nullptr, i), i);
    // Declared before the extra session, so it is still there when that session's destructor
    // writes 101.
    Journal journal;
    std::unique_ptr<TVlxSession> extra = std::make_unique<SpySession>(&journal, 101);
    EXPECT_EQ(list.Add(extra), -1);
    ASSERT_NE(extra, nullptr); // still the caller's
    extra.reset();
    EXPECT_EQ(journal.freed, std::vector<int>({101}));
}

TEST(SessionList, ValidityAndConnection)
{
    TSessionList list;
    AddSpy(list, nullptr, 1, true);
    AddSpy(list, nullptr, 2, false);
    // 0 and -1 lie below the first number, 3 has not been given out yet, and 101 is past the limit
    // of a hundred.
    for (int number : {0, -1, 3, 101})
        EXPECT_FALSE(list.IsValid(number)) << number;
    EXPECT_TRUE(list.IsValid(1));
    EXPECT_TRUE(list.IsConnected(1));
    EXPECT_TRUE(list.IsValid(2));
    EXPECT_FALSE(list.IsConnected(2));
    EXPECT_FALSE(list.IsConnected(7));

    // A number never given out makes GetSession throw, while one given out and then removed yields
    // null, as in the first test. FindSession returns null instead of throwing.
    EXPECT_THROW(list.GetSession(0), EListError);
    EXPECT_THROW(list.GetSession(3), EListError);
    EXPECT_EQ(list.FindSession(0), nullptr);
    EXPECT_EQ(list.FindSession(3), nullptr);
    EXPECT_NE(list.FindSession(1), nullptr);
}

TEST(SessionList, RemoveDisconnectsAndFreesExactlyOnce)
{
    Journal journal;
    {
        // The inner scope destroys the list before the final checks, which show that sessions
        // already removed are not disconnected a second time.
        TSessionList list;
        AddSpy(list, &journal, 1);
        AddSpy(list, &journal, 2);
        list.Remove(1); // the handed-back session goes at once
        EXPECT_EQ(journal.disconnected, std::vector<int>({1}));
        EXPECT_EQ(journal.freed, std::vector<int>({1}));

        // Session 2 is disconnected here but freed only when kept leaves the scope.
        auto kept = list.Remove(2);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(journal.freed, std::vector<int>({1})); // the caller owns it now

        EXPECT_EQ(list.Remove(2), nullptr); // a second removal changes nothing
        EXPECT_EQ(list.Remove(0), nullptr);
        EXPECT_EQ(list.Remove(500), nullptr);
    }
    EXPECT_EQ(journal.disconnected, std::vector<int>({1, 2}));
    EXPECT_EQ(journal.freed, std::vector<int>({1, 2}));
}

TEST(SessionList, DestructionDisconnectsInNumberOrder)
{
    Journal journal;
    {
        TSessionList list;
        for (int id : {10, 20, 30, 40})
            AddSpy(list, &journal, id);
        list.Remove(2);
        AddSpy(list, &journal, 50); // takes number 2
    }
    // Id 20 comes first because Remove disconnected it. Destruction then walks numbers 1 to 4,
    // which hold 10, 50, 30 and 40.
    EXPECT_EQ(journal.disconnected, std::vector<int>({20, 10, 50, 30, 40}));
    EXPECT_EQ(journal.freed.size(), 5u);
}

TEST(SessionList, ThreadsNeverShareANumber)
{
    TSessionList list;
    // Atomic because several threads may set it; the set of held numbers relies on heldLock
    // instead.
    std::atomic<bool> clash {false};
    std::mutex heldLock;
    std::set<int> held;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 500; ++round) {
                const int number = AddSpy(list, nullptr, 0);
                if (number < 1) {
                    clash = true;
                    return;
                }
                {
                    std::lock_guard<std::mutex> guard(heldLock);
                    // A failed insert means another thread holds the same number at this moment.
                    if (!held.insert(number).second)
                        clash = true;
                }
                if (!list.IsConnected(number))
                    clash = true;
                {
                    // The number must leave the set before the list frees it. The other way round,
                    // another thread could be given the number while it is still marked as held,
                    // and a false clash would be reported.
                    std::lock_guard<std::mutex> guard(heldLock);
                    held.erase(number);
                }
                list.Remove(number);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(clash);
    // Eight threads hold one number each at a time, so with lowest-first reuse a ninth is not
    // needed.
    EXPECT_LE(list.GetCount(), 8);
}

TEST(SessionList, ProcessWideRoutines)
{
    // Other code in the process can use this list too, so the test asks only for a positive number
    // and removes its session again.
    TSessionList& list = VlxSession::GetSessionList();
    const int number = AddSpy(list, nullptr, 1);
    ASSERT_GT(number, 0);
    EXPECT_TRUE(VlxSession::SessionExists(number));
    EXPECT_TRUE(VlxSession::IsSessionConnected(number));
    EXPECT_NE(VlxSession::GetSession(number), nullptr);
    list.Remove(number);
    EXPECT_FALSE(VlxSession::SessionExists(number));
    EXPECT_EQ(VlxSession::GetSession(number), nullptr);
    // Unlike the list's own GetSession, which throws for unused numbers, this routine answers null
    // even for 1000.
    EXPECT_EQ(VlxSession::GetSession(1000), nullptr);
}

} // namespace
