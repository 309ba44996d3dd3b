// Byte streams of the run-time: the abstract TStream and TMemoryStream.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <string>
#include <vector>

enum TSeekOrigin : int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
    // Copies up to count bytes; answers the number copied (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; answers the number written.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position; answers the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t GetSize();
    // Does nothing here; streams with a settable size override it.
    virtual void SetSize(int64_t size);

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }

    // Whole reads and writes: a short one raises EReadError "Stream read
    // error" or EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies count bytes from the source's position; 0 copies the whole
    // source from its start. Answers the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory. Seeking past the end is allowed;
// a write there fills the gap with zero bytes.
class TMemoryStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    void Clear();
    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    // The whole content as bytes.
    std::string AsString() const { return std::string(data_.begin(), data_.end()); }
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};
