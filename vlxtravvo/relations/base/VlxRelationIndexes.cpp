// The relation base's index slots: adding an index to a free slot, opening an
// index on first use with its damage and consistency checks (and the rebuild
// of a system index that cannot be read), searches through an index, and
// dropping indexes.
#include "VlxRelation.h"

#include "WinPaths.h"
#include "kxFileSystem.h"
#include "kxReleaseGuard.h"

// Raises the high-water mark that GetLastIndexSlot returns. It is not lowered here, so a walk from
// the first slot to the last has to expect empty slots in between.
void TVlxRelation::NoteUsedIndexSlot(int32_t slot)
{
    if (slot > highestIndexSlot_)
        highestIndexSlot_ = static_cast<int16_t>(slot);
}

int16_t TVlxRelation::GetFirstIndexSlot()
{
    return 0;
}

int16_t TVlxRelation::GetLastIndexSlot()
{
    return highestIndexSlot_;
}

// Picks the lowest empty slot, so a slot freed by a drop is used again before a higher one. The
// slot limit depends on the relation's level, and -67 means that all of them are taken.
int32_t TVlxRelation::FindFreeIndexSlot()
{
    const int32_t slots = VlxRelation::MaxIndexSlots(GetLevel());
    for (int32_t slot = 0; slot < slots; ++slot)
        if (GetIndex(slot) == nullptr)
            return slot;
    return -67;
}

// Returns the new slot, or a negative code with the slot left empty. With slots 0, 1 and 3 taken
// the index goes into slot 2 and the highest slot stays 3.
int32_t TVlxRelation::AddIndex(const std::string& indexName)
{
    const int32_t slot = FindFreeIndexSlot();
    if (slot < 0) {
        ReportError(67, indexName);
        return slot;
    }
    const int32_t opened = OpenIndex(slot, indexName);
    if (opened < 0) {
        // Nothing may stay behind in the slot that a caller would take for
        // the new index.
        if (GetIndex(slot) != nullptr)
            CloseIndex(slot);
        return opened;
    }
    // Noted only after a successful open, so a failed add does not widen the range that slot walks
    // cover.
    NoteUsedIndexSlot(slot);
    return slot;
}

// The code from OpenIndexChecked is dropped. Success is judged by reading the slot again, as the
// attempt may have rebuilt the index.
bool TVlxRelation::EnsureIndexOpen(int32_t slot, bool)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return false;
    if (!index->IsOpen())
        OpenIndexChecked(slot);
    index = GetIndex(slot);
    return index != nullptr && index->IsOpen();
}

// Returns 0 for an open index and a negative code otherwise. An index marked as damaged is refused
// with -95 without touching its file, so a failed check or rebuild is not repeated on each use.
int32_t TVlxRelation::OpenIndexChecked(int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return -95;
    if (index->IsOpen())
        return 0;
    if (index->IsDamaged()) {
        ReportError(95, index->IndexName);
        return -95;
    }
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    // Another user of the relation may have opened or given up the index
    // while this one waited for the section.
    if (index->IsOpen()) {
        EndRead();
        return 0;
    }
    if (index->IsDamaged()) {
        EndRead();
        ReportError(95, index->IndexName);
        return -95;
    }
    int32_t result = index->Open();
    EndRead();

    // The key buffer starts with the 4-byte record number, which the description does not count.
    // One 4-byte integer field makes an 8-byte buffer, so 4 is the size to check against.
    if (result == 0 && !IsValidKeyDesc(index->KeyDescription().data(), index->KeyBufferSize() - 4)) {
        index->Close();
        index->SetDamaged(true);
        ReportError(28, index->IndexName);
        return -28;
    }
    // Only a system index is rebuilt here; for another index the failed open goes back to the
    // caller unchanged. The read section has already been left, so the build does not run inside
    // it.
    if ((result == -1 || result == -2) && index->IsSystemIndex()) {
        result = BuildIndex(slot, GetCapacity(), nullptr, true);
        if (result != 0) {
            index->Close();
            index->SetDamaged(true);
        }
    }
    return result;
}

// Holds one read section over both the opening and the search. Opening may enter the section again
// through OpenIndexChecked, so read sections have to nest. An index that cannot be opened gives
// -95, whatever the cause was.
int32_t TVlxRelation::RunIndexSearch(int32_t slot, uint8_t* key, int32_t (TVlxIndexFile::*search)(uint8_t*))
{
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    int32_t result = -95;
    if (EnsureIndexOpen(slot))
        result = (GetIndex(slot)->*search)(key);
    EndRead();
    return result;
}

int32_t TVlxRelation::IndexFirst(int32_t slot, uint8_t* key)
{
    return RunIndexSearch(slot, key, &TVlxIndexFile::FindFirst);
}

