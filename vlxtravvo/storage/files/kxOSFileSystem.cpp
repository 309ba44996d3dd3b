/*
 * Maps file operations onto the operating system and decides, for each write or cut, whether it
 * reaches the file at once or waits in the calling thread's write group. A group is opened by
 * BeginWriteGroup, gathers changes in memory and is made by the outermost EndWriteGroup, either
 * inside the epoch that BeginEpoch opened for the same journal or as an epoch of its own. Undo
 * journals move between epochs_, groupSingle_ and kept_ as epochs start, fail and end. The table
 * of open handles lets journals write through files already open here, and is guarded by
 * pathsLock_; epochsLock_ guards the journal maps and sets.
 */
#include "kxOSFileSystem.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinFiles.h"
#include "WinPaths.h"
#include "kxJournalBytes.h"
#include "kxUtils.h"
#include "kxWriteGroup.h"

// This is 8 * 1048576 = 8388608 bytes. WriteAt compares after adding a write, so the held amount
// can pass the limit by that write before WriteHeld runs.
int64_t TkxOSFileSystem::GroupHoldLimit = int64_t(8) << 20;

TkxOSFileSystem::TkxOSFileSystem() = default;

TkxOSFileSystem::~TkxOSFileSystem()
{
    // Handles whose closing was put off until a group's end are closed here if that end never
    // came.
    for (int32_t handle : closeAfterGroup_)
        ::CloseHandle(handle);
    // Only journals of ended epochs are discarded. Those still in epochs_ may be needed to restore
    // files, so they are not discarded here.
    for (auto& [path, journal] : kept_)
        journal->Discard();
}

TkxWriteGroup* TkxOSFileSystem::Group() const
{
    // The acquire pairs with the release in BeginWriteGroup, so the owner sees group_ fully set
    // up. Another thread never finds its own id here, gets nullptr and works on the files
    // directly, without waiting for groupLock_.
    return groupOwner_.load(std::memory_order_acquire) == std::this_thread::get_id() ? group_.get() : nullptr;
}

std::string TkxOSFileSystem::PathOf(int32_t handle)
{
    // An unknown handle gives an empty string, not an error.
    std::lock_guard<std::mutex> guard(pathsLock_);
    auto found = paths_.find(handle);
    return found == paths_.end() ? std::string() : found->second;
}

void TkxOSFileSystem::NoteHandle(int32_t handle, const std::string& name)
{
    // A negative handle is a failed open and must not enter the table, where OwnHandles would
    // offer it to a journal.
    if (handle < 0)
        return;
    std::lock_guard<std::mutex> guard(pathsLock_);
    // Assignment replaces an old entry, since the system may give the number of a closed handle to
    // a new file.
    paths_[handle] = ResolveName(name);
}

void TkxOSFileSystem::SetRootDir(const std::string& directory)
{
    root_ = ToInternalPath(directory);
}

std::string TkxOSFileSystem::ResolveName(const std::string& name) const
{
    const std::string internal = ToInternalPath(name);
    // Without a root only the slashes are changed, so a relative name stays relative.
    if (root_.empty())
        return internal;
    return kxUtils::ExpandRelativePath(root_, internal);
}

std::string TkxOSFileSystem::FileKey(const std::string& name) const
{
    return ToOsPath(ResolveName(name));
}

void TkxOSFileSystem::SetLastError(int32_t code)
{
    ::SetLastError(static_cast<uint32_t>(code));
}

int32_t TkxOSFileSystem::GetLastError()
{
    return static_cast<int32_t>(::GetLastError());
}

int32_t TkxOSFileSystem::CreateFile(const std::string& name)
{
    // This has to come before the call below, because CREATE_ALWAYS empties an existing file. If a
    // journal cannot be voided, the file keeps its contents.
    if (!VoidMadeEpochsOf(ResolveName(name)))
        return -1;
    const THandle h = ::CreateFileA(ResolveName(name), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    NoteHandle(h, name);
    return h < 0 ? -1 : h;
}

int32_t TkxOSFileSystem::OpenFile(const std::string& name, int32_t mode)
{
    const THandle h = ::FileOpen(ResolveName(name), static_cast<uint32_t>(mode));
    NoteHandle(h, name);
    return h < 0 ? -1 : h;
}

int32_t TkxOSFileSystem::ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count)
{
    // A negative position gives 0 with the last error set, so a caller has to look at the error to
    // tell it from an end of file.
    if (position < 0) {
        ::SetLastError(ERROR_NEGATIVE_SEEK);
        return 0;
    }
    // The group's own thread must see its held changes, which are not in the file yet. Files the
    // group has not taken up are read directly.
    if (TkxWriteGroup* group = Group(); group && group->Holds(handle))
        return group->ReadAt(handle, buffer, position, count);
    return ::FileReadAt(handle, buffer, position, count);
}

