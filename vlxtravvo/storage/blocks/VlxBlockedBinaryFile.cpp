#include "VlxBlockedBinaryFile.h"

#include "VlxCrypt.h"
#include "VlxPageMan.h"

#include <cstring>
#include <exception>
#include <stdexcept>

namespace {
constexpr int32_t FirstFreeOffset = 0;
constexpr int32_t BlockCountOffset = 4;
constexpr int32_t BlockSizeOffset = 8;
constexpr int32_t DefaultBlockSize = 4096;
} // namespace

bool TVlxBlockedBinaryFile::ChainGuard::Visit(int32_t block)
{
    if (block < 1 || block > limit_)
        return false;
    return seen_.insert(block).second;
}

TVlxBlockedBinaryFile::TVlxBlockedBinaryFile(TVlxClientStorage* storage, bool fixedBlockSize,
                                             int32_t blockSize, int32_t damagedCode)
    : fixedBlockSize_(fixedBlockSize), blockSize_(blockSize), damagedCode_(damagedCode), storage_(storage)
{
}

TVlxBlockedBinaryFile::~TVlxBlockedBinaryFile()
{
    try {
        Close();
    } catch (const std::exception&) {
    }
}

void TVlxBlockedBinaryFile::SetBlockSize(int32_t size)
{
    if (!fixedBlockSize_)
        blockSize_ = size;
}

bool TVlxBlockedBinaryFile::IsOpen() const
{
    return storage_->IsOpen();
}

int32_t TVlxBlockedBinaryFile::CreateFile()
{
    if (!BlockSizeValid())
        return WriteFailure;
    try {
        Close();
        damaged_ = false;
        storage_->SetPageSize(blockSize_);
        storage_->CreateFile();
        std::vector<uint8_t> header(size_t(blockSize_), 0);
        PutInt(header.data(), FirstFreeOffset, 1);
        PutInt(header.data(), BlockCountOffset, 0);
        PutInt(header.data(), BlockSizeOffset, blockSize_);
        auto site = storage_->NewSite();
        site->GoToNewPage(0);
        site->WriteBytes(header.data(), 0, blockSize_, 0);
        site->Release();
        firstFree_ = 1;
        blockCount_ = 0;
        // Closing drops unwritten pages: the new file keeps its header even
        // when it is closed right away.
        storage_->Flush();
        return 0;
    } catch (const std::exception&) {
        try {
            Close();
        } catch (const std::exception&) {
        }
        return WriteFailure;
    }
}

int32_t TVlxBlockedBinaryFile::Open(bool readOnly, bool exclusive)
{
    try {
        Close();
        damaged_ = false;
        storage_->SetPageSize(fixedBlockSize_ ? blockSize_ : 256);
        storage_->Open(readOnly, exclusive);
        headerSite_ = storage_->NewSite();
        blockSite_ = storage_->NewSite();
        // A memo or blob runs over blocks in their order, and a pass over the
        // records (an export) reads them so: such blocks go back to the free
        // pool as the reading moves on, instead of filling the cache.
        blockSite_->PassOverPages = true;
        const int32_t result = ReadHeader();
        if (result < 0)
            throw std::runtime_error("header");
        if (BlockSizeValid() && GetFileSize() / blockSize_ < firstFree_)
            damaged_ = true;
        return 0;
    } catch (const std::exception&) {
        try {
            Close();
        } catch (const std::exception&) {
        }
        return ReadFailure;
    }
}

int32_t TVlxBlockedBinaryFile::ReadHeader()
{
    // A file made and not opened since has no header to read back.
    if (!headerSite_)
        return ReadFailure;
    try {
        headerSite_->GoToPage(0);
        const int32_t firstFree = headerSite_->ReadInteger(FirstFreeOffset);
        const int32_t blockCount = headerSite_->ReadInteger(BlockCountOffset);
        if (!fixedBlockSize_) {
            blockSize_ = headerSite_->ReadInteger(BlockSizeOffset);
            if (blockSize_ == 0)
                blockSize_ = DefaultBlockSize;
        }
        firstFree_ = firstFree;
        blockCount_ = blockCount;
        if (!BlockSizeValid()) {
            // No block of the file can be read at this size.
            damaged_ = true;
            blockBuffer_.clear();
            freeBuffer_.clear();
            return 0;
        }
        if (storage_->GetPageSize() != blockSize_) {
            headerSite_->Release();
            storage_->SetPageSize(blockSize_);
        }
        headerSite_->GoToPage(0);
        // The buffers follow the block size (a re-read header may change it).
        if (blockBuffer_.size() != size_t(blockSize_)) {
            blockBuffer_.assign(size_t(blockSize_), 0);
            freeBuffer_.assign(size_t(blockSize_), 0);
        }
        return 0;
    } catch (const std::exception&) {
        return ReadFailure;
    }
}

