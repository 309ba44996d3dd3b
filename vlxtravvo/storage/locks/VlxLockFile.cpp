// Lock and change files of a shared table.
#include "VlxLockFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "SysTime.h"
#include "VlxCommon.h"
#include "VlxStream.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxByteOrder.h"
#include "kxFileSystem.h"

#include <unistd.h>

int32_t TVlxLockFile::PauseBase = 5;
int32_t TVlxLockFile::TableLockTries = 4000;

namespace {

constexpr uint8_t kSharedReadWrite = fmOpenReadWrite | fmShareDenyNone;
// The end of the name under which a new lock file is made.
constexpr const char* kMadeExt = ".new";

// Slot fields.
constexpr int kSlotId = 0;
constexpr int kSlotSecondId = 4;
// While the waited-for byte is set, the second-id field holds the session's
// ticket in the queue of waiters.
constexpr int kSlotTicket = kSlotSecondId;
constexpr int kSlotName = 8; // length byte + 40 characters
constexpr int kSlotNameMax = 40;
constexpr int kSlotLock = 49;
constexpr int kSlotWaited = 50;
constexpr int kSlotTag = 51;
constexpr int kSlotAlive = 55;

using kxLE::GetI16;
using kxLE::GetI32;
using kxLE::PutI16;
using kxLE::PutI32;

bool SlotInUse(const uint8_t* slot)
{
    return GetI32(slot + kSlotId) != 0 || GetI32(slot + kSlotSecondId) != 0;
}

// Keeps the header lock for the life of a scope.
class HeaderScope {
public:
    explicit HeaderScope(TVlxLockFile& file) : file_(file) { file_.LockHeader(); }
    ~HeaderScope() { file_.UnlockHeader(); }
    HeaderScope(const HeaderScope&) = delete;
    HeaderScope& operator=(const HeaderScope&) = delete;

private:
    TVlxLockFile& file_;
};

} // namespace

TVlxLockFile::TVlxLockFile(TkxFileSystem* fileSystem) : fileSystem_(fileSystem) {}

TVlxLockFile::~TVlxLockFile()
{
    try {
        Close();
    } catch (...) {
        // A destructor reports nothing; Close was the table's to call.
    }
}

void TVlxLockFile::Pause()
{
    const int32_t base = std::max(PauseBase, 0);
    Sleep(static_cast<uint32_t>(base + Random(std::max(base / 4, 1))));
}

bool TVlxLockFile::IsOpen() const
{
    return lockStream_ && lockStream_->Handle() != -1;
}

int64_t TVlxLockFile::AliveByteOffset(int32_t slot) const
{
    return kHeaderSize + int64_t(kSlotSize) * slot + kSlotAlive;
}

void TVlxLockFile::RaiseStream(const TkxFileSystemStream& stream, const std::string& name)
{
    int32_t code = stream.ErrorState;
    if (code == 0)
        code = 2;
    RaiseEngineMessage(code, {name});
}

