// Lock and change files: the header and slot bytes, table locks, record
// tags, changes and closing, between sessions of one process and between
// processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ForwardingFileHooks.h"
#include "LockPeerProcess.h"
#include "LockTestSupport.h"
#include "VlxCommon.h"
#include "SysTime.h"
#include "VlxLockFile.h"
#include "VlxRedoLog.h"
#include "WinFiles.h"
#include "kxOSFileSystem.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using LockFileTest = LockSessions;

int32_t EngineCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVlxEngine& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST_F(LockFileTest, NewFileHasTheHeaderAndTheSessionsSlot)
{
    auto first = Session(12, "Anna");
    auto second = Session(13, "Bert");
    const std::vector<uint8_t> bytes = FileBytes(dir_ / "Item.net");
    ASSERT_EQ(bytes.size(), 26u + 2 * 56u);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 6);
    EXPECT_EQ(head, (std::vector<uint8_t> {0x55, 0xCF, 0x4B, 0x83, 0x05, 0x00}));
    EXPECT_EQ(bytes[22], 2); // slot count
    EXPECT_EQ(bytes[24], 2); // user count
    const uint8_t* slot1 = bytes.data() + 26 + 56;
    EXPECT_EQ(slot1[0], 13);
    EXPECT_EQ(slot1[8], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot1 + 9), 4), "Bert");
    EXPECT_EQ(slot1[55], 255);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Item.mov"));

    // Neither session of this process takes the other for a dead one.
    EXPECT_FALSE(first->Recount());
    EXPECT_EQ(first->GetUserCount(), 2);
}

TEST_F(LockFileTest, WrongMagicOrVersionIsRefused)
{
    for (size_t at : {0u, 4u}) {
        std::vector<uint8_t> header(26, 0);
        const uint8_t good[] = {0x55, 0xCF, 0x4B, 0x83, 0x05, 0x00};
        std::copy(std::begin(good), std::end(good), header.begin());
        header[at] ^= 1;
        std::ofstream(dir_ / "Item.net", std::ios::binary).write(reinterpret_cast<char*>(header.data()), 26);
        TVlxLockFile file(&fs_);
        file.ConnectionId = 1;
        EXPECT_EQ(EngineCode([&] { file.Open(Table(), false); }), 185) << at;
    }
}

TEST_F(LockFileTest, ReadersShareAndAWriterWaits)
{
    auto a = Session(1), b = Session(2), c = Session(3);
    EXPECT_TRUE(a->AcquireTableLock(0, 1, true));
    EXPECT_TRUE(b->AcquireTableLock(0, 1, true));
    EXPECT_EQ(b->LockState(), 2);
    EXPECT_FALSE(c->AcquireTableLock(0, 2, true));
    EXPECT_FALSE(c->AcquireTableLock(0, 2, false)); // waits its rounds, then gives up
    EXPECT_FALSE(a->AcquireTableLock(1, 2, true));  // not the only reader
    b->ReleaseTableLock(1, 0);
    TVlxLockUserInfo info;
    c->GetUserInfo(info);
    EXPECT_EQ(info.WaitingCount, 0);
    EXPECT_EQ(info.LockState, 1);
    EXPECT_TRUE(a->AcquireTableLock(1, 2, true)); // the sole reader upgrades
    EXPECT_EQ(a->LockState(), -1);
    EXPECT_FALSE(b->AcquireTableLock(0, 1, true));
    a->ReleaseTableLock(2, 0);
    EXPECT_TRUE(c->AcquireTableLock(0, 2, true));
    c->GetUserInfo(info);
    EXPECT_EQ(info.LockState, -1);
    EXPECT_EQ(info.Slots.at(2).Lock, -1);
}

TEST_F(LockFileTest, AWriteReleaseIsSeenAsAChange)
{
    auto a = Session(1), b = Session(2);
    EXPECT_FALSE(b->HasChanged());
    ASSERT_TRUE(a->AcquireTableLock(0, 2, true));
    a->ReleaseTableLock(2, 1); // keeps a read lock
    EXPECT_EQ(a->LockState(), 1);
    EXPECT_FALSE(a->HasChanged());
    EXPECT_TRUE(b->HasChanged());
    EXPECT_TRUE(b->HasChanged());
    b->SetLastModificationCount(b->GetModificationCount());
    EXPECT_FALSE(b->HasChanged());
    b->SetIndexCount(4);
    EXPECT_TRUE(a->HasChanged() == false && (a->LockHeader(), a->UnlockHeader(), a->GetIndexCount() == 4));
}

