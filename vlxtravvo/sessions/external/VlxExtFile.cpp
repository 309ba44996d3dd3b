/*
 * Puts a 64 KB buffer between a table's bytes and its stream, for reading or for writing but not
 * both in one object. bufferStart_ plus the place in the buffer gives the file position. Reading
 * refills until the size taken at opening is reached; writing flushes whenever the buffer is full.
 * A created file goes to the path of a TExportTarget, and Close has to flush, release the stream
 * and commit in that order.
 */
#include "VlxExtFile.h"

#include "SysExceptions.h"
#include "TFileStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::unique_ptr<TStream> OpenFileStream(const std::string& name, bool create)
{
    return std::make_unique<TFileStream>(name, create ? fmCreate : fmOpenRead | fmShareExclusive);
}

} // namespace

TExtFile::TStreamFactory& TExtFile::StreamFactory()
{
    static TStreamFactory factory = OpenFileStream;
    return factory;
}

// target_ is declared before stream_, so its path is ready when the stream is made. On destruction
// the stream goes first, before the target deletes the file.
TExtFile::TExtFile(const std::string& name, bool create)
    : name_(name), writing_(create), target_(create ? std::make_unique<TExportTarget>(name, name) : nullptr),
      stream_(StreamFactory()(target_ ? target_->WritePath() : name, create))
{
    buffer_.resize(kBufferSize);
    if (!writing_)
        size_ = stream_->GetSize();
}

TExtFile::~TExtFile() = default;

bool TExtFile::Refill(uint8_t& byte)
{
    if (writing_ || !stream_)
        return false;
    bufferStart_ += static_cast<int64_t>(filled_);
    next_ = 0;
    filled_ = 0;
    if (bufferStart_ >= size_)
        return false;
    // The end was ruled out above by size_, so a read that gives nothing here is an error, not the
    // end of the file.
    const int32_t n = stream_->Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
    if (n <= 0)
        throw EReadError("Stream read error");
    filled_ = static_cast<size_t>(n);
    byte = buffer_[next_++];
    return true;
}

void TExtFile::Rewind()
{
    if (writing_ || !stream_)
        return;
    stream_->Seek(0, soBeginning);
    bufferStart_ = 0;
    next_ = 0;
    filled_ = 0;
}

void TExtFile::Write(const char* data, size_t count)
{
    if (!writing_ || !stream_ || failed_)
        throw EWriteError("Stream write error");
    while (count > 0) {
        // With 65000 bytes buffered, 1000 more go in as 536, a flush, then 464. A full buffer is
        // flushed at once, so there is room on each pass.
        const size_t room = buffer_.size() - filled_;
        const size_t n = count < room ? count : room;
        std::memcpy(buffer_.data() + filled_, data, n);
        filled_ += n;
        data += n;
        count -= n;
        if (filled_ == buffer_.size())
            FlushBuffer();
    }
}

void TExtFile::FlushBuffer()
{
    if (failed_)
        throw EWriteError("Stream write error");
    if (!writing_ || !stream_ || filled_ == 0)
        return;
    const size_t count = filled_;
    // Emptied before the write, so bytes that failed are not written again; failed_ then blocks
    // later writes and makes Close abandon the file.
    filled_ = 0;
    bufferStart_ += static_cast<int64_t>(count);
    try {
        stream_->WriteBuffer(buffer_.data(), static_cast<int32_t>(count));
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void TExtFile::Close()
{
    if (!stream_)
        return;
    try {
        FlushBuffer();
    } catch (...) {
        Abandon();
        throw;
    }
    stream_.reset();
    if (target_)
        target_->Commit();
}

void TExtFile::Abandon()
{
    stream_.reset();
    if (target_)
        target_->Discard();
}

int64_t TExtFile::Position() const
{
    return bufferStart_ + static_cast<int64_t>(writing_ ? filled_ : next_);
}

int64_t TExtFile::Size() const
{
    return writing_ ? Position() : size_;
}
