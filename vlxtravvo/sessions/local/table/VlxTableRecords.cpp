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
#include "VlxFulltextIndexList.h"
#include "VlxLockFile.h"
#include "VlxServices.h"
#include "VlxTableSession.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace {

constexpr int32_t kUnknownError = 52;
constexpr int32_t kNotEnoughMemory = 99;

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

// ---------------------------------------------------------------- changes

template <typename Body> int32_t TVlxTable::Change(Body body)
{
    ++changeDepth_;
    unflushedChanges_ = true;
    int32_t result = 0;
    try {
        result = body();
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(GetServices(), e);
    } catch (const std::exception& e) {
        // A lower layer found a file it cannot go on with (damaged, full):
        // the change fails with its message.
        result = Fail(123, e.what());
    }
    --changeDepth_;
    return result;
}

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
        return Fail(-result, tableFileName_);
    // The start is 1-based, as everywhere in the relation's memo reading.
    const size_t from = static_cast<size_t>(std::max(start, 1) - 1);
    if (from == 0 && count < 0)
        return 0; // the whole text, as read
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

int32_t TVlxTable::CollectBlobValues(const uint8_t* record, bool inTransaction, TVlxBlobDataList& values,
                                     const TVlxBlobDataList* pending)
{
    return fulltext_->CollectBlobValues(record, pending, inTransaction, values);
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

int32_t TVlxTable::FreeChain(int32_t reference, bool memo)
{
    if (reference == 0)
        return 0;
    const int32_t result = memo ? memoFile_->WriteString(reference, std::string())
                                : blobFile_->WriteData(reference, nullptr, 0);
    return result < 0 ? Fail(-result, GetTableName()) : 0;
}

int32_t TVlxTable::WriteNewValues(uint8_t* record, const TVlxBlobDataList& pending,
                                  std::vector<std::pair<int32_t, int32_t>>& replaced)
{
    replaced.clear();
    for (const TVlxBlobData& value : pending) {
        const int32_t type = value.Column > 0 ? GetColumnType(value.Column) : -1;
        if (!IsValueType(type))
            continue;
        replaced.emplace_back(value.Column, GetBlobRef(record, value.Column));
        SetBlobRef(record, value.Column, 0);
        const int32_t result = type == ftWideMemo
            ? WriteWideMemo(record, value.Column, value.WideData)
            : WriteValue(record, value.Column, value.Data, type == ftMemo);
        if (result < 0) {
            DropNewValues(record, replaced);
            replaced.clear();
            return result;
        }
    }
    return 0;
}

void TVlxTable::DropNewValues(uint8_t* record, const std::vector<std::pair<int32_t, int32_t>>& replaced)
{
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        FreeChain(GetBlobRef(record, it->first), GetColumnType(it->first) == ftMemo);
        SetBlobRef(record, it->first, it->second);
    }
}

// ---------------------------------------------------------------- keys and checks

int32_t TVlxTable::CheckUniqueKeys(const uint8_t* record, int32_t recordNo, const uint8_t* stored)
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
        if (stored != nullptr) {
            MakeKey(stored, description, own, recordNo);
            if (std::memcmp(key, own, static_cast<size_t>(index->KeyBufferSize())) == 0)
                continue;
        }
        if (HeldByAnother(*index, key, own, recordNo))
            return Fail(30, FormatKeyFields(description, true, 0, false));
    }
    return 0;
}

bool TVlxTable::HeldByAnother(TVlxIndexFile& index, const uint8_t* key, uint8_t* search, int32_t recordNo)
{
    std::memcpy(search, key, static_cast<size_t>(index.KeyBufferSize()));
    kxLE::PutI32(search, 0);
    return index.FindNearest(search) == 0 && SameKey(key, search, index.KeyDescription().data())
        && KeyRecordNo(search) != recordNo;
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
        if (TakeBackDeferredKey(*index, recordNo))
            continue;
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, index->KeyDescription().data(), key, recordNo);
        index->DeleteKey(key);
    }
}

