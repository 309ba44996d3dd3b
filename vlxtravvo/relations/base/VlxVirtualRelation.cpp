/*
 * Gives an open relation a second name by forwarding nearly every call to it. Open builds the
 * little that is kept separately: cloned column definitions, a copied mode and record-id column,
 * and a record buffer. Calls then travel down to the wrapped relation with record numbers, slots
 * and column numbers unchanged, while notifications travel up through the relay to the listeners
 * of the second name. Data, indexes, counters and locks exist once, so an operation under one name
 * takes effect for both. The wrapped relation must be alive from construction to destruction,
 * because both ends register or unregister with it.
 */
#include "VlxVirtualRelation.h"

#include <vector>

TVlxVirtualRelation::TVlxVirtualRelation(TVlxServices* services, TVlxRelation* wrapped,
                                         const std::string& name)
    : TVlxRelation(services), name_(name), wrapped_(wrapped)
{
    // The relay is a member whose initializer has run by the time this body starts, so a finished
    // object is registered. The wrapped relation knows it by address, which ties the registration
    // to this one object.
    wrapped_->AddListener(&listener_);
}

TVlxVirtualRelation::~TVlxVirtualRelation()
{
    // Must happen while the relay still exists: members are destroyed after this body, and a
    // notification arriving later would reach a dead object.
    wrapped_->RemoveListener(&listener_);
}

// The requested mode is ignored, because the files are already open in the mode the wrapped
// relation chose.
int32_t TVlxVirtualRelation::Open(int16_t)
{
    // Copies only into an empty list, so opening again with columns present does not add them
    // twice. Column numbers start at 1 and the order is kept: three wrapped columns become 1, 2
    // and 3 here too, which the forwarded calls rely on when they pass a column number through
    // untranslated. Being clones, the definitions do not follow later changes to the wrapped ones.
    if (GetColumnCount() == 0)
        for (int32_t column = 1; column <= wrapped_->GetColumnCount(); ++column)
            GetColumns().Add(wrapped_->GetColumnDef(column)->Clone());
    SetOpenMode(wrapped_->GetOpenMode());
    SetRecordIdColumn(wrapped_->GetRecordIdColumn());
    AllocateRecordBuffer();
    // Set last, so that a first open interrupted by an exception in the steps above leaves IsOpen
    // false.
    open_ = true;
    return 0;
}

int32_t TVlxVirtualRelation::Close()
{
    // Calls the base version by name and does not ask the wrapped relation to close, since that
    // one is still in use under its first name. A nonzero result leaves the flag set, so the
    // relation still counts as open, and the code goes back to the caller.
    const int32_t result = TVlxRelation::Close();
    if (result == 0)
        open_ = false;
    return result;
}

// ---------------------------------------------------------------- notifications

std::string TVlxVirtualRelation::TRelay::GetName()
{
    return "VirtualRelation_" + owner_.GetRelationName();
}

// Both numbers pass unchanged, because the two names share one numbering of records.
void TVlxVirtualRelation::TRelay::RecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    owner_.NotifyRecordDeleted(recordNo, movedRecordNo);
}

void TVlxVirtualRelation::TRelay::RecordModified(int32_t recordNo)
{
    owner_.NotifyRecordModified(recordNo);
}

void TVlxVirtualRelation::TRelay::RecordsAdded()
{
    owner_.NotifyRecordsAdded();
}

void TVlxVirtualRelation::TRelay::TableEmptied()
{
    owner_.NotifyTableEmptied();
}

void TVlxVirtualRelation::TRelay::CanDropIndex(int32_t slot, bool& allowed)
{
    // Every listener is asked, with no early exit, and all work on the same flag: each sees what
    // the previous one left there. Without listeners the flag keeps the value it came in with.
    for (int32_t i = 0; i < owner_.GetListenerCount(); ++i)
        owner_.GetListener(i)->CanDropIndex(slot, allowed);
}

