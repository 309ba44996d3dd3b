// The block files of a table's memo and blob values: a header block and a
// chain of fixed-size blocks per value, with a chain of freed blocks for
// reuse. TVlxBlockedBinaryFile is the layout and allocator shared by the
// memo file and the blob file.
//
// Layout (little-endian int32): block n starts at n x block size. Block 0
// holds {first free block, block count, block size} in clear; every other
// block starts with its next block (-1 ends a chain; block numbers use the
// low 28 bits) and passes whole through the table's encryption.
//
// Results are 0 or a block number on success and a negated engine message
// number on failure: -2 read failure, -3 create or write failure, -112 memo
// file damaged, -113 blob file damaged (also a broken free chain in either
// kind), -156 the file cannot grow any more.
#pragma once

#include "SysObject.h"
#include "kxByteOrder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TVlxClientStorage;
class TVlxEncryption;
class TVlxStoragePageSite;

// One block of the file as the table's check sees it.
struct TVlxBlockTableEntry {
    int32_t Length = 0;      // blob: the length field of the block; memo: -1
    int32_t Next = 0;        // the block's next pointer
    int32_t OwnerRecord = 0; // filled by the check: -1 free, else a record
    int32_t OwnerColumn = 0;
    bool EndsChain = false; // memo: the block holds the text's end
};

class TVlxBlockedBinaryFile : public TObject {
public:
    static constexpr int32_t ReadFailure = -2;
    static constexpr int32_t WriteFailure = -3;
    static constexpr int32_t MemoDamaged = -112;
    static constexpr int32_t BlobDamaged = -113;
    static constexpr int32_t FileTooLarge = -156;
    static constexpr int32_t MaxBlockSize = 65768;
    // The header's three fields must fit in block 0.
    static constexpr int32_t MinBlockSize = 12;
    static constexpr int32_t BlockNoMask = 0x0FFFFFFF;
    static constexpr int32_t MaxBlockNo = BlockNoMask - 1;

    // Takes ownership of the storage (its FileName set by the owner).
    explicit TVlxBlockedBinaryFile(TVlxClientStorage* storage, bool fixedBlockSize, int32_t blockSize,
                                   int32_t damagedCode);
    ~TVlxBlockedBinaryFile() override;
    TVlxBlockedBinaryFile(const TVlxBlockedBinaryFile&) = delete;
    TVlxBlockedBinaryFile& operator=(const TVlxBlockedBinaryFile&) = delete;

    // Ignored by a file of fixed block size.
    void SetBlockSize(int32_t size);
    // Not owned; nullptr keeps the blocks in clear.
    void SetEncryption(TVlxEncryption* encryption) { encryption_ = encryption; }

    // The table level; below 2 memo text is kept in the OEM character set.
    int16_t Level = 0;

    int32_t CreateFile();
    int32_t Open(bool readOnly, bool exclusive);
    int32_t ReadHeader();
    int32_t WriteHeader();
    void Close();
    int32_t Empty();
    // Writes the dirty pages; a failure raises EVlxPageManager.
    void Flush();
    int64_t GetFileSize();
    int32_t DiscardChanges();
    int32_t Resync();
    void ReopenFile();

    // buffer: block-size bytes, in clear.
    int32_t ReadBlock(int32_t n, uint8_t* buffer);
    int32_t WriteBlock(int32_t n, uint8_t* buffer);
    // Writes the buffer as the next block of a chain being written; the
    // buffer's next pointer is set here. The header is not written.
    int32_t AppendChainBlock(uint8_t* buffer, bool last);
    // Entries of blocks 1..count; 1 when the file holds fewer blocks than
    // the header's count.
    int32_t ReadBlockTable(std::vector<TVlxBlockTableEntry>& entries, int32_t& count, int32_t& firstFree);
    // The length of the value as ReadString gives it; 0 for block 0.
    virtual int32_t GetMemoLength(int32_t firstBlock);

    // Fills length and ends-chain of the entry from the block buffer.
    virtual void DescribeBlock(TVlxBlockTableEntry& entry) = 0;
    virtual int32_t ReadString(int32_t firstBlock, std::string& text) = 0;
    // Writes the value as a new chain, then frees the old one; returns the
    // new first block (0 for an empty value). On failure the old value is
    // left as it was.
    virtual int32_t WriteString(int32_t oldFirstBlock, const std::string& text) = 0;
    // Puts the chain at the head of the free chain.
    virtual int32_t DeleteChain(int32_t firstBlock) = 0;
    virtual int32_t CheckChains() = 0;

    int32_t GetBlockSize() const { return blockSize_; }
    int32_t GetFirstFree() const { return firstFree_; }
    int32_t GetBlockCount() const { return blockCount_; }
    bool IsDamaged() const { return damaged_; }
    bool IsOpen() const;
    TVlxClientStorage& Storage() { return *storage_; }

protected:
    // Guards a chain walk: every block must lie in 1..Limit() and appear
    // once.
    class ChainGuard {
    public:
        explicit ChainGuard(int32_t limit) : limit_(limit) {}
        bool Visit(int32_t block);

    private:
        int32_t limit_;
        std::unordered_set<int32_t> seen_;
    };

    static int32_t GetInt(const uint8_t* buffer, int32_t offset) { return kxLE::GetI32(buffer + offset); }
    static void PutInt(uint8_t* buffer, int32_t offset, int32_t value)
    {
        kxLE::PutI32(buffer + offset, value);
    }

    bool BlockSizeValid() const { return blockSize_ >= MinBlockSize && blockSize_ <= MaxBlockSize; }
    int32_t MarkDamaged(int32_t code)
    {
        damaged_ = true;
        return code;
    }
    // The highest block number a chain may name: the header's count, and no
    // block beyond the end of the file.
    int32_t ChainLimit();
    // Ends a value write: after a failure (result < 0) the blocks written
    // go back to the free chain; after success the old chain is freed (and
    // when that fails, the new one instead). Writes the header.
    int32_t FinishWrite(int32_t oldFirstBlock, int32_t result, const std::vector<int32_t>& written);
    // Puts the blocks, in this order, at the head of the free chain.
    int32_t FreeBlocks(const std::vector<int32_t>& blocks);

    TVlxEncryption* encryption_ = nullptr;
    bool fixedBlockSize_;
    int32_t blockSize_;
    int32_t firstFree_ = 1;
    int32_t blockCount_ = 0;
    bool damaged_ = false;
    int32_t damagedCode_;
    std::vector<uint8_t> blockBuffer_;
    std::vector<uint8_t> freeBuffer_;

private:
    std::unique_ptr<TVlxClientStorage> storage_;
    std::unique_ptr<TVlxStoragePageSite> headerSite_;
    std::unique_ptr<TVlxStoragePageSite> blockSite_;
};
