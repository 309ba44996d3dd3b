// Records of a relation-level table: reading, inserting, modifying and
// deleting with the upkeep of every index, the unique-key, check and
// foreign-key checks, memo, blob and wide-memo values, AutoInc values, and
// the redo entries of a running transaction.
//
// Every change runs inside the table's write lock; a failure stops the
// operation, is recorded and returned, and the write lock it took is ended.
// Record numbers stay dense: a deletion moves the last record into the gap.
#include "VlxTable.h"

#include "SysUnicode.h"
#include "VlxLanguageTypes.h"
#include "VlxBlockFile.h"
#include "VlxCalculation.h"
#include "VlxDataFile.h"
#include "VlxFields.h"
#include "VlxLockFile.h"
#include "VlxServices.h"
#include "VlxTableSession.h"
#include "kxByteOrder.h"

#include <cstring>

namespace {

bool IsValueType(int32_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

std::string WideBytes(const std::u16string& text)
{
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

std::u16string BytesWide(const std::string& bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i])
                                        | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

// The first four bytes of an index key: its record number.
int32_t KeyRecordNo(const uint8_t* key)
{
    return kxLE::GetI32(key);
}

} // namespace

// ---------------------------------------------------------------- references and values

uint8_t* TVlxTable::WorkRecord()
{
    uint8_t* record = GetRecordBuffer();
    return record != nullptr ? record : AllocateRecordBuffer();
}

template <typename Read> int32_t TVlxTable::ReadLocked(bool memo, Read read)
{
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    const bool open = memo ? memoFile_ && memoFile_->IsOpen() : blobFile_ && blobFile_->IsOpen();
    const int32_t result = open ? read() : Fail(memo ? 31 : 111, tableFileName_);
    EndRead();
    return result;
}

int32_t TVlxTable::GetBlobSize(int32_t, int32_t blobRef)
{
    return ReadLocked(false, [&] { return blobFile_->GetBlobSize(blobRef); });
}

int32_t TVlxTable::GetMemoLength(int32_t, int32_t memoRef)
{
    return ReadLocked(true, [&] { return memoFile_->GetMemoLength(memoRef); });
}

int32_t TVlxTable::ReadMemo(int32_t, int32_t memoRef, std::string& text, int32_t start, int32_t count)
{
    text.clear();
    if (!memoFile_ || !memoFile_->IsOpen())
        return Fail(31, tableFileName_);
    const int32_t result = memoFile_->ReadText(memoRef, text, false, -1);
    if (result < 0)
        return result;
    const size_t from = static_cast<size_t>(std::max(start, 0));
    text = from >= text.size() ? std::string()
                               : text.substr(from, count < 0 ? std::string::npos : size_t(count));
    return 0;
}

int32_t TVlxTable::GetBlobTypeWord(int32_t, int32_t blobRef)
{
    return ReadLocked(false, [&] { return blobFile_->GetBlobTypeWord(blobRef); });
}

int32_t TVlxTable::ReadBlob(int32_t, int32_t blobRef, std::string& data)
{
    data.clear();
    if (!blobFile_ || !blobFile_->IsOpen())
        return Fail(111, tableFileName_);
    return blobFile_->ReadString(blobRef, data);
}

int32_t TVlxTable::ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text)
{
    std::string bytes;
    const int32_t result = ReadBlob(column, memoRef, bytes);
    text = BytesWide(bytes);
    return result;
}

