// The memory buffer of whole files and variable save data.
#include "VlxRamFile.h"

#include <cstring>

#include "WinError.h"
#include "WinFiles.h"

// One buffer and one position serve all routines here, so a new load or allocation ends the use of
// the previous contents.
TRamFileBuffer RamFile;
int16_t RamIOResult = 0;

namespace {

int16_t SystemError()
{
    // Code 5, access denied, stands in when the system has set no error, so that the failure is
    // not reported as 0.
    const uint32_t code = GetLastError();
    return static_cast<int16_t>(code != 0 ? code : 5);
}

} // namespace

void RamFileLoad(const std::string& fileName)
{
    RamIOResult = 0;
    const THandle handle = FileOpen(fileName, fmOpenRead | fmShareDenyNone);
    if (handle == INVALID_HANDLE_VALUE) {
        RamIOResult = SystemError();
        return;
    }
    const int64_t size = GetFileSize64(handle);
    if (size < 0 || size > kRamFileMaxSize) {
        // The system error is fetched before the handle is closed, because closing may change it.
        RamIOResult = size < 0 ? SystemError() : 1;
        FileClose(handle);
        return;
    }
    // The file is read into a local buffer that replaces RamFile only when complete, so a failed
    // load leaves the earlier contents in place.
    TRamFileBuffer buffer;
    buffer.Data.resize(static_cast<size_t>(size));
    // An empty file skips the read and still counts as loaded.
    const int32_t read = size > 0 ? FileReadAt(handle, buffer.Data.data(), 0, static_cast<int32_t>(size)) : 0;
    FileClose(handle);
    if (read != size) {
        RamIOResult = SystemError();
        return;
    }
    buffer.Loaded = true;
    RamFile = std::move(buffer);
}

void RamBufferAllocate(int32_t size, const std::string& writeBackName)
{
    RamIOResult = 0;
    RamFile = TRamFileBuffer();
    // A negative size gives an empty buffer, and the bytes start as zero.
    RamFile.Data.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
    RamFile.Loaded = true;
    RamFile.WriteBackName = writeBackName;
}

std::string RamFileReadLine(int32_t width, uint8_t& kind)
{
    const auto size = static_cast<int32_t>(RamFile.Data.size());
    const auto* data = reinterpret_cast<const char*>(RamFile.Data.data());
    const int32_t p0 = RamFile.Position;
    int32_t p = p0;
    // Stops at a CR, at the end of the data or after width characters. The width must be at least
    // 2, since the cut below advances by width - 1.
    while (p < size && data[p] != '\r' && p - p0 < width)
        ++p;
    std::string line;
    if (width > 0 && p - p0 == width) {
        int32_t blank = p - 1;
        // Looks back for the last blank: with width 10, \"hello world\" gives \"hello\", and the
        // next line starts at \"world\". A blank in the first place is ignored, as it would give
        // an empty line.
        while (blank > p0 && data[blank] != ' ')
            --blank;
        if (blank > p0) {
            line.assign(data + p0, static_cast<size_t>(blank - p0));
            p = blank + 1;
            kind = 1;
        } else {
            // Without a blank, width - 1 characters are taken: width 5 cuts \"abcdefgh\" after
            // \"abcd\".
            line.assign(data + p0, static_cast<size_t>(width - 1));
            p = p0 + width - 1;
            kind = 2;
        }
    } else {
        line.assign(data + p0, static_cast<size_t>(p - p0));
        if (p < size)
            ++p; // the CR
        kind = 0;
    }
    // Drops the LF of a CR LF pair, which would otherwise begin the next line.
    if (p < size && data[p] == '\n')
        ++p;
    RamFile.Position = p;
    return line;
}

bool RamFileAtEnd()
{
    // A buffer that is not loaded counts as being at its end, so a read loop stops after a failed
    // first load.
    return !RamFile.Loaded || RamFile.Position >= static_cast<int32_t>(RamFile.Data.size());
}

void RamFileFree(bool writeBack)
{
    RamIOResult = 0;
    if (RamFile.Loaded && writeBack && !RamFile.WriteBackName.empty()) {
        const THandle handle = FileCreate(RamFile.WriteBackName);
        if (handle == INVALID_HANDLE_VALUE) {
            RamIOResult = SystemError();
        } else {
            // Only the bytes up to the position are written, not the unused rest. Position 0
            // leaves an empty file.
            if (RamFile.Position > 0
                && FileWrite(handle, RamFile.Data.data(), RamFile.Position) != RamFile.Position)
                RamIOResult = SystemError();
            FileClose(handle);
        }
    }
    // The contents are released even if writing failed, and RamIOResult keeps the error.
    RamFile = TRamFileBuffer();
}

void RamBufferRead(void* destination, int32_t count)
{
    // The subtraction is done in 64 bits. A request that does not fit copies nothing and leaves
    // the position alone.
    if (count < 0 || static_cast<int64_t>(RamFile.Data.size()) - RamFile.Position < count) {
        // Success does not clear this code, so an error lasts through a series of calls until a
        // load, allocation or free resets it.
        RamIOResult = 2;
        return;
    }
    if (count > 0)
        std::memcpy(destination, RamFile.Data.data() + RamFile.Position, static_cast<size_t>(count));
    RamFile.Position += count;
}

void RamBufferWrite(const void* source, int32_t count)
{
    if (count < 0 || static_cast<int64_t>(RamFile.Data.size()) - RamFile.Position < count) {
        RamIOResult = 2;
        return;
    }
    if (count > 0)
        std::memcpy(RamFile.Data.data() + RamFile.Position, source, static_cast<size_t>(count));
    RamFile.Position += count;
}

std::string RamBufferReadString()
{
    // A string is stored as a 4-byte length followed by its characters, without a terminator.
    int32_t length = 0;
    RamBufferRead(&length, 4);
    if (RamIOResult != 0 || length < 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    RamBufferRead(text.data(), length);
    if (RamIOResult != 0)
        return std::string();
    return text;
}

void RamBufferWriteString(const std::string& text)
{
    const auto length = static_cast<int32_t>(text.size());
    // Length and text are checked together, so that no length is written without its text: 5
    // characters need 9 free bytes.
    if (static_cast<int64_t>(RamFile.Data.size()) - RamFile.Position < int64_t(length) + 4) {
        RamIOResult = 2;
        return;
    }
    RamBufferWrite(&length, 4);
    RamBufferWrite(text.data(), length);
}