void TVlxLockFile::CreateLockFile()
{
    // The header goes to a file of a name of this process's own first and
    // the file takes the lock file's name whole: wherever the process or the
    // machine stops, the name stands for a whole header or for nothing. A
    // process that gets there first wins; its file is the lock file.
    static std::atomic<uint32_t> sequence {0};
    const std::string made = lockName_ + "." + std::to_string(getpid()) + "-"
        + std::to_string(++sequence) + kMadeExt;
    fileSystem_->ForceDirectories(ExtractFilePath(lockName_));
    const int32_t handle = fileSystem_->CreateFile(made);
    if (handle < 0)
        RaiseEngineMessage(3, {lockName_});
    uint8_t header[kHeaderSize] = {};
    PutI32(header, static_cast<int32_t>(kMagic));
    PutI16(header + 4, static_cast<int16_t>(kVersion));
    const int32_t written = fileSystem_->WriteAt(handle, header, 0, kHeaderSize);
    // The bytes reach the disk before the name does. A sync that fails
    // costs nothing worse than a short file, which the opener mends.
    if (written == kHeaderSize)
        FileDataSync(handle);
    fileSystem_->CloseFile(handle);
    if (written != kHeaderSize) {
        fileSystem_->DeleteFile(made);
        RaiseEngineMessage(3, {lockName_});
    }
    if (fileSystem_->RenameFile(made, lockName_)) {
        SyncDirectory(fileSystem_->FileKey(ExtractFilePath(lockName_)));
        // Files that makers killed before their rename left: a maker still
        // at work whose file goes finds ours when its rename fails.
        TkxFindFileRec found;
        const std::string folder = ExtractFilePath(lockName_);
        if (fileSystem_->FindFirst(lockName_ + ".*" + kMadeExt, 0, found)) {
            do
                fileSystem_->DeleteFile(folder + found.Name);
            while (fileSystem_->FindNext(found));
            fileSystem_->FindClose(found);
        }
        return;
    }
    // Another process made it first, or something that is no file holds
    // the name.
    fileSystem_->DeleteFile(made);
    if (DirectoryExists(fileSystem_->FileKey(lockName_)))
        RaiseEngineMessage(3, {lockName_});
}

bool TVlxLockFile::TakeOpenedHeader()
{
    for (int32_t round = 0; !lockStream_->LockRegion(true, 0, 4); ++round) {
        if (round >= TableLockTries)
            RaiseEngineMessage(110);
        Pause();
    }
    headerDepth_ = 1;
    try {
        // The last session of another process may have deleted the file
        // between our open and our header lock, and another file may have
        // taken the name since: then start again.
        if (!NameLeadsToHeldFile(lockStream_->Handle(), fileSystem_->FileKey(lockName_))) {
            UnlockHeader();
            return false;
        }
        // A lock file always comes into being whole, so a shorter one is
        // what a crash of an older writer or the disk left: nobody can hold a
        // slot in it, and under the header lock it is made whole again.
        if (lockStream_->GetSize() < kHeaderSize) {
            uint8_t header[kHeaderSize] = {};
            PutI32(header, static_cast<int32_t>(kMagic));
            PutI16(header + 4, static_cast<int16_t>(kVersion));
            if (lockStream_->WriteAt(kHeaderSize, header, 0, false) != 0)
                RaiseStream(*lockStream_, lockName_);
        }
        ReadHeader();
    } catch (...) {
        UnlockHeader();
        throw;
    }
    return true;
}

void TVlxLockFile::Open(const std::string& tableFileName, bool alternative)
{
    Close();
    lockName_ = ChangeFileExt(tableFileName, alternative ? ".rnt" : ".net");
    lockStream_ = std::make_unique<TkxFileSystemStream>(fileSystem_);
    // The header, live byte and record tag locks are held through this
    // handle: a failed transfer must not close it.
    lockStream_->KeepsHandleOnFailure = true;
    for (int32_t round = 0;; ++round) {
        if (!fileSystem_->FileExists(lockName_))
            CreateLockFile();
        if (lockStream_->Open(lockName_, kSharedReadWrite) == 0) {
            if (TakeOpenedHeader())
                break;
            lockStream_->Close();
        }
        if (round >= TableLockTries) {
            lockStream_.reset();
            RaiseEngineMessage(1, {lockName_});
        }
        Pause();
    }
    // The header lock is held from here.
    try {
        if (magic_ != kMagic || version_ != kVersion)
            RaiseEngineMessage(185, {lockName_});
        // What the files held when the header was last changed is what this
        // session reads; a writer that the recount finds dead makes it read
        // them again.
        lastSeen_ = modificationCount_;
        Recount();
        int32_t slot = -1;
        uint8_t image[kSlotSize];
        for (int32_t i = 0; i < slotCount_ && slot < 0; ++i) {
            ReadSlot(i, image);
            if (!SlotInUse(image))
                slot = i;
        }
        if (slot < 0)
            slot = slotCount_++;
        ownImage_.fill(0);
        PutI32(ownImage_.data() + kSlotId, ConnectionId);
        PutI32(ownImage_.data() + kSlotSecondId, SecondId);
        const std::string name = UserName.substr(0, kSlotNameMax);
        ownImage_[kSlotName] = static_cast<uint8_t>(name.size());
        std::memcpy(ownImage_.data() + kSlotName + 1, name.data(), name.size());
        ownImage_[kSlotAlive] = 255;
        WriteSlot(slot, ownImage_.data(), kSlotSize);
        ownSlot_ = slot;
        ++userCount_;
        WriteHeader();
        aliveLocked_ = lockStream_->LockRegion(true, AliveByteOffset(slot), 1);
        heldLock_ = 0;
    } catch (...) {
        UnlockHeader();
        lockStream_.reset();
        ownSlot_ = -1;
        throw;
    }
    UnlockHeader();
    try {
        OpenChangeFile(alternative, tableFileName);
    } catch (...) {
        Close();
        throw;
    }
}