int32_t TVlxTable::WriteValue(uint8_t* record, int32_t column, const std::string& bytes, bool memo)
{
    TVlxBlockedBinaryFile* file
        = memo ? static_cast<TVlxBlockedBinaryFile*>(memoFile_.get()) : blobFile_.get();
    if (file == nullptr || !file->IsOpen())
        return Fail(memo ? 31 : 111, tableFileName_);
    const int32_t old = GetBlobRef(record, column);
    const int32_t first = memo ? memoFile_->WriteString(old, bytes)
                               : blobFile_->WriteData(old, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (first < 0)
        return Fail(-first, GetTableName());
    SetBlobRef(record, column, first);
    return 0;
}

int32_t TVlxTable::WriteMemo(uint8_t* record, int32_t column, const std::string& text)
{
    return WriteValue(record, column, text, true);
}

int32_t TVlxTable::WriteBlob(uint8_t* record, int32_t column, const std::string& data)
{
    return WriteValue(record, column, data, false);
}

int32_t TVlxTable::WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text)
{
    return WriteValue(record, column, WideBytes(text), false);
}

int32_t TVlxTable::WritePendingBlobs(uint8_t* record, TVlxBlobDataList& pending)
{
    for (const TVlxBlobData& value : pending) {
        if (value.Column <= 0)
            continue;
        int32_t result = 0;
        switch (GetColumnType(value.Column)) {
        case ftMemo:
            result = WriteMemo(record, value.Column, value.Data);
            break;
        case ftBlob:
            result = WriteBlob(record, value.Column, value.Data);
            break;
        case ftWideMemo:
            result = WriteWideMemo(record, value.Column, value.WideData);
            break;
        default:
            break;
        }
        if (result < 0)
            return result;
    }
    return 0;
}

void TVlxTable::CollectBlobValues(const uint8_t* record, bool inTransaction, TVlxBlobDataList& values,
                                  const TVlxBlobDataList* pending)
{
    values.assign(static_cast<size_t>(GetColumnCount()), TVlxBlobData());
    if (!inTransaction)
        return; // only full-text indexes would need them otherwise
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const int32_t type = GetColumnType(column);
        if (!IsValueType(type))
            continue;
        if (pending != nullptr) {
            bool named = false;
            for (const TVlxBlobData& value : *pending)
                named = named || value.Column == column;
            if (!named)
                continue;
        }
        TVlxBlobData& value = values[static_cast<size_t>(column - 1)];
        const int32_t reference = GetBlobRef(record, column);
        if (type == ftMemo)
            ReadMemo(column, reference, value.Data, 0, -1);
        else if (type == ftBlob)
            ReadBlob(column, reference, value.Data);
        else
            ReadWideMemo(column, reference, value.WideData);
        value.Column = column;
    }
}

int32_t TVlxTable::FreeValues(uint8_t* record)
{
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const int32_t type = GetColumnType(column);
        if (!IsValueType(type) || GetBlobRef(record, column) == 0)
            continue;
        const int32_t result = WriteValue(record, column, std::string(), type == ftMemo);
        // A damaged chain cannot be freed; the record goes all the same.
        if (result < 0 && result != -112 && result != -113)
            return result;
    }
    return 0;
}

// ---------------------------------------------------------------- keys and checks

int32_t TVlxTable::CheckUniqueKeys(const uint8_t* record, int32_t recordNo)
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        if (!EnsureIndexOpen(slot))
            return Fail(95, index->IndexName);
        if (!index->IsUnique())
            continue;
        const uint8_t* description = index->KeyDescription().data();
        uint8_t* key = index->KeyBuffer(0);
        uint8_t* own = index->KeyBuffer(1);
        MakeKey(record, description, key, recordNo);
        std::memcpy(own, key, static_cast<size_t>(index->KeyBufferSize()));
        kxLE::PutI32(key, 0);
        if (index->FindNearest(key) == 0 && SameKey(own, key, description) && KeyRecordNo(key) != recordNo)
            return Fail(30, FormatKeyFields(description, true, 0, false));
    }
    return 0;
}

int32_t TVlxTable::CheckConstraints(uint8_t* record)
{
    for (int32_t i = 0; i < GetCheckCount(); ++i) {
        TVlxCondition* condition = GetCheck(i) ? GetCheck(i)->GetCondition() : nullptr;
        if (condition == nullptr)
            continue;
        try {
            if (condition->EvaluateRecord(static_cast<int16_t>(GetRelationNo()), record) == 1)
                return Fail(167, WideToAnsi(condition->GetText()));
        } catch (const EVlxEngine& e) {
            return VlxTable::RecordEngineError(GetServices(), e);
        }
    }
    return 0;
}

