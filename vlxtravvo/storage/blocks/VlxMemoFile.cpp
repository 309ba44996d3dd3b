/*
 * Reads, measures, frees and writes text values held in chains of blocks. Reading, measuring and
 * freeing share one walk, ForEachChainBlock, which loads a block at a time into blockBuffer_ and
 * hands its text to a callback. Writing builds each block in that same buffer, passes it to
 * AppendChainBlock and leaves the exchange of old and new chain to FinishWrite. Since the buffer
 * is shared, text handed to a callback is gone once the next block is read.
 */
#include "VlxMemoFile.h"

#include "VlxCharTables.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr uint8_t EndOfText = 26;

bool EndsText(uint8_t c)
{
    return c == 0 || c == EndOfText;
}
} // namespace

TVlxMemoFile::TVlxMemoFile(TVlxClientStorage* storage)
    : TVlxBlockedBinaryFile(storage, true, MemoBlockSize, MemoDamaged)
{
}

void TVlxMemoFile::DescribeBlock(TVlxBlockTableEntry& entry)
{
    entry.Length = -1;
    entry.EndsChain = false;
    for (int32_t i = 4; i < blockSize_; ++i) {
        if (EndsText(blockBuffer_[size_t(i)])) {
            entry.EndsChain = true;
            break;
        }
    }
}

int32_t TVlxMemoFile::ForEachChainBlock(int32_t firstBlock, const BlockVisitor& visit)
{
    if (blockBuffer_.empty())
        return ReadFailure;
    ChainGuard guard(ChainLimit());
    const int32_t area = blockSize_ - 4;
    int32_t block = firstBlock;
    for (;;) {
        // The first block is checked too. A cycle 1 -> 2 -> 1 stops at the second visit to block 1
        // instead of looping for good.
        if (!guard.Visit(block))
            return MarkDamaged(MemoDamaged);
        const int32_t result = ReadBlock(block, blockBuffer_.data());
        if (result < 0)
            return result;
        const uint8_t* data = blockBuffer_.data() + 4;
        int32_t length = 0;
        while (length < area && !EndsText(data[length]))
            ++length;
        // The visitor runs before the length test, so the final part of the text is delivered as
        // well. The next pointer of a block that ends the text is not followed.
        if (!visit(block, data, length) || length < area)
            return 0;
        // A next of 0x10000000 is masked to 0, which the guard then refuses.
        block = GetInt(blockBuffer_.data(), 0) & BlockNoMask;
    }
}

int32_t TVlxMemoFile::ReadText(int32_t firstBlock, std::string& text, bool lineBreaksAsSpaces,
                               int32_t maxLength)
{
    text.clear();
    if (firstBlock == 0)
        return 0;
    const size_t limit = maxLength < 0 ? size_t(std::numeric_limits<int32_t>::max()) : size_t(maxLength);
    std::string result;
    const int32_t walked = ForEachChainBlock(firstBlock, [&](int32_t, const uint8_t* data, int32_t length) {
        // Runs without a line break go in one piece each.
        const char* bytes = reinterpret_cast<const char*>(data);
        int32_t i = 0;
        while (i < length) {
            int32_t end = i;
            while (end < length && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            const size_t room = limit - std::min(limit, result.size());
            const size_t run = size_t(end - i);
            result.append(bytes + i, std::min(run, room));
            if (run > room)
                return false;
            if (end == length)
                break;
            if (result.size() >= limit)
                return false;
            if (bytes[end] == '\n')
                result += ' ';
            else
                result += lineBreaksAsSpaces ? " " : "\r\n";
            i = end + 1;
        }
        return result.size() < limit;
    });
    if (walked < 0)
        return walked;
    // A CR LF added one short of the limit overshoots by one, so both characters go: with limit 2,
    // "a" plus CR LF is 3 long and becomes "a". A space cannot overshoot.
    if (result.size() > limit)
        result.resize(result.size() - 2);
    if (Level < 2)
        OemToAnsiStr(result);
    text = std::move(result);
    return 0;
}

int32_t TVlxMemoFile::ReadString(int32_t firstBlock, std::string& text)
{
    return ReadText(firstBlock, text, false, -1);
}

int32_t TVlxMemoFile::GetMemoLength(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    int64_t total = 0;
    const int32_t walked = ForEachChainBlock(firstBlock, [&](int32_t, const uint8_t* data, int32_t length) {
        total += length;
        // A stored CR counts twice because reading expands it to CR LF: "a", CR, "b", CR, "c" is 5
        // bytes and gives 7.
        for (int32_t i = 0; i < length; ++i)
            if (data[i] == '\r')
                ++total;
        return true;
    });
    if (walked < 0)
        return walked;
    return total > std::numeric_limits<int32_t>::max() ? MarkDamaged(MemoDamaged) : int32_t(total);
}

int32_t TVlxMemoFile::DeleteChain(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    int32_t last = 0;
    const int32_t walked = ForEachChainBlock(firstBlock, [&](int32_t block, const uint8_t*, int32_t) {
        last = block;
        return true;
    });
    if (walked < 0)
        return walked;
    // After the walk the buffer still holds the chain's last block, so setting its next joins the
    // whole chain to the free one: freeing 1 -> 2 with first free 3 gives 1 -> 2 -> 3. The head
    // moves after this write has succeeded.
    PutInt(blockBuffer_.data(), 0, firstFree_);
    const int32_t result = WriteBlock(last, blockBuffer_.data());
    if (result < 0)
        return result;
    firstFree_ = firstBlock;
    return WriteHeader();
}

int32_t TVlxMemoFile::WriteString(int32_t oldFirstBlock, const std::string& text)
{
    if (damaged_)
        return MemoDamaged;
    if (blockBuffer_.empty())
        return WriteFailure;
    std::vector<int32_t> written;
    int32_t result = 0;
    if (!text.empty()) {
        uint8_t* buffer = blockBuffer_.data();
        const int32_t area = blockSize_ - 4;
        int32_t position = 0;
        auto append = [&](bool last) {
            result = AppendChainBlock(buffer, last);
            if (result < 0)
                return false;
            written.push_back(result);
            std::memset(buffer, 0, size_t(blockSize_));
            position = 0;
            return true;
        };
        std::memset(buffer, 0, size_t(blockSize_));
        bool ok = true;
        for (size_t i = 0; i < text.size() && ok; ++i) {
            char c = text[i];
            if (c == '\n') {
                c = '\r';
            } else if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else if (Level < 2) {
                c = AnsiToOemChar(c);
            }
            buffer[4 + position++] = uint8_t(c);
            if (position == area)
                ok = append(false);
        }
        if (ok) {
            // A full block has already been appended and position reset, so there is room for the
            // 0. A text of exactly 252 characters therefore gets a second block.
            buffer[4 + position] = 0;
            append(true);
        }
    }
    return FinishWrite(oldFirstBlock, result, written);
}
