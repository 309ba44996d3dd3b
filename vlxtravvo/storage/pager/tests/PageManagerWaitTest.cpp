// A read or a flush that waits for a single-file database's container waits
// without the page manager's lock: the other sessions of the process go on
// reading meanwhile (cached pages of the same container, files of another
// database), and the waiting one ends with the right bytes.
#include "CompoundPeerProcess.h"
#include "CompoundTestSupport.h"
#include "PageManagerSupport.h"
#include "VlxPageMan.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"
#include "kxByteOrder.h"
#include "kxWaitOutside.h"
#include "kxWriteJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int32_t Block = 8192;

// Flags that threads set and the test reads.
class Flags {
public:
    void Set(bool& flag)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        flag = true;
    }
    bool Read(const bool& flag)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return flag;
    }

private:
    std::mutex mutex_;
};

// Another thread's write group on a container, from its construction until
// End: the container is held by that thread meanwhile.
class GroupHolder {
public:
    explicit GroupHolder(TkxFileSystem& fs)
        : thread_([this, &fs] {
              fs.BeginWriteGroup("");
              std::unique_lock<std::mutex> lock(mutex_);
              grouped_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return end_; });
              lock.unlock();
              fs.EndWriteGroup(true);
          })
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return grouped_; });
    }
    ~GroupHolder() { End(); }
    GroupHolder(const GroupHolder&) = delete;
    GroupHolder& operator=(const GroupHolder&) = delete;

    void End()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            end_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool grouped_ = false;
    bool end_ = false;
    std::thread thread_;
};

class PageManagerWait : public ::testing::Test {
protected:
    PageTempDir dir;
    // A wait for the container never gives up by itself here.
    CompoundSettingsGuard settings {1000000};
    std::unique_ptr<TkxFileSystem> single = MakeFileSystem(FileSystemKind::Compound, dir.Path());
    std::unique_ptr<TkxFileSystem> folder = MakeFileSystem(FileSystemKind::OS, dir.Path());
    TVlxPageManager manager;
    std::unique_ptr<TVlxClientStorage> waits, cached, plain;
    Flags flags;
    // Set where the waiting side waits for another process's lock.
    std::optional<LockPauseGate> gate;
    bool waitingReadDone = false;
    char waitingByte = 0;
    std::string otherBytes;

    void SetUp() override
    {
        manager.IncreaseCacheLimit(4096);
        WriteWholeFile(*single, "waits.dat", std::string(Block, 'w'));
        WriteWholeFile(*single, "cached.dat", std::string(Block, 'c'));
        WriteWholeFile(*folder, "plain.dat", std::string(Block, 'p'));
        waits = Open(*single, "waits.dat");
        cached = Open(*single, "cached.dat");
        plain = Open(*folder, "plain.dat");
        cached->OwnSite()->GoToPage(0); // in the cache from now on
    }

    std::unique_ptr<TVlxClientStorage> Open(TkxFileSystem& fs, const std::string& name)
    {
        auto client = std::make_unique<TVlxClientStorage>(manager, &fs, 1);
        client->FileName = name;
        client->Open(true, false);
        return client;
    }