int32_t TVlxTable::CheckForeignKeys(const uint8_t* record)
{
    int32_t result = 0;
    for (int32_t i = 0; i < GetForeignKeyCount() && ParentRowCheck; ++i) {
        result = ParentRowCheck(*this, *GetForeignKey(i), record);
        if (result < 0)
            return result;
    }
    return result;
}

void TVlxTable::DeleteKeysBelow(const uint8_t* record, int32_t recordNo, int32_t slot)
{
    for (int32_t s = GetFirstIndexSlot(); s < slot; ++s) {
        TVlxIndexFile* index = GetIndex(s);
        if (index == nullptr || !index->IsOpen())
            continue;
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, index->KeyDescription().data(), key, recordNo);
        index->DeleteKey(key);
    }
}

int32_t TVlxTable::InsertKeys(const uint8_t* record, int32_t recordNo)
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (!EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, index->KeyDescription().data(), key, recordNo);
        if (index->AddKey(key) != 0) {
            const int32_t result = Fail(4, index->IndexName);
            DeleteKeysBelow(record, recordNo, slot);
            return result;
        }
    }
    return 0;
}

int32_t TVlxTable::UpdateKeys(const uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo)
{
    bool addFailed = false;
    bool deleteFailed = false;
    std::string failedIndex;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (!EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        const uint8_t* description = index->KeyDescription().data();
        uint8_t* newKey = index->KeyBuffer(0);
        uint8_t* oldKey = index->KeyBuffer(1);
        MakeKey(newRecord, description, newKey, recordNo);
        MakeKey(oldRecord, description, oldKey, recordNo);
        if (SameKeyFields(newKey, oldKey, description))
            continue;
        if (index->DeleteKey(oldKey) != 0) {
            deleteFailed = true;
            failedIndex = index->IndexName;
        }
        if (index->AddKey(newKey) != 0) {
            addFailed = true;
            failedIndex = index->IndexName;
        }
    }
    if (addFailed)
        return Fail(4, failedIndex);
    if (deleteFailed)
        return Fail(5, failedIndex);
    return 0;
}

int32_t TVlxTable::RebuildIndexes()
{
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (GetIndex(slot) == nullptr)
            continue;
        const int32_t result = BuildIndex(slot, GetCapacity(), nullptr, true);
        if (result < 0)
            return result;
    }
    return 0;
}

// ---------------------------------------------------------------- reading

int16_t TVlxTable::ReadRecord(int32_t recordNo, uint8_t* record)
{
    if (recordNo == 0 || GetServices()->ReadRecords == 0) {
        std::memset(record, 0, static_cast<size_t>(GetRecordSize()));
        return 0;
    }
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    int32_t result = 0;
    if (recordNo < 0 || recordNo > GetRecordCount())
        result = Fail(19, std::string());
    else if ((result = dataFile_->ReadRecord(recordNo, record)) < 0)
        ReportError(-result, tableFileName_);
    EndRead();
    return static_cast<int16_t>(result);
}

// ---------------------------------------------------------------- inserting

