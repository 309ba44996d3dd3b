// The check of a relation-level table's files, which changes nothing: the
// block chains of the memo and blob files against the references the records
// hold, and every index against the records. Each finding is one row of a
// result relation (table name, kind 3 index or 4 storage file, object,
// severity 1 warning or 2 error, message); the repairs are rebuilds.
//
// Calls the block table of the memo and blob files, the B-tree's entry count
// and the index searches; the result relation only through its typed field
// writers and InsertRecord.
#include "VlxTable.h"

#include "SysFormat.h"
#include "VlxBlockFile.h"
#include "VlxDataFile.h"
#include "VlxRelationList.h"

#include <vector>

namespace {

constexpr uint8_t kKindIndex = 3;
constexpr uint8_t kKindStorage = 4;
constexpr uint8_t kWarning = 1;
constexpr uint8_t kError = 2;

// The owner of a block in the free list.
constexpr int32_t kFree = -1;

// The block a chain goes on with; -1 stays the end mark it is.
int32_t NextBlock(const TVlxBlockTableEntry& entry)
{
    return entry.Next == -1 ? -1 : entry.Next & TVlxBlockedBinaryFile::BlockNoMask;
}

} // namespace

int32_t TVlxTable::CheckTable(int32_t resultHandle)
{
    TVlxRelation* result = nullptr;
    if (resultHandle != 0 && VlxRelationList::GetRelationList().IsValidHandle(resultHandle))
        result = VlxRelationList::GetRelationList().GetRelation(resultHandle);
    return CheckTableInto(result);
}

void TVlxTable::ReportCheckFinding(TVlxRelation* result, uint8_t kind, const std::string& object,
                                   uint8_t severity, const std::string& message)
{
    if (result == nullptr || result->GetColumnCount() < 5)
        return;
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()) + 1, 0);
    result->SetString(record.data(), 1, GetRelationName());
    result->SetByte(record.data(), 2, kind);
    result->SetString(record.data(), 3, object);
    result->SetByte(record.data(), 4, severity);
    result->SetString(record.data(), 5, message);
    TVlxBlobDataList none;
    result->InsertRecord(record.data(), none);
}

int32_t TVlxTable::CheckTableInto(TVlxRelation* result)
{
    if (!IsOpen())
        return Fail(37, tableFileName_);
    Flush();
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    if (dataFile_->HasMemo)
        CheckStorageFile(result, ftMemo);
    if (dataFile_->HasBlob)
        CheckStorageFile(result, ftBlob);

    const int32_t count = GetRecordCount();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        const std::string name = index->IndexName;
        auto report = [&](uint8_t severity, const std::string& message) {
            ReportCheckFinding(result, kKindIndex, name, severity, message);
        };
        if (!EnsureIndexOpen(slot)) {
            report(kWarning, "Index cannot be found");
            continue;
        }
        int32_t entries = 0;
        int32_t outOfOrder = 0;
        index->Tree().CountEntries(entries, outOfOrder);
        if (index->Tree().GetErrorState() != 0) {
            report(kError, "Index ist corrupt");
            continue;
        }
        if (entries != count)
            report(kError, "Index has wrong number of items");
        if (outOfOrder > 0)
            report(kError, "Index has unordered sequence");

        // The walk in key order: every key after the one before it, and no
        // more keys than records.
        const size_t size = static_cast<size_t>(index->KeyBufferSize());
        const uint8_t* description = index->KeyDescription().data();
        std::vector<uint8_t> key(size, 0), previous(size, 0);
        if (index->FindFirst(key.data()) != 0)
            continue;
        int32_t walked = 1;
        previous = key;
        while (index->FindNext(key.data()) == 0) {
            if (++walked > count) {
                report(kError, "Index contains loop");
                break;
            }
            bool differ = true;
            if (CompareKeys(key.data(), previous.data(), differ, description))
                report(kError, "Index is not correctly sorted");
            previous = key;
        }
        if (walked < count)
            report(kWarning, "Index does not include all table records");
    }
    EndRead();
    return 0;
}

void TVlxTable::CheckStorageFile(TVlxRelation* result, int32_t columnType)
{
    const bool memo = columnType == ftMemo;
    const std::string object = memo ? "Memo" : "Blob";
    TVlxBlockedBinaryFile* file = memo ? static_cast<TVlxBlockedBinaryFile*>(memoFile_.get())
                                       : static_cast<TVlxBlockedBinaryFile*>(blobFile_.get());
    if (file == nullptr || !(memo ? dataFile_->HasMemo : dataFile_->HasBlob))
        return;
    auto report = [&](uint8_t severity, const std::string& message) {
        ReportCheckFinding(result, kKindStorage, object, severity, message);
    };
    if (BeginRead() < 0)
        return;
    struct TEnd {
        TVlxTable& Table;
        ~TEnd() { Table.EndRead(); }
    } end {*this};

    if (file->IsDamaged()) {
        report(kError, "Storage file is corrupt");
        return;
    }
    std::vector<TVlxBlockTableEntry> blocks;
    int32_t n = 0;
    int32_t firstFree = 0;
    const int32_t read = file->IsOpen() ? file->ReadBlockTable(blocks, n, firstFree) : -2;
    if (read < 0) {
        report(kError, "Read error");
        return;
    }
    if (read == 1)
        report(kWarning, "Wrong block count");
    auto entry
        = [&](int32_t block) -> TVlxBlockTableEntry& { return blocks[static_cast<size_t>(block - 1)]; };

    for (int32_t block = firstFree; block >= 1 && block <= n; block = NextBlock(entry(block))) {
        if (entry(block).OwnerRecord != 0) {
            report(kWarning, "Freelist contains cycles");
            break;
        }
        entry(block).OwnerRecord = kFree;
    }

    const int32_t blockData = file->GetBlockSize() - 4;
    std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()) + 1, 0);
    for (int32_t recordNo = 1; recordNo <= GetRecordCount(); ++recordNo) {
        if (ReadRecord(recordNo, record.data()) < 0) {
            report(kError, "Read error");
            return;
        }
        for (int32_t column = 1; column <= GetColumnCount(); ++column) {
            const int32_t type = GetColumnType(column);
            if (type != columnType && !(!memo && type == ftWideMemo))
                continue;
            int32_t block = GetBlobRef(record.data(), column);
            if (block == 0)
                continue;
            auto finding = [&](const char* text) {
                report(kError, Format("Record %d, field %s - ", {recordNo, GetColumnName(column)}) + text);
            };
            if (block < 0 || block > n) {
                finding("Points to non-existing block.");
                return;
            }
            // A blob's first block holds its length in 4 bytes besides the
            // next-block number: the chain carries those 4 bytes too.
            int32_t remaining = entry(block).Length + 4;
            while (block != 0 && block != n + 1) {
                if (block < 0 || block > n + 1) {
                    finding("Invalid block in chain.");
                    break;
                }
                TVlxBlockTableEntry& current = entry(block);
                if (current.OwnerRecord == kFree) {
                    finding("Chain contains unused block.");
                    break;
                }
                if (current.OwnerRecord != 0) {
                    finding("Block is used twice.");
                    break;
                }
                current.OwnerRecord = recordNo;
                current.OwnerColumn = column;
                if (memo ? current.EndsChain : (remaining -= blockData) <= 0)
                    break;
                block = NextBlock(current);
            }
        }
    }
}
