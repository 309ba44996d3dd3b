// Directory searches with the run-time's FindFirst / FindNext / FindClose.
// The pattern's last component holds "*" and "?" wildcards, matched without
// regard to ASCII case ("*.*" matches every name). Attributes: an entry is
// skipped when it has an attribute among hidden, system, volume and
// directory that the caller did not ask for, so attributes 0 find plain
// files only. Entries come in name order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum : int32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

struct TSearchRec {
    int32_t Time = 0; // DOS date-time of the last change (local time)
    int64_t Size = 0;
    int32_t Attr = 0;
    std::string Name;
    int32_t ExcludeAttr = 0;
    std::shared_ptr<void> FindHandle; // the search's state; released by FindClose
};

// 0 when an entry was found; else the Windows error (2 nothing matches,
// 3 the directory is missing, 18 no more entries) -- also the last error.
int32_t FindFirst(const std::string& pattern, int32_t attributes, TSearchRec& rec);
int32_t FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// Wildcard match of a whole name: "*" any run, "?" any one character,
// ASCII letters without case; "*.*" matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);