int32_t TVlxTable::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    int32_t result = 0;
    const int32_t recordNo = GetRecordCount() + 1;
    if (!dataFile_->CanAppend())
        result = Fail(171, tableFileName_);
    if (result >= 0 && !replaying_) {
        result = CheckUniqueKeys(record, recordNo);
        if (result >= 0)
            result = CheckConstraints(record);
        if (result >= 0)
            result = CheckForeignKeys(record);
    }
    bool valuesWritten = false;
    if (result >= 0) {
        result = WritePendingBlobs(record, pending);
        valuesWritten = true;
    }
    bool keysAdded = false;
    if (result >= 0) {
        result = InsertKeys(record, recordNo);
        keysAdded = result >= 0;
    }
    if (result >= 0) {
        result = dataFile_->AppendRecord(record);
        if (result < 0) {
            ReportError(-result, tableFileName_);
            // Nothing of a record that did not get in may stay behind.
            DeleteKeysBelow(record, recordNo, GetLastIndexSlot() + 1);
        }
    }
    if (result < 0 && valuesWritten)
        for (const TVlxBlobData& value : pending)
            if (value.Column > 0 && GetBlobRef(record, value.Column) != 0)
                WriteValue(record, value.Column, std::string(), GetColumnType(value.Column) == ftMemo);
    (void)keysAdded;
    NotifyRecordsAdded();
    if (result > 0)
        LogChange(0, result, TVlxBlobDataList(), record);
    EndWrite();
    return result;
}

// ---------------------------------------------------------------- modifying

int16_t TVlxTable::ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                TVlxBlobDataList& pending)
{
    if ((GetOpenMode() & kModeModify) == 0)
        return static_cast<int16_t>(Fail(160, tableFileName_));
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    int32_t result = 0;
    if (recordNo < 1 || recordNo > GetRecordCount())
        result = Fail(19, std::string());
    if (result >= 0 && !replaying_) {
        result = CalculateColumns(newRecord, 4);
        if (result >= 0)
            result = CheckUniqueKeys(newRecord, recordNo);
        if (result >= 0)
            result = CheckConstraints(newRecord);
        if (result >= 0)
            result = CheckForeignKeys(newRecord);
        if (result >= 0 && ModifyHook)
            result = ModifyHook(*this, newRecord, 1, oldRecord);
    }
    TVlxBlobDataList oldValues;
    if (result >= 0 && InTransaction())
        CollectBlobValues(oldRecord, true, oldValues, &pending);
    if (result >= 0)
        result = WritePendingBlobs(newRecord, pending);
    if (result >= 0) {
        result = dataFile_->WriteRecord(recordNo, newRecord);
        if (result < 0) {
            ReportError(-result, tableFileName_);
        } else {
            // The record is written; an index that could not follow is
            // reported (a rebuild or the table check repairs it).
            result = UpdateKeys(newRecord, oldRecord, recordNo);
            NotifyRecordModified(recordNo);
            LogChange(1, recordNo, oldValues, oldRecord);
        }
    }
    if (result >= 0 && !replaying_ && ModifyHook)
        result = ModifyHook(*this, newRecord, 0, oldRecord);
    EndWrite();
    return static_cast<int16_t>(result);
}

// ---------------------------------------------------------------- deleting