void TVlxLockFile::OpenChangeFile(bool alternative, const std::string& tableFileName)
{
    changeName_ = ChangeFileExt(tableFileName, alternative ? ".rmv" : ".mov");
    changeStream_ = std::make_unique<TkxFileSystemStream>(fileSystem_);
    for (int32_t round = 0;; ++round) {
        if (!fileSystem_->FileExists(changeName_)) {
            const int32_t handle = fileSystem_->CreateFile(changeName_);
            if (handle >= 0)
                fileSystem_->CloseFile(handle);
        }
        if (changeStream_->Open(changeName_, kSharedReadWrite) == 0)
            break;
        if (round >= TableLockTries) {
            changeStream_.reset();
            RaiseEngineMessage(1, {changeName_});
        }
        Pause();
    }
    const int64_t size = changeStream_->GetSize();
    changeReadPos_ = static_cast<int32_t>(std::max<int64_t>(size, 0));
}

void TVlxLockFile::Close()
{
    if (IsOpen() && ownSlot_ >= 0) {
        HeaderScope header(*this);
        WritePendingChanges();
        if (aliveLocked_)
            lockStream_->UnlockRegion(true, AliveByteOffset(ownSlot_), 1);
        aliveLocked_ = false;
        ownImage_.fill(0);
        WriteSlot(ownSlot_, ownImage_.data());
        ownSlot_ = -1;
        --userCount_;
        WriteHeader();
        Recount();
        // The last user takes both files away before it lets the header go:
        // an opener that met the lock file meanwhile waits for the header,
        // then finds that the name no longer leads to its file and starts
        // again. Deleted after the header went, the file could take a new
        // user first, who would then share nothing with the users of the
        // next file made under the name. A file left (the delete failed)
        // serves the next opener as it is.
        if (userCount_ < 1) {
            if (changeStream_ && changeStream_->Handle() >= 0)
                DeleteHeldFile(changeStream_->Handle(), fileSystem_->FileKey(changeName_));
            DeleteHeldFile(lockStream_->Handle(), fileSystem_->FileKey(lockName_));
        }
    }
    ownSlot_ = -1;
    heldLock_ = 0;
    ticket_ = 0;
    pendingChanges_.clear();
    if (changeStream_) {
        changeStream_->Close();
        changeStream_.reset();
    }
    if (lockStream_) {
        lockStream_->Close();
        lockStream_.reset();
    }
    headerDepth_ = 0;
}

