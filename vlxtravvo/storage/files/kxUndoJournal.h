// The undo journal of a table's files in a directory database (".jnl"
// beside the data file): what makes the changes of a transaction, or of one
// flush outside a transaction, reach the files whole or not at all.
//
// While it is open (an epoch), the first time a byte of one of the files is
// to be overwritten or cut off, what the file held there is appended to the
// journal, together with the file's size when the epoch began; the journal
// is on the disk before those writes are made. Bytes a file gains in the
// epoch need nothing saved. Ending the epoch makes the files durable and
// then deletes the journal: that is the moment the changes count as made.
// A process that finds a journal (the epoch of a process that stopped)
// writes the saved bytes back and gives every file its old size: the files
// are as they were when the epoch began, whatever part of it had reached
// them.
//
// Layout (little-endian): a header of 16 bytes (magic "VLXU", version 1, a
// random salt of 8 bytes), then records, each with a CRC-32 of the salt and
// its bytes at its end: kind (1 byte: 1 a file, 2 saved bytes), file number
// (4), the file's old size or the bytes' offset (8), length (4), then the
// file's name (relative to the journal's folder, or a full path) or the
// saved bytes. Reading stops at the first record that is torn or not right:
// it was written in a flush whose writes had not begun.
#pragma once

#include "WinFiles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TkxUndoJournal {
public:
    // Gives the handle of a file by its full path for writing, or
    // INVALID_HANDLE_VALUE (the file is then opened here).
    using Resolver = std::function<THandle(const std::string& path)>;

    explicit TkxUndoJournal(std::string path);
    ~TkxUndoJournal();
    TkxUndoJournal(const TkxUndoJournal&) = delete;
    TkxUndoJournal& operator=(const TkxUndoJournal&) = delete;

    const std::string& Path() const { return path_; }

    // Before a write of [offset, offset + length) or a cut of the file at
    // `offset` (length -1): saves what the file (`handle`, opened for
    // reading) holds there and has not been saved in this epoch. `diskSize`
    // is the file's size now, which is its old size when the file is new in
    // the epoch. Raises EInOutError when the file cannot be read.
    void Save(const std::string& path, THandle handle, int64_t diskSize, int64_t offset, int64_t length);
    // Whether a write of [offset, offset + length) needs nothing saved any
    // more: the file's record and the bytes it overwrites are on the disk
    // in the journal (or lie beyond the file's old size).
    bool Covers(const std::string& path, int64_t offset, int64_t length) const;
    // What was saved is on the disk (nothing is done when nothing is new).
    // Raises EInOutError.
    void Sync();
    // The files written in the epoch on the disk, then the journal deleted
    // for good: the epoch's changes count as made. Raises EInOutError.
    void Finish(const Resolver& resolve);
    // The full paths of the files of the epoch.
    std::vector<std::string> Files() const;

    // Writes back what a journal left in the file saved and deletes it: the
    // full paths of the files mended, none when there was no journal.
    // Raises EInOutError (the journal then stays for a later try).
    static std::vector<std::string> Restore(const std::string& path, const Resolver& resolve = {});

private:
    struct File {
        std::string Name; // as stored
        int64_t OldSize = 0;
        std::map<int64_t, int64_t> Saved; // start -> end, not overlapping
        bool Recorded = false;            // its record is in `pending_` or the file
    };

    uint32_t FileNumber(const std::string& path, int64_t diskSize);
    void AddRecord(uint8_t kind, uint32_t file, int64_t value, const void* data, uint32_t length);
    std::string FullPath(const std::string& name) const;

    std::string path_;
    std::string folder_; // with its trailing delimiter
    uint64_t salt_;
    std::vector<File> files_;
    std::vector<uint8_t> pending_; // records not yet in the journal
    int64_t written_ = 0;          // bytes of the journal on the disk
    THandle handle_ = INVALID_HANDLE_VALUE;
};
