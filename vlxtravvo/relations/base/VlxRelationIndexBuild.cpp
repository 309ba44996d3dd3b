// The relation base's index building: filling an index bottom-up from every
// record's key in sorted order, creating an index (and a temporary one)
// under a name, and the uniqueness check of the sorted keys.
#include "VlxRelation.h"

#include "VlxIndexBeside.h"
#include "VlxKeySorter.h"
#include "VlxRelationServices.h"
#include "kxFileSystem.h"
#include "kxReleaseGuard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Tells the other users of a new index (IndexesChanged). The count of
// indexes in the lock file is what makes them read the list again: not told,
// they would change records without its keys. When telling fails, the index
// goes again and the list is written back as it was, so the failure changes
// nothing; its error goes on.
void TellIndexAdded(TVlxRelation& relation, int32_t slot)
{
    try {
        relation.IndexesChanged();
    } catch (const std::exception&) {
        // Whatever fails in taking it out, the first error is the one to
        // report; the count as it was before stands for the list as it is
        // again.
        try {
            relation.DeleteIndex(slot);
        } catch (const std::exception&) {
        }
        try {
            relation.IndexesChanged();
        } catch (const std::exception&) {
        }
        throw;
    }
}

} // namespace

int32_t TVlxRelation::BuildIndex(int32_t slot, int32_t expectedCount, const TProgress& progress, bool rebuild)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return -6;
    const uint8_t* description = index->KeyDescription().data();
    const int32_t keyBufferSize = index->KeyBufferSize();
    if (!IsValidKeyDesc(description, keyBufferSize - 4)) {
        ReportError(28, index->IndexName);
        return -28;
    }
    (void)expectedCount; // the node size depends on the key size alone

    const int16_t granted = BeginAccess(rebuild);
    if (granted < 0) {
        ReportError(-granted, GetRelationName());
        return granted;
    }
    // Given back however the build ends.
    TkxReleaseGuard access([this, rebuild] { EndAccess(rebuild); });

    // A rebuild empties the index file when it can be read; one that cannot
    // be read is made anew, like a new index. Made anew over a file that is
    // there, it is built beside that file and put in its place once whole.
    const bool emptied = rebuild && index->Open() == 0;
    TkxFileSystem* fileSystem = GetFileSystem();
    const std::string fileName = index->FileName;
    const bool beside = !emptied && fileSystem != nullptr && fileSystem->FileExists(fileName);
    if (beside)
        index->FileName = VlxIndexBeside::NameBeside(fileName);
    int32_t result;
    if (emptied)
        result = index->EmptyIndex();
    else
        result = index->CreateIndex(index->Tree().ChooseNodeSize(keyBufferSize));
    if (result != 0) {
        index->FileName = fileName;
        access.Release();
        ReportError(2, fileName);
        return result < 0 ? result : -2;
    }

    uint8_t* record = GetRecordBuffer();
    std::unique_ptr<uint8_t[]> ownRecord;
    if (record == nullptr) {
        ownRecord = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(GetRecordSize(), 0)) + 1);
        record = ownRecord.get();
    }

    const int32_t count = std::max(GetRecordCount(), 0);
    const int32_t total = 2 * count;
    const int32_t step = std::max(total / 100, 1);
    int32_t done = 0;
    auto advance = [&] {
        ++done;
        if (progress && done % step == 0)
            progress(done, total);
    };

    // Every record's key, sorted; then the index filled bottom-up from them
    // in order. Two neighbouring keys with equal fields are what an insert
    // would have noted in the index's state, and what a unique index must
    // not hold.
    const TVlxKeyOrder order(*this, description);
    std::vector<uint8_t> key(static_cast<size_t>(keyBufferSize), 0);
    std::vector<uint8_t> previous(key.size(), 0);
    result = 0;
    try {
        // A progress routine that fails fails the build, here as further on.
        if (progress)
            progress(0, total);
        TVlxKeySorter keys(order, keyBufferSize);
        keys.Reserve(count);
        for (int32_t recordNo = 1; recordNo <= count && result == 0; ++recordNo) {
            if (ReadRecord(recordNo, record) != 0) {
                ReportError(2, index->FileName);
                result = -2;
                break;
            }
            MakeKey(record, description, key.data(), recordNo);
            keys.Add(key.data());
            advance();
        }
        if (result == 0) {
            keys.Finish();
            if (index->IsUnique()) {
                bool first = true;
                for (const uint8_t* next = keys.Next(); next != nullptr; next = keys.Next()) {
                    if (!first && SameKeyFields(previous.data(), next, description)) {
                        ReportError(30, FormatKeyFields(description, true, 1, false));
                        result = -30;
                        break;
                    }
                    first = false;
                    std::memcpy(previous.data(), next, previous.size());
                }
                keys.Rewind();
            }
        }
        bool keysDiffer = true;
        if (result == 0) {
            bool first = true;
            result = index->LoadKeys(count, [&]() -> const uint8_t* {
                const uint8_t* next = keys.Next();
                if (next == nullptr)
                    return nullptr;
                if (!first)
                    order.Less(previous.data(), next, keysDiffer);
                first = false;
                std::memcpy(previous.data(), next, previous.size());
                advance();
                return next;
            });
            if (result < 0)
                ReportError(4, index->IndexName);
        }
        if (result == 0 && !keysDiffer)
            index->NoteEqualKeyFields();
    } catch (const std::exception&) {
        ReportError(4, index->IndexName);
        result = -4;
    }
    if (result == 0 && rebuild) {
        // A rebuild writes over an index that stays listed: its new pages
        // reach the file as the relation's changes do (a table's flush, a
        // write group of its journal), so that a stop or a power loss leaves
        // the old index or the new one, never part of each, and the rebuild
        // answers once the new one is on the disk. The flush reports its
        // own failure.
        result = Flush();
    }
    if (result == 0) {
        result = index->Flush();
        if (result != 0)
            ReportError(3, index->FileName);
    }
    if (result != 0)
        index->Tree().SetErrorState(TVlxBTree::esDamaged);
    try {
        // The last close of a single-file database's stream commits the
        // container when it is idle: a commit that fails fails the build.
        index->Close();
    } catch (const std::exception& e) {
        if (result == 0) {
            ReportError(10, index->FileName + ": " + e.what());
            result = -10;
        }
    }
    if (beside) {
        index->FileName = fileName;
        if (result == 0 && !VlxIndexBeside::PutInPlace(*fileSystem, fileName)) {
            ReportError(3, fileName);
            result = -3;
        } else if (result != 0 && fileSystem->FileExists(VlxIndexBeside::NameBeside(fileName))) {
            fileSystem->DeleteFile(VlxIndexBeside::NameBeside(fileName));
        }
    }
    access.Release();
    if (progress) {
        try {
            progress(total, total);
        } catch (const std::exception&) {
            if (result == 0) {
                ReportError(4, index->IndexName);
                result = -4;
            }
        }
    }
    if (result != 0)
        return result;
    index->Tree().SetErrorState(0);
    const int32_t reopened = index->Open();
    if (reopened != 0)
        ReportError(12, index->IndexName);
    return reopened;
}