void TVlxLockFile::LockHeader()
{
    if (headerDepth_ == 0) {
        if (!lockStream_)
            RaiseEngineMessage(110);
        for (int32_t round = 0; !lockStream_->LockRegion(true, 0, 4); ++round) {
            if (round >= TableLockTries)
                RaiseEngineMessage(110);
            Pause();
        }
        try {
            ReadHeader();
            if (ownSlot_ >= 0) {
                ReadSlot(ownSlot_, ownImage_.data());
                // Marks of a wait that ended when the file failed it: a
                // living slot that shows a wait holds up every writer after
                // it, and no recount clears it.
                if (ticket_ == 0 && ownImage_[kSlotWaited] != 0)
                    EndWaitMarks(ownImage_[kSlotWaited] == 2 && ownImage_[kSlotLock] == 1);
            }
        } catch (...) {
            lockStream_->UnlockRegion(true, 0, 4);
            throw;
        }
    }
    ++headerDepth_;
}

void TVlxLockFile::UnlockHeader()
{
    if (headerDepth_ <= 0)
        return;
    if (--headerDepth_ == 0 && lockStream_)
        lockStream_->UnlockRegion(true, 0, 4);
}

void TVlxLockFile::ReadHeader()
{
    uint8_t h[kHeaderSize];
    if (lockStream_->ReadAt(kHeaderSize, h, 0, false) != 0)
        RaiseStream(*lockStream_, lockName_);
    magic_ = static_cast<uint32_t>(GetI32(h));
    version_ = static_cast<uint16_t>(GetI16(h + 4));
    modificationCount_ = static_cast<int64_t>(static_cast<uint32_t>(GetI32(h + 6)))
        | static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(GetI32(h + 10))) << 32);
    indexCount_ = GetI16(h + 14);
    lockState_ = GetI16(h + 16);
    waiting_ = GetI16(h + 18);
    upgrading_ = GetI16(h + 20);
    slotCount_ = GetI16(h + 22);
    userCount_ = GetI16(h + 24);
}

void TVlxLockFile::WriteHeader()
{
    uint8_t h[kHeaderSize];
    PutI32(h, static_cast<int32_t>(magic_));
    PutI16(h + 4, static_cast<int16_t>(version_));
    PutI32(h + 6, static_cast<int32_t>(static_cast<uint64_t>(modificationCount_) & 0xFFFFFFFFu));
    PutI32(h + 10, static_cast<int32_t>(static_cast<uint64_t>(modificationCount_) >> 32));
    PutI16(h + 14, indexCount_);
    PutI16(h + 16, lockState_);
    PutI16(h + 18, waiting_);
    PutI16(h + 20, upgrading_);
    PutI16(h + 22, slotCount_);
    PutI16(h + 24, userCount_);
    if (lockStream_->WriteAt(kHeaderSize, h, 0, false) != 0)
        RaiseStream(*lockStream_, lockName_);
}

void TVlxLockFile::ReadSlot(int32_t slot, uint8_t* image)
{
    if (lockStream_->ReadAt(kSlotIoSize, image, kHeaderSize + int64_t(kSlotSize) * slot, false) != 0)
        RaiseStream(*lockStream_, lockName_);
}

void TVlxLockFile::WriteSlot(int32_t slot, const uint8_t* image, int32_t size)
{
    if (lockStream_->WriteAt(size, image, kHeaderSize + int64_t(kSlotSize) * slot, false) != 0)
        RaiseStream(*lockStream_, lockName_);
}