TEST_F(LockFileTest, RecordTagsAreHeldByOneSessionAndFollowMoves)
{
    auto a = Session(1), b = Session(2);
    EXPECT_TRUE(a->LockRecordTag(5));
    EXPECT_FALSE(b->LockRecordTag(5));
    EXPECT_TRUE(b->LockRecordTag(6));
    a->MoveRecordLockTag(6, 2); // b's record 6 moved into place 2
    b->LockHeader();
    b->UnlockHeader();
    EXPECT_EQ(b->GetRecordLockTag(), 2);
    EXPECT_TRUE(a->LockRecordTag(6));
    a->UnlockRecordTag();
    EXPECT_EQ(a->GetRecordLockTag(), 0);
    EXPECT_TRUE(b->LockRecordTag(5));
}

TEST_F(LockFileTest, ChangesAreReplayedByOtherSessionsOnly)
{
    auto a = Session(1), b = Session(2);
    a->AppendChange(9, 3);
    int32_t newNo = 0, oldNo = 0;
    EXPECT_FALSE(a->ReadChange(newNo, oldNo));
    ASSERT_TRUE(b->ReadChange(newNo, oldNo));
    EXPECT_EQ(newNo, 9);
    EXPECT_EQ(oldNo, 3);
    EXPECT_FALSE(b->ReadChange(newNo, oldNo));
    auto late = Session(3); // reads only what comes after its opening
    EXPECT_FALSE(late->ReadChange(newNo, oldNo));
}

TEST_F(LockFileTest, TheLastCloserDeletesBothFiles)
{
    auto a = Session(1), b = Session(2);
    a->Close();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Item.net"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Item.mov"));
    b->Close();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Item.net"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Item.mov"));
}

// Stops the last closer where it deletes the lock file, lets another
// session open that file then, and notes whether the closer still held the
// header. Every call goes on to the hooks installed before.
class TLastCloseHook : public TForwardingFileHooks {
public:
    TLastCloseHook(std::string lockPath, std::function<void()> atDelete)
        : lockPath_(std::move(lockPath)), atDelete_(std::move(atDelete))
    {
    }

    void Opened(int handle, const std::string& osPath, bool existed) override
    {
        if (osPath == lockPath_ && std::this_thread::get_id() != owner_) {
            std::lock_guard<std::mutex> guard(mutex_);
            otherOpened_ = true;
            changed_.notify_all();
        }
        TForwardingFileHooks::Opened(handle, osPath, existed);
    }
    void BeforeDelete(const std::string& osPath) override
    {
        if (osPath == lockPath_ && !deleteSeen_) {
            deleteSeen_ = true;
            const THandle probe = FileOpen(lockPath_, fmOpenRead | fmShareDenyNone);
            headerHeld_ = probe != INVALID_HANDLE_VALUE && !LockFile(probe, 0, 1);
            if (probe != INVALID_HANDLE_VALUE)
                FileClose(probe);
            atDelete_();
            std::unique_lock<std::mutex> guard(mutex_);
            changed_.wait(guard, [&] { return otherOpened_; });
        }
        TForwardingFileHooks::BeforeDelete(osPath);
    }

    bool deleteSeen_ = false;
    bool headerHeld_ = false;

private:
    std::string lockPath_;
    std::function<void()> atDelete_;
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool otherOpened_ = false;
};

