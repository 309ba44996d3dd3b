// The relation-level table: construction, file names, the simple answers of
// the relation operations, index slots, and closing.
#include "VlxTable.h"

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxCollate.h"
#include "VlxDataFile.h"
#include "VlxFulltextIndexList.h"
#include "VlxLockFile.h"
#include "VlxMessages.h"
#include "VlxPageMan.h"
#include "VlxRedoLog.h"
#include "VlxServices.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"
#include "kxOSFileSystem.h"

// Answers what can be told from the table's file name and its data file object, and keeps the
// array of index slots from setup to close. Names are derived from tableFileName_, so the session
// must set it first; a single-file database and a directory database give different ones. Without
// a data file the answers fall back to fixed values instead of failing. Used slots lie without
// gaps up to the highest one, which AddSlot raises and CloseIndex lowers. InternalClose undoes all
// this in a fixed order: temporary indexes, transaction, locks, files, and the lock file last.
int32_t TVlxTable::EarlyReleaseChance = 3000;
int64_t TVlxTable::FlushBudget = -1;
// 4 shifted left by 20 is 4,194,304 bytes (4 MiB), one amount shared by the indexes that hold keys
// back.
int64_t TVlxTable::DeferredKeyBudget = int64_t(4) << 20;

namespace VlxTable {

// Example: "In ^Stock" with two blanks behind it first becomes "In_Stock__" and ends as
// "In_Stock". Underscores that the value itself had at its end go too, and a value of nothing but
// blanks becomes empty.
std::string NormalizeEnumValue(const std::string& value)
{
    std::string result;
    for (char c : value) {
        if (c == ' ')
            result += '_';
        else if (c != '^')
            result += c;
    }
    while (!result.empty() && result.back() == '_')
        result.pop_back();
    return result;
}

bool UsesRelationTable(TVlxRelation& relation, const std::string& tableName)
{
    // Columns count from 1, so the last one is GetColumnCount itself.
    for (int32_t column = 1; column <= relation.GetColumnCount(); ++column) {
        if (relation.GetColumnType(column) != ftRelation)
            continue;
        const std::string file = relation.RelationTableFileName(relation.GetColumnName(column));
        if (SameText(file, tableName))
            return true;
    }
    return false;
}

// The untyped pointer must have been handed in as a TVlxServices pointer, since it is cast back
// without a check. With null the error goes unrecorded.
void ReportToServices(void* services, int32_t code, const std::u16string& text)
{
    if (services != nullptr)
        static_cast<TVlxServices*>(services)->SetError(code, text);
}

int32_t RecordEngineError(TVlxServices* services, const EVlxEngine& error)
{
    // Keeps the low 16 bits as the message number: 0x1001E gives 30, and the result is then -30.
    const int32_t code = error.ErrorCode() & 0xFFFF;
    std::u16string text = error.Description();
    const std::string& pattern = EngineMessage(code);
    const size_t at = pattern.find("%s");
    // For a pattern "Table %s is locked" and the description "Table ORDERS is locked", the 6
    // characters before and the 10 after the placeholder are cut off and "ORDERS" stays. A
    // description that does not fit the pattern is recorded whole.
    if (at != std::string::npos) {
        const std::u16string before = AnsiToWide(pattern.substr(0, at));
        const std::u16string after = AnsiToWide(pattern.substr(at + 2));
        // The length is compared first: it keeps the subtraction for the tail from going below
        // zero, and keeps head and tail from matching the same characters.
        if (text.size() >= before.size() + after.size() && text.compare(0, before.size(), before) == 0
            && text.compare(text.size() - after.size(), after.size(), after) == 0)
            text = text.substr(before.size(), text.size() - before.size() - after.size());
    }
    if (services != nullptr)
        services->SetError(code, text);
    return -code;
}

} // namespace VlxTable