void TVlxVirtualRelation::TRelay::IndexDropped(int32_t slot)
{
    for (int32_t i = 0; i < owner_.GetListenerCount(); ++i)
        owner_.GetListener(i)->IndexDropped(slot);
}

bool TVlxVirtualRelation::TRelay::IsRecordInUse(int32_t recordNo)
{
    // One listener using the record is enough: if the second of three says yes, the third is not
    // asked. No listeners means not in use.
    for (int32_t i = 0; i < owner_.GetListenerCount(); ++i)
        if (owner_.GetListener(i)->IsRecordInUse(recordNo))
            return true;
    return false;
}

// ---------------------------------------------------------------- forwarded slots

bool TVlxVirtualRelation::IsReadOnly()
{
    return wrapped_->IsReadOnly();
}

bool TVlxVirtualRelation::IsExclusive()
{
    return wrapped_->IsExclusive();
}

int16_t TVlxVirtualRelation::GetLevel()
{
    return wrapped_->GetLevel();
}

int32_t TVlxVirtualRelation::GetRecordSize()
{
    return wrapped_->GetRecordSize();
}

int32_t TVlxVirtualRelation::GetRecordCount()
{
    return wrapped_->GetRecordCount();
}

int32_t TVlxVirtualRelation::GetCheckCount()
{
    return wrapped_->GetCheckCount();
}

// Unlike the columns, checks are not cloned: the pointer is the one the wrapped relation hands
// out.
TVlxCheckDef* TVlxVirtualRelation::GetCheck(int32_t index)
{
    return wrapped_->GetCheck(index);
}

int32_t TVlxVirtualRelation::GetForeignKeyCount()
{
    return wrapped_->GetForeignKeyCount();
}

TVlxForeignKeyDef* TVlxVirtualRelation::GetForeignKey(int32_t index)
{
    return wrapped_->GetForeignKey(index);
}

int16_t TVlxVirtualRelation::GetFirstIndexSlot()
{
    return wrapped_->GetFirstIndexSlot();
}

int16_t TVlxVirtualRelation::GetLastIndexSlot()
{
    return wrapped_->GetLastIndexSlot();
}

TVlxIndexFile* TVlxVirtualRelation::GetIndex(int32_t slot)
{
    return wrapped_->GetIndex(slot);
}

int32_t TVlxVirtualRelation::AddIndex(const std::string& indexName)
{
    return wrapped_->AddIndex(indexName);
}

int32_t TVlxVirtualRelation::OpenIndex(int32_t slot, const std::string& indexName)
{
    return wrapped_->OpenIndex(slot, indexName);
}

// There is one set of slots, so an index closed here is closed for the first name as well.
int32_t TVlxVirtualRelation::CloseIndex(int32_t slot)
{
    return wrapped_->CloseIndex(slot);
}

std::string TVlxVirtualRelation::GetIndexFileName(const std::string& indexName)
{
    return wrapped_->GetIndexFileName(indexName);
}

void TVlxVirtualRelation::IndexesChanged()
{
    wrapped_->IndexesChanged();
}

TkxFileSystem* TVlxVirtualRelation::GetFileSystem()
{
    return wrapped_->GetFileSystem();
}

int32_t TVlxVirtualRelation::GetBlobSize(int32_t column, int32_t blobRef)
{
    return wrapped_->GetBlobSize(column, blobRef);
}

int32_t TVlxVirtualRelation::GetMemoLength(int32_t column, int32_t memoRef)
{
    return wrapped_->GetMemoLength(column, memoRef);
}

int32_t TVlxVirtualRelation::ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                                      int32_t count)
{
    return wrapped_->ReadMemo(column, memoRef, text, start, count);
}

int32_t TVlxVirtualRelation::GetBlobTypeWord(int32_t column, int32_t blobRef)
{
    return wrapped_->GetBlobTypeWord(column, blobRef);
}

int32_t TVlxVirtualRelation::ReadBlob(int32_t column, int32_t blobRef, std::string& data)
{
    return wrapped_->ReadBlob(column, blobRef, data);
}

