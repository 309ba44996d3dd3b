// Memo files of dBase tables.
//
// Written (".dbt", dBase III form): blocks of 512 bytes; block 0 holds the
// next free block (4 bytes, little-endian) and zeros.  A memo starts at a
// block boundary; its text (line ends CR LF) is followed by 0x1A bytes up to
// the end of its last block, so it takes length / 512 + 1 blocks.
//
// Read: the data file's name with its last three characters replaced by
// "DBT", else "FPT" (letter case is resolved by the file layer).
//   DBT: 512-byte blocks; with version 0x8B the first block starts with an
//        8-byte header whose bytes 4..7 hold the length (little-endian,
//        counting the header).
//   FPT: the block size of the file header (bytes 6..7, big-endian; 64 when
//        0); each memo starts with an 8-byte header whose bytes 4..7 hold
//        the text's length (big-endian).
// The text ends at a byte 0 or 0x1A, when the stored length is used up, or
// at the end of the file; a block or length pointing past the file ends it
// there.  CR becomes CR LF; an LF after a CR is dropped, a lone LF becomes
// CR LF.
#include "VlxDBase.h"

#include "VlxTextLines.h"
#include "WinFiles.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kReadChunk = 16 * 1024;

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t BigEndian16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

bool ReadExactly(TVlxDBaseFile& file, void* buffer, int64_t position, int32_t count)
{
    return file.FileSystem->ReadAt(file.MemoHandle, buffer, position, count) == count;
}

void LookForMemoFile(TVlxDBaseFile& file)
{
    file.MemoLookedFor = true;
    if (!file.FileSystem || file.FileName.size() < 3)
        return;
    const std::string base = file.FileName.substr(0, file.FileName.size() - 3);
    const uint32_t mode = fmOpenRead | fmShareDenyWrite;
    file.MemoHandle = file.FileSystem->OpenFile(base + "DBT", static_cast<int32_t>(mode));
    if (file.MemoHandle >= 0) {
        file.MemoKind = 1;
        file.MemoBlockSize = VlxDBase::kDbtBlockSize;
    } else {
        file.MemoHandle = file.FileSystem->OpenFile(base + "FPT", static_cast<int32_t>(mode));
        if (file.MemoHandle < 0) {
            file.MemoHandle = -1;
            return;
        }
        file.MemoKind = 0;
        file.MemoBlockSize = VlxDBase::kFptDefaultBlockSize;
    }
    file.MemoOpen = true;
    file.MemoSize = file.FileSystem->GetFileSize(file.MemoHandle);
    uint8_t header[8];
    if (file.MemoKind == 0 && file.MemoSize >= 8 && ReadExactly(file, header, 0, 8)) {
        const uint16_t blockSize = BigEndian16(header + 6);
        if (blockSize != 0)
            file.MemoBlockSize = blockSize;
    }
}

} // namespace

namespace VlxDBase {

int32_t WriteMemoHeader(TVlxDBaseFile& file)
{
    if (!file.MemoOpen || !file.FileSystem)
        return -kErrWrite;
    uint8_t block[kDbtBlockSize] = {};
    kxLE::PutU32(block, static_cast<uint32_t>(file.NextFreeBlock));
    if (file.FileSystem->WriteAt(file.MemoHandle, block, 0, kDbtBlockSize) != kDbtBlockSize)
        return -kErrWrite;
    return 0;
}

int32_t WriteMemo(TVlxDBaseFile& file, const std::string& text)
{
    if (!file.MemoOpen || !file.FileSystem || file.NextFreeBlock < 1)
        return -kErrWrite;
    std::string bytes = JoinTextLines(SplitTextLines(text));
    const int64_t blocks = static_cast<int64_t>(bytes.size()) / kDbtBlockSize + 1;
    if (file.NextFreeBlock + blocks > INT32_MAX || blocks * kDbtBlockSize > INT32_MAX)
        return -kErrWrite;
    bytes.resize(static_cast<size_t>(blocks * kDbtBlockSize), static_cast<char>(kFileEnd));
    const int32_t first = file.NextFreeBlock;
    const int32_t count = static_cast<int32_t>(bytes.size());
    if (file.FileSystem->WriteAt(file.MemoHandle, bytes.data(), int64_t(first) * kDbtBlockSize, count)
        != count)
        return -kErrWrite;
    file.NextFreeBlock = static_cast<int32_t>(first + blocks);
    if (WriteMemoHeader(file) != 0)
        return -kErrWrite;
    return first;
}

std::string ReadMemo(TVlxDBaseFile& file, int64_t firstBlock)
{
    if (firstBlock <= 0)
        return std::string();
    if (!file.MemoLookedFor)
        LookForMemoFile(file);
    if (!file.MemoOpen || file.MemoBlockSize < 1 || firstBlock > file.MemoSize / file.MemoBlockSize)
        return std::string();
    int64_t position = firstBlock * file.MemoBlockSize;
    int64_t left = file.MemoSize - position;
    const bool dBase4 = file.MemoKind == 1 && file.Version() == kVersionDBase4Memo;
    if (file.MemoKind == 0 || dBase4) {
        uint8_t header[8];
        if (left < 8 || !ReadExactly(file, header, position, 8))
            return std::string();
        int64_t length
            = file.MemoKind == 0 ? int64_t(BigEndian32(header + 4)) : int64_t(kxLE::GetU32(header + 4)) - 8;
        position += 8;
        left = std::min(left - 8, std::max<int64_t>(length, 0));
    }

    std::string text;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<int64_t>(left, 0, kReadChunk)));
    bool afterCr = false;
    while (left > 0) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, kReadChunk));
        const int32_t got = file.FileSystem->ReadAt(file.MemoHandle, chunk.data(), position, want);
        if (got <= 0)
            break;
        for (int32_t i = 0; i < got; ++i) {
            const uint8_t c = chunk[static_cast<size_t>(i)];
            if (c == 0 || c == kFileEnd)
                return text;
            if (c == '\r') {
                text += "\r\n";
            } else if (c == '\n') {
                if (!afterCr)
                    text += "\r\n";
            } else {
                text += static_cast<char>(c);
            }
            afterCr = c == '\r';
        }
        position += got;
        left -= got;
    }
    return text;
}

int32_t CloseMemoFile(TVlxDBaseFile& file)
{
    if (!file.MemoOpen)
        return 0;
    // A memo file found for reading is left as it is.
    const int32_t result = file.MemoLookedFor ? 0 : WriteMemoHeader(file);
    if (file.FileSystem && file.MemoHandle >= 0)
        file.FileSystem->CloseFile(file.MemoHandle);
    file.MemoHandle = -1;
    file.MemoOpen = false;
    return result;
}

} // namespace VlxDBase