// The full-text list gets a reference to this table while members declared after it, such as
// indexes_, are not constructed yet. Its constructor may keep the reference but must not use those
// members.
TVlxTable::TVlxTable(TVlxServices* services, IVlxTableSession* session)
    : TVlxRelation(services), session_(session),
      fulltext_(std::make_unique<TVlxFulltextIndexList>(*this, VlxTable::FulltextHost(session)))
{
    SetRelationNo(0);
    SetSystemIndexSlots(-1, -1, -1);
}

// The close has to happen at this level: once the base class's destructor runs, virtual calls no
// longer reach this class's overrides.
TVlxTable::~TVlxTable()
{
    try {
        if (IsOpen())
            Close();
    } catch (...) {
        // A destructor cannot report; the close's caller could.
    }
}

// Takes the positive message number and returns it negated, so a caller can record a failure and
// return it in one statement.
int32_t TVlxTable::Fail(int32_t code, const std::string& text)
{
    ReportError(code, text);
    return -code;
}

// ---------------------------------------------------------------- names

std::string TVlxTable::GetDirectory(uint8_t)
{
    return ExtractFilePath(tableFileName_);
}

std::string TVlxTable::GetFileName()
{
    return ExtractFileName(tableFileName_);
}

std::string TVlxTable::GetTableName()
{
    return ChangeFileExt(ExtractFileName(tableFileName_), "");
}

// In a directory database a relative table name is first expanded by the database's file system,
// where there is one, so the directory does not depend on how the name was written.
std::string TVlxTable::GetAuxiliaryDirectory()
{
    TVlxServices* services = GetServices();
    if (services->IsSingleFile()) {
        TkxOSFileSystem* os = services->OSFileSystem();
        return IncludeTrailingPathDelimiter(os ? os->GetRootDir() : std::string());
    }
    std::string expanded = tableFileName_;
    if (TkxFileSystem* database = services->DatabaseFileSystem())
        expanded = database->ExpandFileName(tableFileName_);
    return IncludeTrailingPathDelimiter(ExcludeTrailingPathDelimiter(ExtractFilePath(expanded)));
}

namespace {

// The single-file database's name without directory and extension.
std::string DatabaseBaseName(TVlxServices* services)
{
    auto* compound = dynamic_cast<TkxCompoundFileIntf*>(services->DatabaseFileSystem());
    return compound ? ChangeFileExt(ExtractFileName(compound->FileName), "") : std::string();
}

} // namespace

// In a single-file database "shop" the table "orders" gets "shop!orders" in the auxiliary
// directory. The prefix keeps tables of the same name in different databases apart.
std::string TVlxTable::GetLockFileName()
{
    TVlxServices* services = GetServices();
    if (services->IsSingleFile())
        return GetAuxiliaryDirectory() + DatabaseBaseName(services) + "!" + GetTableName();
    return GetAuxiliaryDirectory() + GetTableName();
}

// Unlike the lock file's name, the single-file form carries no directory.
std::string TVlxTable::GetRedoLogName()
{
    TVlxServices* services = GetServices();
    if (services->IsSingleFile())
        return DatabaseBaseName(services) + "!" + GetTableName();
    return GetAuxiliaryDirectory() + GetTableName();
}

// Built on the table file name itself, not on the auxiliary directory, so the journal stays beside
// the data file.
std::string TVlxTable::GetJournalName() const
{
    return ChangeFileExt(tableFileName_, relationTable_ ? ".rjn" : ".jnl");
}

// Needs the file objects: before they exist GetFileSystem is null and nothing is recovered.
void TVlxTable::RecoverInterruptedFlush()
{
    TkxFileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    // What this process holds of the files in its cache is older than them.
    for (const std::string& name : fileSystem->RecoverWriteGroup(GetJournalName()))
        VlxPageMan::GetPageManager().ForgetFile(fileSystem, name);
}