TEST_F(LockFileTest, AnOpenerThatMeetsTheLastClosersFileJoinsTheNextOne)
{
    // The opener waits for the header as long as the closer holds it.
    TVlxLockFile::TableLockTries = 1000000;
    auto a = Session(1);
    std::unique_ptr<TVlxLockFile> b;
    int32_t refused = 0;
    std::thread opener;
    {
        TInstalledFileHooks<TLastCloseHook> hook(dir_ / "Item.net", [&] {
            opener = std::thread([&] { refused = EngineCode([&] { b = Session(2); }); });
        });
        a->Close();
        opener.join();
        ASSERT_EQ(refused, 0);
        EXPECT_TRUE(hook.deleteSeen_);
        EXPECT_TRUE(hook.headerHeld_) << "the lock file was deleted after its header was given up";
    }
    // The opener is a user of the file under the name, which a third
    // session shares with it: they exclude each other.
    auto c = Session(3);
    EXPECT_EQ(FileBytes(dir_ / "Item.net")[24], 2); // user count
    EXPECT_TRUE(b->AcquireTableLock(0, 2, true));
    EXPECT_FALSE(c->AcquireTableLock(0, 2, true));
}

// Fails the next write to one file, as a full disk would.
class TFailOneWrite : public TForwardingFileHooks {
public:
    explicit TFailOneWrite(std::string path) : path_(std::move(path)) {}

    void Opened(int handle, const std::string& osPath, bool existed) override
    {
        if (osPath == path_) {
            std::lock_guard<std::mutex> guard(mutex_);
            handles_.push_back(handle);
        }
        TForwardingFileHooks::Opened(handle, osPath, existed);
    }
    bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (armed_ && std::find(handles_.begin(), handles_.end(), handle) != handles_.end()) {
                armed_ = false;
                failed_ = true;
                return false;
            }
        }
        return TForwardingFileHooks::BeforeWrite(handle, buffer, position, count);
    }
    void Arm()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        armed_ = true;
    }
    bool Failed()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return failed_;
    }

private:
    std::string path_;
    std::mutex mutex_;
    std::vector<int> handles_;
    bool armed_ = false;
    bool failed_ = false;
};

// A write to the lock file that fails (a full disk) fails the call that made
// it, and nothing else: the session keeps the locks it holds through the
// file, so another session is still kept from its record tag and its table
// lock, and its own next calls work.
TEST_F(LockFileTest, AFailedWriteKeepsTheLocksHeldThroughTheFile)
{
    TInstalledFileHooks<TFailOneWrite> hook(dir_ / "Item.net");
    auto a = Session(1), b = Session(2);
    ASSERT_TRUE(a->LockRecordTag(5));
    ASSERT_TRUE(a->AcquireTableLock(0, 1, true));
    hook.Arm();
    EXPECT_NE(EngineCode([&] { a->SetIndexCount(3); }), 0);
    ASSERT_TRUE(hook.Failed());
    EXPECT_FALSE(b->LockRecordTag(5)) << "the record tag went with the failed write";
    EXPECT_FALSE(b->AcquireTableLock(0, 2, true)) << "the table lock went with the failed write";
    EXPECT_EQ(EngineCode([&] { a->SetIndexCount(4); }), 0);
    a->ReleaseTableLock(1, 0);
    a->UnlockRecordTag();
    EXPECT_TRUE(b->LockRecordTag(5));
    EXPECT_TRUE(b->AcquireTableLock(0, 2, true));
    b->LockHeader();
    b->UnlockHeader();
    EXPECT_EQ(b->GetIndexCount(), 4);
}

TEST_F(LockFileTest, AShortFileIsCutBackToWholeSlots)
{
    auto a = Session(1);
    // A header that claims three slots over one and a half.
    std::vector<uint8_t> bytes = FileBytes(dir_ / "Item.net");
    bytes[22] = 3;
    bytes.resize(26 + 56 + 20, 0);
    a->Close();
    std::ofstream(dir_ / "Item.net", std::ios::binary)
        .write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    auto b = Session(2);
    // The cut leaves one whole slot, whose owner is gone: b takes it.
    EXPECT_EQ(b->SlotCount(), 1);
    EXPECT_EQ(b->OwnSlot(), 0);
    EXPECT_EQ(b->GetUserCount(), 1);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "Item.net"), 26u + 56u);
}

