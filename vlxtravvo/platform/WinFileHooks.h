// Hooks under the file layer (WinFiles): every write, size change and sync
// that reaches a file through it, every open, close, deletion and rename
// passes the installed hooks first. The shipped programs install none;
// the test builds link a seam (testseam/FileWriteSeam.h) that installs
// itself, and through which tests end or fail a process at a chosen write
// or sync, or drop what a power loss would.
#pragma once

#include <cstdint>
#include <string>

class TFileHooks {
public:
    virtual ~TFileHooks() = default;
    // A file opened under its system path; `existed`: whether it was there
    // before the open (false: the open created it).
    virtual void Opened(int handle, const std::string& osPath, bool existed) = 0;
    virtual void Closed(int handle) = 0;
    // Before a write of `count` bytes at `position` (-1: the handle's
    // position), or a size change to `position` (count -1). False: the
    // write fails (the disk full) and nothing is written.
    virtual bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) = 0;
    // Before a sync of a file (`handle`) or of a folder (handle -1 and its
    // system path). False: the sync fails (a device error).
    virtual bool BeforeSync(int handle, const std::string& folder) = 0;
    // After a sync that succeeded.
    virtual void Synced(int handle, const std::string& folder) = 0;
    // Before a file is deleted or renamed (system paths).
    virtual void BeforeDelete(const std::string& osPath) = 0;
    virtual void BeforeRename(const std::string& from, const std::string& to) = 0;
};

// Installs the hooks (nullptr: none), for the rest of the process.
void SetFileHooks(TFileHooks* hooks);
// The hooks installed (nullptr: none).
TFileHooks* InstalledFileHooks();
