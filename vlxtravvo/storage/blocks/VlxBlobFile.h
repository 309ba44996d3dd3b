// The blob file of a table (".blb"): byte values of blob columns, and the
// UTF-16 code units of wide-memo columns. The first block of a value holds
// its total length at offset 4 and data from offset 8; further blocks carry
// data from offset 4, exactly as many blocks as the length needs.
#pragma once

#include "VlxBlockedBinaryFile.h"

class TVlxBlobFile : public TVlxBlockedBinaryFile {
public:
    static constexpr int32_t DefaultBlobBlockSize = 512;

    explicit TVlxBlobFile(TVlxClientStorage* storage);

    void DescribeBlock(TVlxBlockTableEntry& entry) override;
    int32_t ReadString(int32_t firstBlock, std::string& bytes) override;
    int32_t WriteString(int32_t oldFirstBlock, const std::string& bytes) override;
    int32_t DeleteChain(int32_t firstBlock) override;
    int32_t CheckChains() override { return 0; }

    // Writes length bytes as a new chain, then frees the old one; the new
    // first block, 0 for length 0.
    int32_t WriteData(int32_t oldFirstBlock, const void* data, int32_t length);
    // The total length of the value.
    int32_t GetBlobSize(int32_t firstBlock);
    // The first two bytes of the value as a little-endian word; 0 for a
    // value shorter than two bytes.
    int32_t GetBlobTypeWord(int32_t firstBlock);

private:
    // Reads the first block of a value into the block buffer and checks its
    // length against what the file can hold.
    int32_t ReadFirstBlock(int32_t firstBlock, ChainGuard& guard, int32_t& length);
};
