#include <gtest/gtest.h>

#include "CompoundBuilder.h"
#include "CompoundPeerProcess.h"
#include "CompoundTestSupport.h"

#include <atomic>

using namespace builder;

namespace {

std::atomic<int> PausesTaken {0};
std::atomic<uint32_t> PausedMilliseconds {0};

// The peer holds its lock until it is told otherwise: nothing needs the
// pause to last, so it is only counted.
void CountPause(uint32_t milliseconds)
{
    ++PausesTaken;
    PausedMilliseconds += milliseconds;
}

class CompoundTwoProcesses : public ::testing::Test {
protected:
    CompoundTempDir dir;
    CompoundSettingsGuard settings;
    std::string path = dir / "shared.vlxd";

    void SetUp() override
    {
        Container c;
        c.PageCount = 3;
        c.Root = {File("t.dat", "first", {2})};
        c.Save(path);
    }

    // Until no process holds the container's exclusive lock: a writer's
    // idle release, however late.
    void WaitUntilNoWriter()
    {
        OtherProcessLock idle(path);
        ASSERT_TRUE(idle.SetWaiting(F_RDLCK, kxCompound::LockBytesStart, kxCompound::LockBytesCount));
    }
};

TEST_F(CompoundTwoProcesses, AWriterKeepsTheReaderOutForTheWholeLockBudget)
{
    ContainerClient client(path); // opening needs the shared lock for a moment
    CompoundPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + path), "ok");
    ASSERT_EQ(peer.Ask("hold"), "ok");
    TkxCompoundFileSettings::LockRounds = 100; // the real budget: 100 pauses of 10..19 ms
    // The pauses are counted, not timed: the reader must spend the whole
    // budget before it gives up, however fast or slow the machine is.
    PausesTaken = 0;
    PausedMilliseconds = 0;
    TkxCompoundFileSettings::LockPause = CountPause;
    EXPECT_FALSE(client->BeginRead(client.Id()));
    TkxCompoundFileSettings::LockPause = nullptr;
    EXPECT_GE(PausesTaken.load(), 100);
    EXPECT_GE(PausedMilliseconds.load(), 1000u);
    EXPECT_EQ(client->LockState(), 0);
    EXPECT_EQ(peer.Ask("release"), "ok");
    // Once the writer has been idle for its interval, the lock is free.
    TkxCompoundFileSettings::LockRounds = 3;
    std::string seen = "<busy>";
    while (seen == "<busy>") // until the peer's idle release, however late
        seen = client.Read("t.dat");
    EXPECT_EQ(seen, "first");
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(CompoundTwoProcesses, TheReaderSeesTheWritersChangeOnceTheWriterIsIdle)
{
    ContainerClient client(path);
    ASSERT_EQ(client.Read("t.dat"), "first"); // now in this process's cache
    const int32_t before = client->ChangeCounter();

    CompoundPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + path), "ok");
    ASSERT_EQ(peer.Ask("write t.dat second"), "ok");
    ASSERT_EQ(peer.Ask("write new.dat third"), "ok");
    // The peer keeps its exclusive lock until it has been idle for its
    // interval; until then this process cannot read. A lock that waits for
    // that tells when it is.
    WaitUntilNoWriter();
    const std::string seen = client.Read("t.dat");
    EXPECT_EQ(seen, "second");
    EXPECT_EQ(client.Read("new.dat"), "third");
    // One count per time the peer held the container for writing: one, or
    // more when a slow machine let its idle release fall between the writes.
    EXPECT_GT(client->ChangeCounter(), before);

    // And the other way round: the peer sees what this process writes.
    client.Write("t.dat", "fourth");
    WaitUntilNoWriter();
    const std::string reply = peer.Ask("read t.dat");
    EXPECT_EQ(reply, "data fourth");
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(CompoundTwoProcesses, AnExclusiveContainerKeepsOtherProcessesOut)
{
    CompoundPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + path + " exclusive"), "ok");
    try {
        ContainerClient client(path);
        ADD_FAILURE() << "opened";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + path + ".");
        EXPECT_EQ(e.ErrorCode, 32);
    }
    EXPECT_EQ(peer.Ask("write t.dat mine"), "ok");
    EXPECT_EQ(peer.Stop(), 0);
    ContainerClient client(path);
    EXPECT_EQ(client.Read("t.dat"), "mine");
}

} // namespace