// Table "orders" and index "notes" give "orders!notes.ift" in the table file's own directory.
std::string TVlxTable::GetFulltextFileName(const std::string& name)
{
    return GetDirectory(0) + GetTableName() + "!" + name + ".ift";
}

// The two built-in paths are compared first, so an index that bears one of their names cannot be
// found through here.
int32_t TVlxTable::FindAccessPath(const std::string& name)
{
    if (CollateCompareShortStr(name, VlxRelation::kRecordNoColumn) == 0)
        return -1;
    if (CollateCompareShortStr(name, VlxRelation::kMarkColumn) == 0)
        return -2;
    return FindIndex(name);
}

// ---------------------------------------------------------------- answers

TVlxEncryption* TVlxTable::GetEncryption()
{
    // The pointer belongs to the data file and ends with it at the close.
    return dataFile_ ? dataFile_->Encryption.get() : nullptr;
}

bool TVlxTable::IsOpen()
{
    return dataFile_ && dataFile_->IsOpen();
}

int16_t TVlxTable::GetLevel()
{
    // Level 5 stands in while there is no data file; key and slot limits that ask for the level
    // then follow it.
    return dataFile_ ? dataFile_->Level : 5;
}

int32_t TVlxTable::GetRecordSize()
{
    return dataFile_ ? dataFile_->RecordSize : 0;
}

int32_t TVlxTable::GetRecordCount()
{
    return dataFile_ ? dataFile_->GetRecordCount() : 0;
}

TVlxCheckDef* TVlxTable::GetCheck(int32_t index)
{
    if (index < 0 || index >= checks_.GetCount())
        return nullptr;
    // An entry of another class also gives null.
    return dynamic_cast<TVlxCheckDef*>(checks_.GetItem(index));
}

TVlxForeignKeyDef* TVlxTable::GetForeignKey(int32_t index)
{
    if (index < 0 || index >= foreignKeys_.GetCount())
        return nullptr;
    return dynamic_cast<TVlxForeignKeyDef*>(foreignKeys_.GetItem(index));
}

const TVlxForeignKeyLink* TVlxTable::GetForeignKeyLink(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(foreignKeyLinks_.size()))
        return nullptr;
    return &foreignKeyLinks_[static_cast<size_t>(index)];
}

TkxFileSystem* TVlxTable::GetFileSystem()
{
    return dataFile_ ? dataFile_->GetFileSystem() : nullptr;
}

int32_t TVlxTable::AfterCreate()
{
    TVlxRelation::AfterCreate();
    // The strict form: a stored column of unknown type is a failure here, not a placeholder.
    LoadColumnDefs(false);
    return 0;
}

std::string TVlxTable::GetColumnDirectory(int32_t)
{
    return GetAuxiliaryDirectory();
}

int16_t TVlxTable::GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName)
{
    tableName = GetRelationName();
    columnName = GetColumnName(column);
    return 0;
}

int32_t TVlxTable::GetCapacity()
{
    return dataFile_ ? dataFile_->Capacity : 0;
}

int32_t TVlxTable::ResolveColumn(const std::string& text)
{
    // Cuts off one leading "$"; a text that is just "$" is looked up as it stands.
    if (text.size() >= 2 && text[0] == '$')
        return FindColumn(text.substr(1));
    return FindColumn(text);
}

int32_t TVlxTable::GetIndicationDef(TVlxKeyDescription& description)
{
    description.fill(0);
    if (!dataFile_)
        return 0;
    // The header is read into a zeroed buffer of full size, so whatever it does not fill stays 0.
    // If the read throws, the caller keeps the empty description.
    TVlxKeyDescription buffer {};
    dataFile_->GetHeaderKeyDescription(buffer.data());
    description = buffer;
    return 0;
}

void TVlxTable::SetIndicationDef(const TVlxHeaderKeyDescription& description)
{
    if (dataFile_)
        dataFile_->SetHeaderKeyDescription(description.data());
}

