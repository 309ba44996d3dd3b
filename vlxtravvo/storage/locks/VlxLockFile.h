// The lock file (".net", ".rnt") of a table shared between sessions and
// processes: a 26-byte header with the table's lock state and one 56-byte
// slot per session, guarded by a region lock on the header's first four
// bytes; and the change file (".mov", ".rmv") of record moves that other
// sessions replay. A session's slot stays alive while its process holds a
// one-byte region lock on the slot's last byte.
//
// Waits are served in order: a session that starts to wait draws a ticket
// one above every other waiter's and keeps it in its slot's second-id field
// (bytes 4..7, otherwise written as 0) for as long as its waited-for byte is
// set. A writer is let in only when no waiter holds an older ticket, a
// reader only when no writer does, and a newcomer that finds the kind of
// waiter it must let first waits behind it: so a stream of readers cannot
// keep a writer out, nor a writer that keeps coming back the readers. A
// reader whose session is in the middle of using another table is let in
// before waiting writers (as an upgrade is): one of them may wait for that
// other table, and the two would wait for each other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"

class TkxFileSystem;
class TkxFileSystemStream;

// What GetUserInfo reports about one slot.
struct TVlxLockSlotInfo {
    std::string UserName;
    int32_t ConnectionId = 0;
    bool InUse = false;
    int32_t Lock = 0; // 1 read, -1 write, 0 none
    int32_t RecordTag = 0;
};

struct TVlxLockUserInfo {
    int16_t SlotCount = 0;
    int16_t UserCount = 0;
    int16_t LockState = 0;
    int16_t WaitingCount = 0;
    int16_t UpgradingCount = 0;
    uint32_t ModificationCountLow = 0;
    std::vector<TVlxLockSlotInfo> Slots;
};

class TVlxLockFile : public TObject {
public:
    // Pause base in milliseconds: every pause lasts base + a random part below
    // base div 4. Also read by the engine table for its own pauses.
    static int32_t PauseBase;
    // Rounds of pauses while waiting for a table lock, for the header lock
    // and for the lock and change files to open.
    static int32_t TableLockTries;

    static constexpr uint32_t kMagic = 0x834BCF55;
    static constexpr uint16_t kVersion = 5;
    static constexpr int32_t kHeaderSize = 26;
    static constexpr int32_t kSlotSize = 56;
    static constexpr int32_t kSlotIoSize = 55;
    static constexpr int32_t kQueueRounds = 8;

    explicit TVlxLockFile(TkxFileSystem* fileSystem);
    ~TVlxLockFile() override;
    TVlxLockFile(const TVlxLockFile&) = delete;
    TVlxLockFile& operator=(const TVlxLockFile&) = delete;

    // Set by the table before Open.
    int32_t ConnectionId = 0;
    int32_t SecondId = 0;
    std::string UserName;
    // Called (under the header lock, with the counts recomputed) when a
    // recount cleared the slot of a process that ended without closing.
    std::function<void()> OnStaleSlotsCleared;

    void Open(const std::string& tableFileName, bool alternative);
    void Close();
    bool IsOpen() const;

    void LockHeader();
    void UnlockHeader();
    static int32_t HeaderSize() { return kHeaderSize; }
    void ReadHeader();
    void WriteHeader();
    // Reads the first 55 bytes of slot i into the image.
    void ReadSlot(int32_t slot, uint8_t* image);
    void WriteSlot(int32_t slot, const uint8_t* image, int32_t size = kSlotIoSize);
    // Clears the slots of ended processes and recomputes the counts; true
    // when it cleared one. A writer among them counts as a change of the
    // table (the modification counter goes up), as when a writer gives its
    // lock back.
    bool Recount();

    // Waits while the queue moves (a holder gives its lock up, a waiter ahead
    // is served, the table is changed); gives up once nothing moved for
    // TableLockTries rounds, or after kQueueRounds times as many in all.
    // With `passWriters` a read lock does not queue behind waiting writers.
    bool AcquireTableLock(uint8_t held, uint8_t wanted, bool noWait, bool passWriters = false);
    // Whether another session waits for a table lock (reads the header).
    bool OthersWaiting();
    void ReleaseTableLock(uint8_t held, uint8_t keep);
    bool TryLockExclusive();
    void UnlockExclusive();

