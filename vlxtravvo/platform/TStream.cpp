/*
 * Builds whole-buffer transfers, size queries and copying on the virtual calls Read, Write and
 * Seek. TMemoryStream implements these over a byte vector with one position shared by reading and
 * writing. Read and Write may fall short without an exception; ReadBuffer and WriteBuffer are the
 * calls that raise.
 */
#include "TStream.h"

#include "SysExceptions.h"

#include <algorithm>
#include <cstring>

// Finds the size by seeking to the end, so the old position is saved first and restored
// afterwards.
int64_t TStream::GetSize()
{
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int32_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // An empty source leaves count at 0, so the loop below is skipped and the answer is 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    const int64_t total = count;
    // Copies in blocks of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 65536)));
    while (count > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    const int64_t available = static_cast<int64_t>(data_.size()) - position_;
    if (count <= 0 || available <= 0 || position_ < 0)
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    const int64_t end = position_ + count;
    // Writing 3 bytes at position 10 of a 4-byte stream grows it to 13, with bytes 4 to 9 zero.
    if (end > static_cast<int64_t>(data_.size()))
        data_.resize(static_cast<size_t>(end), 0);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

// The result is not clamped: a position below 0 or past the end is kept, and Read then gives 0.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case soBeginning:
        position_ = offset;
        break;
    case soCurrent:
        position_ += offset;
        break;
    case soEnd:
        position_ = static_cast<int64_t>(data_.size()) + offset;
        break;
    }
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        size = 0;
    data_.resize(static_cast<size_t>(size), 0);
    if (position_ > size)
        position_ = size;
}

void TMemoryStream::Clear()
{
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    SetSize(size);
    if (size > 0)
        source.ReadBuffer(data_.data(), static_cast<int32_t>(size));
    position_ = 0;
}

// Writes from the first byte whatever the current position, which stays where it is.
void TMemoryStream::SaveToStream(TStream& target) const
{
    if (!data_.empty())
        target.WriteBuffer(data_.data(), static_cast<int32_t>(data_.size()));
}