int32_t TVlxTable::FirstRecordNo()
{
    // Without a data file, the four record number methods answer -19 alike.
    return dataFile_ ? dataFile_->FirstRecordNo() : -19;
}

int32_t TVlxTable::NextRecordNo(int32_t recordNo)
{
    return dataFile_ ? dataFile_->NextRecordNo(recordNo) : -19;
}

int32_t TVlxTable::PriorRecordNo(int32_t recordNo)
{
    return dataFile_ ? dataFile_->PriorRecordNo(recordNo) : -19;
}

int32_t TVlxTable::LastRecordNo()
{
    return dataFile_ ? dataFile_->LastRecordNo() : -19;
}

// ---------------------------------------------------------------- index slots

TVlxIndexFile* TVlxTable::GetIndex(int32_t slot)
{
    if (slot < 0 || slot >= kIndexSlots)
        return nullptr;
    return indexes_[static_cast<size_t>(slot)].get();
}

// Prepares the index object for the slot but does not call its Open; an index already in the slot
// is replaced.
int32_t TVlxTable::OpenIndex(int32_t slot, const std::string& indexName)
{
    if (slot < 0 || slot >= kIndexSlots || !dataFile_)
        return -67;
    // The waiting keys are kept with plain pointers to index objects, and this call may free the
    // object such a pointer names, so they go in first.
    if (keysDeferred_)
        EndDeferredKeys();
    auto storage = std::make_unique<TVlxClientStorage>(VlxPageMan::GetPageManager(), GetFileSystem(),
                                                       GetServices()->SessionNumber());
    auto index = std::make_unique<TVlxIndexFile>(storage.release());
    const uint8_t kind = GetIndexKind(indexName);
    index->IndexName = indexName;
    index->SetKind(kind);
    index->SetLevel(GetLevel());
    index->FileName = GetIndexFileName(indexName);
    // A temporary index stays writable even when the table itself was opened without write rights.
    index->ReadOnly = IsReadOnly() && kind != VlxRelation::ikTemporary;
    index->Exclusive = IsExclusive();
    // Written when the write access ends (EndWrite) or the files are flushed.
    index->SetCountSettled(true);
    InstallIndexRoutines(*index);
    // Moved in last, so an exception further up leaves the slot as it was.
    indexes_[static_cast<size_t>(slot)] = std::move(index);
    return 0;
}

// Returns the highest slot as it was before the call, also for a slot out of range.
int32_t TVlxTable::CloseIndex(int32_t slot)
{
    const int32_t last = GetLastIndexSlot();
    if (slot < 0 || slot >= kIndexSlots)
        return last;
    if (keysDeferred_)
        EndDeferredKeys();
    if (auto& index = indexes_[static_cast<size_t>(slot)]) {
        if (index->IsOpen())
            index->Close();
        index.reset();
    }
    // Later indexes move down to fill the gap: with slots 0 to 4 in use, closing 2 moves 3 to 2
    // and 4 to 3, the highest becomes 3 and the answer is 4. Slot numbers above the closed one, if
    // kept elsewhere, are then out of date.
    for (int32_t s = slot; s < last && s + 1 < kIndexSlots; ++s)
        indexes_[static_cast<size_t>(s)] = std::move(indexes_[static_cast<size_t>(s + 1)]);
    if (last >= slot && last >= 0) {
        indexes_[static_cast<size_t>(last)].reset();
        SetHighestIndexSlot(static_cast<int16_t>(last - 1));
    }
    return last;
}

int32_t TVlxTable::AddSlot(const std::string& name)
{
    const int32_t slot = GetLastIndexSlot() + 1;
    // The lower of the array's 51 places and the level's own limit counts. If the level's maximum
    // were 15, slot 15 would still be given and 16 raise message 67.
    if (slot >= std::min(kIndexSlots, VlxRelation::MaxIndexSlots(GetLevel()) + 1))
        RaiseEngineMessage(67);
    OpenIndex(slot, name);
    NoteUsedIndexSlot(slot);
    return slot;
}