int32_t TVlxRelation::CreateIndexFromText(const std::string& indexName, const std::string& definition,
                                          const TProgress& progress, int32_t expectedCount, bool unique)
{
    TVlxKeyDescription description {};
    const int32_t compiled = VlxRelationServices::CompileKeyFields(services_, *this, definition, description);
    if (compiled < 0)
        return compiled;
    const int16_t level = GetLevel();
    if (!VlxIndexFile::IsExpressionKey(description.data())
        && VlxIndexFile::KeyFieldCount(description.data()) > VlxRelation::MaxKeyFields(level)) {
        ReportError(61, definition);
        return -61;
    }
    if (VlxIndexFile::KeySize(description.data()) > VlxRelation::MaxKeySize(level)) {
        ReportError(11, definition);
        return -11;
    }
    return CreateIndex(indexName, description.data(), progress, expectedCount, unique);
}

int32_t TVlxRelation::CreateIndex(const std::string& indexName, const uint8_t* description,
                                  const TProgress& progress, int32_t expectedCount, bool unique)
{
    if (GetIndexKind(indexName) != VlxRelation::ikTemporary
        && (openMode_ & VlxRelation::kOpenModeIndexRights) == 0) {
        ReportError(149, indexName);
        return -149;
    }
    if (FindFreeIndexSlot() < 0 && !DropUnusableIndexes()) {
        ReportError(67, indexName);
        return -67;
    }
    if (!IsValidKeyDesc(description, VlxIndexFile::KeySize(description))) {
        ReportError(98, indexName);
        return -98;
    }
    std::string fileName = indexName;
    if (GetLevel() < 4 && fileName.find('.') == std::string::npos)
        fileName += VlxRelation::kIndexExt;
    const std::string path = GetIndexFileName(fileName);
    if (FindOpenIndex(indexName) >= 0 || FindFulltextIndex(indexName) >= 1) {
        ReportError(23, indexName);
        return -23;
    }
    TkxFileSystem* fileSystem = GetFileSystem();
    const bool temporary = GetIndexKind(indexName) == VlxRelation::ikTemporary;
    if (temporary && fileSystem != nullptr && fileSystem->FileExists(path)) {
        ReportError(22, path);
        return -22;
    }

    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    // Given back however the creation ends (telling the other users of the
    // new index can fail with the lock file).
    TkxReleaseGuard writing([this] { EndWrite(); });
    // Under the write lock the relation has read what others changed: an
    // index file that no slot names now is what a build that never ended
    // left (every listed index has its slot), and nobody builds it now.
    if (!temporary && FindOpenIndex(indexName) >= 0) {
        writing.Release();
        ReportError(23, indexName);
        return -23;
    }
    if (!temporary && fileSystem != nullptr && fileSystem->FileExists(path) && !fileSystem->DeleteFile(path)) {
        writing.Release();
        ReportError(22, path);
        return -22;
    }
    int32_t result = AddIndex(fileName);
    if (result >= 0) {
        const int32_t slot = result;
        TVlxIndexFile* index = GetIndex(slot);
        result = index->SetKeyDescription(description);
        if (result < 0) {
            ReportError(-result, indexName);
            CloseIndex(slot);
        } else {
            if (unique)
                index->SetUnique();
            result = BuildIndex(slot, expectedCount, progress, false);
            // The new file is on the disk, named in its folder, before any
            // list names it; the list is on the disk before the build
            // answers. A stop before the list leaves a file that no index
            // names, which the next open or build of the name removes.
            if (result >= 0 && !temporary && fileSystem != nullptr && !fileSystem->MakeDurable(path)) {
                ReportError(3, path);
                result = -3;
            }
            if (result < 0) {
                DeleteIndex(slot);
            } else {
                TellIndexAdded(*this, slot);
                result = slot;
                if (!temporary)
                    if (const int32_t flushed = Flush(); flushed < 0)
                        result = flushed;
            }
        }
    }
    writing.Release();
    return result;
}

int32_t TVlxRelation::CreateTempIndex(const uint8_t* description, bool unique)
{
    int32_t result = -22;
    for (int32_t number = 1; number <= 99; ++number) {
        result = CreateIndex(TempIndexName(number), description, nullptr, 0, unique);
        if (result != -22 && result != -23)
            return result;
    }
    return result;
}