int32_t TkxOSFileSystem::WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count)
{
    if (position < 0) {
        ::SetLastError(ERROR_NEGATIVE_SEEK);
        return 0;
    }
    if (TkxWriteGroup* group = Group()) {
        // The group keeps the name of a file it holds: only the others'
        // names are looked up.
        if (!group->Holds(handle)) {
            const std::string path = PathOf(handle);
            // Bytes that the epoch's journal answers for already, or that the
            // file did not have when the epoch began, go to the file at once.
            const TkxUndoJournal* epoch = GroupJournal();
            // The check needs the epoch's journal to exist: a transaction's, or the group's own
            // after WriteHeld first ran. A fresh group outside a transaction has none and holds
            // its first writes.
            if (epoch && epoch->Covers(path, position, count))
                return ::FileWriteAt(handle, buffer, position, count);
            // An empty write must not make the group take up the file.
            if (count <= 0)
                return 0;
            group->TakeUp(handle, path);
        }
        const int32_t written = group->WriteAt(handle, buffer, position, count);
        // An exception from WriteHeld leaves through this call even though the bytes were already
        // taken; the caller then ends the group with keep false to have the journal take its parts
        // back.
        if (group->HeldBytes() >= GroupHoldLimit)
            WriteHeld();
        return written;
    }
    if (!VoidMadeEpochs(handle))
        return -1;
    return ::FileWriteAt(handle, buffer, position, count);
}

bool TkxOSFileSystem::VoidMadeEpochs(int32_t handle)
{
    // While the flag is false no journal needs voiding, so ordinary writes skip both the name
    // lookup and the locks. Once set, the flag is never cleared.
    return !madeSeen_.load(std::memory_order_acquire) || VoidMadeEpochsOf(PathOf(handle));
}

bool TkxOSFileSystem::VoidMadeEpochsOf(const std::string& path)
{
    if (!madeSeen_.load(std::memory_order_acquire))
        return true;
    // The lock stays held over the whole walk, so no journal can be moved out of either map while
    // it is being voided.
    std::lock_guard<std::mutex> guard(epochsLock_);
    try {
        // Both maps matter: a kept journal's epoch has ended, yet its file may still describe this
        // path.
        for (auto* journals : {&kept_, &epochs_})
            for (auto& [name, journal] : *journals)
                if (journal->HoldsMade(path))
                    journal->Void();
    } catch (const EInOutError& e) {
        ::SetLastError(static_cast<uint32_t>(e.ErrorCode));
        // The caller must then leave the file untouched. The error code is handed on as the last
        // error, as for a failed system call.
        return false;
    }
    return true;
}

int64_t TkxOSFileSystem::GetFileSize(int32_t handle)
{
    if (TkxWriteGroup* group = Group(); group && group->Holds(handle))
        return group->Size(handle);
    return kxUtils::GetFileSize64(handle);
}

void TkxOSFileSystem::Truncate(int32_t handle, int64_t size)
{
    // Inside a group this compares with the held size. For a file of 100 bytes, a size of 100 or
    // 150 changes nothing, while 60 cuts it.
    if (size >= GetFileSize(handle))
        return;
    if (TkxWriteGroup* group = Group()) {
        // The cut is held like a write, so the file itself keeps its length until the group is
        // made.
        if (!group->Holds(handle))
            group->TakeUp(handle, PathOf(handle));
        group->Truncate(handle, size);
        return;
    }
    // The cut is tried only after voiding succeeded; either failure leaves its code in the last
    // error, which the exception carries.
    if (!VoidMadeEpochs(handle) || !::SetFileSizeTo(handle, size))
        throw EInOutError("Cannot set end of of file", static_cast<int32_t>(::GetLastError()));
}

bool TkxOSFileSystem::IsEndOfFile(int32_t handle, int64_t position)
{
    return position >= GetFileSize(handle);
}

void TkxOSFileSystem::CloseFile(int32_t handle)
{
    // The handle also stays in paths_, so OwnHandles still finds it while the group is being made.
    if (TkxWriteGroup* group = Group(); group && group->Holds(handle)) {
        // The group still writes through it when it ends.
        closeAfterGroup_.push_back(handle);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(pathsLock_);
        // The entry goes before the handle is closed. In the other order another thread could be
        // given the same number and note its file, and this erase would then remove the new entry.
        paths_.erase(handle);
    }
    ::CloseHandle(handle);
}

