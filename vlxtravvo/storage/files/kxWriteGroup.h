// The writes of one write group of a directory database, held back in
// memory until the group ends: by file handle, the bytes written and the
// sizes cut, with each file's contents as the group sees them (the disk's
// bytes under the group's own). Ending the group saves in the undo journal
// of its epoch (kxUndoJournal.h) what the writes will overwrite, then makes
// them.
//
// Used by TkxOSFileSystem for the thread that runs the group; everything
// else of the file system goes to the disk at once.
#pragma once

#include "kxUndoJournal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TkxWriteGroup {
public:
    explicit TkxWriteGroup(std::string journalPath) : journalPath_(std::move(journalPath)) {}

    const std::string& JournalPath() const { return journalPath_; }
    bool Holds(int32_t handle) const { return files_.count(handle) != 0; }
    bool IsEmpty() const { return files_.empty(); }
    // The bytes written into the group since it began or was last
    // committed (bytes written twice count twice): at least what it holds.
    int64_t HeldBytes() const { return held_; }

    // The group holds the file from now on (`path`: its full name, for the
    // journal); nothing happens when it does already. Raises EInOutError.
    void TakeUp(int32_t handle, const std::string& path);
    // As the file system's operations, on a file the group holds. -1 and the
    // last error set when the disk cannot be read.
    int32_t ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count);
    int32_t WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count);
    // The size as the group sees it; -1 for a file the group does not hold.
    int64_t Size(int32_t handle) const;
    // Shrinks the file; a larger size leaves it as it is.
    void Truncate(int32_t handle, int64_t size);

    // What the writes overwrite saved in the epoch's journal, on the disk;
    // then the writes made, one for each range written, and the group empty
    // again (it may take more writes, which a later Commit makes). Of a
    // range new to the epoch where the disk holds the file's bytes still,
    // only the blocks of 512 bytes that differ from the disk's are saved;
    // the disk's bytes the journal holds already are not read again.
    // Raises EInOutError (what was written is then in the journal's
    // keeping).
    //
    // `last`: the epoch ends with this flush. Where it is the epoch's only
    // one and creates or cuts no file, the journal says what the files hold
    // once it is made (TkxUndoJournal::Made), and each file is written and
    // synced before the next one is written: the epoch is made once the
    // last file's writes are on the disk, and its Finish syncs nothing more.
    void Commit(TkxUndoJournal& epoch, bool last = false);

private:
    struct File {
        std::string Path;
        int64_t DiskSize = 0;                            // when the group took the file up
        int64_t Kept = 0;                                // bytes of the disk's contents still in the file
        int64_t Size = 0;                                // as the group sees it
        std::map<int64_t, std::vector<uint8_t>> Extents; // written, not overlapping
    };

    std::string journalPath_;
    std::map<int32_t, File> files_;
    int64_t held_ = 0;
};