// A lock file that a crash left empty or with part of its header: nobody
// can hold a slot in it, so the next session makes it whole and opens.
TEST_F(LockFileTest, AnEmptyOrCutHeaderIsMadeWholeAtOpen)
{
    for (size_t size : {0u, 1u, 6u, 25u}) {
        const std::vector<uint8_t> good {0x55, 0xCF, 0x4B, 0x83, 0x05, 0x00};
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::min<size_t>(size, good.size()));
        cut.resize(size, 0);
        std::ofstream(dir_ / "Item.net", std::ios::binary).write(reinterpret_cast<char*>(cut.data()), size);
        // What a maker killed before its rename left.
        std::ofstream(dir_ / "Item.net.99999-1.new", std::ios::binary).write("\x55", 1);
        auto a = Session(1);
        auto b = Session(2);
        EXPECT_EQ(b->GetUserCount(), 2) << size;
        const std::vector<uint8_t> bytes = FileBytes(dir_ / "Item.net");
        ASSERT_EQ(bytes.size(), 26u + 2 * 56u) << size;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), good) << size;
        a->Close();
        b->Close();
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Item.net")) << size;
    }
    // The next lock file made takes away what makers killed before their
    // rename left; nothing of the making stays beside the table.
    Session(3)->Close();
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / ""))
        EXPECT_EQ(entry.path().extension(), ".mov") << entry.path();
}

TEST_F(LockFileTest, AlternativeTablesUseTheirOwnNames)
{
    TVlxLockFile file(&fs_);
    file.ConnectionId = 1;
    file.Open(dir_ / "Link.rel", true);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Link.rnt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Link.rmv"));
    TVlxRedoLog log(&fs_, 4, true, dir_ / "Link.rel");
    EXPECT_EQ(log.FileName(), dir_ / "Link.rtr");
}

TEST_F(LockFileTest, OpensGiveUpWithinTheirBudget)
{
    // A lock file that cannot be created.
    std::filesystem::create_directory(dir_ / "Item.net");
    TVlxLockFile blocked(&fs_);
    blocked.ConnectionId = 1;
    EXPECT_EQ(EngineCode([&] { blocked.Open(Table(), false); }), 3);
    std::filesystem::remove(dir_ / "Item.net");

    // A lock file that another handle holds without sharing.
    {
        TVlxLockFile once(&fs_);
        once.ConnectionId = 1;
        once.Open(dir_ / "Other.dat", false);
    }
    std::ofstream(dir_ / "Other.net").put('x');
    const THandle held = FileOpen(dir_ / "Other.net", fmOpenReadWrite | fmShareExclusive);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TVlxLockFile refused(&fs_);
    refused.ConnectionId = 1;
    EXPECT_EQ(EngineCode([&] { refused.Open(dir_ / "Other.dat", false); }), 1);
    FileClose(held);
}

