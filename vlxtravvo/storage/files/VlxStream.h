// Streams over one named file: positioned reads and writes with optional
// encryption, size, truncation, deletion, a whole-file lock and region locks.
// Operations answer the negated error state (0 = success) and never raise,
// apart from what the file system underneath raises.
#pragma once

#include <cstdint>
#include <string>

#include "SysObject.h"

class TVlxEncryption;
class TkxFileSystem;

class TVlxStream : public TObject {
public:
    // Error states.
    enum : int16_t {
        vsOk = 0,
        vsOpenFailed = 1,
        vsReadFailed = 2,
        vsWriteFailed = 3,
        vsInvalidHandle = 6,
        vsLocked = 9,
    };

    virtual int16_t Open(const std::string& name, uint8_t mode) = 0;
    virtual int16_t Create(const std::string& name, uint8_t mode) = 0;
    virtual int16_t Close() = 0;
    virtual int16_t ReadAt(int32_t count, void* buffer, int64_t position, bool decrypt) = 0;
    virtual int16_t WriteAt(int32_t count, const void* buffer, int64_t position, bool encrypt) = 0;
    virtual int16_t WriteAtPlain(int32_t count, const void* buffer, int64_t position) = 0;
    // The size, or the negated error state.
    virtual int64_t GetSize() = 0;
    virtual int16_t Truncate(int64_t size) = 0;
    virtual int16_t DeleteFile() = 0;
    // 1 on success, -6 or -9.
    virtual int32_t LockFile() = 0;
    virtual void UnlockFile() = 0;
    virtual bool LockRegion(bool exclusive, int64_t offset, int64_t length) = 0;
    virtual int32_t UnlockRegion(bool exclusive, int64_t offset, int64_t length) = 0;
    virtual bool IsRegionLocked(int64_t offset, int64_t length) = 0;

    int16_t ErrorState = vsOk;
    // Set by the owner of the stream; not owned.
    TVlxEncryption* Encryption = nullptr;
};

class TkxFileSystemStream : public TVlxStream {
public:
    // Budget of the whole-file lock: this many pauses of a base plus a random
    // part (milliseconds) before the lock counts as held by someone else.
    static int32_t LockRetries;
    static int32_t LockPauseBaseMs;
    static int32_t LockPauseRandomMs;

    explicit TkxFileSystemStream(TkxFileSystem* fileSystem);
    ~TkxFileSystemStream() override;

    int16_t Open(const std::string& name, uint8_t mode) override;
    int16_t Create(const std::string& name, uint8_t mode) override;
    int16_t Close() override;
    int16_t ReadAt(int32_t count, void* buffer, int64_t position, bool decrypt) override;
    int16_t WriteAt(int32_t count, const void* buffer, int64_t position, bool encrypt) override;
    int16_t WriteAtPlain(int32_t count, const void* buffer, int64_t position) override;
    int64_t GetSize() override;
    int16_t Truncate(int64_t size) override;
    int16_t DeleteFile() override;
    int32_t LockFile() override;
    void UnlockFile() override;
    bool LockRegion(bool exclusive, int64_t offset, int64_t length) override;
    int32_t UnlockRegion(bool exclusive, int64_t offset, int64_t length) override;
    bool IsRegionLocked(int64_t offset, int64_t length) override;

    // A failed read or write closes the file, to be opened again at the
    // next use; a stream whose handle holds its owner's locks (a lock file)
    // keeps it, since the locks would go with it.
    bool KeepsHandleOnFailure = false;

    int32_t Handle() const { return handle_; }
    const std::string& FileName() const { return fileName_; }
    int32_t LockDepth() const { return lockDepth_; }

private:
    int16_t Fail(int16_t state);
    // Opens the kept name with the kept mode, closing the current handle first.
    int16_t Reopen();
    bool EnsureOpen();
    void DropHandle();
    bool WriteAccess() const { return (mode_ & 3) != 0; }
    int16_t Write(int32_t count, const void* buffer, int64_t position);

    TkxFileSystem* fileSystem_;
    int32_t handle_ = -1;
    std::string fileName_;
    uint8_t mode_ = 0;
    int32_t lockDepth_ = 0;
};
