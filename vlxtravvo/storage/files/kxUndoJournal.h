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
// Layout (little-endian): a header of 64 bytes (magic "VLXU", version 3, a
// random salt of 8 bytes, then two marks of 24 bytes), then records, each
// with a CRC-32 of the salt and its bytes at its end: kind (1 byte: 1 a
// file, 2 saved bytes, 3 a cut, 4 what a file holds once the epoch is
// made, 5 no such state), file number (4), the file's old size, the bytes'
// offset, the cut's offset or the file's new size (8), length (4), then the
// file's name (relative to the journal's folder), the saved bytes, or for
// kind 4 entries of 16 bytes (offset 8, length 4, CRC-32 of the bytes the
// file holds there 4). Version 2 (a header of 48 bytes, marks of 16 without
// their start, records from byte 48) is still read.
//
// A mark says where the journal's valid records lie: its sequence number
// (4), their start and end (8 each) and a CRC-32 of the salt and the three
// (4). Each time records are added they are made durable first, then the
// next mark (the two take turns, so a mark torn while written leaves the
// one before) and then that: only then do the files change. So a journal
// none of whose marks is right was never relied on (torn while it was
// first written): it is removed. One shorter than its mark says, or with a
// record before that length that is not right, is damaged: it is refused
// with EkxJournalDamaged and nothing is changed. Records after the end
// were added for a flush whose writes never began.
//
// A cut saves only what the file holds beyond it (the holes of a sparse
// file hold nothing); bringing the file back cuts it there again and then
// gives it its old size, which fills with zeros what was not saved.
//
// The journal is created only where there is none: one that is there
// belongs to a process that stopped, and is restored before anything else
// writes the files.
//
// Ending an epoch keeps the file: it takes a new salt, which no mark of the
// epoch fits, and is synced; from then on it holds nothing to restore (a
// journal with no valid mark), and the next epoch of the same writer writes
// its header and records over it without creating the file or syncing its
// folder again. Discard deletes a journal kept so.
//
// An epoch of one flush that neither creates nor cuts a file is made
// without the new salt (Made): its records end with what each file holds
// once the flush's writes are all there (kind 4), and the flush writes and
// syncs the files one after the other. The epoch counts as made once the
// last file's writes are on the disk, and a recovery that finds the files
// holding all of it keeps them (syncs them, deletes the journal) instead of
// taking them back; finding anything else there, it takes them back as
// usual. Such a journal stays valid on the disk: the writer's next epoch
// writes its records after it (its new salt voids the marks before its
// files change), or voids it first (written and synced) where the file
// would grow past a bound, and so does Discard. A later flush of the same
// epoch writes a record of kind 5 before anything else: its files no longer
// hold what the kind 4 records say.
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
    // The same before a write of [offset, offset + length), where the caller
    // read what the file holds there already: `old` (`length` bytes).
    void SaveRead(const std::string& path, int64_t diskSize, int64_t offset, const uint8_t* old, int64_t length);
    // The stretches of [from, to) whose old bytes the epoch has yet to save,
    // in order: those before the file's old size that no record holds,
    // written to the journal or not (`diskSize` as for Save: the file's old
    // size when it has no record yet). Every other byte before the old size
    // is in the journal's keeping, whatever the file holds there now.
    std::vector<std::pair<int64_t, int64_t>> Unsaved(const std::string& path, int64_t diskSize, int64_t from,
                                                     int64_t to) const;
    // Whether a write of [offset, offset + length) needs nothing saved any
    // more: the file's record and the bytes it overwrites are on the disk
    // in the journal (or lie beyond the file's old size).
    bool Covers(const std::string& path, int64_t offset, int64_t length) const;
    // What was saved is on the disk and the mark says so (nothing is done
    // when nothing is new). Raises EInOutError; when a journal is already
    // there (a stopped process's), the message says that it waits to be
    // restored.
    void Sync();
    // The files written in the epoch on the disk, then the journal's
    // marks made void on the disk (its file kept for the next epoch): the
    // epoch's changes count as made. Raises EInOutError.
    void Finish(const Resolver& resolve);
    // Closes and deletes the file Finish kept (its deletion need not be
    // durable: a journal with no valid mark is deleted by whoever finds
    // it). Nothing when the journal was never written.
    void Discard();
    // The full paths of the files of the epoch.
    std::vector<std::string> Files() const;

    // Whether nothing has been saved in this epoch yet.
    bool IsEmpty() const;
    // After the flush's Save and SaveRead calls, before its Sync: the epoch
    // ends with this flush, which writes the file (`diskSize`: its size
    // before) to `size` bytes with `writes`, then syncs it, after the files
    // before it. Called for every file the flush writes; Finish then makes
    // nothing durable itself (see above).
    struct Written {
        int64_t At;
        const uint8_t* Bytes;
        int64_t Count;
    };
    void Made(const std::string& path, int64_t diskSize, int64_t size, const std::vector<Written>& writes);
    // Whether this epoch wrote anything into the journal's file, and its
    // salt: what Undo needs.
    bool Wrote() const { return headerWritten_; }
    uint64_t Salt() const { return salt_; }
    // The epoch ends with nothing of it written to the files (nothing of it
    // was written to the journal's file either): the journal is as it was
    // before the epoch began.
    void Abandon();
    // Whether the file holds an epoch made without a new salt whose files
    // include `path` (a full path); Void makes its marks void on the disk
    // (written and synced). Raises EInOutError.
    bool HoldsMade(const std::string& path) const;
    void Void();

    // Writes back what a journal left in the file saved and deletes it: the
    // full paths of the files mended, none when there was no journal (or a
    // torn one, which is deleted). The journal is read and applied in
    // pieces. Raises EkxJournalDamaged for a damaged journal (nothing
    // changed), EInOutError for another failure (the journal then stays
    // for a later try).
    //
    // An epoch made without a new salt (see above) whose files hold all of
    // it is kept instead: the files are synced, the journal deleted, and no
    // file is named.
    static std::vector<std::string> Restore(const std::string& path, const Resolver& resolve = {});
    // Takes the files back to where the epoch of this process whose salt is
    // `salt` began, made or not. A journal of another salt (an epoch made
    // before this one, which this one never wrote over) is left as it is.
    static std::vector<std::string> Undo(const std::string& path, uint64_t salt, const Resolver& resolve);