void TVlxTable::CloseIndexes()
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        auto& index = indexes_[static_cast<size_t>(slot)];
        if (index && index->IsOpen())
            index->Close();
        index.reset();
    }
    // Reset after the loop, whose condition reads the highest slot on each turn.
    SetHighestIndexSlot(-1);
    fulltext_->CloseAll();
}

// ---------------------------------------------------------------- closing

int32_t TVlxTable::InternalClose()
{
    int32_t result = 0;
    // Each step runs whatever the one before it met; the first failure is
    // the close's (an exception of a lower layer, a damaged or unwritable
    // file, as error 10).
    auto step = [&](auto run) {
        try {
            run();
        } catch (const std::exception& e) {
            // Each failure is recorded in the session, though just the first one's number becomes
            // the result.
            const int32_t failed = Fail(10, GetRelationName() + ": " + e.what());
            if (result == 0)
                result = failed;
        }
    };
    TVlxTableSection section(*this);
    step([&] {
        // Deleting needs the table lock; when it cannot be had, the temporary indexes are left and
        // the close goes on.
        if (IsOpen() && (IsReadOnly() || LockTable() >= 0)) {
            // Runs from the top down, so that slots still to be visited keep their numbers when a
            // deletion moves later ones.
            for (int32_t slot = GetLastIndexSlot(); slot >= GetFirstIndexSlot(); --slot) {
                TVlxIndexFile* index = GetIndex(slot);
                if (index && GetIndexKind(index->IndexName) == VlxRelation::ikTemporary) {
                    DeleteIndex(slot);
                    IndexDropped(slot);
                }
            }
            if (!IsReadOnly())
                UnlockTable();
        }
    });
    if (IsOpen()) {
        step([&] {
            // A transaction's changes to a table that closes before the
            // transaction ends are undone, so that no log is left behind
            // for a later open to roll back after a commit.
            if (redoLog_)
                RollbackTransaction();
            DisarmIdleRelease();
            if (recordLockCount_ > 0 && lockFile_)
                lockFile_->UnlockRecordTag();
        });
        recordLockCount_ = 0;
        step([&] {
            if (tableLockCount_ > 0) {
                // Written before the exclusive lock goes, or another session could read files that
                // lack these changes.
                Flush();
                if (lockFile_)
                    lockFile_->UnlockExclusive();
            }
        });
        // The counts are cleared even if a step before failed. With all of them at 0,
        // SyncLockLevel below gives up whatever lock is still held in the lock file, flushing
        // first if that was the write lock.
        tableLockCount_ = 0;
        writeCount_ = 0;
        readCount_ = 0;
        step([&] {
            SyncLockLevel();
            SettleJournal(true);
        });
        // A flush that failed while the lock was given up is this close's
        // failure: the changes did not reach the files.
        if (pendingFlushError_ > 0) {
            const int32_t failed = Fail(pendingFlushError_, GetRelationName());
            if (result == 0)
                result = failed;
            pendingFlushError_ = 0;
        }
    }
    if (dataFile_) {
        // The data file object goes last of the files, because its HasMemo and HasBlob are asked
        // here and GetFileSystem and GetLevel answer through it.
        step([&] {
            if (memoFile_ && dataFile_->HasMemo)
                memoFile_->Close();
        });
        step([&] {
            if (blobFile_ && dataFile_->HasBlob)
                blobFile_->Close();
        });
        // Freed even when the close above failed, so a later open starts with new objects.
        memoFile_.reset();
        blobFile_.reset();
        step([&] { CloseIndexes(); });
        step([&] { dataFile_->Close(); });
        dataFile_.reset();
    }
    CloseLockFile();
    const int32_t base = TVlxRelation::InternalClose();
    // A failure met above takes precedence over the base class's result.
    return result != 0 ? result : base;
}