int32_t TkxOSFileSystem::LockRegion(int32_t handle, bool, int64_t from, int64_t to)
{
    // The casts keep the low 32 bits: an end of 4294967301 (2^32 + 5) becomes 5. UnlockRegion cuts
    // in the same way, so equal arguments name the same region.
    return kxUtils::LockFileRegion(handle, static_cast<uint32_t>(from), static_cast<uint32_t>(to)) ? 1 : 0;
}

int32_t TkxOSFileSystem::UnlockRegion(int32_t handle, bool, int64_t from, int64_t to)
{
    return kxUtils::UnlockFileRegion(handle, static_cast<uint32_t>(from), static_cast<uint32_t>(to));
}

bool TkxOSFileSystem::CreateDir(const std::string& name)
{
    return ::CreateDirectoryA(ResolveName(name));
}

bool TkxOSFileSystem::RemoveDir(const std::string& name)
{
    return ::RemoveDirectoryA(ResolveName(name));
}

bool TkxOSFileSystem::FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec)
{
    // The file layer returns 0 for a match and an error code otherwise, hence the comparison.
    return ::FindFirst(ResolveName(pattern), attributes, rec) == 0;
}

bool TkxOSFileSystem::FindNext(TkxFindFileRec& rec)
{
    return ::FindNext(rec) == 0;
}

void TkxOSFileSystem::FindClose(TkxFindFileRec& rec)
{
    ::FindClose(rec);
}

bool TkxOSFileSystem::DeleteFile(const std::string& name)
{
    const std::string path = ResolveName(name);
    // Deletion is skipped when voiding fails, so a journal cannot later bring changes to a path
    // whose file is gone.
    return VoidMadeEpochsOf(path) && ::DeleteFileA(path);
}

bool TkxOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName)
{
    const std::string from = ResolveName(oldName), to = ResolveName(newName);
    // Journals find files by path, so a rename changes what both names mean to them: the old one
    // loses its file and the new one gains another.
    return VoidMadeEpochsOf(from) && VoidMadeEpochsOf(to) && ::MoveFileA(from, to);
}

std::string TkxOSFileSystem::ExpandFileName(const std::string& name)
{
    return ::ExpandFileName(name);
}

// ---------------------------------------------------------------- durability

TkxUndoJournal::Resolver TkxOSFileSystem::OwnHandles()
{
    // The resolver takes pathsLock_ at each call, so it must not be called with that lock held. It
    // uses this object and must not outlive it.
    return [this](const std::string& path) {
        // A file this file system holds open (perhaps exclusively) is
        // written through that handle.
        std::lock_guard<std::mutex> guard(pathsLock_);
        // Names are compared exactly as resolved. With several handles on one file the lowest
        // number wins.
        for (const auto& [handle, name] : paths_)
            if (name == path)
                return static_cast<THandle>(handle);
        return INVALID_HANDLE_VALUE;
    };
}

void TkxOSFileSystem::BeginWriteGroup(const std::string& journal)
{
    // The mutex is recursive: the owner may nest groups, while another thread's group waits here
    // until the outermost one ends. Each Begin needs its End on the same thread.
    groupLock_.lock();
    // Only the outermost call sets up the group; the journal name of a nested call is not used.
    if (groupDepth_++ == 0) {
        group_ = std::make_unique<TkxWriteGroup>(ResolveName(journal));
        groupDropped_ = false;
        {
            std::lock_guard<std::mutex> guard(epochsLock_);
            auto found = epochs_.find(group_->JournalPath());
            // BeginEpoch must have run earlier for the group to join its epoch. The pointer is not
            // owned, so EndEpoch for this journal must not run before the group ends.
            groupEpoch_ = found == epochs_.end() ? nullptr : found->second.get();
        }
        // Stored last, because from here on Group() hands out group_ on this thread.
        groupOwner_.store(std::this_thread::get_id(), std::memory_order_release);
    }
}

