// The power-loss layer of the test seam: it follows, from the start of the
// process, what is not durable yet, and at the chosen point leaves on the
// disk what a machine that lost its power could have left there:
//
// - of each file, a random choice of the writes and size changes made
//   since its last sync (each kept or dropped, a kept write sometimes torn
//   after a whole number of 512-byte sectors), over what it held at that
//   sync;
// - of each folder, the names created, deleted or renamed since its last
//   sync up to a random point (file systems keep their names in order).
//
// Files whose writes are not counted (VLX_KILL_SKIP: lock files) are left
// as they are.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

class TPowerLoss {
public:
    // Called by the seam under its own lock, for files it follows.
    void Opened(int handle, const std::string& osPath, bool existed);
    void Closed(int handle);
    void BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count);
    void Synced(int handle, const std::string& folder);
    void BeforeDelete(const std::string& osPath);
    void BeforeRename(const std::string& from, const std::string& to);

    // Leaves on the disk one state a power loss now could leave (the seed
    // chooses which).
    void Lose(uint64_t seed);

private:
    struct Change {
        bool Write = true;    // else a size change
        int64_t Offset = 0;   // of the write, or the new size
        std::string New;      // the bytes written
        std::string Old;      // what they overwrote, or what the cut took
        int64_t OldSize = 0;  // the file's size before
    };
    struct File {
        std::string Path;
        bool Exists = true;
        std::vector<Change> Unsynced;
    };
    struct NameChange {
        enum Kind { Created, Deleted, Renamed } What;
        int Id;
        std::string Folder;
        std::string From;    // a rename's old path
        std::string Content; // a deleted file's bytes
    };

    int IdOf(const std::string& path);
    static std::string Normal(const std::string& path);
    static std::string FolderOf(const std::string& path);

    std::map<std::string, int> ids_; // by current path
    std::map<int, int> handles_;     // handle -> id
    std::vector<File> files_;
    std::vector<NameChange> names_; // not synced yet, in order
};