int32_t TVlxTable::DeleteRecord(uint8_t* record, int32_t recordNo)
{
    // The record lock is held until the deletion is done, so that no other
    // session starts editing the record in between.
    if (LockRecord(recordNo, nullptr) < 0)
        return Fail(105, tableFileName_);
    const int16_t granted = BeginWrite();
    if (granted < 0) {
        UnlockRecord(recordNo);
        ReportError(-granted, tableFileName_);
        return granted;
    }
    int32_t result = 0;
    const int32_t count = GetRecordCount();
    if (recordNo < 1 || recordNo > count)
        result = Fail(19, std::string());
    if (result >= 0 && !replaying_ && DeleteHook)
        result = DeleteHook(*this, nullptr, 1, record);

    TVlxBlobDataList oldValues;
    if (result >= 0 && InTransaction())
        CollectBlobValues(record, true, oldValues, nullptr);

    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && result >= 0; ++slot) {
        if (!EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, index->KeyDescription().data(), key, recordNo);
        if (index->DeleteKey(key) != 0)
            result = Fail(5, index->IndexName);
    }
    // Logged with its values before they are freed.
    std::vector<uint8_t> deleted(record, record + GetRecordSize());
    if (result >= 0)
        result = FreeValues(record);

    // The last record moves into the gap. Its keys follow it; an index that
    // cannot follow is reported, and the move is completed all the same.
    int32_t keyResult = 0;
    if (result >= 0 && recordNo < count) {
        std::vector<uint8_t> moved(static_cast<size_t>(GetRecordSize()));
        result = dataFile_->ReadRecord(count, moved.data());
        if (result < 0)
            ReportError(-result, tableFileName_);
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && result >= 0; ++slot) {
            if (!EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = GetIndex(slot);
            uint8_t* key = index->KeyBuffer(0);
            MakeKey(moved.data(), index->KeyDescription().data(), key, count);
            if (index->DeleteKey(key) != 0 && keyResult == 0)
                keyResult = Fail(5, index->IndexName);
            MakeKey(moved.data(), index->KeyDescription().data(), key, recordNo);
            if (index->AddKey(key) != 0 && keyResult == 0)
                keyResult = Fail(4, index->IndexName);
        }
        if (result >= 0) {
            result = dataFile_->WriteRecord(recordNo, moved.data());
            if (result < 0)
                ReportError(-result, tableFileName_);
        }
    }
    if (result >= 0) {
        result = dataFile_->DeleteLastRecord();
        if (result < 0)
            ReportError(-result, tableFileName_);
        else
            LogChange(2, recordNo, oldValues, deleted.data());
    }
    if (result >= 0 && !replaying_ && DeleteHook)
        result = DeleteHook(*this, nullptr, 0, record);
    if (result >= 0) {
        NotifyRecordDeleted(recordNo, count);
        if (lockFile_) {
            if (recordNo < count)
                MoveRecordLock(count, recordNo);
            lockFile_->AppendChange(recordNo, count);
        }
        result = keyResult;
    }
    EndWrite();
    UnlockRecord(recordNo);
    return result;
}

// ---------------------------------------------------------------- new records and AutoInc

int32_t TVlxTable::InitRecord(uint8_t* record)
{
    const int16_t level = GetLevel();
    for (int32_t column = 1; column <= GetColumnCount(); ++column) {
        const TVlxColumnDef* definition = GetColumnDef(column);
        if (definition->AcceptsNull())
            continue;
        const bool option = definition->HasNullIndicator();
        if (definition->GetType() == ftDate)
            SetFieldInteger(record, definition->GetOffset(), definition->GetSize(), false, 545, level,
                            option);
        else if (definition->GetType() == ftDateTime)
            SetFieldTimeStamp(record, definition->GetOffset(), definition->GetSize(), false,
                              TVlxTimeStamp {545, 0}, level, option);
    }
    return HasRecordIdColumn() ? AssignAutoInc(record) : 0;
}

int32_t TVlxTable::AssignAutoInc(uint8_t* record)
{
    if (!HasRecordIdColumn())
        return -64;
    if ((GetOpenMode() & kModeInsert) == 0)
        return Fail(160, tableFileName_);
    const int16_t granted = BeginWrite();
    if (granted >= 0) {
        dataFile_->AssignAutoIncValue(record);
        EndWrite();
    }
    return granted;
}

int32_t TVlxTable::RegisterAutoInc(uint8_t* record)
{
    if (!HasRecordIdColumn())
        return 0;
    const int16_t granted = BeginWrite();
    if (granted >= 0) {
        dataFile_->UpdateAutoIncCounter(record);
        EndWrite();
    }
    return granted;
}

void TVlxTable::ReleaseAutoInc(int32_t value)
{
    if (HasRecordIdColumn() && BeginWrite() >= 0) {
        dataFile_->ReleaseAutoIncValue(value);
        EndWrite();
    }
}

int32_t TVlxTable::GetNextAutoInc()
{
    return dataFile_ ? dataFile_->GetNextAutoInc() : 0;
}

void TVlxTable::SetNextAutoInc(int32_t value)
{
    if (BeginWrite() >= 0) {
        dataFile_->SetNextAutoInc(value);
        EndWrite();
    }
}

// ---------------------------------------------------------------- whole table