int32_t TVlxTable::AdmitUniqueKeys(const uint8_t* record, int32_t recordNo, int32_t& admitted)
{
    admitted = -1;
    int32_t lastUnique = -1;
    int32_t firstClosed = -1;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        if (!EnsureIndexOpen(slot)) {
            if (firstClosed < 0)
                firstClosed = slot;
        } else if (index->IsUnique()) {
            lastUnique = slot;
        }
    }
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        if (slot == firstClosed)
            return Fail(95, index->IndexName);
        if (!index->IsUnique())
            continue;
        const uint8_t* description = index->KeyDescription().data();
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, description, key, recordNo);
        bool held = false;
        if (slot == lastUnique && firstClosed < 0) {
            // The neighbours of the key's place tell: the key after it has
            // other fields, and no key met on the way has equal ones. A met
            // one is looked at as CheckUniqueKeys looks, before the key goes in.
            // Passed by reference: the function object keeps the check in
            // its own room, with no allocation per key.
            bool equalMet = false;
            const auto admits = [&](const uint8_t* next, bool equal) {
                equalMet = equal;
                held = !equal && next != nullptr && SameKey(key, next, description)
                    && KeyRecordNo(next) != recordNo;
                return !equal && !held;
            };
            int32_t added = index->AddAdmittedKey(key, std::cref(admits));
            if (added == 1 && equalMet) {
                held = HeldByAnother(*index, key, index->KeyBuffer(1), recordNo);
                added = held ? 1 : index->AddKey(key);
            }
            if (held)
                return Fail(30, FormatKeyFields(description, true, 0, false));
            if (added != 0)
                return Fail(4, index->IndexName);
            admitted = slot;
        } else if (HeldByAnother(*index, key, index->KeyBuffer(1), recordNo)) {
            return Fail(30, FormatKeyFields(description, true, 0, false));
        }
    }
    return 0;
}