bool TVlxLockFile::Recount()
{
    HeaderScope header(*this);
    bool cleared = false;
    bool cut = false;
    bool changed = false;
    int16_t readers = 0, waiters = 0, upgraders = 0, users = 0;
    const int64_t size = lockStream_->GetSize();
    uint8_t slot[kSlotSize];
    for (int32_t i = 0; i < slotCount_; ++i) {
        if (size < kHeaderSize + int64_t(kSlotSize) * (i + 1)) {
            slotCount_ = static_cast<int16_t>(std::max<int64_t>((size - kHeaderSize) / kSlotSize, 0));
            if (lockStream_->Truncate(kHeaderSize + int64_t(kSlotSize) * slotCount_) != 0)
                RaiseStream(*lockStream_, lockName_);
            cut = true;
            break;
        }
        if (i == ownSlot_)
            std::memcpy(slot, ownImage_.data(), kSlotSize);
        else
            ReadSlot(i, slot);
        if (!SlotInUse(slot))
            continue;
        const bool alive = i == ownSlot_ || lockStream_->IsRegionLocked(AliveByteOffset(i), 1);
        if (!alive) {
            // A writer that ended may have changed the files: every session
            // reads them again, as after a writer that gave its lock up.
            // The counter reaches the file before the slot that calls for it
            // goes, so that a recount cut short by a kill loses neither.
            if (slot[kSlotLock] == 2) {
                ++modificationCount_;
                changed = true;
                WriteHeader();
            }
            std::memset(slot, 0, sizeof slot);
            WriteSlot(i, slot);
            cleared = true;
            continue;
        }
        ++users;
        if (slot[kSlotWaited] != 0)
            ++waiters;
        if (slot[kSlotLock] == 1) {
            if (readers == -1)
                RaiseEngineError(109, u"net file contains read and write locks");
            ++readers;
            if (slot[kSlotWaited] == 2)
                ++upgraders;
        } else if (slot[kSlotLock] == 2) {
            if (readers != 0)
                RaiseEngineError(109, u"net file contains read and write locks");
            readers = -1;
        }
    }
    if (cut || changed || readers != lockState_ || waiters != waiting_ || upgraders != upgrading_
        || users != userCount_) {
        lockState_ = readers;
        waiting_ = waiters;
        upgrading_ = upgraders;
        userCount_ = users;
        WriteHeader();
    }
    if (cleared && OnStaleSlotsCleared)
        OnStaleSlotsCleared();
    return cleared;
}

void TVlxLockFile::ForEachWaiter(const std::function<void(uint8_t wanted, uint32_t ticket)>& visit)
{
    const int64_t size = lockStream_->GetSize();
    uint8_t slot[kSlotSize];
    for (int32_t i = 0; i < slotCount_; ++i) {
        if (i == ownSlot_)
            continue;
        if (kHeaderSize + int64_t(kSlotSize) * (i + 1) > size)
            break;
        ReadSlot(i, slot);
        if (slot[kSlotWaited] != 0 && SlotInUse(slot))
            visit(slot[kSlotWaited], static_cast<uint32_t>(GetI32(slot + kSlotTicket)));
    }
}

bool TVlxLockFile::QueueAllows(uint8_t held, uint8_t wanted, bool passWriters)
{
    ahead_ = 0;
    // An upgrade holds a read lock already: whoever waits behind it waits
    // for that lock too, so it cannot let them go first. Nor can a reader
    // whose session holds another table that a waiting writer may wait for.
    if ((held == 1 && wanted == 2) || (wanted == 1 && passWriters))
        return true;
    if (waiting_ - (ticket_ != 0 ? 1 : 0) <= 0)
        return true;
    ForEachWaiter([&](uint8_t waitsFor, uint32_t ticket) {
        // Readers go together: a reader lets only writers go first.
        if (wanted == 1 && waitsFor != 2)
            return;
        if (ticket_ == 0 || static_cast<int32_t>(ticket - ticket_) < 0)
            ++ahead_;
    });
    return ahead_ == 0;
}

uint32_t TVlxLockFile::NextTicket()
{
    bool any = false;
    uint32_t last = 0;
    ForEachWaiter([&](uint8_t, uint32_t ticket) {
        if (!any || static_cast<int32_t>(ticket - last) > 0)
            last = ticket;
        any = true;
    });
    const uint32_t next = last + 1;
    return next == 0 ? 1 : next;
}

void TVlxLockFile::SetWaiting(uint8_t wanted, uint32_t ticket)
{
    ticket_ = ticket;
    ownImage_[kSlotWaited] = wanted;
    PutI32(ownImage_.data() + kSlotTicket, wanted != 0 ? static_cast<int32_t>(ticket) : SecondId);
}

