// Index management of the relation-level table: creating user indexes from
// definition texts under the naming rules of the table's level, dropping
// them under the table lock, rebuilding every index (with the index right),
// redefining the link indexes of a relation table, and the data file's index
// name list with the index count that tells other sessions of a change.
//
// Calls the relation base's index building and dropping, the data file's
// index name list and the lock file's index count.
#include "VlxTable.h"

#include "SysText.h"
#include "VlxDataFile.h"
#include "VlxIndexBeside.h"
#include "VlxLockFile.h"
#include "VlxServices.h"
#include "WinPaths.h"
#include "kxFileSystem.h"
#include "kxReleaseGuard.h"

#include <cctype>
#include <cstring>

namespace {

// The full-text files of the table's name ("<table>!<name>.ift") that no
// full-text index of the table names: what a stopped creation or drop of
// one left.
std::vector<std::string> LeftFulltextFiles(TVlxTable& table)
{
    std::vector<std::string> left;
    TkxFileSystem* fileSystem = table.GetFileSystem();
    if (fileSystem == nullptr)
        return left;
    const std::string folder = table.GetDirectory(0);
    const std::string prefix = table.GetTableName() + "!";
    const std::string extension = VlxRelation::kFulltextExt;
    const std::vector<std::string> names = table.GetFulltextNames();
    TkxFindFileRec found;
    if (!fileSystem->FindFirst(folder + prefix + "*" + extension, 0, found))
        return left;
    do {
        const std::string& name = found.Name;
        if (name.size() <= prefix.size() + extension.size()
            || !SameText(name.substr(0, prefix.size()), prefix)
            || !SameText(name.substr(name.size() - extension.size()), extension))
            continue;
        const std::string indexName
            = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        bool named = false;
        for (const std::string& listed : names)
            named = named || SameText(listed, indexName);
        if (!named)
            left.push_back(folder + name);
    } while (fileSystem->FindNext(found));
    fileSystem->FindClose(found);
    return left;
}

bool StartsWithText(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Letters (of any code page byte above 127 too), digits and "_", not
// starting with a digit.
bool IsIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(std::isalnum(byte) || c == '_' || byte >= 128))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- creating

int32_t TVlxTable::CreateIndex(const std::string& name, const std::string& definition,
                               const TProgress& progress, int32_t expectedCount, bool unique)
{
    const int16_t level = GetLevel();
    std::string indexName = name;
    if (level <= 1) {
        const std::string extension = ExtractFileExt(name);
        indexName = ChangeFileExt(name, "").substr(0, 8) + extension;
    }
    if (level <= 3 && ExtractFileExt(indexName).empty())
        indexName += VlxRelation::kIndexExt;
    const std::string base = level <= 3 ? ChangeFileExt(indexName, "") : indexName;
    if (GetIndexKind(indexName) != VlxRelation::ikUser || StartsWithText(base, "sys")
        || StartsWithText(base, "tmpIdx") || !IsIdentifier(base))
        return Fail(176, name);
    return CreateIndexFromText(indexName, definition, progress, expectedCount, unique);
}

// ---------------------------------------------------------------- dropping

int32_t TVlxTable::DropIndex(int32_t slot)
{
    if (GetIndex(slot) == nullptr)
        return Fail(6, std::to_string(slot));
    if (const int32_t allowed = CheckDropIndex(slot); allowed < 0)
        return allowed;
    if (const int32_t locked = LockTable(); locked < 0)
        return locked;
    // Given back however the drop ends (telling the other users can fail
    // with the lock file).
    TkxReleaseGuard locked([this] { UnlockTable(); });
    // A stop between the two leaves a file that no index names, which the
    // next open removes; never a listed index without its file.
    const std::string file = GetIndex(slot)->FileName;
    ReleaseIndexSlot(slot);
    IndexDropped(slot);
    const int32_t flushed = Flush();
    if (flushed >= 0 && !InTransaction())
        GetFileSystem()->DeleteFile(file);
    locked.Release();
    return flushed < 0 ? flushed : 0;
}

void TVlxTable::IndexDropped(int32_t slot)
{
    // The foreign keys' child indexes after the slot moved down with it.
    for (TVlxForeignKeyLink& link : foreignKeyLinks_) {
        if (link.ChildSlot == slot)
            link.ChildSlot = -1;
        else if (link.ChildSlot > slot)
            --link.ChildSlot;
    }
    IndexesChanged();
    for (int32_t i = GetListenerCount() - 1; i >= 0 && GetNotificationHoldCount() == 0; --i)
        if (IRelationListener* listener = GetListener(i))
            listener->IndexDropped(slot);
}

void TVlxTable::RemoveLeftIndexFiles()
{
    if (IsReadOnly() || (GetOpenMode() & VlxRelation::kOpenModeIndexRights) == 0)
        return;
    // The files of the listed indexes that a stopped build left beside them.
    std::vector<std::string> files;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = GetIndex(slot))
            files.push_back(index->FileName);
    const std::vector<std::string> beside = VlxIndexBeside::Left(*GetFileSystem(), files);
    if (beside.empty() && LeftIndexFiles().empty() && LeftFulltextFiles(*this).empty())
        return;
    if (TryBeginWrite() < 0) {
        // Left for an open that gets the write lock at once.
        GetServices()->ClearError();
        return;
    }
    // Under the write lock the table has read what others changed, and
    // nobody builds or drops an index.
    for (const std::string& file : LeftIndexFiles())
        GetFileSystem()->DeleteFile(file);
    for (const std::string& file : LeftFulltextFiles(*this))
        GetFileSystem()->DeleteFile(file);
    for (const std::string& file : beside)
        VlxIndexBeside::Settle(*GetFileSystem(), file);
    EndWrite();
}

