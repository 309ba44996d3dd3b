// Editing through the accessor: new records (empty, with default values, or
// a copy of the current one), edit, post and cancel, deletion, and writing a
// prepared record image without an edit state.
//
// The record lock is held from Edit to Post or Cancel, in the name of this
// listener, so that the relation can ask through IsRecordInUse; Post of an
// edit and Delete run under the relation's write lock.
#include "VlxAccessor.h"

#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"
#include "VlxVariant.h"

#include <algorithm>

using namespace VlxAccessor;

namespace {

constexpr int16_t kInsertRight = 1;
constexpr int16_t kModifyRight = 2;

} // namespace

bool TVlxAccessor::CanInsert()
{
    return (relation_->GetOpenMode() & kInsertRight) != 0;
}

void TVlxAccessor::ClearBuffer(std::vector<uint8_t>& image)
{
    EndBlobAccess();
    blobData_.clear();
    SizeBuffers();
    std::fill(image.begin(), image.end(), uint8_t(0));
    loaded_ = true;
}

void TVlxAccessor::ReleaseNewId()
{
    // The relation reuses the id only when it was the last one issued.
    int32_t id = 0;
    if (relation_->HasRecordIdColumn() && relation_->GetRecordId(editBuffer_.data(), id) >= 0 && id > 0)
        relation_->ReleaseAutoInc(id);
}

void TVlxAccessor::EndEdit()
{
    EndBlobAccess();
    blobData_.clear();
    editRecordNo_ = -1;
}

int32_t TVlxAccessor::InitNewRecordBuffer(std::vector<uint8_t>& image)
{
    recordNo_ = 0;
    position_ = -2;
    ClearBuffer(image);
    assignedId_ = 0;
    vouchedId_ = 0;
    int32_t result = relation_->InitRecord(image.data());
    // A relation without a RecordId column has no AutoInc value to give.
    if (result < 0 && result != -64)
        return result;
    if (relation_->HasRecordIdColumn())
        relation_->GetRecordId(image.data(), assignedId_);
    result = CalculateInSession(*relation_, image.data(), 7);
    if (result < 0)
        return result;
    loaded_ = true;
    return 0;
}

// ---------------------------------------------------------------- new records

int32_t TVlxAccessor::NewRecord()
{
    if (!CanInsert())
        return Fail(34, TableName());
    Cancel();
    savedRecordNo_ = recordNo_;
    loaded_ = false;
    // The new record is the current one while its defaults are calculated.
    editRecordNo_ = 0;
    const int32_t result = InitNewRecordBuffer(editBuffer_);
    if (result < 0) {
        ReleaseNewId();
        EndEdit();
        recordNo_ = savedRecordNo_;
        position_ = -1;
        loaded_ = false;
        return result;
    }
    state_ = asInsert;
    return 0;
}

int32_t TVlxAccessor::DuplicateRecord()
{
    if (!CanInsert())
        return Fail(34, TableName());
    SizeBuffers();
    if (!loaded_) {
        const int32_t read = LoadRecord();
        if (read < 0)
            return read;
    }
    const std::vector<uint8_t> stored = recordBuffer_;
    int32_t result = NewRecord();
    if (result < 0)
        return result;
    const int16_t level = relation_->GetLevel();
    bool locked = false;
    for (int32_t column = 1; column <= relation_->GetColumnCount() && result >= 0; ++column) {
        const TVlxColumnDef* definition = relation_->GetColumnDef(column);
        const int32_t type = definition->GetType();
        if (type == ftRecordId)
            continue; // the new record keeps its new id
        if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
            if (!locked) {
                const int16_t granted = relation_->BeginRead();
                if (granted < 0)
                    return granted;
                locked = true;
            }
            std::string value;
            if (type == ftMemo) {
                result = relation_->ReadMemoField(stored.data(), column, 1, -1, value);
                if (result >= 0)
                    result = SetMemoString(column, value);
            } else {
                result = relation_->ReadBlobField(stored.data(), column, value);
                if (result >= 0)
                    result = SetBlobString(column, value);
            }
            continue;
        }
        TVlxVariant value;
        TVlxRelation::ReadFieldAsVariant(stored.data(), type, definition->GetOffset(), value, level,
                                         definition->HasNullIndicator(), definition->GetSize());
        result
            = TVlxRelation::SetFieldValueByType(editBuffer_.data(), type, definition->GetOffset(), value,
                                                level, definition->HasNullIndicator(), definition->GetSize());
    }
    if (locked)
        relation_->EndRead();
    return result < 0 ? result : 0;
}