    bool LockRecordTag(int32_t recordNo);
    void UnlockRecordTag();
    int32_t GetRecordLockTag() const;
    void MoveRecordLockTag(int32_t oldRecordNo, int32_t newRecordNo);
    // Whether a slot (the session's own too when countOwn) holds the
    // record's tag, seen in one read of the file without the header lock:
    // what taking the tag and giving it back at once would have found at
    // that moment. A file that cannot be read counts as holding it.
    bool IsRecordTagged(int32_t recordNo, bool countOwn);

    bool HasChanged();
    int64_t GetModificationCount() const { return modificationCount_; }
    int32_t GetIndexCount() const { return indexCount_; }
    int32_t GetUserCount() const { return userCount_; }
    int32_t GetReservedValue() const { return 0; }
    // The table's resynchronisation stores the counter it has seen.
    void SetLastModificationCount(int64_t counter) { lastSeen_ = counter; }
    int64_t GetLastModificationCount() const { return lastSeen_; }
    void SetIndexCount(int32_t count);
    void GetUserInfo(TVlxLockUserInfo& info);

    // Entries wait in memory while the write lock is held (nobody else
    // replays them before it goes) and reach the change file together when
    // the table's files are flushed (WritePendingChanges), the lock is given
    // back or the file closed; changes that are forgotten drop theirs.
    void AppendChange(int32_t newRecordNo, int32_t oldRecordNo);
    void WritePendingChanges();
    void DropPendingChanges() { pendingChanges_.clear(); }
    bool ReadChange(int32_t& newRecordNo, int32_t& oldRecordNo);

    // State seen by tests and the table.
    uint8_t HeldTableLock() const { return heldLock_; }
    int32_t OwnSlot() const { return ownSlot_; }
    int16_t LockState() const { return lockState_; }
    int16_t WaitingCount() const { return waiting_; }
    int16_t UpgradingCount() const { return upgrading_; }
    int16_t SlotCount() const { return slotCount_; }
    const std::string& LockFileName() const { return lockName_; }
    const std::string& ChangeFileName() const { return changeName_; }

    // One pause of the unit: base + a random part below base div 4.
    static void Pause();

private:
    void CreateLockFile();
    // Takes the header lock of the file just opened and reads the header,
    // making a short file whole; false when the name no longer leads to it.
    bool TakeOpenedHeader();
    void OpenChangeFile(bool alternative, const std::string& tableFileName);
    bool TryTake(uint8_t held, uint8_t wanted, bool passWriters);
    // Whether no waiter ahead of this session (see the head of the file)
    // keeps it from the wanted lock; counts them in ahead_.
    bool QueueAllows(uint8_t held, uint8_t wanted, bool passWriters);
    uint32_t NextTicket();
    // Every other slot in use that waits: what it waits for and its ticket.
    void ForEachWaiter(const std::function<void(uint8_t wanted, uint32_t ticket)>& visit);
    void SetWaiting(uint8_t wanted, uint32_t ticket);
    // Takes this session's waiting marks (and its count in the header) back
    // as its wait ends, under the header lock.
    void EndWaitMarks(bool upgrade);
    bool TryRecordTag(int32_t recordNo);
    [[noreturn]] void RaiseStream(const TkxFileSystemStream& stream, const std::string& name);
    int64_t AliveByteOffset(int32_t slot) const;

    TkxFileSystem* fileSystem_;
    std::unique_ptr<TkxFileSystemStream> lockStream_;
    std::unique_ptr<TkxFileSystemStream> changeStream_;
    std::string lockName_;
    std::string changeName_;
    int64_t lastSeen_ = 0;
    // The header image.
    uint32_t magic_ = 0;
    uint16_t version_ = 0;
    int64_t modificationCount_ = 0;
    int16_t indexCount_ = 0;
    int16_t lockState_ = 0;
    int16_t waiting_ = 0;
    int16_t upgrading_ = 0;
    int16_t slotCount_ = 0;
    int16_t userCount_ = 0;

    uint8_t heldLock_ = 0;
    int32_t ownSlot_ = -1;
    std::array<uint8_t, kSlotSize> ownImage_ {};
    int32_t changeReadPos_ = 0;
    std::vector<uint8_t> pendingChanges_;
    // The header and slots as IsRecordTagged last read them.
    std::vector<uint8_t> look_;
    int16_t headerDepth_ = 0;
    bool aliveLocked_ = false;
    // This session's place in the queue, 0 while it does not wait.
    uint32_t ticket_ = 0;
    int32_t ahead_ = 0;
};
