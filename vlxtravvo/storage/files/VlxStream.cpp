// File streams over the engine's file systems.
#include "VlxStream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "SysTime.h"
#include "VlxCrypt.h"
#include "WinError.h"
#include "WinFiles.h"
#include "kxFileSystem.h"
#include "kxOSFileSystem.h"

// The budget is shared by all streams and can be changed at run time. With these values the base
// pauses alone add up to 1000 * 100 ms, or 100 seconds.
int32_t TkxFileSystemStream::LockRetries = 1000;
int32_t TkxFileSystemStream::LockPauseBaseMs = 100;
int32_t TkxFileSystemStream::LockPauseRandomMs = 100;

TkxFileSystemStream::TkxFileSystemStream(TkxFileSystem* fileSystem) : fileSystem_(fileSystem) {}

TkxFileSystemStream::~TkxFileSystemStream()
{
    Close();
}

// Keeps the state positive in ErrorState and answers it negated, so vsLocked is stored as 9 and
// returned as -9.
int16_t TkxFileSystemStream::Fail(int16_t state)
{
    ErrorState = state;
    return static_cast<int16_t>(-state);
}

void TkxFileSystemStream::DropHandle()
{
    if (handle_ != -1)
        fileSystem_->CloseFile(handle_);
    handle_ = -1;
}

int16_t TkxFileSystemStream::Reopen()
{
    DropHandle();
    handle_ = fileSystem_->OpenFile(fileName_, mode_);
    // Other methods test the handle against -1, so any negative answer is reduced to that value.
    if (handle_ < 0) {
        handle_ = -1;
        return Fail(vsOpenFailed);
    }
    ErrorState = vsOk;
    return 0;
}

// Lets the next operation recover after a failed transfer dropped the handle. It also reopens a
// stream after Close, which keeps the name and mode.
bool TkxFileSystemStream::EnsureOpen()
{
    return handle_ != -1 || Reopen() == 0;
}

int16_t TkxFileSystemStream::Open(const std::string& name, uint8_t mode)
{
    fileName_ = name;
    mode_ = mode;
    return Reopen();
}

int16_t TkxFileSystemStream::Create(const std::string& name, uint8_t mode)
{
    fileName_ = name;
    mode_ = mode;
    DropHandle();
    // The file is created, closed and opened again, so that the handle kept is one opened with the
    // caller's mode.
    int32_t created = fileSystem_->CreateFile(name);
    if (created < 0)
        return Fail(vsWriteFailed);
    fileSystem_->CloseFile(created);
    return Reopen();
}

int16_t TkxFileSystemStream::Close()
{
    DropHandle();
    ErrorState = vsOk;
    return 0;
}

int16_t TkxFileSystemStream::ReadAt(int32_t count, void* buffer, int64_t position, bool decrypt)
{
    if (!EnsureOpen())
        return Fail(vsOpenFailed);
    int32_t read = fileSystem_->ReadAt(handle_, buffer, position, count);
    if (read != count) {
        // Asked before DropHandle, whose closing call could replace the error. A lock violation
        // keeps the handle, so the caller can simply try again.
        if (fileSystem_->GetLastError() == ERROR_LOCK_VIOLATION)
            return Fail(vsLocked);
        if (!KeepsHandleOnFailure)
            DropHandle();
        return Fail(vsReadFailed);
    }
    // The cipher starts afresh with every buffer, so an encrypted unit must be read with the
    // position and count it was written with.
    if (decrypt && Encryption)
        Encryption->Decrypt(buffer, count);
    ErrorState = vsOk;
    return 0;
}

// Expects an open handle; WriteAt sees to that first.
int16_t TkxFileSystemStream::Write(int32_t count, const void* buffer, int64_t position)
{
    int32_t written = fileSystem_->WriteAt(handle_, buffer, position, count);
    if (written != count) {
        if (fileSystem_->GetLastError() == ERROR_LOCK_VIOLATION)
            return Fail(vsLocked);
        if (!KeepsHandleOnFailure)
            DropHandle();
        return Fail(vsWriteFailed);
    }
    ErrorState = vsOk;
    return 0;
}