void TVlxLockFile::EndWaitMarks(bool upgrade)
{
    // The header first, as the marks were set slot first: a kill between
    // the two writes leaves at most a dead slot that still shows its wait
    // (which the next recount clears), never a count of a waiter that no
    // slot shows, which nothing would take back.
    if (upgrade && upgrading_ > 0)
        --upgrading_;
    if (waiting_ > 0)
        --waiting_;
    SetWaiting(0, 0);
    WriteHeader();
    WriteSlot(ownSlot_, ownImage_.data());
}

bool TVlxLockFile::TryTake(uint8_t held, uint8_t wanted, bool passWriters)
{
    if (!QueueAllows(held, wanted, passWriters))
        return false;
    if (wanted == 1) {
        if (lockState_ == -1)
            return false;
        ++lockState_;
    } else if (wanted == 2) {
        if (held == 0 && lockState_ != 0)
            return false;
        if (held == 1 && lockState_ != 1)
            return false;
        if (held > 1)
            return false;
        lockState_ = -1;
    } else {
        return false;
    }
    ownImage_[kSlotLock] = wanted;
    return true;
}

bool TVlxLockFile::AcquireTableLock(uint8_t held, uint8_t wanted, bool noWait, bool passWriters)
{
    HeaderScope header(*this);
    bool ok = TryTake(held, wanted, passWriters);
    // A lock of a process that has ended is given up at once.
    if (!ok && Recount())
        ok = TryTake(held, wanted, passWriters);
    if (ok) {
        WriteSlot(ownSlot_, ownImage_.data());
        WriteHeader();
    } else if (!noWait) {
        const bool upgrade = held == 1 && wanted == 2;
        SetWaiting(wanted, NextTicket());
        ++waiting_;
        if (upgrade)
            ++upgrading_;
        WriteSlot(ownSlot_, ownImage_.data());
        WriteHeader();
        try {
            // The budget counts the rounds in which nothing moved: a wait
            // behind others that are served one after the other goes on.
            int64_t counter = modificationCount_;
            int16_t state = lockState_;
            int32_t ahead = ahead_;
            int32_t quiet = 0;
            const int64_t limit = int64_t(TableLockTries) * kQueueRounds;
            for (int64_t round = 0; quiet < TableLockTries && round < limit && !ok; ++round, ++quiet) {
                UnlockHeader();
                Pause();
                LockHeader();
                ok = TryTake(held, wanted, passWriters);
                // The holder may end while we wait.
                if (!ok && Recount())
                    ok = TryTake(held, wanted, passWriters);
                if (!ok && (modificationCount_ != counter || lockState_ != state || ahead_ < ahead)) {
                    counter = modificationCount_;
                    state = lockState_;
                    quiet = 0;
                }
                ahead = ahead_;
            }
        } catch (...) {
            // The file failed us (its header stayed locked past the wait):
            // the marks stay in it until this session next takes the header
            // lock, which takes them back.
            SetWaiting(0, 0);
            throw;
        }
        EndWaitMarks(upgrade);
    }
    if (ok)
        heldLock_ = wanted;
    return ok;
}

bool TVlxLockFile::OthersWaiting()
{
    HeaderScope header(*this);
    return waiting_ - (ticket_ != 0 ? 1 : 0) > 0;
}

