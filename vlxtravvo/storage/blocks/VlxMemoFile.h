// The memo file of a table (".mmo"): 8-bit text values in chains of
// 256-byte blocks. A block's text starts at offset 4 and ends at the first
// byte 0 or 26; a block without such a byte is full and the text goes on in
// the next block. Line ends are stored as a single CR.
#pragma once

#include "VlxBlockedBinaryFile.h"

#include <functional>

class TVlxMemoFile : public TVlxBlockedBinaryFile {
public:
    static constexpr int32_t MemoBlockSize = 256;

    explicit TVlxMemoFile(TVlxClientStorage* storage);

    void DescribeBlock(TVlxBlockTableEntry& entry) override;
    int32_t ReadString(int32_t firstBlock, std::string& text) override;
    int32_t WriteString(int32_t oldFirstBlock, const std::string& text) override;
    int32_t DeleteChain(int32_t firstBlock) override;
    // Chains are checked by the table over ReadBlockTable.
    int32_t CheckChains() override { return 0; }
    // The length of the text with CR LF line ends.
    int32_t GetMemoLength(int32_t firstBlock) override;

    // The text with CR LF line ends (or a space for each line end when
    // lineBreaksAsSpaces), at most maxLength characters (no limit when
    // negative).
    int32_t ReadText(int32_t firstBlock, std::string& text, bool lineBreaksAsSpaces, int32_t maxLength);

private:
    // Receives each block of a chain and the length of its text; answers
    // false to stop the walk.
    using BlockVisitor = std::function<bool(int32_t block, const uint8_t* data, int32_t length)>;
    // Walks the chain; the block buffer holds the last block visited.
    int32_t ForEachChainBlock(int32_t firstBlock, const BlockVisitor& visit);
};