int16_t TkxFileSystemStream::WriteAt(int32_t count, const void* buffer, int64_t position, bool encrypt)
{
    if (!EnsureOpen())
        return Fail(vsOpenFailed);
    if (!encrypt || !Encryption)
        return Write(count, buffer, position);
    // Enciphered in the file system's work buffer: the caller's bytes stay clear.
    if (count < 0 || count > TkxFileSystem::kWorkBufferSize)
        return Fail(vsWriteFailed);
    // The buffer belongs to the file system and is shared by its streams, so its content counts
    // only until the Write below. A count of 65535 still fits, 65536 was refused above.
    uint8_t* work = fileSystem_->WorkBuffer();
    std::memcpy(work, buffer, static_cast<size_t>(count));
    Encryption->Encrypt(work, count);
    return Write(count, work, position);
}

int16_t TkxFileSystemStream::WriteAtPlain(int32_t count, const void* buffer, int64_t position)
{
    return WriteAt(count, buffer, position, false);
}

int64_t TkxFileSystemStream::GetSize()
{
    if (!EnsureOpen())
        return -static_cast<int64_t>(ErrorState);
    return fileSystem_->GetFileSize(handle_);
}

int16_t TkxFileSystemStream::Truncate(int64_t size)
{
    if (!EnsureOpen())
        return Fail(vsOpenFailed);
    try {
        fileSystem_->Truncate(handle_, size);
    } catch (const std::exception&) {
        return Fail(vsWriteFailed);
    }
    ErrorState = vsOk;
    return 0;
}

int16_t TkxFileSystemStream::DeleteFile()
{
    if (!fileSystem_->DeleteFile(fileName_))
        return Fail(vsWriteFailed);
    ErrorState = vsOk;
    return 0;
}

// Calls nest: only the first takes the region, and it is released when UnlockFile has been called
// as often as LockFile succeeded.
int32_t TkxFileSystemStream::LockFile()
{
    ErrorState = vsOk;
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return 1;
    }
    if (!EnsureOpen())
        return Fail(vsInvalidHandle);
    // A failed lock leaves the depth as it was, so the next call tries again
    // instead of answering 1 without the lock.
    for (int32_t pauses = 0;; ++pauses) {
        // The whole-file lock is a lock on byte 0, exclusive when the mode allows writing. An
        // answer of 0 leads to another try, a negative one ends the loop.
        int32_t answer = fileSystem_->LockRegion(handle_, WriteAccess(), 0, 1);
        if (answer > 0) {
            ++lockDepth_;
            return 1;
        }
        if (answer < 0)
            return Fail(vsInvalidHandle);
        // Tested after the attempt, so 1000 retries mean up to 1001 attempts.
        if (pauses >= LockRetries)
            return Fail(vsLocked);
        // The random part keeps waiting processes from retrying in step.
        Sleep(static_cast<uint32_t>(LockPauseBaseMs + Random(std::max(LockPauseRandomMs, 1))));
    }
}

void TkxFileSystemStream::UnlockFile()
{
    if (lockDepth_ <= 0)
        return;
    if (--lockDepth_ == 0 && handle_ != -1)
        fileSystem_->UnlockRegion(handle_, WriteAccess(), 0, 1);
}

// Makes one attempt without waiting and does not touch lockDepth_. The end is exclusive: offset
// 100 and length 10 become 100 to 110.
bool TkxFileSystemStream::LockRegion(bool exclusive, int64_t offset, int64_t length)
{
    return fileSystem_->LockRegion(handle_, exclusive, offset, offset + length) == 1;
}

int32_t TkxFileSystemStream::UnlockRegion(bool exclusive, int64_t offset, int64_t length)
{
    return fileSystem_->UnlockRegion(handle_, exclusive, offset, offset + length);
}

bool TkxFileSystemStream::IsRegionLocked(int64_t offset, int64_t length)
{
    // Only operating system files are asked; for other file systems the answer is false.
    if (dynamic_cast<TkxOSFileSystem*>(fileSystem_) == nullptr)
        return false;
    if (!EnsureOpen())
        return false;
    return IsRegionLockedByOthers(handle_, offset, std::min<int64_t>(length, 1000));
}
