// Opening a relation-level table: the file objects, the open itself, the
// column definitions from the data file, the index slots (candidate keys,
// system indexes, listed indexes) and the foreign keys.
#include "VlxTable.h"

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxCalculation.h"
#include "VlxCollate.h"
#include "VlxDataFile.h"
#include "VlxFulltextIndexList.h"
#include "VlxKeyCompiler.h"
#include "VlxLockFile.h"
#include "VlxRedoLog.h"
#include "VlxServices.h"
#include "VlxTableSession.h"
#include "WinPaths.h"

#include <cstring>

namespace {

// Enters the table's section for a scope.
std::unique_ptr<TVlxClientStorage> NewStorage(TkxFileSystem* fileSystem, uint16_t session,
                                              const std::string& fileName)
{
    auto storage = std::make_unique<TVlxClientStorage>(VlxPageMan::GetPageManager(), fileSystem, session);
    storage->FileName = fileName;
    return storage;
}

// Names such as "sys_Primary" or "sys_FK" plus a key name pass; a candidate key stored under its
// own name does not, so Open leaves that slot closed in its loop over the system indexes.
bool IsSystemIndexName(const std::string& name)
{
    return name.size() >= 4 && SameText(name.substr(0, 4), "sys_");
}

// Takes the positive error code. Callees report failure as a negative result, so callers negate it
// first: a result of -5 is raised as 5.
[[noreturn]] void RaiseWithText(int32_t code, const std::string& text)
{
    RaiseEngineError(code, AnsiToWide(text));
}

// The key's columns, compared entry by entry (direction and lengths aside).
bool SameKeyColumns(const uint8_t* a, const uint8_t* b)
{
    using namespace VlxIndexFile;
    const int32_t count = KeyFieldCount(a);
    // An empty key or an expression key matches nothing, not even itself. The counts must agree as
    // well, so a key on columns 3 and 5 is not matched by one on column 3 alone.
    if (count == 0 || IsExpressionKey(a) || IsExpressionKey(b) || KeyFieldCount(b) != count)
        return false;
    // Columns are compared position by position, so 3,5 and 5,3 are different keys. The mask drops
    // the top bit of each entry before comparing.
    for (int32_t n = 1; n <= count; ++n)
        if ((KeyFieldColumn(a, n) & 0x7FFF) != (KeyFieldColumn(b, n) & 0x7FFF))
            return false;
    return true;
}

// The first slot of the relation whose index has exactly these key columns;
// -1 when none.
int32_t FindIndexByColumns(TVlxRelation& relation, const std::string& columns)
{
    TVlxKeyDescription wanted {};
    // Columns that do not compile give -1, the same answer as no match, so a caller that needs the
    // reason has to compile them itself.
    if (VlxKeyCompiler::CompileKeyFields(relation, columns, wanted) < 0)
        return -1;
    // The key description is read from an open index, so the search may open index files as it
    // goes. A slot that cannot be opened is passed over, not reported.
    for (int32_t slot = relation.GetFirstIndexSlot(); slot <= relation.GetLastIndexSlot(); ++slot) {
        if (!relation.EnsureIndexOpen(slot))
            continue;
        if (SameKeyColumns(relation.GetIndex(slot)->KeyDescription().data(), wanted.data()))
            return slot;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- file objects

void TVlxTable::CreateFileObjects(TkxFileSystem* fileSystem)
{
    // All three old objects are dropped before new ones are built on the same file names. The memo
    // and blob files go first because Open lends them the encryption object that the data file
    // owns.
    memoFile_.reset();
    blobFile_.reset();
    dataFile_.reset();
    TVlxServices* services = GetServices();
    const uint16_t session = services->SessionNumber();
    dataFile_ = std::make_unique<TVlxDataFile1>(NewStorage(fileSystem, session, tableFileName_),
                                                &VlxTable::ReportToServices, services);
    // The memo and blob files take the table's name with another extension. Their constructors
    // receive a raw pointer, so release() ends the unique_ptr's ownership here, unlike the data
    // file, which is given the unique_ptr itself.
    memoFile_ = std::make_unique<TVlxMemoFile>(
        NewStorage(fileSystem, session, ChangeFileExt(tableFileName_, VlxRelation::kMemoExt)).release());
    blobFile_ = std::make_unique<TVlxBlobFile>(
        NewStorage(fileSystem, session, ChangeFileExt(tableFileName_, VlxRelation::kBlobExt)).release());
}

// ---------------------------------------------------------------- opening

int32_t TVlxTable::Open(int16_t tolerantFlag)
{
    // A tolerant open goes on past a language driver that does not load, memo or blob files that
    // do not open, unknown column types and a failed record id index. It also skips the foreign
    // keys.
    const bool tolerant = tolerantFlag != 0;
    TVlxServices* services = GetServices();
    // Held until the function returns, so the failure handlers and their cleanup run inside the
    // section too.
    TVlxTableSection section(*this);

    CloseIndexes();
    CreateFileObjects(services->FileSystemForPath(ExtractFilePath(tableFileName_)));
    TkxFileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || !fileSystem->FileExists(tableFileName_))
        return Fail(37, tableFileName_);

    // The lock file comes before any reading of the table's files. Result -3 gets an error of its
    // own, other negative results are passed on unchanged, and success may still leave lockFile_
    // null, which is tested below.
    const int32_t locked = OpenLockFile();
    if (locked == -3)
        return Fail(115, tableFileName_);
    if (locked < 0)
        return locked;
    // A flush that a stopped process left half written is finished before
    // anything of the files is read, unless a living session writes the
    // table (its own flush is then under way).
    try {
        if (lockFile_) {
            // The header stays locked from the state test to the end of the recovery, so the
            // answer cannot go stale in between. The inner handler unlocks it before passing the
            // exception on; otherwise a failed recovery would leave it locked.
            lockFile_->LockHeader();
            try {
                if (lockFile_->LockState() != -1)
                    RecoverInterruptedFlush();
            } catch (...) {
                lockFile_->UnlockHeader();
                throw;
            }
            lockFile_->UnlockHeader();
        } else if (!IsReadOnly() || IsExclusive()) {
            // Without a lock file there is no state to ask for. Recovery then runs unless the
            // table is opened read-only and shared.
            RecoverInterruptedFlush();
        }
    } catch (const std::exception& e) {
        CloseLockFile();
        return Fail(2, GetJournalName() + ": " + e.what());
    }

    // These lists belong to the table object and outlive a single open, so they are emptied here;
    // otherwise a second open would add the same definitions again.
    foreignKeys_.Clear();
    foreignKeyLinks_.clear();
    checks_.Clear();
    TVlxNamedDefs candidateKeys;
    // Tells the handler at the end whether a read lock is still held. It is set only after the
    // lock is granted and cleared once EndRead has returned.
    bool reading = false;
    try {
        const int16_t granted = AcquireRead(true);
        if (granted < 0)
            RaiseWithText(-granted, tableFileName_);
        reading = true;

        // The password has to be in place before Open reads the file. Open also fills both
        // definition lists: the candidate keys are needed only until the slots are built, while
        // the foreign keys stay with the table.
        dataFile_->Password = password_;
        dataFile_->Open(IsReadOnly(), IsExclusive(), &candidateKeys, &foreignKeys_);
        AllocateRecordBuffer();

        std::string driver = dataFile_->LanguageDriver;
        if (driver.empty())
            driver = TVlxServices::kNoDriver;
        const int32_t loaded = services->SetLanguageDriver(driver);
        if (loaded < 0 && !tolerant)
            RaiseWithText(-loaded, driver);

        if (dataFile_->HasMemo) {
            // Level and encryption come from the opened data file and must be set before the memo
            // file is opened. get() only lends the encryption object; the data file keeps it.
            memoFile_->Level = dataFile_->Level;
            memoFile_->SetEncryption(dataFile_->Encryption.get());
            if (memoFile_->Open(IsReadOnly(), IsExclusive()) < 0 && !tolerant)
                RaiseWithText(31, tableFileName_);
        }
        if (dataFile_->HasBlob) {
            blobFile_->Level = dataFile_->Level;
            blobFile_->SetEncryption(dataFile_->Encryption.get());
            if (blobFile_->Open(IsReadOnly(), IsExclusive()) < 0 && !tolerant) {
                memoFile_->Close();
                RaiseWithText(111, tableFileName_);
            }
        }

        // The order matters: key texts are compiled against the columns, so these come first. The
        // listed indexes come last because they are checked against the slots that already exist.
        LoadColumnDefs(tolerant);
        SetupIndexSlots(&candidateKeys);
        OpenListedIndexes();

        // Only system indexes are opened here. Other slots stay closed until something such as
        // EnsureIndexOpen asks for them.
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
            TVlxIndexFile* index = GetIndex(slot);
            if (index == nullptr || index->IsOpen() || !IsSystemIndexName(index->IndexName))
                continue;
            if (OpenIndexChecked(slot) >= 0)
                continue;
            if (tolerant && slot == GetRecordIdIndexSlot()) {
                // Without its "sys_Id" index the table orders by "sys_Inr".
                SetSystemIndexSlots(GetRecordNoIndexSlot(), GetRecordNoIndexSlot(), GetPrimaryIndexSlot());
                services->ClearError();
                continue;
            }
            RaiseEngineError(-services->ErrorNumber(), AnsiToWide(services->ErrorText()));
        }

        // A log that a stopped session left is looked for under this read
        // lock; walking it back waits for the checks and foreign keys.
        std::unique_ptr<TVlxRedoLog> leftLog;
        recoveryPending_ = false;
        try {
            // A failure here is recorded but does not stop the open; leftLog then stays null and
            // is passed on like that to UndoLeftRedoLog.
            leftLog = TakeLeftRedoLog();
        } catch (const EVlxEngine& e) {
            VlxTable::RecordEngineError(services, e);
        } catch (const std::exception& e) {
            Fail(2, GetRedoLogName() + ": " + e.what());
        }

        EndRead();
        reading = false;
        SyncLockLevel();

        for (const TConstraint& constraint : dataFile_->Constraints)
            checks_.Add(new TVlxCheckDef(
                constraint.Name,
                TVlxCondition::CreateCondition(services, constraint.Expression, GetLevel())));
        // After a tolerant open foreignKeys_ may hold definitions while foreignKeyLinks_ is empty,
        // so code that indexes the links by foreign key number must check the size first.
        if (!tolerant)
            SetupForeignKeys();

        UndoLeftRedoLog(std::move(leftLog));
        SyncLockLevel();
        RemoveLeftIndexFiles();
        ArmIdleRelease();
        return 0;
    } catch (const std::exception& e) {
        // A damaged file of a lower layer refuses the open as the engine's
        // own errors do.
        const auto* engine = dynamic_cast<const EVlxEngine*>(&e);
        // An engine error keeps its own code; any other exception is reported as code 2 with the
        // file name. The result is taken before the cleanup, so nothing the cleanup does can
        // change what is returned.
        const int32_t failed = engine ? VlxTable::RecordEngineError(services, *engine)
                                      : Fail(2, tableFileName_ + ": " + e.what());
        // If one of these steps throws, the remaining ones in the block are skipped. The lock file
        // is closed outside the block, so that happens either way.
        try {
            if (reading)
                EndRead();
            SyncLockLevel();
            if (memoFile_)
                memoFile_->Close();
            if (blobFile_)
                blobFile_->Close();
            CloseIndexes();
            if (dataFile_ && dataFile_->IsOpen())
                dataFile_->Close();
        } catch (const std::exception&) {
            // The open's failure is the one reported.
        }
        CloseLockFile();
        return failed;
    }
}

// ---------------------------------------------------------------- columns

void TVlxTable::LoadColumnDefs(bool tolerant)
{
    ClearColumns();
    const int16_t level = GetLevel();
    // Columns lie one after another from offset 0, each taking its stored width plus one byte.
    // With widths 20 and 8 the second starts at 21 and a third would start at 30. A relation
    // column takes no bytes, so the next column has the same offset.
    int32_t offset = 0;
    for (int32_t n = 1; n <= dataFile_->GetColumnCount(); ++n) {
        TColumnDefinition stored;
        dataFile_->GetColumnDefinition(n, stored);
        const auto flags = static_cast<int32_t>(stored.Flags);
        const auto type = static_cast<int16_t>(stored.Type);
        int32_t size = stored.Type == ftRelation ? 0 : stored.Width + 1;
        std::unique_ptr<TVlxColumnDef> column;
        switch (stored.Type) {
        case ftChar:
            column = std::make_unique<TVlxStringColumnDef>(stored.Name, 1, flags, type);
            break;
        case ftString:
        case ftWideString:
            column = std::make_unique<TVlxStringColumnDef>(stored.Name, VlxDataFile::ColumnMaxLength(stored),
                                                           flags, type);
            break;
        case ftFloat:
            column = std::make_unique<TVlxNumberColumnDef>(
                stored.Name, static_cast<int16_t>(stored.TypeDetail & 15), flags, type);
            // Below level 2 the stored width is not used for numbers: the column takes 6 bytes, or
            // 7 if it accepts nulls. A wrong size here would shift every later column.
            if (level < 2)
                size = (flags & cdfAcceptsNull) ? 7 : 6;
            break;
        case ftEnum: {
            std::vector<std::string> values;
            const std::string text = WideToAnsi(stored.EnumValues);
            size_t start = 0;
            // For "A\nB" the first pass takes "A" and moves start to 2; the second finds no line
            // break, takes the rest, "B", and leaves. Empty text gives no values, and a trailing
            // line break gives a last, empty one.
            while (!text.empty()) {
                const size_t end = text.find('\n', start);
                values.push_back(VlxTable::NormalizeEnumValue(text.substr(start, end - start)));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            column = std::make_unique<TVlxEnumColumnDef>(stored.Name, values, flags, type);
            break;
        }
        case ftRecordId:
            column = std::make_unique<TVlxRecordIdColumnDef>(stored.Name, std::string(), flags, type);
            break;
        case ftLink:
        case ftRelation:
            column = std::make_unique<TVlxAdlColumnDef>(stored.Name, stored.LinkTable, flags, type);
            break;
        case ftTime:
            column = std::make_unique<TVlxTimeColumnDef>(stored.Name, stored.TypeDetail, flags, type);
            break;
        // Known types without a case above also end here and get the plain column class.
        default:
            if (!VlxDataFile::IsKnownType(stored.Type)) {
                // A column of a type this engine does not know: its bytes
                // stay in the record, so a tolerant open keeps a placeholder
                // of the stored size and the later columns keep their places.
                if (!tolerant)
                    RaiseEngineError(144, AnsiToWide(std::to_string(stored.Type)));
            }
            column = std::make_unique<TVlxColumnDef>(stored.Name, flags, type);
            break;
        }
        column->SetSize(static_cast<int16_t>(size));
        column->SetFlags(flags);
        if (!stored.DefaultText.empty())
            column->SetCalculation(
                TVlxCalculation::CreateCalculation(GetServices(), stored.DefaultText, level));
        column->SetOffset(offset);
        offset += size;
        GetColumns().Add(std::move(column));
    }
    InitColumns();
}

// ---------------------------------------------------------------- index slots

void TVlxTable::SetupIndexSlots(TVlxNamedDefs* candidateKeys)
{
    // Needs the columns loaded. The system slots stay at -1, meaning none, until the last
    // statement, so an exception on the way leaves no half-set numbers behind.
    SetHighestIndexSlot(-1);
    SetSystemIndexSlots(-1, -1, -1);
    int32_t recordNoSlot = -1;
    int32_t recordIdSlot = -1;
    int32_t primarySlot = -1;
    TVlxServices* services = GetServices();
    auto compile = [&](const std::string& text, TVlxKeyDescription& description) {
        if (VlxKeyCompiler::CompileKeyFields(*this, text, description) < 0)
            RaiseEngineError(-services->ErrorNumber(), AnsiToWide(services->ErrorText()));
    };
    auto install = [&](int32_t slot, const uint8_t* description) {
        const int32_t result = GetIndex(slot)->SetKeyDescription(description);
        if (result < 0)
            RaiseWithText(-result, GetIndex(slot)->IndexName);
    };

    const int32_t keyCount = candidateKeys ? candidateKeys->GetCount() : 0;
    for (int32_t p = 0; p < keyCount; ++p) {
        auto* key = dynamic_cast<TVlxCandidateKeyDef*>(candidateKeys->GetItem(p));
        if (key == nullptr)
            continue;
        std::string name = key->Name();
        // The number is the key's position in the whole list, primary key included: an unnamed
        // unique key after the primary is "sys_Unique1". Inserting a key ahead of it therefore
        // changes its index name.
        if (name.empty())
            name = key->Primary ? "sys_Primary" : "sys_Unique" + std::to_string(p);
        const int32_t slot = AddSlot(name);
        TVlxKeyDescription description {};
        compile(key->GetKeyExpression(), description);
        install(slot, description.data());
        if (key->Primary) {
            primarySlot = slot;
            GetIndex(slot)->SetPrimary();
        } else {
            GetIndex(slot)->SetUnique();
        }
    }

    const int32_t idColumn = GetRecordIdColumn();
    if (idColumn > 0) {
        const TVlxIndexFile* primary = primarySlot >= 0 ? GetIndex(primarySlot) : nullptr;
        // A primary key that starts with the record id column doubles as the record number index.
        // With id column 1, a primary key on 1,4 is reused, while one on column 4 leads to a
        // separate slot.
        if (primary == nullptr
            || (VlxIndexFile::KeyFieldColumn(primary->KeyDescription().data(), 1) & 0x7FFF) != idColumn) {
            recordNoSlot = AddSlot(GetIndexName(VlxRelation::kRecordNoIndex));
            TVlxKeyDescription description {};
            VlxIndexFile::SetKeyField(description.data(), 1, static_cast<uint16_t>(idColumn), 4, ftRecordId);
            install(recordNoSlot, description.data());
        } else {
            recordNoSlot = primarySlot;
        }
        TVlxKeyDescription indication {};
        GetIndicationDef(indication);
        // A first column of 0 means there is no indication key. The primary index then stands in,
        // or the record number index if there is no primary.
        if (VlxIndexFile::KeyFieldColumn(indication.data(), 1) != 0) {
            recordIdSlot = AddSlot(GetIndexName(VlxRelation::kRecordIdIndex));
            install(recordIdSlot, indication.data());
            if (uniqueId_)
                GetIndex(recordIdSlot)->SetUnique();
        } else {
            recordIdSlot = primarySlot >= 0 ? primarySlot : recordNoSlot;
        }
    } else {
        // Without a record id column there is no record number index, and the primary slot,
        // possibly -1, serves as the record id slot.
        recordIdSlot = primarySlot;
    }

    int32_t linkNo = 0;
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        if (GetColumnType(column) != ftLink || TestColumnFlag(column, cfIdFlag))
            continue;
        // linkNo counts only the link columns that get an index, not column numbers: links in
        // columns 2 and 5 take the names for 1 and 2.
        const int32_t slot = AddSlot(GetIndexName(++linkNo));
        TVlxKeyDescription description {};
        VlxIndexFile::SetKeyField(description.data(), 1, static_cast<uint16_t>(column), 4, ftLink);
        install(slot, description.data());
    }

    for (int32_t i = 0; i < foreignKeys_.GetCount(); ++i) {
        auto* foreignKey = dynamic_cast<TVlxForeignKeyDef*>(foreignKeys_.GetItem(i));
        if (foreignKey == nullptr)
            continue;
        const int32_t slot = AddSlot("sys_FK" + foreignKey->Name());
        TVlxKeyDescription description {};
        compile(foreignKey->GetColumnsText(), description);
        install(slot, description.data());
    }

    // The numbers are narrowed to a signed byte, so these three slots must not exceed 127.
    SetSystemIndexSlots(static_cast<int8_t>(recordNoSlot), static_cast<int8_t>(recordIdSlot),
                        static_cast<int8_t>(primarySlot));
}

// Adds slots for the user and temporary indexes the data file lists, and registers full-text
// entries by base name. Nothing is opened here, and the loop that follows in Open opens only
// system indexes.
void TVlxTable::OpenListedIndexes()
{
    TStringList& names = dataFile_->IndexNames;
    for (int32_t i = 0; i < names.Count(); ++i) {
        std::string name = names[i];
        if (SameText(ExtractFileExt(name), VlxRelation::kFulltextExt)) {
            const std::string base = ChangeFileExt(name, "");
            if (FindFulltextIndex(base) < 1)
                fulltext_->Add(base);
            continue;
        }
        const uint8_t kind = GetIndexKind(name);
        if (kind != VlxRelation::ikUser && kind != VlxRelation::ikTemporary)
            continue;
        // The extension is added before the comparison below, so that both sides have the same
        // form, and is written back to the data file's list, which names refers to directly.
        if (GetLevel() <= 3 && ExtractFileExt(name).empty()) {
            name += VlxRelation::kIndexExt;
            names.Put(i, name);
        }
        bool present = false;
        // A name that already has a slot is not added again, so an entry listed twice still gets
        // one slot.
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && !present; ++slot)
            present = GetIndex(slot) && CollateCompareStr(GetIndex(slot)->IndexName, name) == 0;
        if (!present)
            AddSlot(name);
    }
}

