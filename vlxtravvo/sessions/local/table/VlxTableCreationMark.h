// What makes a table's creation count whole or not at all. In a single-file
// database the container's commit does: the creation is one write group,
// which the container commits at its end. In a directory database, the
// creation mark, "<data file>.making" beside the data file.
//
// The maker, in order:
// 1. creates the mark (never over one that is there), holds it open with no
//    sharing and syncs its folder: from here on a stop leaves the mark;
// 2. removes what a table of that name left without its data file (a
//    journal, index, memo or blob files of a deletion that stopped half
//    way), then makes the table's files;
// 3. syncs the table's files and their folder, then writes 1 into the
//    mark's first byte and syncs it: this is the moment the table counts
//    as made;
// 4. closes the mark and deletes it.
// A creation that fails undoes itself: the table's files, then the mark.
//
// Whoever next looks for the table (TableExists, OpenTable, CreateTable,
// DeleteTable) settles a mark it can open with no sharing (its maker
// stopped; a maker at work holds it, and is left alone): a mark whose
// first byte is 1 is deleted; any other is undone (the files of the table
// deleted, then the mark, and the folder synced). So a user finds either
// no table or a whole one.
#pragma once

#include "WinFiles.h"

#include <string>
#include <vector>

class TkxFileSystem;
class TkxOSFileSystem;

class TVlxCreationMark {
public:
    // `dataFile`: the new table's data file.
    TVlxCreationMark(TkxFileSystem* fileSystem, std::string dataFile);
    // A mark still held is closed and left: the next look undoes it. A
    // write group still open ends (kept).
    ~TVlxCreationMark();
    TVlxCreationMark(const TVlxCreationMark&) = delete;
    TVlxCreationMark& operator=(const TVlxCreationMark&) = delete;

    enum class Taken { Yes, Busy, Exists };
    // Steps 1 and 2 (the write group begun): Yes. Busy when another process is making the table
    // now, Exists when the table is there (made meanwhile): the mark is not
    // held then. Raises EInOutError when the mark cannot be made.
    Taken Take();
    // Steps 3 and 4 (the write group ended). Raises EInOutError (the table
    // then does not count as made: Undo it).
    void Made();
    // The table's files deleted, then the mark (the write group ended).
    // Raises EInOutError. Nothing when the mark is not held.
    void Undo();

    // What a stopped maker left, settled (see above). Failures are left
    // for a later look.
    static void Settle(TkxFileSystem* fileSystem, const std::string& dataFile);
    // The files a table of that data file has in its folder, found by their
    // names: the data file first (without it there is no table), then its
    // journal, then the rest.
    static std::vector<std::string> FilesOf(TkxFileSystem& fileSystem, const std::string& dataFile);

private:
    // The files of the table deleted, in the order of FilesOf; raises
    // EInOutError for one that stays.
    static void DeleteTableFiles(TkxFileSystem& fileSystem, const std::string& dataFile);
    static std::string MarkName(const std::string& dataFile);

    TkxFileSystem* fileSystem_;
    TkxOSFileSystem* folder_; // a directory database's file system, or none
    bool grouped_ = false;     // a single-file database's write group is open
    std::string dataFile_;
    std::string mark_; // resolved
    THandle handle_ = INVALID_HANDLE_VALUE;
};