// ---------------------------------------------------------------- rebuilding

int32_t TVlxTable::RebuildIndexes(const TProgress& progress)
{
    if ((GetOpenMode() & VlxRelation::kOpenModeIndexRights) == 0)
        return 0;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (GetIndex(slot) == nullptr)
            continue;
        // A listed index knows its key once opened; one that cannot be
        // opened is refused by the build.
        EnsureIndexOpen(slot);
        if (const int32_t result = BuildIndex(slot, 0, progress, true); result != 0)
            return result;
    }
    return 0;
}

int32_t TVlxTable::RebuildLinkIndex(int32_t slot, bool withSecondField)
{
    const int32_t first = GetIndexSlot(1);
    const int32_t second = GetIndexSlot(2);
    TVlxIndexFile* index = GetIndex(slot);
    if ((slot != first && slot != second) || index == nullptr)
        return 13;
    // Under the write lock: nobody else makes the index anew meanwhile (an
    // open that finds its file missing would). Its key may change size, so
    // it is built beside its file and put in place (BuildIndex); a process
    // that holds the file open keeps it, and the rebuild fails.
    if (const int16_t granted = BeginWrite(); granted < 0)
        return -granted;
    if (index->IsOpen())
        index->Close();
    const TVlxKeyDescription old = index->KeyDescription();
    uint8_t description[VlxIndexFile::ShortDescriptionEntries * 5] {};
    std::memcpy(description, old.data(), sizeof(description));
    VlxIndexFile::SetKeyField(description, 2, slot == first ? 2 : 1, 4, 25);
    if (withSecondField)
        VlxIndexFile::SetKeyField(description, 3, VlxIndexFile::ExpressionColumn, 2, 2);
    int32_t result = index->SetShortKeyDescription(description);
    if (result >= 0)
        result = -BuildIndex(slot, 0, nullptr, false);
    // A failed build leaves the file with its old key.
    if (result != 0)
        index->SetKeyDescription(old.data());
    EndWrite();
    return result;
}

// ---------------------------------------------------------------- the index name list

int32_t TVlxTable::WriteIndexNames()
{
    TStringList& names = dataFile_->IndexNames;
    names.Clear();
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        // The system indexes come from the data file's header, all but the
        // one of the record ids' indication.
        const uint8_t kind = GetIndexKind(index->IndexName);
        if ((kind == VlxRelation::ikSystem || kind == VlxRelation::ikOtherSystem
             || StartsWithText(index->IndexName, "sys_"))
            && IndexNoFromName(index->IndexName) != VlxRelation::kRecordIdIndex)
            continue;
        names.Add(index->IndexName);
    }
    for (const std::string& name : GetFulltextNames())
        names.Add(name + VlxRelation::kFulltextExt);
    dataFile_->WriteIndexNames();
    return 0;
}

void TVlxTable::IndexesChanged()
{
    if (!dataFile_ || !dataFile_->IsOpen() || IsReadOnly())
        return;
    try {
        WriteIndexNames();
    } catch (const EVlxEngine& e) {
        VlxTable::RecordEngineError(GetServices(), e);
    } catch (const Exception&) {
        ReportError(3, tableFileName_);
    }
    if (lockFile_)
        lockFile_->SetIndexCount(GetLastIndexSlot() - GetFirstIndexSlot() + 1);
}