int32_t TVlxTable::EmptyTable()
{
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    int32_t result = dataFile_->EmptyTable();
    if (result < 0)
        ReportError(-result, tableFileName_);
    if (result >= 0 && HasRecordIdColumn())
        dataFile_->SetNextAutoInc(1);
    if (result >= 0 && dataFile_->HasMemo && memoFile_->IsOpen())
        result = memoFile_->Empty();
    if (result >= 0 && dataFile_->HasBlob && blobFile_->IsOpen())
        result = blobFile_->Empty();
    if (result >= 0)
        result = Flush();
    if (result >= 0)
        result = RebuildIndexes();
    if (result >= 0)
        result = Flush();
    NotifyTableEmptied();
    EndWrite();
    return result;
}

int32_t TVlxTable::CalculateColumns(uint8_t* record, int32_t kindsMask)
{
    if (!HasCalculatedKinds(kindsMask))
        return 0;
    TVlxServices* services = GetServices();
    std::vector<uint8_t> work(record, record + GetRecordSize());
    const int16_t relationNo = static_cast<int16_t>(GetRelationNo());
    auto inMask = [&](int32_t column) {
        return (GetColumnDef(column)->GetCalculationKind() & kindsMask) != 0
            && GetColumnDef(column)->GetCalculation() != nullptr;
    };
    // The relations the calculations read, and this one, under read locks.
    TVlxRelationSet reading = VlxServices::RelSetOf(relationNo);
    bool locked = false;
    int32_t result = 0;
    try {
        for (int32_t column = 1; column <= GetColumnCount(); ++column) {
            if (!inMask(column))
                continue;
            TVlxCalculation* calculation = GetColumnDef(column)->GetCalculation();
            calculation->Unprepare();
            calculation->PrepareForRelation(relationNo);
            VlxServices::RelSetAdd(reading, calculation->RelationSet);
        }
        if (session_ != nullptr) {
            const int32_t granted = session_->BeginReadRelations(reading);
            if (granted < 0)
                RaiseEngineError(-granted, AnsiToWide(GetRelationName()));
            locked = true;
        }
        // A column may depend on one calculated after it: rounds until
        // nothing changes, at most one a column.
        for (int32_t round = 0; round < GetColumnCount(); ++round) {
            bool changed = false;
            for (int32_t column = 1; column <= GetColumnCount(); ++column) {
                if (!inMask(column))
                    continue;
                const TVlxColumnDef* definition = GetColumnDef(column);
                TVlxVariant value;
                definition->GetCalculation()->CalculateRecord(relationNo, record, value);
                if (VlxVariant::IsNull(value) && !definition->AcceptsNull())
                    RaiseEngineError(47, AnsiToWide(definition->GetName()));
                if (!CanAssignType(definition->GetType(), value.Tag))
                    RaiseEngineError(44,
                                     AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + "->"
                                                + VlxColumnDefs::TypeName(definition->GetType())));
                const int32_t stored = SetFieldValue(record, column, value);
                if (stored < 0)
                    RaiseEngineError(-stored, AnsiToWide(services->ErrorText()));
                std::string now, before;
                GetFieldAsText(record, column, now);
                GetFieldAsText(work.data(), column, before);
                changed = changed || now != before;
            }
            if (!changed)
                break;
            std::copy(record, record + GetRecordSize(), work.begin());
        }
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(services, e);
    }
    if (locked)
        session_->EndReadRelations(reading);
    return result;
}

int32_t TVlxTable::GetRecordIndication(int32_t recordId, std::u16string& text)
{
    text.clear();
    const int32_t recordNo = GetRecordNoIndexSlot() >= 0 ? RecordNoOfId(recordId) : 0;
    if (recordNo <= 0)
        return -98;
    uint8_t* record = WorkRecord();
    const int16_t result = ReadRecord(recordNo, record);
    if (result == 0)
        GetKeyText(record, GetRecordIdIndexSlot(), text);
    return result;
}