int32_t TVlxBlockedBinaryFile::WriteHeader()
{
    if (!headerSite_ || !BlockSizeValid())
        return WriteFailure;
    try {
        headerSite_->WriteInteger(FirstFreeOffset, firstFree_);
        headerSite_->WriteInteger(BlockCountOffset, blockCount_);
        headerSite_->WriteInteger(BlockSizeOffset, blockSize_);
        return 0;
    } catch (const std::exception&) {
        return WriteFailure;
    }
}

void TVlxBlockedBinaryFile::Close()
{
    if (!storage_->IsOpen())
        return;
    blockBuffer_.clear();
    freeBuffer_.clear();
    headerSite_.reset();
    blockSite_.reset();
    storage_->Close();
}

int32_t TVlxBlockedBinaryFile::Empty()
{
    if (!headerSite_ || !BlockSizeValid())
        return WriteFailure;
    try {
        std::vector<uint8_t> header(size_t(blockSize_), 0);
        PutInt(header.data(), FirstFreeOffset, 1);
        PutInt(header.data(), BlockCountOffset, 0);
        PutInt(header.data(), BlockSizeOffset, blockSize_);
        headerSite_->WriteBytes(header.data(), 0, blockSize_, 0);
        blockSite_->Release();
        storage_->SetPageCount(1);
        firstFree_ = 1;
        blockCount_ = 0;
        return WriteHeader();
    } catch (const std::exception&) {
        return WriteFailure;
    }
}

void TVlxBlockedBinaryFile::Flush()
{
    storage_->Flush();
}

int64_t TVlxBlockedBinaryFile::GetFileSize()
{
    if (!storage_->IsOpen())
        return 0;
    TVlxPageManager& manager = storage_->Manager();
    TCriticalSectionGuard guard(manager.Lock());
    const int64_t pages = manager.Storage(storage_->StorageNo()).PageCount;
    return pages * storage_->FileSystem()->GetBlockSize();
}

int32_t TVlxBlockedBinaryFile::DiscardChanges()
{
    try {
        storage_->DiscardChanges();
    } catch (const std::exception&) {
        return ReadFailure;
    }
    return ReadHeader();
}

int32_t TVlxBlockedBinaryFile::Resync()
{
    try {
        storage_->Refresh();
    } catch (const std::exception&) {
        return ReadFailure;
    }
    return ReadHeader();
}

void TVlxBlockedBinaryFile::ReopenFile()
{
    storage_->Reopen();
}

int32_t TVlxBlockedBinaryFile::ReadBlock(int32_t n, uint8_t* buffer)
{
    if (!blockSite_)
        return ReadFailure;
    if (!BlockSizeValid())
        return MarkDamaged(damagedCode_);
    try {
        // The site stays on the page it read: the next block of a pass lies
        // on it or on the page after it, and moving on lets a page this site
        // read go back to the free pool (PassOverPages).
        blockSite_->GoToPage(n);
        blockSite_->ReadBytes(0, buffer, blockSize_);
    } catch (const std::exception&) {
        blockSite_->Release();
        return ReadFailure;
    }
    if (encryption_)
        encryption_->Decrypt(buffer, blockSize_);
    return 0;
}

int32_t TVlxBlockedBinaryFile::WriteBlock(int32_t n, uint8_t* buffer)
{
    if (!blockSite_)
        return WriteFailure;
    if (!BlockSizeValid())
        return MarkDamaged(damagedCode_);
    if (encryption_)
        encryption_->Encrypt(buffer, blockSize_);
    int32_t result = 0;
    try {
        // Creates the page when the block lies beyond the end of the file.
        blockSite_->GoToNewPage(n);
        blockSite_->WriteBytes(buffer, 0, blockSize_, 0);
        blockSite_->Release();
    } catch (const std::exception&) {
        result = WriteFailure;
    }
    if (encryption_)
        encryption_->Decrypt(buffer, blockSize_);
    return result;
}