void TVlxLockFile::ReleaseTableLock(uint8_t held, uint8_t keep)
{
    HeaderScope header(*this);
    // The moves of this lock's deletions are in the change file before the
    // counter tells the others to replay it. Where they cannot be written
    // the lock goes all the same, and the failure is told after.
    std::exception_ptr lost;
    try {
        WritePendingChanges();
    } catch (const EVlxEngine&) {
        pendingChanges_.clear();
        lost = std::current_exception();
    }
    if (held == 1) {
        if (lockState_ > 0)
            --lockState_;
    } else if (held == 2) {
        lockState_ = 0;
        ++modificationCount_;
        lastSeen_ = modificationCount_;
    }
    ownImage_[kSlotLock] = 0;
    if (keep == 1) {
        ++lockState_;
        ownImage_[kSlotLock] = 1;
    }
    // The header first: a writer killed between the two writes leaves the
    // counter that makes the others read the files again, and a slot that
    // still shows its write lock, which the next recount clears (counting
    // once more). The other way round the counter would be lost with the
    // slot's mark, and every other session would go on with what it cached.
    WriteHeader();
    WriteSlot(ownSlot_, ownImage_.data());
    heldLock_ = keep;
    if (lost)
        std::rethrow_exception(lost);
}

bool TVlxLockFile::TryLockExclusive()
{
    LockHeader();
    bool alone = false;
    try {
        Recount();
        alone = userCount_ == 1;
    } catch (const std::exception&) {
        alone = false;
    }
    if (!alone)
        UnlockHeader();
    return alone;
}

void TVlxLockFile::UnlockExclusive()
{
    UnlockHeader();
}

bool TVlxLockFile::TryRecordTag(int32_t recordNo)
{
    uint8_t slot[kSlotSize];
    for (int32_t i = 0; i < slotCount_; ++i) {
        if (i == ownSlot_)
            continue;
        if (kHeaderSize + int64_t(kSlotSize) * (i + 1) > lockStream_->GetSize())
            break;
        ReadSlot(i, slot);
        if (GetI32(slot + kSlotTag) == recordNo)
            return false;
    }
    PutI32(ownImage_.data() + kSlotTag, recordNo);
    WriteSlot(ownSlot_, ownImage_.data());
    return true;
}

bool TVlxLockFile::LockRecordTag(int32_t recordNo)
{
    HeaderScope header(*this);
    if (TryRecordTag(recordNo))
        return true;
    // A tag of a process that has ended goes at once.
    if (Recount() && TryRecordTag(recordNo))
        return true;
    UnlockHeader();
    Pause();
    LockHeader();
    if (TryRecordTag(recordNo))
        return true;
    return Recount() && TryRecordTag(recordNo);
}

void TVlxLockFile::UnlockRecordTag()
{
    HeaderScope header(*this);
    PutI32(ownImage_.data() + kSlotTag, 0);
    WriteSlot(ownSlot_, ownImage_.data());
}

int32_t TVlxLockFile::GetRecordLockTag() const
{
    return GetI32(ownImage_.data() + kSlotTag);
}

void TVlxLockFile::MoveRecordLockTag(int32_t oldRecordNo, int32_t newRecordNo)
{
    HeaderScope header(*this);
    uint8_t slot[kSlotSize];
    for (int32_t i = 0; i < slotCount_; ++i) {
        if (kHeaderSize + int64_t(kSlotSize) * (i + 1) > lockStream_->GetSize())
            break;
        uint8_t* image = i == ownSlot_ ? ownImage_.data() : slot;
        if (i != ownSlot_)
            ReadSlot(i, slot);
        if (GetI32(image + kSlotTag) != oldRecordNo)
            continue;
        PutI32(image + kSlotTag, newRecordNo);
        WriteSlot(i, image);
    }
}

bool TVlxLockFile::IsRecordTagged(int32_t recordNo, bool countOwn)
{
    if (!IsOpen())
        return true;
    // Slots are only ever added at the end; a header that counts more than
    // were read asks for a second read.
    int32_t slots = std::max<int32_t>(slotCount_, 0) + 4;
    for (int32_t round = 0; round < 4; ++round) {
        const int32_t wanted = kHeaderSize + kSlotSize * slots;
        look_.resize(static_cast<size_t>(wanted));
        const int32_t got = fileSystem_->ReadAt(lockStream_->Handle(), look_.data(), 0, wanted);
        if (got < kHeaderSize)
            return true;
        const int32_t count = GetI16(look_.data() + 22);
        if (count > slots && got == wanted) {
            slots = count;
            continue;
        }
        const int32_t whole = std::min<int32_t>(count, (got - kHeaderSize) / kSlotSize);
        for (int32_t i = 0; i < whole; ++i) {
            if (i == ownSlot_ && !countOwn)
                continue;
            if (GetI32(look_.data() + kHeaderSize + int64_t(kSlotSize) * i + kSlotTag) == recordNo)
                return true;
        }
        return false;
    }
    return true;
}

