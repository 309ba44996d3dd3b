// Streams over file handles: THandleStream on an open handle, TFileStream
// opening a file with the run-time's mode bits (WinFiles.h) or fmCreate.
#pragma once

#include "TStream.h"
#include "WinFiles.h"

#include <string>

constexpr uint32_t fmCreate = 0xFFFF;

class THandleStream : public TStream {
public:
    explicit THandleStream(THandle handle) : handle_(handle) {}
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Cuts or extends the file; raises EStreamError when that fails.
    void SetSize(int64_t size) override;
    THandle Handle() const { return handle_; }

protected:
    THandle handle_;
};

// fmCreate makes a new (or emptied) file held exclusively; any other mode
// opens an existing file with those bits. Failure raises EFCreateError
// "Cannot create file \"%s\". %s" or EFOpenError "Cannot open file \"%s\". %s"
// with the system's text.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};
