// The abstract file system over which all table storage works: a directory
// of the operating system (TkxOSFileSystem) or the virtual files of one
// compound file. Handles are integers; a failed open or create gives -1 and
// the reason is read with GetLastError right afterwards (Windows numbers:
// 2 not found, 3 path not found, 32 sharing violation, 33 lock violation,
// 183 already exists).
#pragma once

#include "FindFiles.h"
#include "SysExceptions.h"
#include "SysObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TkxVirtualDirectory; // a directory of a compound file

// EndEpoch with `commit` failed (a write or a sync refused): the epoch is
// not made, and the files were brought back from its journal to where it
// began (`Restored`, their full names; empty when even that failed: the
// journal then stays, and no new one can be made over it).
class EkxEpochUndone : public EInOutError {
public:
    EkxEpochUndone(std::string message, std::vector<std::string> restored)
        : EInOutError(std::move(message)), Restored(std::move(restored))
    {
    }
    std::vector<std::string> Restored;
};

// The search record of FindFirst / FindNext / FindClose; the last three
// fields serve the compound file only.
struct TkxFindFileRec : TSearchRec {
    int32_t EntryIndex = 0;                   // the directory entry found last
    TkxVirtualDirectory* Directory = nullptr; // the directory searched
    std::string Pattern;                      // the name pattern (up to 259 characters)
};

class TkxFileSystem : public TObject {
public:
    static constexpr int32_t kWorkBufferSize = 65535;

    TkxFileSystem();
    ~TkxFileSystem() override;
    TkxFileSystem(const TkxFileSystem&) = delete;
    TkxFileSystem& operator=(const TkxFileSystem&) = delete;

    // Scratch space of kWorkBufferSize bytes for the file streams (encrypting
    // before a write); the file system's own operations do not use it.
    uint8_t* WorkBuffer() { return workBuffer_.get(); }

    // A single backslash here.
    virtual std::string GetRootDir();
    // The form of a name under which names that lead to the same file are
    // equal (the page manager shares one storage per key).
    virtual std::string FileKey(const std::string& name) const { return name; }
    virtual int32_t GetBlockSize() = 0;
    virtual void SetBlockSize(int32_t size) = 0;
    virtual void SetLastError(int32_t code) = 0;
    virtual void Attach() {}
    virtual void Release() {}
    virtual int32_t GetLastError() = 0;
    virtual int32_t CreateFile(const std::string& name) = 0;
    // mode: the run-time's file-mode bits (access 0-2, sharing 0x10-0x40).
    virtual int32_t OpenFile(const std::string& name, int32_t mode) = 0;
    virtual int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count) = 0;
    virtual int32_t WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count) = 0;
    virtual int64_t GetFileSize(int32_t handle) = 0;
    virtual void Truncate(int32_t handle, int64_t size) = 0;
    virtual bool IsEndOfFile(int32_t handle, int64_t position) = 0;
    virtual void CloseFile(int32_t handle) = 0;
    // Bytes from `from` up to `to` (exclusive); nonzero on success.
    virtual int32_t LockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) = 0;
    virtual int32_t UnlockRegion(int32_t handle, bool exclusive, int64_t from, int64_t to) = 0;
    virtual bool CreateDir(const std::string& name) = 0;
    virtual bool RemoveDir(const std::string& name) = 0;
    virtual bool FindFirst(const std::string& pattern, int32_t attributes, TkxFindFileRec& rec) = 0;
    virtual bool FindNext(TkxFindFileRec& rec) = 0;
    virtual void FindClose(TkxFindFileRec& rec) = 0;
    virtual bool DeleteFile(const std::string& name) = 0;
    virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
    virtual std::string ExpandFileName(const std::string& name) = 0;
    // Returns true and does nothing here.
    virtual bool ForceDirectories(const std::string& name);

    // True when FindFirst with attributes 0 finds the name and it is not a
    // directory.
    bool FileExists(const std::string& name);

    // ---- durability
    //
    // Write groups: what the calling thread writes and cuts through the file
    // system between BeginWriteGroup and EndWriteGroup reaches its files all
    // together or not at all, wherever the process or the machine stops.
    // Groups nest; the outermost one counts. With `keep` false, or when a
    // group inside it was ended so, nothing of the group is written and the
    // answer is false. A failure to write raises; nothing is then left half
    // done that a recovery does not mend.
    //
    // Epochs: the groups of one journal between BeginEpoch and EndEpoch (a
    // transaction) count as one: EndEpoch with `commit` makes them durable
    // (that is the moment they count as made); without, it brings the files
    // back to where the epoch began, where the file system can (answering
    // the names of the files mended), else it does nothing and answers
    // none. A group outside an epoch of its journal is durable when it ends.
    //
    // `journal` names the journal of a directory database's table files
    // (kxUndoJournal.h); a single-file database commits its container
    // through a journal of its own (kxCompoundFile.h). Here: writes go to
    // the files as they come.
    // Holds the file system for the calling thread's writes from
    // BeginWrites until EndWrites (false: it could not be had, and the
    // writes will fail as well), so that no write in between waits for it:
    // a single-file database's container. A thread that named its lock to
    // be set aside for writing (kxWaitOutside.h) waits for it without that
    // lock. Here: nothing to hold.
    virtual bool BeginWrites() { return true; }
    virtual void EndWrites() {}
    virtual void BeginWriteGroup(const std::string& journal);
    virtual bool EndWriteGroup(bool keep);
    virtual void BeginEpoch(const std::string& journal);
    virtual std::vector<std::string> EndEpoch(const std::string& journal, bool commit);
    // True when EndEpoch without `commit`, and RecoverWriteGroup, bring the
    // files back themselves; false when the table must undo its changes from
    // its redo log.
    virtual bool RestoresEpochs() const { return false; }
    // Brings back the files of an epoch that a process left unfinished when
    // it stopped: the names of the files mended (none when there was
    // nothing to do). Only for a caller that knows no living process works
    // in such an epoch.
    virtual std::vector<std::string> RecoverWriteGroup(const std::string& journal);
    // Whether a journal of that name is there, cheaply (RecoverWriteGroup
    // has something to do). Here: never.
    virtual bool HasJournal(const std::string&) { return false; }
    // Makes a file written outside any write group durable with its name:
    // its bytes synced, then its folder. False when either fails. Here:
    // nothing to do (a single-file database's container makes its files
    // durable when it commits).
    virtual bool MakeDurable(const std::string&) { return true; }

private:
    std::unique_ptr<uint8_t[]> workBuffer_;
};
