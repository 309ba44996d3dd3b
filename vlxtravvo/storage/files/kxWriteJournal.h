// The write journal: what makes a group of writes to one or more files reach
// them whole or not at all, wherever the process or the machine stops. The
// commits of a single-file database's container go through it.
//
// A group's writes are gathered in memory. Committing writes them first into
// the journal file, in one piece with a checksum, and makes the journal
// durable: from that moment the group counts as made. Then the writes go to
// their files, the files are made durable, and the journal is emptied (or
// deleted). An empty journal is none, and the next group writes into it. A
// process that finds a complete journal (its checksum right) writes it into
// the files again (a replay, which changes nothing when the group had
// arrived whole); a journal that is torn or not one of ours is a
// group that never counted, and its files were never touched by it.
//
// Journal layout (little-endian):
//   header, 32 bytes: magic "VLXJ", version 1, a random salt (8 bytes),
//     the number of targets, the number of records, the body's length (8)
//   body: the targets (16-bit length and the name: relative to the
//     journal's folder, or a full path), then the records: kind (1 byte:
//     1 size, 2 write), target number (4), offset or size (8), length (4)
//     and, for a write, its bytes
//   trailer: CRC-32 of header and body, magic "JEND"
// A target's size record comes before its writes: applying sets the size,
// then writes the bytes, so that applying twice gives the same files.
//
// A journal cannot tell by itself whether it was torn while it was written
// (nothing of it reached the files) or damaged later: its user marks in its
// files that a commit began (kxCompoundCommit.cpp) and asks Replay to refuse
// a journal that does not load when the mark is there. A journal whose
// checksum is right but whose contents could not come from its writer
// (names outside its folder, records outside their bytes) is damaged
// whatever the mark says.
#pragma once

#include "WinFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TkxWriteJournal {
public:
    // The journal file (an operating-system path in the engine's form).
    explicit TkxWriteJournal(std::string path);

    const std::string& Path() const { return path_; }
    // The number of a target file, added when it is new. A name inside the
    // journal's folder is kept relative to it.
    uint32_t Target(const std::string& path);
    void AddSize(uint32_t target, int64_t size);
    void AddWrite(uint32_t target, int64_t offset, const void* data, uint32_t length);
    bool IsEmpty() const { return records_ == 0; }
    void Clear();

    // Writes the journal file and makes it durable, and the folder too when
    // the file was new or `syncFolder` (the caller does not know the file's
    // name to be on the disk). Raises EInOutError naming the journal when it
    // cannot.
    void Commit(bool syncFolder);
    // Applies every record: `open` gives the handle of a target's full path
    // (INVALID_HANDLE_VALUE when the file is gone: its records are left
    // out); every target written is made durable. Raises EInOutError.
    void Apply(const std::function<THandle(const std::string&)>& open) const;
    // The full paths of the targets.
    std::vector<std::string> TargetPaths() const;

    // Deletes the journal file, and the deletion is on the disk: nothing of
    // the group can come back after later writes to its files.
    static void Reset(const std::string& path);
    // Empties the journal file instead, and that is on the disk: as Reset,
    // but the file stays for the next group. Raises EInOutError.
    static void Empty(const std::string& path);
    // Reads the journal file: true when it holds a complete journal, which
    // then replaces this object's contents; false when there is none or it
    // is torn (not complete). Raises EkxJournalDamaged for a complete
    // journal whose contents are not right.
    bool Load();
    // The journal's salt as Commit last wrote or Load read it: what a
    // commit's mark in its files holds.
    uint64_t Salt() const { return salt_; }
    // Whether the journal file exists and is not empty.
    static bool HasContent(const std::string& path);

    // Replays a complete journal left in the file and deletes it: the
    // targets' full paths, none when there was nothing to replay. A target
    // is written through the handle `own` gives for its path when it was
    // opened for writing, else opened for writing here. With `began` (the
    // files carry the mark of a commit that began) a journal that is
    // missing, torn or damaged raises EkxJournalDamaged and nothing is
    // changed; without it a torn journal is deleted (the caller holds the
    // files exclusively). Raises EInOutError when a target cannot be
    // written (the journal then stays for a later replay).
    static std::vector<std::string> Replay(const std::string& path,
                                           const std::function<THandle(const std::string&)>& own = {},
                                           bool began = false);

private:
    std::string FullPath(const std::string& name) const;
    std::vector<uint8_t> Serialize();

    std::string path_;
    std::string folder_; // with its trailing delimiter
    std::vector<std::string> targets_;
    std::vector<uint8_t> body_; // the records
    uint32_t records_ = 0;
    uint64_t salt_ = 0;
};