bool TkxOSFileSystem::EndWriteGroup(bool keep)
{
    // A drop at any depth drops the whole group. With depth 2, an inner call with false and an
    // outer one with true, the outer call returns false.
    if (!keep && !groupDropped_) {
        // Nothing of it is written, and from now on reads see the files.
        groupDropped_ = true;
        group_ = std::make_unique<TkxWriteGroup>(group_->JournalPath());
    }
    if (--groupDepth_ > 0) {
        groupLock_.unlock();
        // A nested end writes nothing yet; true here means only that this level asked to keep its
        // changes.
        return keep;
    }
    const bool commit = !groupDropped_;
    std::exception_ptr failure;
    try {
        // A group with nothing left in memory must still be committed if it wrote parts earlier,
        // since its own epoch has to be finished.
        if (commit && (!group_->IsEmpty() || groupSingle_))
            CommitGroup();
    } catch (...) {
        // The failure is held back so that the undo, the closing and the unlocking below still
        // happen.
        failure = std::current_exception();
    }
    if (groupSingle_) {
        // Dropped after it wrote part of itself: its journal takes that
        // back.
        try {
            Undo(std::move(groupSingle_));
        } catch (...) {
            // The journal stays for the next one who opens the table.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // With the owner cleared, Group() gives nullptr, so CloseFile below really closes the handles
    // instead of queueing them again.
    groupOwner_.store(std::thread::id(), std::memory_order_release);
    group_.reset();
    groupEpoch_ = nullptr;
    std::vector<int32_t> closing;
    closing.swap(closeAfterGroup_);
    for (int32_t handle : closing)
        CloseFile(handle);
    groupLock_.unlock();
    // Rethrown only after unlocking, or other threads' groups would wait forever.
    if (failure)
        std::rethrow_exception(failure);
    return commit;
}

void TkxOSFileSystem::CommitGroup()
{
    const std::string& path = group_->JournalPath();
    if (groupEpoch_) {
        bool last;
        {
            std::lock_guard<std::mutex> guard(epochsLock_);
            // The mark counts for one group: erase returns 1 when EndsWithNextGroup set it, and
            // the next group finds none.
            last = endingEpochs_.erase(path) != 0;
        }
        // Set before the commit, so a write on another thread cannot skip the voiding check once
        // the journal may hold such an epoch.
        if (last)
            madeSeen_.store(true, std::memory_order_release);
        group_->Commit(*groupEpoch_, last);
        return;
    }
    // A group of its own: an epoch from start to end, and its last group
    // unless it wrote part of itself already.
    const bool last = !groupSingle_;
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        endingEpochs_.erase(path);
    }
    std::unique_ptr<TkxUndoJournal> single = groupSingle_ ? std::move(groupSingle_) : TakeJournal(path);
    if (last)
        madeSeen_.store(true, std::memory_order_release);
    try {
        group_->Commit(*single, last);
        single->Finish(OwnHandles());
    } catch (...) {
        // Back to where the group began, as far as the files let us.
        try {
            Undo(std::move(single));
        } catch (const std::exception&) {
            // The journal stays for the next one who opens the table.
        }
        // The caller learns why the commit failed, even if the undo failed too.
        throw;
    }
    // Reached only after Finish succeeded, when the journal has nothing left to restore.
    KeepJournal(std::move(single));
}

TkxUndoJournal* TkxOSFileSystem::GroupJournal() const
{
    return groupEpoch_ ? groupEpoch_ : groupSingle_.get();
}

void TkxOSFileSystem::WriteHeld()
{
    // The journal stays in groupSingle_ for later parts, so all parts of the group share one epoch
    // and can be taken back together.
    if (!GroupJournal())
        groupSingle_ = TakeJournal(group_->JournalPath());
    group_->Commit(*GroupJournal());
}

std::unique_ptr<TkxUndoJournal> TkxOSFileSystem::TakeJournal(const std::string& path)
{
    // Takes epochsLock_ itself, which is not recursive, so callers must have released it.
    std::lock_guard<std::mutex> guard(epochsLock_);
    auto found = kept_.find(path);
    if (found == kept_.end())
        return std::make_unique<TkxUndoJournal>(path);
    std::unique_ptr<TkxUndoJournal> journal = std::move(found->second);
    // Once out of kept_, the journal is no longer passed over by HasJournal and RecoverWriteGroup.
    kept_.erase(found);
    return journal;
}

void TkxOSFileSystem::KeepJournal(std::unique_ptr<TkxUndoJournal> journal)
{
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        const std::string path = journal->Path();
        if (held_.count(path) != 0) {
            // For a path not yet kept this makes an empty slot, which the test below passes over;
            // an older journal is discarded before it is replaced.
            auto& place = kept_[path];
            if (place)
                place->Discard();
            place = std::move(journal);
            return;
        }
    }
    // Nobody keeps others from finding it: it goes now.
    journal->Discard();
}

std::vector<std::string> TkxOSFileSystem::Undo(std::unique_ptr<TkxUndoJournal> journal)
{
    if (!journal->Wrote()) {
        // Nothing of the epoch reached the journal's file, nor the files.
        journal->Abandon();
        KeepJournal(std::move(journal));
        return {};
    }
    // Path and salt are copied first, because the journal object is destroyed before the static
    // Undo works on its file by path.
    const std::string path = journal->Path();
    const uint64_t salt = journal->Salt();
    journal.reset();
    return TkxUndoJournal::Undo(path, salt, OwnHandles());
}