private:
    struct File {
        std::string Name; // as stored
        int64_t OldSize = 0;
        std::map<int64_t, int64_t> Saved; // start -> end, not overlapping
        bool Recorded = false;            // its record is in `pending_` or the file
    };

    uint32_t FileNumber(const std::string& path, int64_t diskSize);
    void AddRecord(uint8_t kind, uint32_t file, int64_t value, const void* data, uint32_t length);
    // Saves the bytes of [from, to) not saved yet (only the stretches that
    // hold data when `dataOnly`): read from the file, or taken from `known`,
    // which holds them from byte `from` on.
    void SaveRange(File& file, uint32_t number, const std::string& path, THandle handle, int64_t from,
                   int64_t to, bool dataOnly, const uint8_t* known = nullptr);
    // The records gathered so far written to the journal (created when
    // new), not yet made durable.
    void WritePending();
    std::string FullPath(const std::string& name) const;
    // Magic, version and salt into the first 16 bytes (the marks stay 0).
    void PutHeader(uint8_t* header) const;
    static std::vector<std::string> RestoreFile(const std::string& path, const Resolver& resolve,
                                                const uint64_t* onlySalt);
    // The epoch's state reset for the next one.
    void Reset();

    std::string path_;
    std::string folder_; // with its trailing delimiter
    uint64_t salt_;
    std::vector<File> files_;
    std::vector<uint8_t> pending_; // records not yet in the journal
    int64_t written_ = 0;          // bytes of the journal in its file
    int64_t marked_ = 0;           // of which durable and marked valid
    uint32_t marks_ = 0;           // marks written
    bool headerWritten_ = false;   // this epoch's header is in the file
    int64_t start_ = 0;            // where this epoch's records begin
    bool made_ = false;            // the records end with kind 4 (see Made)
    // The file holds an epoch made without a new salt: its records end at
    // madeEnd_, its files are madeFiles_ (full paths).
    bool holdsMade_ = false;
    int64_t madeEnd_ = 0;
    std::vector<std::string> madeFiles_;
    THandle handle_ = INVALID_HANDLE_VALUE;
};