    std::thread WaitingRead()
    {
        return std::thread([this] {
            try {
                TVlxStoragePageSite* site = waits->OwnSite();
                site->GoToPage(0);
                site->ReadBytes(0, &waitingByte, 1);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            WaiterDone();
        });
    }

    void WaiterDone()
    {
        if (gate)
            gate->WaiterEnded();
        flags.Set(waitingReadDone);
    }

    std::thread OtherReads()
    {
        return std::thread([this] {
            try {
                char byte = 0;
                cached->OwnSite()->GoToPage(0);
                cached->OwnSite()->ReadBytes(100, &byte, 1);
                otherBytes += byte;
                plain->OwnSite()->GoToPage(0);
                plain->OwnSite()->ReadBytes(100, &byte, 1);
                otherBytes += byte;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    }

    // Whether the page manager's lock is free: no session holds it, the
    // waiting one included.
    bool ManagerLockFree()
    {
        if (!manager.Lock().TryEnter())
            return false;
        manager.Lock().Leave();
        return true;
    }

    // While the waiting side sits in the gate's pause: the page manager's
    // lock is free, another session's reads (a cached page of the
    // container, a file of another database) go through, and the waiting
    // side still waits.
    void ExpectOthersGoOn()
    {
        const bool lockFree = ManagerLockFree();
        EXPECT_TRUE(lockFree) << "the waiting session holds the page manager's lock";
        if (lockFree) {
            std::thread others = OtherReads();
            others.join();
            EXPECT_EQ(otherBytes, "cp");
        }
        EXPECT_FALSE(flags.Read(waitingReadDone)) << "the waiting side did not wait";
    }

    void FlushWhileAnotherProcessReads(bool inGroup)
    {
        const std::string name = inGroup ? "grouped.dat" : "alone.dat";
        WriteWholeFile(*single, name, std::string(Block, '-'));
        auto written = std::make_unique<TVlxClientStorage>(manager, single.get(), 2);
        written->FileName = name;
        written->Open(false, false);
        // A reader of another process, once this one's writes of the set-up
        // have gone idle.
        OtherProcessLock reader(dir.Path() + "/db.vlxd");
        ASSERT_TRUE(reader.SetWaiting(F_RDLCK, kxCompound::LockBytesStart + 2, 1));
        gate.emplace();
        waitingReadDone = false;
        otherBytes.clear();
        std::thread flush([&] {
            try {
                {
                    TCriticalSectionGuard pages(manager.Lock());
                    if (inGroup) {
                        TkxWaitOutside outside(manager.Lock(), true);
                        single->BeginWriteGroup("");
                    }
                    written->OwnSite()->GoToPage(0);
                    written->OwnSite()->WriteBytes("W", 0, 1, 0);
                    written->Flush();
                }
                if (inGroup) {
                    EXPECT_TRUE(single->EndWriteGroup(true));
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            WaiterDone();
        });
        // The flush's try of the write lock failed: it sits in the pause.
        gate->WaitForPause();
        EXPECT_TRUE(reader.OthersHold(kxCompound::WriterWaitsByte, 1)) << "the flush marks that it waits";
        ExpectOthersGoOn();
        reader.Set(F_UNLCK, 0, 0);
        gate->Open();
        flush.join();
        gate.reset();
        written.reset();
        EXPECT_EQ(ReadWholeFile(*single, name).substr(0, 2), "W-");
    }
};

TEST_F(PageManagerWait, AnotherProcessHoldingTheContainerHoldsUpOnlyItsReaders)
{
    CompoundPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + dir.Path() + "/db.vlxd"), "ok");
    ASSERT_EQ(peer.Ask("hold"), "ok");
    gate.emplace();
    std::thread reader = WaitingRead();
    // The reader's try failed: it sits in the pause until the gate opens.
    gate->WaitForPause();
    ExpectOthersGoOn();
    EXPECT_EQ(peer.Ask("release"), "ok");
    gate->Open();
    reader.join();
    EXPECT_EQ(waitingByte, 'w');
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(PageManagerWait, AnotherThreadsWriteGroupHoldsUpOnlyTheContainersReaders)
{
    GroupHolder group(*single);
    SetAsideCount setAside;
    std::thread reader = WaitingRead();
    setAside.WaitFor(1);
    ExpectOthersGoOn();
    group.End();
    reader.join();
    EXPECT_EQ(waitingByte, 'w');
}

// The last session closing a file waits for the container that another
// thread holds without the page manager's lock; a session that opens the
// file meanwhile waits for the close (the handle being closed still
// refuses what it refuses) and then opens it again.
TEST_F(PageManagerWait, AClosingSessionWaitsForTheContainerWithoutThePageManagersLock)
{
    GroupHolder group(*single);
    SetAsideCount setAside;
    std::thread closer([this] {
        try {
            waits->Close();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        WaiterDone();
    });
    setAside.WaitFor(1);
    ExpectOthersGoOn();
    std::unique_ptr<TVlxClientStorage> again;
    std::thread opener([&] {
        try {
            again = Open(*single, "waits.dat");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    setAside.WaitFor(2);
    EXPECT_TRUE(ManagerLockFree()) << "the opening session holds the page manager's lock";
    group.End();
    closer.join();
    opener.join();
    ASSERT_TRUE(again);
    char byte = 0;
    again->OwnSite()->GoToPage(0);
    again->OwnSite()->ReadBytes(0, &byte, 1);
    EXPECT_EQ(byte, 'w');
    EXPECT_EQ(manager.OpenStorageCount(), 3);
}

// A flush under the page manager's lock, as a table's, waits for the
// container's write lock (another process reads) without the lock: in a
// write group begun in a scope that says it writes (the pages written, the
// lock given up before the group's commit), or outside any group.
TEST_F(PageManagerWait, AFlushWaitsForTheContainersWriteLockWithoutThePageManagersLock)
{
    for (const bool inGroup : {true, false}) {
        SCOPED_TRACE(inGroup ? "in a write group" : "outside a write group");
        FlushWhileAnotherProcessReads(inGroup);
    }
}

// A commit that a stopped process left to finish: the read that meets it
// waits for the exclusive lock that finishing needs (another process reads)
// without the page manager's lock, and reads what the commit wrote.
TEST_F(PageManagerWait, AReadThatFinishesAStoppedCommitWaitsWithoutThePageManagersLock)
{
    const std::string container = dir.Path() + "/db.vlxd";
    // Another process's reader, once this one holds no lock of the
    // container (its set-up has gone idle).
    OtherProcessLock reader(container);
    ASSERT_TRUE(reader.SetWaiting(F_WRLCK, kxCompound::LockBytesStart, kxCompound::LockBytesCount));
    ASSERT_TRUE(reader.Set(F_RDLCK, kxCompound::LockBytesStart, kxCompound::LockBytesCount));
    std::string bytes;
    {
        std::ifstream in(container, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t page = bytes.find(std::string(Block, 'w'));
    ASSERT_NE(page, std::string::npos);
    uint8_t counter[4];
    kxLE::PutI32(counter, kxLE::GetI32(bytes.data() + kxCompound::OffChangeCounter) + 1);
    TkxWriteJournal journal(ToInternalPath(container) + ".jnl");
    const uint32_t target = journal.Target(ToInternalPath(container));
    journal.AddWrite(target, int64_t(page), "W", 1);
    journal.AddWrite(target, kxCompound::OffChangeCounter, counter, 4);
    journal.Commit(true);
    gate.emplace();
    std::thread waiting = WaitingRead();
    // The read's try of the exclusive lock failed: it sits in the pause.
    gate->WaitForPause();
    ExpectOthersGoOn();
    reader.Set(F_UNLCK, 0, 0);
    gate->Open();
    waiting.join();
    EXPECT_EQ(waitingByte, 'W');
}

// A second single-file database whose background thread never commits by
// itself: what is written stays for the close or the release to commit.
class PageManagerCommitWait : public PageManagerWait {
protected:
    std::string folder = dir.Path() + "/idle";
    std::unique_ptr<TkxFileSystem> idle;

    void SetUp() override
    {
        PageManagerWait::SetUp();
        TkxCompoundFileSettings::IdleIntervalMs = 24 * 3600 * 1000;
        std::filesystem::create_directory(folder);
        idle = MakeFileSystem(FileSystemKind::Compound, folder);
        WriteWholeFile(*idle, "idle.dat", std::string(Block, '-'));
    }

    // While the committing side sits in the set-aside hook, before its
    // commit: the page manager's lock is free, another session's reads go
    // through, and the container still holds its write lock (nothing
    // committed yet).
    void ExpectOthersGoOnBeforeTheCommit(SetAsideCount& setAside)
    {
        ASSERT_TRUE(setAside.WaitFor(1)) << "the commit went on under the page manager's lock";
        EXPECT_TRUE(ManagerLockFree()) << "the committing session holds the page manager's lock";
        std::thread others = OtherReads();
        others.join();
        EXPECT_EQ(otherBytes, "cp");
        EXPECT_TRUE(OtherProcessLock(folder + "/db.vlxd").ContainerHoldsLock());
    }
};

// The last close of a file written outside a write group commits the
// container (it has gone idle) with the page manager's lock set aside.
TEST_F(PageManagerCommitWait, TheLastCloseOfAWrittenFileCommitsWithoutThePageManagersLock)
{
    auto written = std::make_unique<TVlxClientStorage>(manager, idle.get(), 2);
    written->FileName = "idle.dat";
    written->Open(false, false);
    written->OwnSite()->GoToPage(0);
    written->OwnSite()->WriteBytes("W", 0, 1, 0);
    written->Flush();
    SetAsideCount setAside(true);
    std::thread closer([&] {
        try {
            written->Close();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        setAside.WaiterEnded();
    });
    ExpectOthersGoOnBeforeTheCommit(setAside);
    setAside.LetGo();
    closer.join();
    EXPECT_FALSE(OtherProcessLock(folder + "/db.vlxd").ContainerHoldsLock()) << "the commit gave the lock up";
    EXPECT_EQ(ReadWholeFile(*idle, "idle.dat").substr(0, 2), "W-");
}

// The last release of a database's file system closes its container, which
// commits what is left, with the page manager's lock set aside; an acquirer
// of the same database meanwhile waits for the release to end and then
// finds none.
TEST_F(PageManagerCommitWait, TheLastReleaseOfADatabaseCommitsWithoutThePageManagersLock)
{
    manager.RegisterFileSystem(folder, idle.release());
    TkxFileSystem* fs = manager.AcquireFileSystem(folder);
    ASSERT_NE(fs, nullptr);
    const int32_t kept = fs->OpenFile("idle.dat", fmOpenReadWrite | fmShareDenyNone);
    ASSERT_GE(kept, 1);
    ASSERT_EQ(fs->WriteAt(kept, "K", 0, 1), 1);
    SetAsideCount setAside(true);
    std::thread releaser([&] {
        try {
            manager.ReleaseFileSystem(fs);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        setAside.WaiterEnded();
    });
    ExpectOthersGoOnBeforeTheCommit(setAside);
    TkxFileSystem* acquired = fs;
    std::thread acquirer([&] { acquired = manager.AcquireFileSystem(folder); });
    EXPECT_TRUE(setAside.WaitFor(2)) << "the acquirer did not wait for the release";
    setAside.LetGo();
    releaser.join();
    acquirer.join();
    EXPECT_EQ(acquired, nullptr);
    EXPECT_FALSE(OtherProcessLock(folder + "/db.vlxd").ContainerHoldsLock());
    auto again = MakeFileSystem(FileSystemKind::Compound, folder);
    EXPECT_EQ(ReadWholeFile(*again, "idle.dat").substr(0, 2), "K-");
}

// What else a session does with the page manager's lock that may have to
// wait for the container: each waits without the lock, and finds what it
// was waiting for once it holds the lock again.
enum class ContainerCall { OpenStorage, Refresh, DiscardChanges, FileSize };

class PageManagerWaitFor : public PageManagerWait, public ::testing::WithParamInterface<ContainerCall> {
protected:
    std::unique_ptr<TVlxClientStorage> late;
    int64_t size = -2;

    void Call()
    {
        switch (GetParam()) {
        case ContainerCall::OpenStorage:
            late = Open(*single, "late.dat");
            break;
        case ContainerCall::Refresh:
            waits->Refresh();
            break;
        case ContainerCall::DiscardChanges:
            waits->DiscardChanges();
            break;
        case ContainerCall::FileSize:
            size = waits->FileSize();
            break;
        }
    }

    // What the call found, read after the other process let go.
    void CheckFound()
    {
        char byte = 0;
        switch (GetParam()) {
        case ContainerCall::OpenStorage:
            ASSERT_TRUE(late);
            late->OwnSite()->GoToPage(0);
            late->OwnSite()->ReadBytes(0, &byte, 1);
            EXPECT_EQ(byte, 'l');
            EXPECT_EQ(late->GetPageCount(), 2);
            break;
        case ContainerCall::Refresh:
        case ContainerCall::DiscardChanges:
            EXPECT_EQ(waits->GetPageCount(), 1);
            EXPECT_EQ(waits->GetDataLength(), Block);
            waits->OwnSite()->GoToPage(0);
            waits->OwnSite()->ReadBytes(0, &byte, 1);
            EXPECT_EQ(byte, 'w');
            break;
        case ContainerCall::FileSize:
            EXPECT_EQ(size, Block);
            break;
        }
    }
};

TEST_P(PageManagerWaitFor, AnotherProcessHoldingTheContainerHoldsUpOnlyTheCallingSession)
{
    WriteWholeFile(*single, "late.dat", std::string(2 * Block, 'l'));
    CompoundPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + dir.Path() + "/db.vlxd"), "ok");
    ASSERT_EQ(peer.Ask("hold"), "ok");
    gate.emplace();
    std::thread caller([this] {
        try {
            Call();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        WaiterDone();
    });
    // The call's try of the container failed: it sits in the pause.
    gate->WaitForPause();
    ExpectOthersGoOn();
    EXPECT_EQ(peer.Ask("release"), "ok");
    gate->Open();
    caller.join();
    CheckFound();
    EXPECT_EQ(peer.Stop(), 0);
}

std::string CallName(const ::testing::TestParamInfo<ContainerCall>& info)
{
    static const char* const names[] = {"OpenStorage", "Refresh", "DiscardChanges", "FileSize"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Calls, PageManagerWaitFor,
                         ::testing::Values(ContainerCall::OpenStorage, ContainerCall::Refresh,
                                           ContainerCall::DiscardChanges, ContainerCall::FileSize),
                         CallName);

} // namespace
