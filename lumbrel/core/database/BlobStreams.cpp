/*
 * Lets stream code read from and append to bytes held in memory.
 */
#include "BlobStreams.h"

#include <algorithm>
#include <cstring>

wxFileOffset InputBlobStream::TellI() const
{
    if (m_position >= m_data.size())
        return wxInvalidOffset;
    return static_cast<wxFileOffset>(m_position);
}

size_t InputBlobStream::OnSysRead(void* buffer, size_t size)
{
    // The inner min keeps the subtraction from wrapping below zero should the position lie past
    // the end.
    const size_t count = std::min(size, m_data.size() - std::min(m_position, m_data.size()));
    if (count > 0)
        std::memcpy(buffer, m_data.data() + m_position, count);
    m_position += count;
    m_lastRead = count;
    // With 10 bytes left, a request for 16 gives 10 and no error; the next one reports the end.
    if (count == 0 && size > 0)
        m_lasterror = wxSTREAM_EOF;
    return count;
}

size_t OutputBlobStream::OnSysWrite(const void* buffer, size_t size)
{
    m_data.append(static_cast<const char*>(buffer), size);
    return size;
}
