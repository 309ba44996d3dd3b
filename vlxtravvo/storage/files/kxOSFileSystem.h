// The file system of a directory database: the operations map onto files of
// the operating system below a root directory. Names are resolved against
// the root with kxUtils::ExpandRelativePath (slashes in roots and names are
// taken as backslashes); with an empty root they are used as given.
//
// A write group (kxFileSystem.h) of one thread is held back in memory
// (kxWriteGroup.h) and made when it ends, what it overwrites saved first in
// the undo journal of its epoch (kxUndoJournal.h); other threads are not
// held up by it, and other groups wait for it. A group that holds more than
// GroupHoldLimit bytes is made so far at once, into the same epoch (one of
// its own begins then for a group outside a transaction's): until the
// epoch ends, its journal takes every part back, so the group still
// reaches the files whole or not at all, in bounded memory.
#pragma once

#include "kxFileSystem.h"
#include "kxUndoJournal.h"

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <thread>

class TkxWriteGroup;

class TkxOSFileSystem : public TkxFileSystem {
public:
    TkxOSFileSystem();
    ~TkxOSFileSystem() override;

    // The bytes a write group holds in memory before it writes them.
    static int64_t GroupHoldLimit;

    // Stores the directory (slashes turned into backslashes).
    void SetRootDir(const std::string& directory);
    // The name as the operations resolve it.
    std::string ResolveName(const std::string& name) const;

    std::string GetRootDir() override { return root_; }
    // The system path the name leads to: the exact name, or a name in other
    // letter case that the file layer resolves to the only such entry.
    std::string FileKey(const std::string& name) const override;
    int32_t GetBlockSize() override { return 8192; }
    void SetBlockSize(int32_t) override {}
    void SetLastError(int32_t code) override;
    int32_t GetLastError() override;
    // A new or emptied file, read and write, held exclusively.
    int32_t CreateFile(const std::string& name) override;
    int32_t OpenFile(const std::string& name, int32_t mode) override;
    // 0 for a negative position, else the bytes read or written (-1 on an error).
    int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count) override;
    int32_t WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count) override;
    // Raises Exception "Windows cannot determine file size (%d)." on failure.
    int64_t GetFileSize(int32_t handle) override;
    // Only shrinks; raises EInOutError "Cannot set end of of file" on failure.
    void Truncate(int32_t handle, int64_t size) override;
    bool IsEndOfFile(int32_t handle, int64_t position) override;
    void CloseFile(int32_t handle) override;
    // The low 32 bits of both ends; the exclusive flag is not used.
    int32_t LockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) override;
    int32_t UnlockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) override;
    bool CreateDir(const std::string& name) override;
    bool RemoveDir(const std::string& name) override;
    bool FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec) override;
    bool FindNext(TkxFindFileRec& rec) override;
    void FindClose(TkxFindFileRec& rec) override;
    bool DeleteFile(const std::string& name) override;
    bool RenameFile(const std::string& oldName, const std::string& newName) override;
    // Relative to the process's current directory, not to the root.
    std::string ExpandFileName(const std::string& name) override;

    void BeginWriteGroup(const std::string& journal) override;
    bool EndWriteGroup(bool keep) override;
    void BeginEpoch(const std::string& journal) override;
    std::vector<std::string> EndEpoch(const std::string& journal, bool commit) override;
    bool RestoresEpochs() const override { return true; }
    std::vector<std::string> RecoverWriteGroup(const std::string& journal) override;
    bool HasJournal(const std::string& journal) override;
    // Through the handle this file system holds open, else one of its own.
    bool MakeDurable(const std::string& name) override;
    // A journal that holds nothing to restore is kept for the next epoch of
    // the same writer while it keeps others from writing (and recovering):
    // from HoldJournal on, until ReleaseJournal, which lets it go before
    // they may. Other journals go at the end of their epoch.
    void HoldJournal(const std::string& journal);
    void ReleaseJournal(const std::string& journal);
    // The next write group of the journal's epoch is its last: EndEpoch
    // follows it with nothing written in between (the commit's flush). The
    // epoch may then be made by that group's writes and syncs alone
    // (TkxWriteGroup::Commit).
    void EndsWithNextGroup(const std::string& journal);

private:
    // The kept journal of that path (see ReleaseJournal), or a new one.
    std::unique_ptr<TkxUndoJournal> TakeJournal(const std::string& path);
    void KeepJournal(std::unique_ptr<TkxUndoJournal> journal);

    // The group of the calling thread, nullptr when it runs none.
    TkxWriteGroup* Group() const;
    std::string PathOf(int32_t handle);
    // The handles this file system holds open, by their files' full names
    // (the journals write only through those opened for writing).
    TkxUndoJournal::Resolver OwnHandles();
    // Ends the group of the calling thread: inside its epoch, or as an
    // epoch of its own.
    void CommitGroup();
    // The journal of the group's epoch: a transaction's, the group's own
    // once it wrote part of itself, else nullptr.
    TkxUndoJournal* GroupJournal() const;
    // What the group holds made now, in its epoch (begun here for a group
    // of its own).
    void WriteHeld();
    void NoteHandle(int32_t handle, const std::string& name);
    // Brings the files back to where the journal's epoch began; a journal
    // that wrote nothing of its epoch is kept as it is.
    std::vector<std::string> Undo(std::unique_ptr<TkxUndoJournal> journal);
    // Before a write outside a group, a cut, a creation over the file, its
    // deletion or a rename: a journal that holds an epoch made without a
    // new salt over the file (by its full path) is voided first (false,
    // the last error set, when it cannot be).
    bool VoidMadeEpochs(int32_t handle);
    bool VoidMadeEpochsOf(const std::string& path);

    std::string root_;
    std::mutex pathsLock_;
    std::map<int32_t, std::string> paths_; // open handles' full names
    std::recursive_mutex groupLock_;       // held by the thread of the group
    std::atomic<std::thread::id> groupOwner_ {};
    int32_t groupDepth_ = 0;
    bool groupDropped_ = false;
    std::unique_ptr<TkxWriteGroup> group_;
    TkxUndoJournal* groupEpoch_ = nullptr; // the epoch the group belongs to
    // The epoch of a group of its own that has written part of itself.
    std::unique_ptr<TkxUndoJournal> groupSingle_;
    std::vector<int32_t> closeAfterGroup_;
    std::mutex epochsLock_;
    std::map<std::string, std::unique_ptr<TkxUndoJournal>> epochs_; // by journal path
    // Journals of ended epochs whose files are kept: they hold nothing to
    // restore, and this file system's own recovery passes them by.
    std::map<std::string, std::unique_ptr<TkxUndoJournal>> kept_;
    std::set<std::string> held_; // journal paths whose files may be kept
    std::set<std::string> endingEpochs_; // EndsWithNextGroup
    // An epoch of this file system was made without a new salt: its
    // journal may still hold it.
    std::atomic<bool> madeSeen_ {false};
};
