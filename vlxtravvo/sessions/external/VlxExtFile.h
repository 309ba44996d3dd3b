// The file of a delimited-text or XML table: created anew or opened for
// reading, held exclusively, and read or written through a buffer of its
// own, so that a row costs no system call per byte or per value.  Position
// and size count the bytes of the file as if nothing were buffered.
//
// The stream under the buffer comes from a process-wide factory, which the
// tests replace to make reads and writes fail.  Calls the platform layer.
#pragma once

#include "TStream.h"
#include "VlxExportTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TExtFile {
public:
    // Makes the stream of a file: create = true for a new (or emptied) file,
    // false for reading.  Raises the stream's exception when it cannot.
    using TStreamFactory = std::function<std::unique_ptr<TStream>(const std::string& name, bool create)>;
    static TStreamFactory& StreamFactory();

    // Raises EFCreateError or EFOpenError (or what the factory raises).  A
    // file created is written beside its name (TExportTarget, which raises
    // ETable when the name cannot be written) and takes its place at Close.
    TExtFile(const std::string& name, bool create);
    // Releases the file; bytes not yet written are lost (Close writes them)
    // and a file created is deleted unless Close completed it.
    ~TExtFile();
    TExtFile(const TExtFile&) = delete;
    TExtFile& operator=(const TExtFile&) = delete;

    const std::string& Name() const { return name_; }

    // Reading: the next byte; false at the end of the file.  A byte that
    // cannot be read before the end raises EReadError.
    bool ReadByte(uint8_t& byte)
    {
        if (next_ < filled_) {
            byte = buffer_[next_++];
            return true;
        }
        return Refill(byte);
    }
    // Reading: the bytes of the buffer not yet handed out (count 0 when the
    // next ReadByte must refill it); Consume(n) hands out n of them.
    const uint8_t* Unread(size_t& count) const
    {
        count = filled_ - next_;
        return buffer_.data() + next_;
    }
    void Consume(size_t count) { next_ += count; }
    // Reading: back to the first byte.
    void Rewind();

    // Writing: the bytes go to the buffer, which is written when full.  Once
    // a write failed, every later write, flush and close raises EWriteError.
    void Write(const char* data, size_t count);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Writing: the buffer to the file; a failed write raises EWriteError and
    // the buffered bytes are dropped.
    void FlushBuffer();
    // Writes what is buffered and releases the file; a file created then
    // takes the place of the file of its name.  Raises (after the release,
    // and with the file of the name as it was) when that cannot be done.
    void Close();
    // Releases the file; a file created is deleted, the file of its name
    // stays as it was.
    void Abandon();

    int64_t Position() const;
    int64_t Size() const;

private:
    bool Refill(uint8_t& byte);

    std::string name_;
    bool writing_;
    std::unique_ptr<TExportTarget> target_;
    std::unique_ptr<TStream> stream_;
    std::vector<uint8_t> buffer_;
    // Reading: the next byte to hand out; both: the bytes in the buffer.
    size_t next_ = 0;
    size_t filled_ = 0;
    // File offset of the buffer's first byte.
    int64_t bufferStart_ = 0;
    int64_t size_ = 0;
    bool failed_ = false;
};
