/*
 * Reads, writes and resizes files through an open handle. THandleStream passes its calls on and
 * leaves the handle open; TFileStream opens one in its constructor and closes it in its
 * destructor. A failed Read or Write counts as 0 bytes, which ReadBuffer and WriteBuffer turn into
 * exceptions.
 */
#include "TFileStream.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"

int32_t THandleStream::Read(void* buffer, int32_t count)
{
    const int32_t n = FileRead(handle_, buffer, count);
    return n < 0 ? 0 : n;
}

int32_t THandleStream::Write(const void* buffer, int32_t count)
{
    const int32_t n = FileWrite(handle_, buffer, count);
    return n < 0 ? 0 : n;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    return FileSeek(handle_, offset, origin);
}

void THandleStream::SetSize(int64_t size)
{
    const int64_t position = GetPosition();
    if (!SetFileSizeTo(handle_, size))
        throw EStreamError(Format("Cannot set the stream size. %s", {SysErrorMessage(GetLastError())}));
    // After a cut the position may lie past the new end: at 100 with a new size of 40 it moves to
    // 40.
    if (position > size)
        Seek(size, soBeginning);
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(fileName)
{
    if (mode == fmCreate) {
        handle_ = FileCreate(fileName);
        if (handle_ < 0)
            throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {fileName, SysErrorMessage(GetLastError())}));
    } else {
        handle_ = FileOpen(fileName, mode);
        if (handle_ < 0)
            throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {fileName, SysErrorMessage(GetLastError())}));
    }
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        CloseHandle(handle_);
}