void TkxOSFileSystem::EndsWithNextGroup(const std::string& journal)
{
    std::lock_guard<std::mutex> guard(epochsLock_);
    // The mark waits for CommitGroup to take it. BeginEpoch and EndEpoch remove one left over, so
    // it cannot reach a later epoch.
    endingEpochs_.insert(ResolveName(journal));
}

void TkxOSFileSystem::HoldJournal(const std::string& journal)
{
    std::lock_guard<std::mutex> guard(epochsLock_);
    held_.insert(ResolveName(journal));
}

void TkxOSFileSystem::ReleaseJournal(const std::string& journal)
{
    std::unique_ptr<TkxUndoJournal> kept;
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        const std::string path = ResolveName(journal);
        // Removed even when no journal is kept, so one that ends its epoch later is discarded by
        // KeepJournal.
        held_.erase(path);
        auto found = kept_.find(path);
        if (found == kept_.end())
            return;
        kept = std::move(found->second);
        kept_.erase(found);
    }
    // Done before returning, so the caller may let others write as soon as this call is over.
    kept->Discard();
}

void TkxOSFileSystem::BeginEpoch(const std::string& journal)
{
    const std::string path = ResolveName(journal);
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        // A second call for a running epoch changes nothing; epochs do not nest, and one EndEpoch
        // ends it.
        if (epochs_.count(path) != 0)
            return;
        endingEpochs_.erase(path);
    }
    // The lock is released around this call because TakeJournal takes it too.
    std::unique_ptr<TkxUndoJournal> epoch = TakeJournal(path);
    std::lock_guard<std::mutex> guard(epochsLock_);
    epochs_[path] = std::move(epoch);
}

std::vector<std::string> TkxOSFileSystem::EndEpoch(const std::string& journal, bool commit)
{
    const std::string path = ResolveName(journal);
    std::unique_ptr<TkxUndoJournal> epoch;
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        auto found = epochs_.find(path);
        // Ending an epoch that was never begun, or has already ended, does nothing and returns an
        // empty list.
        if (found == epochs_.end())
            return {};
        // The journal leaves the map under the lock, and the slow file work below runs without it.
        epoch = std::move(found->second);
        epochs_.erase(found);
        endingEpochs_.erase(path);
    }
    if (commit) {
        std::string failure;
        try {
            epoch->Finish(OwnHandles());
            KeepJournal(std::move(epoch));
            return {};
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Not made: back to where the epoch began, from its journal (never
        // by writing over it).
        std::vector<std::string> restored;
        try {
            restored = Undo(std::move(epoch));
        } catch (const std::exception& e) {
            // Both texts reach the caller, the commit's first. The list of restored files stays
            // empty when the undo failed as well.
            failure += std::string("; ") + e.what();
        }
        throw EkxEpochUndone(failure, restored);
    }
    return Undo(std::move(epoch)); // its journal is on the disk whole
}

bool TkxOSFileSystem::MakeDurable(const std::string& name)
{
    const std::string path = ResolveName(name);
    // A file open here, perhaps exclusively, might refuse a second open, so its own handle is
    // synced instead.
    const THandle own = OwnHandles()(path);
    bool synced;
    if (own != INVALID_HANDLE_VALUE) {
        synced = ::FileDataSync(own);
    } else {
        const THandle handle = ::FileOpen(path, fmOpenRead | fmShareDenyNone);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        synced = ::FileDataSync(handle);
        ::CloseHandle(handle);
    }
    // The folder is synced too, as a new file's name is kept there and could be lost although its
    // bytes are on the disk.
    return synced && ::SyncDirectory(kxJournal::FolderOf(path));
}

bool TkxOSFileSystem::HasJournal(const std::string& journal)
{
    const std::string path = ResolveName(journal);
    {
        std::lock_guard<std::mutex> guard(epochsLock_);
        // A kept journal's file may exist, but it is reported as absent because there is nothing
        // in it to recover.
        if (kept_.count(path) != 0)
            return false;
    }
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> TkxOSFileSystem::RecoverWriteGroup(const std::string& journal)
{
    const std::string path = ResolveName(journal);
    {
        // Our own kept journal holds nothing to restore.
        std::lock_guard<std::mutex> guard(epochsLock_);
        if (kept_.count(path) != 0)
            return {};
    }
    // Other journals are restored with the handles open here, so files this object holds
    // exclusively can be mended too.
    return TkxUndoJournal::Restore(path, OwnHandles());
}
