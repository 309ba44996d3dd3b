// The language's file handles.
#include "VlxEasyFile.h"

#include <vector>

#include "FindFiles.h"
#include "SysExceptions.h"
#include "TFileStream.h"
#include "VlxCharTables.h"
#include "VlxCommon.h"
#include "VlxRamText.h"
#include "kxByteOrder.h"

namespace {

// A handle is the table index plus one. This entry stays empty, so no file can get the handle of
// the in-memory text.
constexpr size_t kReservedEntry = 254; // handle 255
// Below this table size, entries of closed files are not given out again, so an old handle raises
// an error instead of reaching another file.
constexpr size_t kReuseFrom = 1000;
const std::string kRamTextName = "RAMTEXT";

// Entries are emptied on close but not removed one by one, since that would shift the handles
// behind them.
std::vector<std::unique_ptr<TVlxEasyFile>>& Table()
{
    static std::vector<std::unique_ptr<TVlxEasyFile>> table;
    return table;
}

int32_t OpenCount()
{
    int32_t count = 0;
    for (const auto& entry : Table())
        count += entry ? 1 : 0;
    return count;
}

// The in-memory text reports through a status variable. This turns it into an engine error, so it
// has to follow directly on the call it checks.
void CheckRamText()
{
    if (RamTextStatus != 0)
        RaiseEngineMessage(RamTextStatus, {kRamTextName});
}

// Rejects zero, negative, too large and closed handles with error 37. With fileOnly set, handle
// 255 ends here too and fails on its empty entry. The lookup relies on RaiseEngineMessage not
// returning.
TVlxEasyFile& FileOf(int32_t handle)
{
    auto& table = Table();
    if (handle < 1 || static_cast<size_t>(handle) > table.size() || !table[static_cast<size_t>(handle) - 1])
        RaiseEngineMessage(37, {""});
    return *table[static_cast<size_t>(handle) - 1];
}

bool IsRamHandle(int32_t handle, bool fileOnly)
{
    return handle == VlxEasyFile::kRamTextHandle && !fileOnly;
}

// One character, or false at the end of the file.
bool ReadChar(TVlxEasyFile& file, char16_t& c)
{
    TFileStream& stream = file.Stream();
    if (file.Encoding >= 3) {
        uint8_t b[2];
        const int32_t n = stream.Read(b, 2);
        // No bytes is the normal end, while a single byte is half a character and raises error 2.
        if (n == 0)
            return false;
        if (n != 2)
            RaiseEngineMessage(2, {file.FileName});
        c = static_cast<char16_t>(kxLE::GetU16(b));
        return true;
    }
    char b;
    if (stream.Read(&b, 1) != 1)
        return false;
    if (file.Encoding == 1)
        b = OemToAnsiChar(b);
    // The step through uint8_t prevents sign extension: byte E9 becomes U+00E9, not U+FFE9.
    c = static_cast<char16_t>(static_cast<uint8_t>(b));
    return true;
}

std::string Encode(const TVlxEasyFile& file, const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * (file.Encoding >= 3 ? 2 : 1));
    for (char16_t c : text) {
        if (file.Encoding >= 3) {
            char unit[2];
            kxLE::PutU16(unit, c);
            bytes.append(unit, 2);
        } else {
            // Single-byte encodings store the low byte alone, so U+0141 is written as 41.
            const char low = static_cast<char>(c & 0xFF);
            bytes += file.Encoding == 1 ? AnsiToOemChar(low) : low;
        }
    }
    return bytes;
}

void WriteBytes(TVlxEasyFile& file, const std::string& bytes)
{
    try {
        // Empty text causes no write at all, and a short write counts as a failure.
        if (!bytes.empty()
            && file.Stream().Write(bytes.data(), static_cast<int32_t>(bytes.size()))
                != static_cast<int32_t>(bytes.size()))
            RaiseEngineMessage(3, {file.FileName});
    } catch (const EVlxEngine&) {
        // The error raised above passes on unchanged, while other exceptions become error 3.
        throw;
    } catch (const std::exception&) {
        RaiseEngineMessage(3, {file.FileName});
    }
}

} // namespace

TVlxEasyFile::TVlxEasyFile(const std::string& fileName, uint8_t encoding, std::unique_ptr<TFileStream> stream)
    : FileName(fileName), Encoding(encoding), stream_(std::move(stream))
{
}

TVlxEasyFile::~TVlxEasyFile() = default;

// Stream() must not be used after this call, because the pointer it follows is then empty.
bool TVlxEasyFile::CloseStream()
{
    try {
        stream_.reset();
    } catch (...) {
        return false;
    }
    return true;
}