int32_t TVlxRelation::IndexNext(int32_t slot, uint8_t* key)
{
    return RunIndexSearch(slot, key, &TVlxIndexFile::FindNext);
}

int32_t TVlxRelation::IndexLast(int32_t slot, uint8_t* key)
{
    return RunIndexSearch(slot, key, &TVlxIndexFile::FindLast);
}

int32_t TVlxRelation::IndexPrior(int32_t slot, uint8_t* key)
{
    return RunIndexSearch(slot, key, &TVlxIndexFile::FindPrior);
}

// Only asks whether the index may go; DeleteIndex does not ask again. The codes are -6 for an
// empty slot, -34 for missing rights or a system index, and -116 for a listener's refusal.
int32_t TVlxRelation::CheckDropIndex(int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return -6;
    const bool temporary = GetIndexKind(index->IndexName) == VlxRelation::ikTemporary;
    // A temporary index may be dropped without index rights in the open mode, but a system index
    // is refused in every mode.
    if (index->IsSystemIndex() || ((openMode_ & VlxRelation::kOpenModeIndexRights) == 0 && !temporary)) {
        ReportError(34, index->IndexName);
        return -34;
    }
    if (!IsOpen())
        return 0;
    bool allowed = true;
    // The loop runs over a copy of the list, so a listener that adds or removes listeners during
    // the call does not invalidate the iteration.
    for (IRelationListener* listener : std::vector<IRelationListener*>(listeners_))
        listener->CanDropIndex(slot, allowed);
    if (!allowed) {
        ReportError(116, index->IndexName);
        return -116;
    }
    return 0;
}

void TVlxRelation::ReleaseIndexSlot(int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return;
    if (index->IsOpen()) {
        index->DiscardChanges();
        index->Close();
    }
    CloseIndex(slot);
}

void TVlxRelation::DeleteIndex(int32_t slot)
{
    TVlxIndexFile* index = GetIndex(slot);
    if (index == nullptr)
        return;
    // Copied first, because the index object may be gone once its slot is released.
    const std::string path = index->FileName;
    ReleaseIndexSlot(slot);
    if (TkxFileSystem* fileSystem = GetFileSystem())
        fileSystem->DeleteFile(path);
}

// Collects the paths of user index files on disk that have no open index in this relation.
std::vector<std::string> TVlxRelation::LeftIndexFiles()
{
    std::vector<std::string> left;
    TkxFileSystem* fileSystem = GetFileSystem();
    // Only from level 4 on do index files carry the table's name.
    if (fileSystem == nullptr || GetLevel() < 4)
        return left;
    const std::string pattern = GetIndexFileName("*");
    const std::string folder = pattern.substr(0, pattern.size() - ExtractFileName(pattern).size());
    const std::string prefix = GetTableName() + "!";
    const std::string extension = VlxRelation::kIndexExt;
    TkxFindFileRec found;
    if (!fileSystem->FindFirst(pattern, 0, found))
        return left;
    do {
        const std::string& name = found.Name;
        // The name must leave at least one character for the index. For table Orders the prefix
        // has 7 characters, so with an extension of 4 a name needs 12 or more. The skip still goes
        // through FindNext in the loop condition.
        if (name.size() <= prefix.size() + extension.size())
            continue;
        const std::string indexName
            = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        // Temporary indexes are built without the write lock: another
        // process's may be under way.
        if (GetIndexKind(indexName) == VlxRelation::ikUser && FindOpenIndex(indexName) < 0)
            left.push_back(folder + name);
    } while (fileSystem->FindNext(found));
    fileSystem->FindClose(found);
    return left;
}

// The first pass runs without the lock, so the table is locked only if there is something to drop.
// The second pass tests each slot again under the lock, which means listeners can be asked twice
// about one temporary index.
bool TVlxRelation::DropUnusableIndexes()
{
    const int32_t first = GetFirstIndexSlot();
    const int32_t last = GetLastIndexSlot();
    auto unusable = [this](int32_t slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            return false;
        const uint8_t kind = GetIndexKind(index->IndexName);
        if (kind == VlxRelation::ikTemporary)
            return CheckDropIndex(slot) == 0;
        return (kind == VlxRelation::ikSystem || kind == VlxRelation::ikOtherSystem) && index->IsDamaged();
    };
    bool any = false;
    for (int32_t slot = first; slot <= last && !any; ++slot)
        any = unusable(slot);
    if (!any || LockTable() < 0)
        return false;
    // Given back however the drops end (telling the other users can fail
    // with the lock file).
    TkxReleaseGuard locked([this] { UnlockTable(); });
    // Walking down keeps the slots still to be visited clear of anything a drop changes in higher
    // ones.
    for (int32_t slot = last; slot >= first; --slot)
        if (unusable(slot)) {
            DeleteIndex(slot);
            IndexDropped(slot);
        }
    locked.Release();
    return true;
}