bool TVlxLockFile::HasChanged()
{
    HeaderScope header(*this);
    return modificationCount_ > lastSeen_;
}

void TVlxLockFile::SetIndexCount(int32_t count)
{
    HeaderScope header(*this);
    indexCount_ = static_cast<int16_t>(count);
    WriteHeader();
}

void TVlxLockFile::GetUserInfo(TVlxLockUserInfo& info)
{
    HeaderScope header(*this);
    info = TVlxLockUserInfo();
    info.SlotCount = slotCount_;
    info.UserCount = userCount_;
    info.LockState = lockState_;
    info.WaitingCount = waiting_;
    info.UpgradingCount = upgrading_;
    info.ModificationCountLow
        = static_cast<uint32_t>(static_cast<uint64_t>(modificationCount_) & 0xFFFFFFFFu);
    uint8_t slot[kSlotSize];
    for (int32_t i = 0; i < slotCount_; ++i) {
        if (kHeaderSize + int64_t(kSlotSize) * (i + 1) > lockStream_->GetSize())
            break;
        if (i == ownSlot_)
            std::memcpy(slot, ownImage_.data(), kSlotSize);
        else
            ReadSlot(i, slot);
        TVlxLockSlotInfo s;
        const uint8_t length = std::min<uint8_t>(slot[kSlotName], kSlotNameMax);
        s.UserName.assign(reinterpret_cast<const char*>(slot + kSlotName + 1), length);
        s.ConnectionId = GetI32(slot + kSlotId);
        s.InUse = SlotInUse(slot);
        s.Lock = slot[kSlotLock] == 1 ? 1 : slot[kSlotLock] == 2 ? -1 : 0;
        s.RecordTag = GetI32(slot + kSlotTag);
        info.Slots.push_back(s);
    }
}

void TVlxLockFile::AppendChange(int32_t newRecordNo, int32_t oldRecordNo)
{
    if (!changeStream_)
        RaiseEngineMessage(3, {changeName_});
    uint8_t entry[8];
    PutI32(entry, newRecordNo);
    PutI32(entry + 4, oldRecordNo);
    pendingChanges_.insert(pendingChanges_.end(), entry, entry + sizeof entry);
    if (heldLock_ != 2)
        WritePendingChanges();
}

void TVlxLockFile::WritePendingChanges()
{
    if (pendingChanges_.empty() || !changeStream_)
        return;
    const int64_t size = changeStream_->GetSize();
    if (size < 0)
        RaiseStream(*changeStream_, changeName_);
    const auto count = static_cast<int32_t>(pendingChanges_.size());
    if (changeStream_->WriteAt(count, pendingChanges_.data(), size, false) != 0)
        RaiseStream(*changeStream_, changeName_);
    pendingChanges_.clear();
    // This session does not replay its own moves.
    changeReadPos_ = static_cast<int32_t>(size + count);
}

bool TVlxLockFile::ReadChange(int32_t& newRecordNo, int32_t& oldRecordNo)
{
    if (!changeStream_)
        return false;
    const int64_t size = changeStream_->GetSize();
    if (size < int64_t(changeReadPos_) + 8)
        return false;
    uint8_t entry[8];
    if (changeStream_->ReadAt(8, entry, changeReadPos_, false) != 0)
        RaiseStream(*changeStream_, changeName_);
    newRecordNo = GetI32(entry);
    oldRecordNo = GetI32(entry + 4);
    changeReadPos_ += 8;
    return true;
}