namespace VlxEasyFile {

int32_t Open(const std::string& name, uint8_t encoding, int32_t mode)
{
    // The in-memory text takes no table entry. A mode other than 0, 1 or 2 just returns its
    // handle.
    if (IsRamTextName(name)) {
        if (mode == 1)
            RamTextRewind();
        else if (mode == 0 || mode == 2)
            RamTextReset();
        return kRamTextHandle;
    }
    std::unique_ptr<TFileStream> stream;
    try {
        if (mode == 0) {
            stream = std::make_unique<TFileStream>(name, fmCreate);
        } else if (mode == 1) {
            stream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
        } else if (mode == 2) {
            stream = std::make_unique<TFileStream>(name, fmOpenReadWrite | fmShareDenyWrite);
            // Appending needs the position at the end, or the first write would overwrite the
            // beginning.
            stream->Seek(0, soEnd);
        } else {
            stream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
        }
    } catch (const std::exception&) {
        RaiseEngineMessage(1, {name});
    }
    auto file = std::make_unique<TVlxEasyFile>(name, encoding, std::move(stream));
    auto& table = Table();
    // From this size on the lowest empty entry is reused. If there is none, the table simply
    // grows.
    if (table.size() >= kReuseFrom) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (i != kReservedEntry && !table[i]) {
                table[i] = std::move(file);
                return static_cast<int32_t>(i + 1);
            }
        }
    }
    // With 254 entries the next file would get handle 255. An empty entry goes in first, and the
    // file gets 256.
    if (table.size() == kReservedEntry)
        table.emplace_back(); // handle 255 stays the in-memory text
    table.push_back(std::move(file));
    return static_cast<int32_t>(table.size());
}

std::u16string Read(int32_t handle, int32_t count, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly)) {
        std::u16string text;
        // A count below 1 asks for the whole text.
        RamTextRead(text, count < 1 ? RamTextLength() : count);
        CheckRamText();
        return text;
    }
    TVlxEasyFile& file = FileOf(handle);
    std::u16string text;
    try {
        const int64_t left = file.Stream().GetSize() - file.Stream().GetPosition();
        // The remaining bytes become characters, two bytes each for UTF-16. An odd last byte is
        // left out: 5 bytes give 2 characters.
        int64_t chars = file.Encoding >= 3 ? left / 2 : left;
        if (count >= 1 && count < chars)
            chars = count;
        char16_t c;
        // A skipped Ctrl-Z still uses up the count, so the result can be shorter than requested.
        for (int64_t i = 0; i < chars && ReadChar(file, c); ++i)
            if (!(file.Encoding == 0 && c == 26))
                text += c;
    } catch (const EVlxEngine&) {
        throw;
    } catch (const std::exception&) {
        RaiseEngineMessage(2, {file.FileName});
    }
    return text;
}

// The end of the file gives an empty text, just as a blank line does, so callers need Eof to tell
// them apart.
std::u16string ReadLine(int32_t handle, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly)) {
        std::u16string text;
        RamTextReadLine(text, INT32_MAX);
        CheckRamText();
        return text;
    }
    TVlxEasyFile& file = FileOf(handle);
    std::u16string text;
    try {
        char16_t c;
        while (ReadChar(file, c)) {
            if (c == u'\r') {
                // The LF of a CR LF pair is dropped; any other character after a
                // lone CR starts the next line.
                char16_t next;
                // The position is kept so that a character read too far can be put back: from A CR
                // B the first call returns A and the next starts at B.
                const int64_t at = file.Stream().GetPosition();
                if (ReadChar(file, next) && next != u'\n')
                    file.Stream().Seek(at, soBeginning);
                break;
            }
            // A lone LF ends the line as well.
            if (c == u'\n')
                break;
            if (file.Encoding == 0 && c == 26)
                continue;
            text += c;
        }
    } catch (const EVlxEngine&) {
        throw;
    } catch (const std::exception&) {
        RaiseEngineMessage(2, {file.FileName});
    }
    return text;
}

void Write(int32_t handle, const std::u16string& text, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly)) {
        RamTextAppend(text);
        CheckRamText();
        return;
    }
    TVlxEasyFile& file = FileOf(handle);
    WriteBytes(file, Encode(file, text));
}

void WriteLn(int32_t handle, const std::u16string& text, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly)) {
        RamTextAppendLine(text);
        CheckRamText();
        return;
    }
    TVlxEasyFile& file = FileOf(handle);
    // Text and line end are encoded together and go out in one write.
    WriteBytes(file, Encode(file, text + u"\r\n"));
}

bool Eof(int32_t handle, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly))
        return RamTextEof();
    TVlxEasyFile& file = FileOf(handle);
    return file.Stream().GetPosition() >= file.Stream().GetSize();
}

void Close(int32_t handle, bool fileOnly)
{
    if (IsRamHandle(handle, fileOnly)) {
        RamTextSetReadMode();
        return;
    }
    // Called for its check alone, so that the index used next is valid.
    FileOf(handle);
    // The entry is emptied before the stream is closed, so the handle is invalid afterwards even
    // if closing fails.
    std::unique_ptr<TVlxEasyFile> file = std::move(Table()[static_cast<size_t>(handle) - 1]);
    const std::string name = file->FileName;
    if (!file->CloseStream())
        RaiseEngineMessage(10, {name});
}

int64_t FileSize(const std::string& name)
{
    if (IsRamTextName(name))
        return RamTextLength();
    TSearchRec rec;
    // The size comes from the directory entry, so the file need not be open. A name that is not
    // found gives -1.
    if (FindFirst(name, faAnyFile, rec) != 0)
        return -1;
    const int64_t size = rec.Size;
    FindClose(rec);
    return size;
}

int32_t FreeHandles()
{
    // Counts down from 100: three open files give 97, and more than 100 give a negative number.
    return 100 - OpenCount();
}

void CloseAll()
{
    // Handles start again at 1 after this, so handles from before must not be kept.
    Table().clear();
}

} // namespace VlxEasyFile