int32_t TVlxVirtualRelation::ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text)
{
    return wrapped_->ReadWideMemo(column, memoRef, text);
}

int32_t TVlxVirtualRelation::CheckTable(int32_t options)
{
    return wrapped_->CheckTable(options);
}

// Nothing is announced from here. Listeners of the second name hear of the change when the wrapped
// relation notifies the relay; announcing it here too would tell them twice. The same holds for
// inserting, modifying and deleting records.
int32_t TVlxVirtualRelation::EmptyTable()
{
    return wrapped_->EmptyTable();
}

int32_t TVlxVirtualRelation::Flush()
{
    return wrapped_->Flush();
}

// No changes are kept apart for this name, so the call is not limited to those made through it.
int32_t TVlxVirtualRelation::DiscardChanges()
{
    return wrapped_->DiscardChanges();
}

std::string TVlxVirtualRelation::GetColumnDirectory(int32_t column)
{
    return wrapped_->GetColumnDirectory(column);
}

int16_t TVlxVirtualRelation::GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName)
{
    return wrapped_->GetColumnOrigin(column, tableName, columnName);
}

int32_t TVlxVirtualRelation::GetCapacity()
{
    return wrapped_->GetCapacity();
}

int32_t TVlxVirtualRelation::ResolveColumn(const std::string& text)
{
    return wrapped_->ResolveColumn(text);
}

int32_t TVlxVirtualRelation::GetIndicationDef(TVlxKeyDescription& description)
{
    return wrapped_->GetIndicationDef(description);
}

int32_t TVlxVirtualRelation::IndexFirst(int32_t slot, uint8_t* key)
{
    return wrapped_->IndexFirst(slot, key);
}

int32_t TVlxVirtualRelation::IndexNext(int32_t slot, uint8_t* key)
{
    return wrapped_->IndexNext(slot, key);
}

int32_t TVlxVirtualRelation::IndexLast(int32_t slot, uint8_t* key)
{
    return wrapped_->IndexLast(slot, key);
}

int32_t TVlxVirtualRelation::IndexPrior(int32_t slot, uint8_t* key)
{
    return wrapped_->IndexPrior(slot, key);
}

int32_t TVlxVirtualRelation::FirstRecordNo()
{
    return wrapped_->FirstRecordNo();
}

int32_t TVlxVirtualRelation::NextRecordNo(int32_t recordNo)
{
    return wrapped_->NextRecordNo(recordNo);
}

int32_t TVlxVirtualRelation::PriorRecordNo(int32_t recordNo)
{
    return wrapped_->PriorRecordNo(recordNo);
}

int32_t TVlxVirtualRelation::LastRecordNo()
{
    return wrapped_->LastRecordNo();
}

// Numbers come from the wrapped relation's counter, so the two names do not count separately.
int32_t TVlxVirtualRelation::AssignAutoInc(uint8_t* record)
{
    return wrapped_->AssignAutoInc(record);
}

int32_t TVlxVirtualRelation::RegisterAutoInc(uint8_t* record)
{
    return wrapped_->RegisterAutoInc(record);
}

void TVlxVirtualRelation::ReleaseAutoInc(int32_t value)
{
    wrapped_->ReleaseAutoInc(value);
}

// Fills the caller's buffer; the record buffer made in Open is not involved in this call.
int16_t TVlxVirtualRelation::ReadRecord(int32_t recordNo, uint8_t* record)
{
    return wrapped_->ReadRecord(recordNo, record);
}

int32_t TVlxVirtualRelation::InitRecord(uint8_t* record)
{
    return wrapped_->InitRecord(record);
}

int32_t TVlxVirtualRelation::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    return wrapped_->InsertRecord(record, pending);
}

int16_t TVlxVirtualRelation::ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                          TVlxBlobDataList& pending)
{
    return wrapped_->ModifyRecord(newRecord, oldRecord, recordNo, pending);
}