int32_t TVlxTable::InsertKeys(const uint8_t* record, int32_t recordNo, bool checkUnique)
{
    int32_t admitted = -1;
    if (checkUnique) {
        const int32_t checked = AdmitUniqueKeys(record, recordNo, admitted);
        if (checked < 0)
            return checked;
    }
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (slot == admitted || !EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        uint8_t* key = index->KeyBuffer(0);
        MakeKey(record, index->KeyDescription().data(), key, recordNo);
        if (DeferKey(*index, key))
            continue;
        if (index->AddKey(key) != 0) {
            const int32_t result = Fail(4, index->IndexName);
            // The admitted key too, where it lies past this slot (a key
            // that is not there is not found).
            DeleteKeysBelow(record, recordNo, std::max(slot, admitted + 1));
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

int32_t TVlxTable::EmptyIndexes()
{
    std::vector<int32_t> unreadable;
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        TVlxIndexFile* index = GetIndex(slot);
        if (index == nullptr)
            continue;
        if (!EnsureIndexOpen(slot))
            unreadable.push_back(slot);
        else if (index->EmptyIndex() != 0)
            return Fail(4, index->IndexName);
    }
    // Made anew once the others are emptied: such a build flushes what
    // was emptied with it.
    for (const int32_t slot : unreadable)
        if (const int32_t result = BuildIndex(slot, 0, nullptr, true); result < 0)
            return result;
    return 0;
}

// ---------------------------------------------------------------- reading

int16_t TVlxTable::ReadRecord(int32_t recordNo, uint8_t* record)
{
    if (recordNo == 0 || GetServices()->ReadRecords == 0) {
        std::memset(record, 0, static_cast<size_t>(GetRecordSize()));
        return 0;
    }
    // A pass starts with runs of some 8 KiB: the lock once per page or so,
    // and little read for nothing where a short pass ends. Each run the pass
    // reads to its end doubles the next, up to 256 KiB: a long pass takes
    // the lock (and meets EndRead's early release with its pause) a few
    // times per MiB.
    constexpr int32_t kFirstRunBytes = 8192;
    constexpr int32_t kLongestRunBytes = 262144;
    const auto size = static_cast<size_t>(std::max(GetRecordSize(), 0));
    if (size > 0 && runCount_ > 0 && recordNo >= runFirst_ && recordNo - runFirst_ < runCount_
        && RunIsCurrent(runStamp_)) {
        std::memcpy(record, run_.data() + size_t(recordNo - runFirst_) * size, size);
        lastReadNo_ = recordNo;
        return 0;
    }
    const bool passGoesOn = runCount_ > 0 && recordNo == runFirst_ + runCount_;
    runCount_ = 0;
    if (size > 0 && lastReadNo_ > 0 && recordNo == lastReadNo_ + 1) {
        runBytes_ = passGoesOn ? std::min(runBytes_ * 2, kLongestRunBytes) : kFirstRunBytes;
        const int32_t count = std::max<int32_t>(1, static_cast<int32_t>(runBytes_ / int32_t(size)));
        run_.resize(size_t(count) * size);
        const int32_t read = ReadRecordRun(recordNo, count, run_.data(), runStamp_);
        if (read < 0)
            return static_cast<int16_t>(read);
        if (read > 0) {
            runFirst_ = recordNo;
            runCount_ = read;
            std::memcpy(record, run_.data(), size);
            lastReadNo_ = recordNo;
            return 0;
        }
    }
    lastReadNo_ = recordNo;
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

int32_t TVlxTable::ReadRecordRun(int32_t first, int32_t count, uint8_t* records, uint64_t& stamp)
{
    // Nothing is read where a read of the record on its own would answer
    // otherwise than with the record.
    if (first < 1 || count < 1 || GetServices()->ReadRecords == 0)
        return 0;
    const int16_t granted = BeginRead();
    if (granted < 0)
        return granted;
    // Taken inside the lock: a change after this point shows in the stamp.
    stamp = RunStamp();
    const auto last = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + count - 1, GetRecordCount()));
    int32_t read = std::max(0, last - first + 1);
    int32_t result = 0;
    if (read > 0 && (result = dataFile_->ReadRecords(first, read, records)) < 0)
        ReportError(-result, tableFileName_);
    // Pages read again meanwhile, or written through another handle of the
    // file where no lock file keeps it out: only the first record is sure.
    if (result == 0 && read > 1 && stamp != RunStamp())
        read = 1;
    EndRead();
    return result < 0 ? result : read;
}

bool TVlxTable::RunIsCurrent(uint64_t stamp)
{
    // The stamp was taken under a lock; every lock given up since (by the
    // unlock thread too) raised the epoch before the lock file let go.
    return dataFile_ && dataFile_->IsOpen() && stamp == RunStamp();
}

uint64_t TVlxTable::RunStamp() const
{
    // The data file's stamp counts what this table changed; the file's
    // change count in the page manager what every handle of the process
    // changed in its cached pages, a table without a lock file included.
    const uint64_t changes = dataFile_->ChangeStamp() + dataFile_->Storage().ChangeCount();
    return (uint64_t(lockEpoch_.load()) << 32) | (changes & 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- inserting

int32_t TVlxTable::InsertRecord(uint8_t* record, TVlxBlobDataList& pending)
{
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    const int32_t changed = Change([&]() -> int32_t {
        int32_t result = 0;
        const int32_t recordNo = GetRecordCount() + 1;
        if (!dataFile_->CanAppend())
            result = Fail(171, tableFileName_);
        // With nothing to check or write between the unique check and the
        // keys, the keys' own searches make the check.
        const bool keysCheck = !replaying_ && GetCheckCount() == 0 && GetForeignKeyCount() == 0
            && !HasFulltextIndexes() && !dataFile_->HasMemo && !dataFile_->HasBlob;
        if (result >= 0 && !replaying_ && !keysCheck) {
            result = CheckUniqueKeys(record, recordNo);
            if (result >= 0)
                result = CheckConstraints(record);
            if (result >= 0)
                result = CheckForeignKeys(record);
        }
        // The words wait in the keyword buffers until the record is in.
        const bool fulltext = result >= 0 && HasFulltextIndexes();
        if (fulltext) {
            // Values the record refers to already (a record put back by a
            // rollback) have words as well as the pending ones.
            TVlxBlobDataList values;
            result = CollectBlobValues(record, false, values, nullptr);
            for (const TVlxBlobData& value : pending)
                if (value.Column > 0 && value.Column <= static_cast<int32_t>(values.size()))
                    values[static_cast<size_t>(value.Column - 1)] = value;
            SetFulltextRecordNo(recordNo);
            if (result >= 0)
                result = AddFulltextWords(record, values, recordNo);
        }
        // The values go into new chains: whatever the record referred to
        // before is not this record's to free.
        std::vector<std::pair<int32_t, int32_t>> replaced;
        if (result >= 0)
            result = WriteNewValues(record, pending, replaced);
        if (result >= 0) {
            result = InsertKeys(record, recordNo, keysCheck);
            if (result < 0)
                DropNewValues(record, replaced);
        }
        if (result >= 0) {
            result = dataFile_->AppendRecord(record);
            if (result < 0) {
                ReportError(-result, tableFileName_);
                // Nothing of a record that did not get in may stay behind.
                DeleteKeysBelow(record, recordNo, GetLastIndexSlot() + 1);
                DropNewValues(record, replaced);
            }
        }
        // The words go into the indexes once the record is in; a failure to
        // merge them is reported, the record stays (a rebuild repairs the index).
        if (fulltext && result > 0) {
            const int32_t words = FlushFulltextBuffers();
            NotifyRecordsAdded();
            LogChange(0, result, TVlxBlobDataList(), record);
            if (words < 0)
                result = words;
        } else {
            if (fulltext)
                ClearFulltextBuffers();
            NotifyRecordsAdded();
            if (result > 0)
                LogChange(0, result, TVlxBlobDataList(), record);
        }
        return result;
    });
    EndWrite();
    return changed;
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
    const int32_t changed = Change([&]() -> int32_t {
        int32_t result = 0;
        if (recordNo < 1 || recordNo > GetRecordCount())
            result = Fail(19, std::string());
        if (result >= 0 && !replaying_) {
            result = CalculateColumns(newRecord, 4);
            // The keys the stored record holds are its own.
            std::vector<uint8_t> stored(static_cast<size_t>(GetRecordSize()) + 1, 0);
            if (result >= 0 && (result = dataFile_->ReadRecord(recordNo, stored.data())) < 0)
                result = Fail(-result, tableFileName_);
            if (result >= 0)
                result = CheckUniqueKeys(newRecord, recordNo, stored.data());
            if (result >= 0)
                result = CheckConstraints(newRecord);
            if (result >= 0)
                result = CheckForeignKeys(newRecord);
            if (result >= 0 && ModifyHook)
                result = ModifyHook(*this, newRecord, 1, oldRecord);
        }
        const bool fulltext = result >= 0 && HasFulltextIndexes();
        TVlxBlobDataList oldValues;
        if (result >= 0 && (InTransaction() || fulltext))
            result = CollectBlobValues(oldRecord, InTransaction(), oldValues, &pending);
        if (result >= 0 && fulltext) {
            SetFulltextRecordNo(recordNo);
            result = RemoveFulltextWords(oldRecord, oldValues, recordNo);
            if (result >= 0)
                result = AddFulltextWords(newRecord, pending, recordNo);
        }
        // New values go into new chains; the old ones are freed only once the
        // record refers to the new ones, so that a failure leaves the stored
        // record and its values as they were.
        std::vector<std::pair<int32_t, int32_t>> replaced;
        if (result >= 0)
            result = WriteNewValues(newRecord, pending, replaced);
        if (result >= 0) {
            result = dataFile_->WriteRecord(recordNo, newRecord);
            if (result < 0) {
                ReportError(-result, tableFileName_);
                DropNewValues(newRecord, replaced);
            }
        }
        if (result >= 0) {
            for (const auto& [column, reference] : replaced)
                if (reference != 0 && reference != GetBlobRef(newRecord, column))
                    FreeChain(reference, GetColumnType(column) == ftMemo);
            // The record is written; an index that could not follow is
            // reported (a rebuild or the table check repairs it).
            result = UpdateKeys(newRecord, oldRecord, recordNo);
            if (fulltext) {
                const int32_t words = FlushFulltextBuffers();
                if (result >= 0)
                    result = words;
            }
            NotifyRecordModified(recordNo);
            LogChange(1, recordNo, oldValues, oldRecord);
        } else if (fulltext) {
            ClearFulltextBuffers();
        }
        if (result >= 0 && !replaying_ && ModifyHook)
            result = ModifyHook(*this, newRecord, 0, oldRecord);
        return result;
    });
    EndWrite();
    return static_cast<int16_t>(changed);
}

// ---------------------------------------------------------------- deleting

int32_t TVlxTable::MoveLastRecord(int32_t recordNo, int32_t count, int32_t& keyResult)
{
    std::vector<uint8_t> moved(static_cast<size_t>(GetRecordSize()));
    int32_t result = dataFile_->ReadRecord(count, moved.data());
    if (result < 0)
        return Fail(-result, tableFileName_);
    // Its keys follow it; an index that cannot follow is reported, and the
    // move is completed all the same. A key keeps its place in the tree when
    // only its record number changes and no key with the same fields lies
    // between the two numbers.
    for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot) {
        if (!EnsureIndexOpen(slot))
            continue;
        TVlxIndexFile* index = GetIndex(slot);
        uint8_t* key = index->KeyBuffer(0);
        uint8_t* target = index->KeyBuffer(1);
        // The fields stay: the target is the same key with the new number.
        MakeKey(moved.data(), index->KeyDescription().data(), key, count);
        std::memcpy(target, key, static_cast<size_t>(index->KeyBufferSize()));
        kxLE::PutI32(target, recordNo);
        if (index->ReplaceKey(key, target) == 0)
            continue;
        if (index->DeleteKey(key) != 0 && keyResult == 0)
            keyResult = Fail(5, index->IndexName);
        if (index->AddKey(target) != 0 && keyResult == 0)
            keyResult = Fail(4, index->IndexName);
    }
    if (HasFulltextIndexes()) {
        int32_t words = 0;
        try {
            words = fulltext_->RecordMoved(moved.data(), count, recordNo);
        } catch (const EVlxEngine& e) {
            words = VlxTable::RecordEngineError(GetServices(), e);
        }
        if (words < 0 && keyResult == 0)
            keyResult = words;
    }
    result = dataFile_->WriteRecord(recordNo, moved.data());
    return result < 0 ? Fail(-result, tableFileName_) : 0;
}

int32_t TVlxTable::DeleteRecord(uint8_t*, int32_t recordNo)
{
    // A record lock taken is held until the deletion is done, so that no
    // other session starts editing the record in between.
    bool counted = false;
    if (ProbeRecordLock(recordNo, counted) < 0)
        return Fail(105, tableFileName_);
    const int16_t granted = BeginWrite();
    if (granted < 0) {
        if (counted)
            UnlockRecord(recordNo);
        ReportError(-granted, tableFileName_);
        return granted;
    }
    const int32_t changed = Change([&]() -> int32_t {
        int32_t result = 0;
        const int32_t count = GetRecordCount();
        if (recordNo < 1 || recordNo > count)
            result = Fail(19, std::string());
        // The keys, words and values to remove are those of the record as it
        // is stored, whatever the caller's copy holds.
        std::vector<uint8_t> stored(static_cast<size_t>(GetRecordSize()) + 1, 0);
        if (result >= 0 && (result = dataFile_->ReadRecord(recordNo, stored.data())) < 0)
            result = Fail(-result, tableFileName_);
        if (result >= 0 && !replaying_ && DeleteHook)
            result = DeleteHook(*this, nullptr, 1, stored.data());

        const bool fulltext = result >= 0 && HasFulltextIndexes();
        TVlxBlobDataList oldValues;
        if (result >= 0 && (InTransaction() || fulltext))
            result = CollectBlobValues(stored.data(), InTransaction(), oldValues, nullptr);

        // Keys; when one cannot be deleted, the ones deleted before it come back
        // and the record stays.
        for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && result >= 0; ++slot) {
            if (!EnsureIndexOpen(slot))
                continue;
            TVlxIndexFile* index = GetIndex(slot);
            uint8_t* key = index->KeyBuffer(0);
            MakeKey(stored.data(), index->KeyDescription().data(), key, recordNo);
            if (index->DeleteKey(key) != 0) {
                result = Fail(5, index->IndexName);
                for (int32_t back = GetFirstIndexSlot(); back < slot; ++back) {
                    TVlxIndexFile* done = GetIndex(back);
                    if (done == nullptr || !done->IsOpen())
                        continue;
                    uint8_t* again = done->KeyBuffer(0);
                    MakeKey(stored.data(), done->KeyDescription().data(), again, recordNo);
                    done->AddKey(again);
                }
            }
        }
        if (result >= 0 && fulltext) {
            SetFulltextRecordNo(recordNo);
            result = RemoveFulltextWords(stored.data(), oldValues, recordNo);
        }

        // The last record moves into the gap, then the last place goes.
        int32_t laterResult = 0;
        if (result >= 0 && recordNo < count)
            result = MoveLastRecord(recordNo, count, laterResult);
        bool deleted = false;
        if (result >= 0) {
            result = dataFile_->DeleteLastRecord();
            if (result < 0) {
                ReportError(-result, tableFileName_);
            } else {
                deleted = true;
                if (fulltext) {
                    const int32_t words = FlushFulltextBuffers();
                    if (words < 0 && laterResult == 0)
                        laterResult = words;
                }
                LogChange(2, recordNo, oldValues, stored.data());
            }
        }
        if (!deleted && fulltext)
            ClearFulltextBuffers();

        if (deleted) {
            // The values go once no record refers to them any more; a chain
            // that cannot be freed only loses its space.
            const int32_t freed = FreeValues(stored.data());
            if (freed < 0 && laterResult == 0)
                laterResult = freed;
            if (!replaying_ && DeleteHook) {
                const int32_t hook = DeleteHook(*this, nullptr, 0, stored.data());
                if (hook < 0)
                    laterResult = hook;
            }
            // Listeners and other sessions learn of the deletion whatever
            // failed after it.
            NotifyRecordDeleted(recordNo, count);
            if (lockFile_) {
                if (recordNo < count)
                    MoveRecordLock(count, recordNo);
                lockFile_->AppendChange(recordNo, count);
            }
            result = laterResult;
        }
        return result;
    });
    EndWrite();
    if (counted)
        UnlockRecord(recordNo);
    return changed;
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
    if (granted < 0)
        return granted;
    const bool assigned = dataFile_->AssignAutoIncValue(record);
    EndWrite();
    return assigned ? granted : Fail(171, tableFileName_);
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

void TVlxTable::UpdateAutoIncFromIndex()
{
    const int32_t slot = GetRecordNoIndexSlot();
    if (slot < 0 || GetIndex(slot) == nullptr || !EnsureIndexOpen(slot))
        return;
    TVlxIndexFile* index = GetIndex(slot);
    if (index->KeyBufferSize() < 8)
        return;
    // A key of that index: the record number, then the id.
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    if (index->FindLast(key.data()) == 0)
        SetNextAutoInc(kxLE::GetI32(key.data() + 4) + 1);
}

// ---------------------------------------------------------------- whole table

int32_t TVlxTable::EmptyTable()
{
    const int16_t granted = BeginWrite();
    if (granted < 0)
        return granted;
    const int32_t changed = Change([&]() -> int32_t {
        int32_t result = dataFile_->EmptyTable();
        if (result < 0)
            ReportError(-result, tableFileName_);
        if (result >= 0 && HasRecordIdColumn())
            dataFile_->SetNextAutoInc(1);
        if (result >= 0 && dataFile_->HasMemo && memoFile_->IsOpen())
            result = memoFile_->Empty();
        if (result >= 0 && dataFile_->HasBlob && blobFile_->IsOpen())
            result = blobFile_->Empty();
        // Records, memos and indexes emptied in the cache reach the files
        // in one flush, a write group of the table's journal: a stop or a
        // power loss leaves the table as it was or empty.
        if (result >= 0)
            result = EmptyIndexes();
        if (result >= 0 && HasFulltextIndexes())
            result = fulltext_->RebuildAll();
        if (result >= 0)
            result = Flush();
        NotifyTableEmptied();
        return result;
    });
    EndWrite();
    return changed;
}

int32_t TVlxTable::CalculateColumns(uint8_t* record, int32_t kindsMask)
{
    failedCalculatedColumn_ = 0;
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
                failedCalculatedColumn_ = column;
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
                failedCalculatedColumn_ = 0;
            }
            if (!changed)
                break;
            std::copy(record, record + GetRecordSize(), work.begin());
        }
    } catch (const EVlxEngine& e) {
        result = VlxTable::RecordEngineError(services, e);
    } catch (const std::bad_alloc&) {
        result = VlxTable::RecordEngineError(services, EVlxEngine(kNotEnoughMemory, std::u16string()));
    } catch (const std::exception& e) {
        result = VlxTable::RecordEngineError(services, EVlxEngine(kUnknownError, AnsiToWide(e.what())));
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