int32_t TVlxBlockedBinaryFile::AppendChainBlock(uint8_t* buffer, bool last)
{
    if (firstFree_ > MaxBlockNo)
        return FileTooLarge;
    if (firstFree_ == 0) {
        // Block 0 is the header, never a free block.
        firstFree_ = blockCount_ + 1;
        return MarkDamaged(BlobDamaged);
    }
    if (firstFree_ < 0 || firstFree_ > blockCount_) {
        if (blockCount_ >= MaxBlockNo)
            return FileTooLarge;
        const int32_t n = blockCount_ + 1;
        PutInt(buffer, 0, last ? -1 : n + 1);
        const int32_t result = WriteBlock(n, buffer);
        if (result < 0)
            return result;
        blockCount_ = n;
        firstFree_ = n + 1;
        return n;
    }
    const int32_t n = firstFree_;
    int32_t result = ReadBlock(n, freeBuffer_.data());
    if (result < 0)
        return result;
    const int32_t freedNext = GetInt(freeBuffer_.data(), 0);
    if (freedNext <= 0) {
        firstFree_ = blockCount_ + 1;
        return MarkDamaged(BlobDamaged);
    }
    // The block the next call hands out: the next freed block, or the
    // block appended after the end of the free chain.
    const int32_t following = freedNext <= blockCount_ ? freedNext : blockCount_ + 1;
    PutInt(buffer, 0, last ? -1 : following);
    result = WriteBlock(n, buffer);
    if (result < 0)
        return result;
    firstFree_ = freedNext;
    return n;
}

int32_t TVlxBlockedBinaryFile::ReadBlockTable(std::vector<TVlxBlockTableEntry>& entries, int32_t& count,
                                              int32_t& firstFree)
{
    entries.clear();
    count = 0;
    firstFree = firstFree_;
    if (!BlockSizeValid())
        return MarkDamaged(damagedCode_);
    const int64_t held = GetFileSize() / blockSize_ - 1;
    count = int32_t(held < 0 ? 0 : held > blockCount_ ? blockCount_ : held);
    if (count < 0)
        count = 0;
    entries.resize(size_t(count));
    for (int32_t n = 1; n <= count; ++n) {
        const int32_t result = ReadBlock(n, blockBuffer_.data());
        if (result < 0) {
            entries.clear();
            return result;
        }
        TVlxBlockTableEntry& entry = entries[size_t(n - 1)];
        entry.Next = GetInt(blockBuffer_.data(), 0);
        entry.OwnerRecord = 0;
        entry.OwnerColumn = 0;
        DescribeBlock(entry);
    }
    return count < blockCount_ ? 1 : 0;
}

int32_t TVlxBlockedBinaryFile::GetMemoLength(int32_t firstBlock)
{
    if (firstBlock == 0)
        return 0;
    std::string text;
    const int32_t result = ReadString(firstBlock, text);
    return result < 0 ? result : int32_t(text.size());
}

int32_t TVlxBlockedBinaryFile::ChainLimit()
{
    // Only blocks that lie wholly in the file's data: a file cut short has
    // lost the blocks past its end, whatever its header says.
    const int64_t inFile = storage_->IsOpen() ? storage_->GetDataLength() / blockSize_ - 1 : 0;
    return int32_t(inFile < blockCount_ ? inFile : blockCount_);
}

int32_t TVlxBlockedBinaryFile::FreeBlocks(const std::vector<int32_t>& blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        int32_t result = ReadBlock(blocks[i], freeBuffer_.data());
        if (result < 0)
            return result;
        PutInt(freeBuffer_.data(), 0, i + 1 < blocks.size() ? blocks[i + 1] : firstFree_);
        result = WriteBlock(blocks[i], freeBuffer_.data());
        if (result < 0)
            return result;
    }
    if (!blocks.empty())
        firstFree_ = blocks.front();
    return 0;
}

int32_t TVlxBlockedBinaryFile::FinishWrite(int32_t oldFirstBlock, int32_t result,
                                           const std::vector<int32_t>& written)
{
    if (result >= 0 && oldFirstBlock > 0) {
        const int32_t deleted = DeleteChain(oldFirstBlock);
        if (deleted < 0)
            result = deleted;
    }
    if (result < 0) {
        // The record keeps its old value; the new blocks are reused later
        // (or, when they cannot be freed, stay unreferenced).
        FreeBlocks(written);
        WriteHeader();
        return result;
    }
    const int32_t header = WriteHeader();
    if (header < 0)
        return header;
    return written.empty() ? 0 : written.front();
}