int32_t TVlxVirtualRelation::DeleteRecord(uint8_t* record, int32_t recordNo)
{
    return wrapped_->DeleteRecord(record, recordNo);
}

// Works with the wrapped relation's own column definitions, not with the clones made in Open.
int32_t TVlxVirtualRelation::CalculateColumns(uint8_t* record, int32_t kindsMask)
{
    return wrapped_->CalculateColumns(record, kindsMask);
}

int32_t TVlxVirtualRelation::GetNextAutoInc()
{
    return wrapped_->GetNextAutoInc();
}

int32_t TVlxVirtualRelation::WriteMemo(uint8_t* record, int32_t column, const std::string& text)
{
    return wrapped_->WriteMemo(record, column, text);
}

int32_t TVlxVirtualRelation::WriteBlob(uint8_t* record, int32_t column, const std::string& data)
{
    return wrapped_->WriteBlob(record, column, data);
}

int32_t TVlxVirtualRelation::WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text)
{
    return wrapped_->WriteWideMemo(record, column, text);
}

int32_t TVlxVirtualRelation::GetRecordIndication(int32_t recordId, std::u16string& text)
{
    // Emptied first, so the caller's old text does not survive if the wrapped relation returns
    // without writing any.
    text.clear();
    return wrapped_->GetRecordIndication(recordId, text);
}

int16_t TVlxVirtualRelation::FindFulltextIndex(const std::string& name)
{
    return wrapped_->FindFulltextIndex(name);
}

int32_t TVlxVirtualRelation::SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text,
                                                 int32_t unused, int16_t kind, TVlxFulltextResult* result)
{
    return wrapped_->SearchFulltextIndex(indexName, text, unused, kind, result);
}

int16_t TVlxVirtualRelation::GetUserCount()
{
    return wrapped_->GetUserCount();
}

int32_t TVlxVirtualRelation::GetReadLockCount()
{
    return wrapped_->GetReadLockCount();
}

int16_t TVlxVirtualRelation::GetWriteLockCount()
{
    return wrapped_->GetWriteLockCount();
}

int32_t TVlxVirtualRelation::CheckForChanges()
{
    return wrapped_->CheckForChanges();
}

int16_t TVlxVirtualRelation::TryBeginRead()
{
    return wrapped_->TryBeginRead();
}

int32_t TVlxVirtualRelation::TryBeginWrite()
{
    return wrapped_->TryBeginWrite();
}

int32_t TVlxVirtualRelation::LockTable()
{
    return wrapped_->LockTable();
}

// Nothing here notes that the lock was taken through this name, so the caller has to pair it with
// EndRead, just as BeginWrite needs EndWrite.
int16_t TVlxVirtualRelation::BeginRead()
{
    return wrapped_->BeginRead();
}

int16_t TVlxVirtualRelation::BeginWrite()
{
    return wrapped_->BeginWrite();
}

void TVlxVirtualRelation::EndRead()
{
    wrapped_->EndRead();
}

int32_t TVlxVirtualRelation::EndWrite()
{
    return wrapped_->EndWrite();
}

int32_t TVlxVirtualRelation::UnlockTable()
{
    return wrapped_->UnlockTable();
}

// The caller's accessor is passed on as it is, not replaced by the relay, so the wrapped relation
// deals with the actual accessor.
int32_t TVlxVirtualRelation::LockRecord(int32_t recordNo, IRelationListener* accessor)
{
    return wrapped_->LockRecord(recordNo, accessor);
}

int32_t TVlxVirtualRelation::MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo)
{
    return wrapped_->MoveRecordLock(fromRecordNo, toRecordNo);
}

// Only the record number is given, so this layer does not check which accessor holds the lock.
int32_t TVlxVirtualRelation::UnlockRecord(int32_t recordNo)
{
    return wrapped_->UnlockRecord(recordNo);
}

int32_t TVlxVirtualRelation::Resync(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return wrapped_->Resync(a, b, c, d);
}