TEST_F(LockFileTest, InconsistentSlotsAreReported)
{
    auto a = Session(1), b = Session(2);
    ASSERT_TRUE(a->AcquireTableLock(0, 1, true));
    // Write a write lock into b's slot behind the header's back.
    {
        std::fstream f(dir_ / "Item.net", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(26 + 56 + 49);
        f.put(2);
    }
    EXPECT_EQ(EngineCode([&] { a->Recount(); }), 109);
}

// Two readers in separate processes and a waiting writer in a third.
TEST_F(LockFileTest, ReadersAndAWaitingWriterInSeparateProcesses)
{
    TVlxLockFile::TableLockTries = 4000;
    LockPeerProcess reader, writer;
    ASSERT_EQ(reader.Ask("open " + Table()), "ok");
    ASSERT_EQ(writer.Ask("open " + Table()), "ok");
    auto own = Session(1);
    ASSERT_EQ(reader.Ask("read"), "ok");
    ASSERT_TRUE(own->AcquireTableLock(0, 1, true));
    EXPECT_EQ(own->LockState(), 2);
    writer.Send("write");
    TVlxLockUserInfo info;
    // Until the writer's wait shows in the lock file, however late.
    own->GetUserInfo(info);
    while (info.WaitingCount == 0) {
        TVlxLockFile::Pause();
        own->GetUserInfo(info);
    }
    EXPECT_EQ(info.WaitingCount, 1);
    EXPECT_FALSE(writer.HasReply(0));
    // One reader left: the writer still waits, as the lock file shows.
    own->ReleaseTableLock(1, 0);
    own->GetUserInfo(info);
    EXPECT_EQ(info.LockState, 1);
    EXPECT_EQ(info.WaitingCount, 1);
    EXPECT_EQ(info.Slots.at(1).Lock, 0) << "the writer holds no lock";
    EXPECT_FALSE(writer.HasReply(0));
    EXPECT_EQ(reader.Ask("release"), "ok");
    EXPECT_EQ(writer.Reply(), "ok");
    own->GetUserInfo(info);
    EXPECT_EQ(info.LockState, -1);
    EXPECT_EQ(info.WaitingCount, 0);
    EXPECT_EQ(reader.Ask("tag 4"), "ok");
    EXPECT_FALSE(own->LockRecordTag(4));
    EXPECT_EQ(writer.Ask("release"), "ok");
    EXPECT_TRUE(own->HasChanged());
    reader.Stop();
    writer.Stop();
    own->Close();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Item.net"));
}

// Waits are served in order: a reader that comes while a writer waits
// waits behind it, and a reader that waited before a writer goes first.
TEST_F(LockFileTest, LockWaitsAreServedInOrder)
{
    TVlxLockFile::TableLockTries = 4000;
    LockPeerProcess first, reader, second;
    for (LockPeerProcess* peer : {&first, &reader, &second})
        ASSERT_EQ(peer->Ask("open " + Table()), "ok");
    auto own = Session(1);
    auto waitersAre = [&](int16_t count) {
        // However late the peers get there.
        TVlxLockUserInfo info;
        for (;;) {
            own->GetUserInfo(info);
            if (info.WaitingCount == count)
                return true;
            TVlxLockFile::Pause();
        }
    };

    // Only read-locked, yet a newcomer's read stays behind the waiting writer.
    ASSERT_EQ(reader.Ask("read"), "ok");
    first.Send("write");
    ASSERT_TRUE(waitersAre(1));
    EXPECT_FALSE(own->AcquireTableLock(0, 1, true));
    EXPECT_EQ(reader.Ask("release"), "ok");
    EXPECT_EQ(first.Reply(), "ok");

    // The reader queues while the first writer holds, then the second
    // writer: the reader is served first.
    reader.Send("read");
    ASSERT_TRUE(waitersAre(1));
    second.Send("write");
    ASSERT_TRUE(waitersAre(2));
    EXPECT_EQ(first.Ask("release"), "ok");
    EXPECT_EQ(reader.Reply(), "ok");
    TVlxLockUserInfo info;
    own->GetUserInfo(info);
    EXPECT_EQ(info.LockState, 1) << "the second writer still waits";
    EXPECT_EQ(reader.Ask("release"), "ok");
    EXPECT_EQ(second.Reply(), "ok");
    EXPECT_EQ(second.Ask("release"), "ok");
    EXPECT_TRUE(own->AcquireTableLock(0, 1, true));
}

// A holder killed with its write lock and a transaction log: the next
// session clears its slot and rolls the log back.
TEST_F(LockFileTest, AKilledHoldersSlotIsClearedAndItsLogRolledBack)
{
    LockPeerProcess peer;
    ASSERT_EQ(peer.Ask("open " + Table()), "ok");
    ASSERT_EQ(peer.Ask("write"), "ok");
    ASSERT_EQ(peer.Ask("log " + Table() + " 6"), "ok");
    {
        // While the holder lives, its log cannot be taken over.
        TVlxRedoLog log(&fs_, 6, false, Table());
        EXPECT_LT(log.Open(), 0);
    }
    peer.Kill();

    std::vector<std::string> undone;
    auto own = std::make_unique<TVlxLockFile>(&fs_);
    own->ConnectionId = 5;
    own->OnStaleSlotsCleared = [&] {
        TVlxRedoLog log(&fs_, 6, false, Table());
        ASSERT_EQ(log.Open(), 0);
        while (log.ReadPrevious())
            undone.push_back(std::to_string(log.Kind()) + ":" + std::to_string(log.RecordNo()));
        log.Discard();
    };
    own->Open(Table(), false);
    EXPECT_EQ(undone, (std::vector<std::string> {"1:3", "0:7"}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Item.tra"));
    EXPECT_EQ(own->GetUserCount(), 1);
    EXPECT_EQ(own->LockState(), 0);
    EXPECT_EQ(own->OwnSlot(), 0); // the dead holder's slot is taken again
    EXPECT_TRUE(own->AcquireTableLock(0, 2, true));
}

} // namespace
