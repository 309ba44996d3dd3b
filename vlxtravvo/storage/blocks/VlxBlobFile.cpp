/*
 * Stores blob values as chains of fixed-size blocks on top of the base class, which supplies block
 * access, the free list and the header. A value's length alone decides how many blocks are
 * followed, so the link in its last block is not used when reading. Reads pass through
 * ReadFirstBlock, and each further link is checked by the same ChainGuard. The methods share one
 * block buffer, so a link must be taken out before the next block is loaded.
 */
#include "VlxBlobFile.h"

#include <algorithm>
#include <cstring>

// The block size is not fixed: 512 applies to new files, and opening a file takes the size from
// its header.
TVlxBlobFile::TVlxBlobFile(TVlxClientStorage* storage)
    : TVlxBlockedBinaryFile(storage, false, DefaultBlobBlockSize, BlobDamaged)
{
}

// Expects ReadBlockTable to have loaded the block. Offset 4 is a length only in a value's first
// block; in later blocks it is data.
void TVlxBlobFile::DescribeBlock(TVlxBlockTableEntry& entry)
{
    entry.Length = GetInt(blockBuffer_.data(), 4);
    entry.EndsChain = false;
}

int32_t TVlxBlobFile::ReadFirstBlock(int32_t firstBlock, ChainGuard& guard, int32_t& length)
{
    length = 0;
    if (blockBuffer_.empty())
        return BlockSizeValid() ? ReadFailure : MarkDamaged(BlobDamaged);
    if (!guard.Visit(firstBlock))
        return MarkDamaged(BlobDamaged);
    const int32_t result = ReadBlock(firstBlock, blockBuffer_.data());
    if (result < 0)
        return result;
    length = GetInt(blockBuffer_.data(), 4);
    // A chain has at most as many blocks as the file holds.
    const int32_t limit = ChainLimit();
    // The first block gives up 8 bytes, later ones 4: with 512-byte blocks and a limit of 3, 504 +
    // 2 * 508 = 1520. Checking this here keeps a damaged length from sizing the string in
    // ReadString. The sum is 64-bit so that large files do not overflow it.
    const int64_t capacity = int64_t(blockSize_ - 8) + int64_t(limit - 1) * (blockSize_ - 4);
    if (length < 0 || length > capacity)
        return MarkDamaged(BlobDamaged);
    return 0;
}

int32_t TVlxBlobFile::ReadString(int32_t firstBlock, std::string& bytes)
{
    bytes.clear();
    if (firstBlock == 0)
        return 0;
    ChainGuard guard(ChainLimit());
    int32_t length = 0;
    const int32_t first = ReadFirstBlock(firstBlock, guard, length);
    if (first < 0)
        return first;
    // Filled apart from the result, so bytes stays empty when a later block fails.
    std::string value(size_t(length), '\0');
    int32_t copied = std::min(length, blockSize_ - 8);
    std::memcpy(value.data(), blockBuffer_.data() + 8, size_t(copied));
    while (copied < length) {
        const int32_t next = GetInt(blockBuffer_.data(), 0);
        if (!guard.Visit(next))
            return MarkDamaged(BlobDamaged);
        const int32_t result = ReadBlock(next, blockBuffer_.data());
        if (result < 0)
            return result;
        const int32_t piece = std::min(length - copied, blockSize_ - 4);
        std::memcpy(value.data() + copied, blockBuffer_.data() + 4, size_t(piece));
        copied += piece;
    }
    bytes = std::move(value);
    return 0;
}

int32_t TVlxBlobFile::WriteString(int32_t oldFirstBlock, const std::string& bytes)
{
    return WriteData(oldFirstBlock, bytes.data(), int32_t(bytes.size()));
}

// The old chain is freed only after the new one is complete, so a failed write keeps the old
// value. With length 0 the loop does not run and no block is taken. The data must not lie in the
// block buffer, which is cleared first.
int32_t TVlxBlobFile::WriteData(int32_t oldFirstBlock, const void* data, int32_t length)
{
    if (damaged_)
        return BlobDamaged;
    if (blockBuffer_.empty())
        return WriteFailure;
    if (length < 0)
        return WriteFailure;
    std::vector<int32_t> written;
    int32_t result = 0;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint8_t* buffer = blockBuffer_.data();
    std::memset(buffer, 0, size_t(blockSize_));
    PutInt(buffer, 4, length);
    int32_t offset = 8;
    int32_t copied = 0;
    while (copied < length) {
        const int32_t piece = std::min(length - copied, blockSize_ - offset);
        std::memcpy(buffer + offset, source + copied, size_t(piece));
        copied += piece;
        // Fills in the link at offset 0, naming the block the next call will hand out, so nothing
        // else may take a block until the chain is finished.
        result = AppendChainBlock(buffer, copied == length);
        if (result < 0)
            break;
        written.push_back(result);
        // Clearing keeps bytes of the previous piece out of the unused end of a short last block.
        std::memset(buffer, 0, size_t(blockSize_));
        offset = 4;
    }
    return FinishWrite(oldFirstBlock, result, written);
}

// Splices the whole chain onto the free list by rewriting just its last block. With chain 5, 9 and
// first free block 12, block 9 is linked to 12 and 5 becomes the first free block. The list head
// changes only after that write succeeds.
int32_t TVlxBlobFile::DeleteChain(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    ChainGuard guard(ChainLimit());
    int32_t length = 0;
    int32_t result = ReadFirstBlock(firstBlock, guard, length);
    if (result < 0)
        return result;
    int32_t last = firstBlock;
    int64_t capacity = blockSize_ - 8;
    while (capacity < length) {
        last = GetInt(blockBuffer_.data(), 0);
        if (!guard.Visit(last))
            return MarkDamaged(BlobDamaged);
        result = ReadBlock(last, blockBuffer_.data());
        if (result < 0)
            return result;
        capacity += blockSize_ - 4;
    }
    PutInt(blockBuffer_.data(), 0, firstFree_);
    result = WriteBlock(last, blockBuffer_.data());
    if (result < 0)
        return result;
    firstFree_ = firstBlock;
    return WriteHeader();
}

int32_t TVlxBlobFile::GetBlobSize(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    ChainGuard guard(ChainLimit());
    int32_t length = 0;
    const int32_t result = ReadFirstBlock(firstBlock, guard, length);
    return result < 0 ? result : length;
}

int32_t TVlxBlobFile::GetBlobTypeWord(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    ChainGuard guard(ChainLimit());
    int32_t length = 0;
    const int32_t result = ReadFirstBlock(firstBlock, guard, length);
    if (result < 0)
        return result;
    if (length < 2)
        return 0;
    // A word is never negative, so it cannot be confused with an error code; bytes 0x34 0x12 give
    // 0x1234.
    return kxLE::GetU16(&blockBuffer_[8]);
}