void TVlxAccessor::ClearRecord(bool defaults)
{
    SizeBuffers();
    if (defaults) {
        InitNewRecordBuffer(recordBuffer_);
    } else {
        ClearBuffer(recordBuffer_);
        assignedId_ = 0;
        vouchedId_ = 0;
        recordNo_ = 0;
        position_ = -2;
    }
}

// ---------------------------------------------------------------- edit, post, cancel

int32_t TVlxAccessor::Edit()
{
    if ((relation_->GetOpenMode() & kModifyRight) == 0)
        return Fail(160, TableName());
    Cancel();
    // Only a stored record can be edited.
    if (recordNo_ < 1 || recordNo_ > relation_->GetRecordCount())
        return Fail(19, TableName());
    int32_t result = relation_->LockRecord(recordNo_, this);
    if (result < 0)
        return Fail(-result, TableName());
    loaded_ = false;
    result = LoadRecord();
    if (result < 0) {
        Fail(-result, TableName());
        relation_->UnlockRecord(recordNo_);
        return result;
    }
    SizeBuffers();
    editBuffer_ = recordBuffer_;
    editRecordNo_ = recordNo_;
    state_ = asEdit;
    return 0;
}

int32_t TVlxAccessor::Post()
{
    if (state_ == asEdit) {
        // The record edited must still exist and be the current one.
        if (editRecordNo_ < 1 || editRecordNo_ > relation_->GetRecordCount() || editRecordNo_ != recordNo_)
            return Fail(19, TableName());
        if (!loaded_) {
            const int32_t read = LoadRecord();
            if (read < 0)
                return read;
        }
        const int16_t granted = relation_->BeginWrite();
        if (granted < 0)
            return granted;
        int32_t result = RefuseTakenId(editBuffer_.data(), recordBuffer_.data(), recordNo_);
        if (result >= 0)
            result = relation_->ModifyRecord(editBuffer_.data(), recordBuffer_.data(), recordNo_, blobData_);
        relation_->EndWrite();
        if (result < 0)
            return result;
        relation_->UnlockRecord(editRecordNo_);
        EndEdit();
        state_ = asBrowse;
        loaded_ = false;
        return 0;
    }
    if (state_ == asInsert) {
        // The new record is written, whatever stored record was visited
        // while it waited.
        if (recordNo_ != 0) {
            recordNo_ = 0;
            position_ = -2;
        }
        const int32_t result = WriteNewRecord();
        if (result >= 0) {
            EndEdit();
            state_ = asBrowse;
            loaded_ = false;
        }
        return result;
    }
    return -19;
}

int32_t TVlxAccessor::WriteNewRecord()
{
    const int32_t vouched = vouchedId_;
    vouchedId_ = 0;
    if (!CanInsert())
        return Fail(34, TableName());
    uint8_t* image = GetRecordBuffer();
    int32_t result = CalculateInSession(*relation_, image, 6);
    if (result < 0)
        return result;
    // No two records share a record id: one the relation did not give this
    // record (kept from a source, set by hand) must not be in use.
    result = RefuseTakenId(image, nullptr, 0, assignedId_, vouched);
    if (result < 0)
        return result;
    result = relation_->InsertRecord(image, blobData_);
    if (result <= 0)
        return result;
    assignedId_ = 0;
    recordNo_ = result;
    position_ = accessPath_ == apPhysical ? result : -1;
    loaded_ = false;
    if (InIndexOrder())
        BuildCurrentKey();
    return 0;
}