// Finds, for each foreign key, the child index and the parent's relation number and index,
// creating the child index or opening the parent table where needed. The first key that cannot be
// settled raises and so fails the open.
void TVlxTable::SetupForeignKeys()
{
    // The session hears of the links however the settling ends: a link
    // settled before a failure names its parent as well.
    struct TTellSession {
        IVlxTableSession* Session;
        // Runs during unwinding as well. A destructor is noexcept by default, so an exception
        // leaving ForeignKeysSettled would end the process.
        ~TTellSession()
        {
            if (Session != nullptr)
                Session->ForeignKeysSettled();
        }
    } tell {session_};
    // One link per list entry, at the same index. An entry that is not a foreign key keeps its
    // default link, so the numbering stays aligned.
    foreignKeyLinks_.assign(static_cast<size_t>(foreignKeys_.GetCount()), TVlxForeignKeyLink());
    for (int32_t i = 0; i < foreignKeys_.GetCount(); ++i) {
        auto* foreignKey = dynamic_cast<TVlxForeignKeyDef*>(foreignKeys_.GetItem(i));
        if (foreignKey == nullptr)
            continue;
        TVlxForeignKeyLink& link = foreignKeyLinks_[static_cast<size_t>(i)];
        const std::string childColumns = foreignKey->GetColumnsText();

        link.ChildSlot = FindIndexByColumns(*this, childColumns);
        // An existing index on exactly these columns is used if there is one. Otherwise an "IR_"
        // index is created and the search repeated, since the link needs its slot number.
        if (link.ChildSlot < 0) {
            TVlxKeyDescription description {};
            if (VlxKeyCompiler::CompileKeyFields(*this, childColumns, description) < 0
                || CreateIndex("IR_" + foreignKey->Name(), description.data(), nullptr, GetCapacity(), false)
                    < 0)
                RaiseEngineError(9999, std::u16string());
            link.ChildSlot = FindIndexByColumns(*this, childColumns);
            if (link.ChildSlot < 0)
                RaiseWithText(6, foreignKey->Name());
        }
        VlxKeyCompiler::CompileKeyFields10(*this, childColumns, link.ChildKey);

        int32_t parentNo = session_ ? session_->FindRelation(foreignKey->ParentTable) : 0;
        // A parent not yet known to the session is opened on demand and looked up again. Without a
        // session the number stays 0 and the key fails with error 184.
        if (parentNo <= 0 && session_ != nullptr) {
            session_->OpenTable(AnsiToWide(foreignKey->ParentTable), std::u16string(), false, false, true,
                                GetOpenMode());
            parentNo = session_->FindRelation(foreignKey->ParentTable);
        }
        TVlxRelation* parent = parentNo > 0 && session_ ? session_->GetRelation(parentNo) : nullptr;
        if (parent == nullptr)
            RaiseWithText(184, foreignKey->ParentTable);
        link.ParentRelationNo = parentNo;
        const std::string parentColumns = foreignKey->GetParentColumnsText();
        link.ParentSlot = FindIndexByColumns(*parent, parentColumns);
        // Unlike the child side, no index is created in the parent: it must already have one on
        // exactly these columns, in this order.
        if (link.ParentSlot < 0)
            RaiseWithText(6, foreignKey->ParentTable + "." + parentColumns);
    }
}
