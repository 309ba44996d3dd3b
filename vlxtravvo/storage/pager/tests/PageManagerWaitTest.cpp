// A read or a flush that waits for a single-file database's container waits
// without the page manager's lock: the other sessions of the process go on
// reading meanwhile (cached pages of the same container, files of another
// database), and the waiting one ends with the right bytes.
#include "CompoundPeerProcess.h"
#include "CompoundTestSupport.h"
#include "PageManagerSupport.h"
#include "VlxPageMan.h"
#include "kxCompoundFileIntf.h"
#include "kxWaitOutside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int32_t Block = 8192;

// Which of two readers finished first, seen by a third thread.
class Finishes {
public:
    void Done(bool& flag)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        flag = true;
        changed_.notify_all();
    }
    // Waits until one of them is done. The bound only keeps a broken build
    // from hanging: then the order of the two is what fails.
    void WaitForEither(const bool& a, const bool& b)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(120), [&] { return a || b; });
    }
    bool Read(const bool& flag)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return flag;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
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
    Finishes finishes;
    // Set where the waiting side waits for another process's lock.
    std::optional<LockPauseGate> gate;
    bool waitingReadDone = false;
    bool otherReadsDone = false;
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
        finishes.Done(waitingReadDone);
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
            finishes.Done(otherReadsDone);
        });
    }

    // Whether the other reads, started now, end while the waiting one
    // still waits.
    bool OtherReadsEndFirst(std::thread& others)
    {
        others = OtherReads();
        finishes.WaitForEither(otherReadsDone, waitingReadDone);
        return finishes.Read(otherReadsDone) && !finishes.Read(waitingReadDone);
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
    std::thread others;
    EXPECT_TRUE(OtherReadsEndFirst(others));
    EXPECT_EQ(peer.Ask("release"), "ok");
    gate->Open();
    reader.join();
    others.join();
    EXPECT_EQ(waitingByte, 'w');
    EXPECT_EQ(otherBytes, "cp");
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(PageManagerWait, AnotherThreadsWriteGroupHoldsUpOnlyTheContainersReaders)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool grouped = false;
    bool end = false;
    std::thread writer([&] {
        single->BeginWriteGroup("");
        std::unique_lock<std::mutex> lock(mutex);
        grouped = true;
        changed.notify_all();
        changed.wait(lock, [&] { return end; });
        lock.unlock();
        single->EndWriteGroup(true);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return grouped; });
    }
    std::thread reader = WaitingRead();
    std::thread others;
    EXPECT_TRUE(OtherReadsEndFirst(others));
    {
        std::lock_guard<std::mutex> guard(mutex);
        end = true;
        changed.notify_all();
    }
    writer.join();
    reader.join();
    others.join();
    EXPECT_EQ(waitingByte, 'w');
    EXPECT_EQ(otherBytes, "cp");
}

// A table's flush: the page manager's lock, a write group begun in a scope
// that says it writes, the pages written, the lock given up before the
// group's commit.
TEST_F(PageManagerWait, AFlushWaitsForTheContainersWriteLockWithoutThePageManagersLock)
{
    WriteWholeFile(*single, "written.dat", std::string(Block, '-'));
    auto written = std::make_unique<TVlxClientStorage>(manager, single.get(), 2);
    written->FileName = "written.dat";
    written->Open(false, false);
    const std::string container = dir.Path() + "/db.vlxd";
    // A reader of another process, once this one's writes of the set-up
    // have gone idle.
    OtherProcessLock reader(container);
    ASSERT_TRUE(reader.SetWaiting(F_RDLCK, kxCompound::LockBytesStart + 2, 1));
    gate.emplace();
    std::thread flush([&] {
        try {
            {
                TCriticalSectionGuard pages(manager.Lock());
                {
                    TkxWaitOutside outside(manager.Lock(), true);
                    single->BeginWriteGroup("");
                }
                written->OwnSite()->GoToPage(0);
                written->OwnSite()->WriteBytes("W", 0, 1, 0);
                written->Flush();
            }
            EXPECT_TRUE(single->EndWriteGroup(true));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        WaiterDone();
    });
    // The flush's try of the write lock failed: it sits in the pause.
    gate->WaitForPause();
    EXPECT_TRUE(reader.OthersHold(kxCompound::WriterWaitsByte, 1)) << "the flush marks that it waits";
    std::thread others;
    EXPECT_TRUE(OtherReadsEndFirst(others));
    reader.Set(F_UNLCK, 0, 0);
    gate->Open();
    flush.join();
    others.join();
    EXPECT_EQ(otherBytes, "cp");
    written.reset();
    EXPECT_EQ(ReadWholeFile(*single, "written.dat").substr(0, 2), "W-");
}

} // namespace