int32_t TVlxAccessor::RefuseTakenId(const uint8_t* image, const uint8_t* stored, int32_t recordNo, int32_t given,
                                    int32_t vouched)
{
    int32_t id = 0;
    int32_t was = 0;
    if (!relation_->HasRecordIdColumn() || relation_->GetRecordId(image, id) < 0 || id <= 0 || id == given
        || id == vouched || (stored && relation_->GetRecordId(stored, was) >= 0 && was == id))
        return 0;
    const int32_t holder = relation_->RecordNoOfId(id);
    return holder > 0 && holder != recordNo ? Fail(30, "record id " + std::to_string(id)) : 0;
}

void TVlxAccessor::Cancel()
{
    if (state_ == asEdit) {
        relation_->UnlockRecord(editRecordNo_);
        EndEdit();
    } else if (state_ == asInsert) {
        ReleaseNewId();
        recordNo_ = savedRecordNo_ <= relation_->GetRecordCount() ? savedRecordNo_ : -1;
        position_ = -1;
        EndEdit();
        loaded_ = false;
        if (recordNo_ > 0)
            BuildCurrentKey();
    }
    state_ = asBrowse;
}

// ---------------------------------------------------------------- deleting and writing

int32_t TVlxAccessor::Delete()
{
    const int16_t granted = relation_->BeginWrite();
    if (granted < 0)
        return granted;
    if (currentDeleted_ || recordNo_ < 1) {
        relation_->EndWrite();
        return Fail(19, std::string());
    }
    savedRecordNo_ = recordNo_;
    const int32_t countBefore = relation_->GetRecordCount();
    // The image of the record as it stands; the edit buffer keeps a pending
    // new record or edit.
    std::vector<uint8_t> image(GetRecordBuffer(), GetRecordBuffer() + RecordSize());
    image.push_back(0);
    // Off the record first: to the next one that passes the filter, else
    // the prior one, else nowhere.
    const int32_t savedPosition = position_;
    const std::vector<uint8_t> savedKey = currentKey_;
    if (Next() < 0) {
        recordNo_ = savedRecordNo_;
        position_ = savedPosition;
        currentKey_ = savedKey;
        if (Prior() < 0)
            SetUnpositioned();
    }
    const int32_t result = relation_->DeleteRecord(image.data(), savedRecordNo_);
    // A refused deletion returns to the record; one that happened but
    // failed afterwards (a cascade) leaves the accessor where it went.
    if (result < 0 && relation_->GetRecordCount() == countBefore)
        SetRecordNo(savedRecordNo_);
    relation_->EndWrite();
    return result;
}

int32_t TVlxAccessor::WriteRecord(int32_t recordNo)
{
    if (recordNo < 0 || recordNo > relation_->GetRecordCount())
        return -19;
    int32_t result = 0;
    if (recordNo == 0) {
        result = WriteNewRecord();
    } else {
        uint8_t* image = GetRecordBuffer();
        std::vector<uint8_t> stored(RecordSize() + 1, 0);
        result = relation_->ReadRecord(recordNo, stored.data());
        if (result >= 0)
            result = RefuseTakenId(image, stored.data(), recordNo);
        if (result >= 0)
            result = relation_->ModifyRecord(image, stored.data(), recordNo, blobData_);
    }
    EndBlobAccess();
    blobData_.clear();
    return result;
}

int32_t TVlxAccessor::LoadRecord()
{
    SizeBuffers();
    if (recordNo_ < 1) {
        std::fill(recordBuffer_.begin(), recordBuffer_.end(), uint8_t(0));
        loaded_ = true;
        return 0;
    }
    const int16_t result = relation_->ReadRecord(recordNo_, recordBuffer_.data());
    if (result < 0)
        return result;
    loaded_ = true;
    if (InIndexOrder()) {
        TVlxIndexFile* index = relation_->GetIndex(indexNo_);
        if (index != nullptr && relation_->EnsureIndexOpen(indexNo_)) {
            if (currentKey_.size() < static_cast<size_t>(index->KeyBufferSize()))
                currentKey_.resize(static_cast<size_t>(index->KeyBufferSize()), 0);
            relation_->MakeKey(recordBuffer_.data(), index->KeyDescription().data(), currentKey_.data(),
                               recordNo_);
        }
    }
    return 0;
}
