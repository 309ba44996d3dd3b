// What makes a table's creation or deletion count whole or not at all. In
// a single-file database the container's commit does: the change is one
// write group, which the container commits at its end. In a directory
// database, the creation mark, "<data file>.making" beside the data file.
//
// The maker, in order:
// 1. creates the mark (never over one that is there), holds it open with no
//    sharing, lists in it the tables made with this one (the relation
//    tables of its Relation columns), syncs it and its folder: from here on
//    a stop leaves the mark;
// 2. removes what a table of that name left without its data file (a
//    journal, index, memo or blob files of a deletion that stopped half
//    way), then makes the table's files, listing first (and syncing) those
//    that the table's name does not give (the index files of tables below
//    level 4), then the listed tables;
// 3. syncs the table's files and their folder, then writes 1 into the
//    mark's first byte and syncs it: this is the moment the table counts
//    as made;
// 4. deletes the mark while it still holds it, then closes it.
// A creation that fails undoes itself: the table's files, the listed
// files and tables, then the mark.
//
// A deletion is a creation undone: the deleter takes the mark listing the
// table's files and its relation tables before it deletes the first one,
// and deletes the mark once all are gone.
//
// Whoever next looks for the table (TableExists, OpenTable, CreateTable,
// DeleteTable) settles a mark it can open with no sharing (its maker
// stopped; a maker at work holds it, and is left alone): a mark whose
// first byte is 1 is deleted; any other is undone (the files of the table,
// the listed files and tables deleted, then the mark, and the folder
// synced). So a user finds either no table or a whole one. A mark is
// deleted only by a process that holds it, and only while its name still
// leads to the file it holds: one made since under the name stays.
//
// The mark's bytes: the state (0, or 1 once made), then one line per
// listed name, "F <file>" or "T <data file of a table>", names in the
// mark's folder, and a line "." once the first list is whole; a maker
// appends the lines of the files it covers later. A mark without the "."
// line says that nothing was begun: it is deleted, nothing else. A line
// without its end, or with a name that leaves the folder, is no part of
// the list.
#pragma once

#include "WinFiles.h"

#include <functional>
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
    // Steps 1 and 2 (the write group begun), `tables` (data files in the
    // table's folder) listed: Yes. Busy when another process is making the
    // table now, Exists when the table is there (made meanwhile): the mark
    // is not held then. Raises EInOutError when the mark cannot be made.
    Taken Take(const std::vector<std::string>& tables = {});
    // Files of the table (in its folder) listed before they are made.
    // Raises EInOutError.
    void Cover(const std::vector<std::string>& files);
    // Steps 3 and 4 (the write group ended). Raises EInOutError (the table
    // then does not count as made: Undo it).
    void Made();
    // The table's files deleted, the listed files and tables, then the mark
    // (the write group ended). Raises EInOutError. Nothing when the mark is
    // not held.
    void Undo();

    // Before a deletion (the write group begun): the mark taken, saying
    // undo, with the files and tables the deletion takes. False when
    // another process holds the mark. Raises EInOutError.
    bool TakeToDelete(const std::vector<std::string>& files, const std::vector<std::string>& tables);
    // The deletion done: the mark deleted (the write group ended). Raises
    // EInOutError.
    void Deleted();

    // What a stopped maker left, settled (see above). Failures are left
    // for a later look.
    static void Settle(TkxFileSystem* fileSystem, const std::string& dataFile);
    // The files a table of that data file has in its folder, found by their
    // names: the data file first (without it there is no table), then its
    // journal, then the rest.
    static std::vector<std::string> FilesOf(TkxFileSystem& fileSystem, const std::string& dataFile);

    // Tests only: called while Settle holds a mark it decided on, before it
    // deletes it.
    static std::function<void()> BeforeSettled;

private:
    struct TListed {
        std::vector<std::string> Files;  // in the table's folder
        std::vector<std::string> Tables; // data files, ditto
        bool Begun = false;              // the list's first part ended
    };
    // The mark made (or, after a stopped one settled, made anew), held, and
    // its folder synced; false when another process holds it.
    bool Create();
    // The lines of the names (kind 'F' or 'T') for the mark, the names
    // kept as listed.
    std::string Lines(char kind, const std::vector<std::string>& names);
    // Appends the bytes to the mark and syncs it.
    void Write(const std::string& bytes);
    // The state, the lines and the list's end written, the mark and its
    // folder synced.
    void Begin(const std::string& lines);
    // The mark deleted while held, then closed.
    void Remove();
    // Commits a single-file database's write group; false when none is open.
    bool EndGroup();
    // Settle, the listed tables' own marks settled too when `withTables`.
    static void SettleMark(TkxOSFileSystem& fileSystem, const std::string& dataFile, bool withTables);
    static TListed ReadListed(THandle handle, const std::string& dataFile);
    // The files of the table deleted, in the order of FilesOf; raises
    // EInOutError for one that stays.
    static void DeleteTableFiles(TkxFileSystem& fileSystem, const std::string& dataFile);
    // The listed files and tables deleted (a table's own mark settled
    // first when `withTables`); raises EInOutError.
    static void DeleteListed(TkxFileSystem& fileSystem, const TListed& listed, bool withTables);
    static std::string MarkName(const std::string& dataFile);

    TkxFileSystem* fileSystem_;
    TkxOSFileSystem* folder_; // a directory database's file system, or none
    bool grouped_ = false;    // a single-file database's write group is open
    std::string dataFile_;
    std::string mark_; // resolved
    THandle handle_ = INVALID_HANDLE_VALUE;
    int64_t size_ = 0; // of the mark written
    TListed listed_;   // what the mark lists
};
