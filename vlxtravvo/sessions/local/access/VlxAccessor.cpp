// The accessor's life and data: creation and registration with the
// relation, the record and edit buffers, the key buffers of the access path,
// the filter, the marked records and the full-text result.
#include "VlxAccessor.h"

#include "VlxBookmarkList.h"
#include "VlxFulltextResult.h"
#include "VlxIndexFile.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>

namespace VlxAccessor {

// The shifted value may exceed 1, so the difference goes negative and the mask wraps it modulo 4.
// For 0x20 the shift gives 2, 1 - 2 is -1, and -1 & 3 is 3. Bits 6 and 7 drop out the same way:
// 0x70 gives 7, then -6, then 2, as 0x30 does.
uint8_t ComparisonFlags(uint8_t options)
{
    return static_cast<uint8_t>((1 - (options >> 4)) & 3);
}

int32_t CalculateInSession(TVlxRelation& relation, uint8_t* record, int32_t mask)
{
    TVlxServices* services = relation.GetServices();
    IVlxSessionHost* host = services != nullptr ? services->Host() : nullptr;
    IVlxAccessor* accessor = host != nullptr ? host->GetAccessor(relation.GetRelationNo()) : nullptr;
    // Nothing needs lending when the relation has no default accessor, when that accessor serves
    // another relation object, or when the image already is its buffer.
    if (accessor == nullptr || accessor->GetRelation() != &relation || accessor->GetRecordBuffer() == record)
        return relation.CalculateColumns(record, mask);
    // The default accessor shows the record being prepared while the
    // calculations run, and its own record again afterwards.
    std::vector<uint8_t> own(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)), 0);
    // This copy must come first, since the next call overwrites the accessor's buffer. The copy
    // reads the record if it was not loaded yet.
    accessor->CopyRecordTo(own.data());
    accessor->SetRecordBuffer(record);
    const int32_t result = relation.CalculateColumns(record, mask);
    // Runs after a failed calculation too, so the accessor never keeps the borrowed image when
    // this function returns a failure code.
    accessor->SetRecordBuffer(own.data());
    return result;
}

} // namespace VlxAccessor

using namespace VlxAccessor;

TVlxAccessor::TVlxAccessor(TVlxRelation* relation, const std::string& name)
    : name_(name), relation_(relation), marks_(std::make_unique<TVlxBookmarkList>(kMarkCapacity))
{
    if (relation->GetServices() != nullptr)
        sessionNo_ = relation->GetServices()->SessionNumber();
    SizeBuffers();
    // No index is chosen yet, so the three key buffers start at 4 bytes.
    AllocateKeyBuffers();
    // Registered last, so that a notification finds the buffers already sized.
    relation_->AddListener(this);
}

TVlxAccessor::~TVlxAccessor()
{
    relation_->RemoveListener(this);
}

TVlxServices* TVlxAccessor::GetServices() const
{
    return relation_->GetServices();
}

uint16_t TVlxAccessor::GetRelationNo()
{
    return relation_->GetRelationNo();
}

bool TVlxAccessor::IsDefaultAccessor() const
{
    TVlxServices* services = GetServices();
    IVlxSessionHost* host = services != nullptr ? services->Host() : nullptr;
    return host != nullptr
        && host->GetAccessor(relation_->GetRelationNo()) == static_cast<const IVlxAccessor*>(this);
}

std::string TVlxAccessor::TableName() const
{
    return relation_->GetTableName();
}

// Takes the positive message number and returns it negated, 30 becoming -30. Without services
// nothing is recorded, but the caller still gets the failure.
int32_t TVlxAccessor::Fail(int32_t code, const std::string& text)
{
    if (TVlxServices* services = GetServices())
        services->SetError(code, text);
    return -code;
}

// ---------------------------------------------------------------- buffers

size_t TVlxAccessor::RecordSize() const
{
    return static_cast<size_t>(std::max(relation_->GetRecordSize(), 0));
}

// Called on each access to the buffers because the record size can change after construction. A
// new size zeroes both buffers, and pointers handed out earlier no longer hold.
void TVlxAccessor::SizeBuffers()
{
    // One spare byte keeps a relation without columns addressable.
    const size_t size = RecordSize() + 1;
    if (recordBuffer_.size() != size) {
        recordBuffer_.assign(size, 0);
        loaded_ = false;
    }
    if (editBuffer_.size() != size)
        editBuffer_.assign(size, 0);
}

uint8_t* TVlxAccessor::GetRecordBuffer()
{
    SizeBuffers();
    // Also true for a new record, where both numbers are 0. While unpositioned, -1 never counts as
    // editing.
    if (IsEditingCurrent())
        return editBuffer_.data();
    if (!loaded_)
        LoadRecord();
    return recordBuffer_.data();
}

uint8_t* TVlxAccessor::ReadImage()
{
    return GetRecordBuffer();
}

void TVlxAccessor::CopyRecordTo(uint8_t* buffer)
{
    std::memcpy(buffer, GetRecordBuffer(), RecordSize());
}

void TVlxAccessor::SetRecordBuffer(const uint8_t* buffer)
{
    // A pending load happens inside this call, before the copy, so it cannot overwrite the image
    // being put in.
    uint8_t* record = GetRecordBuffer();
    if (record != buffer)
        std::memmove(record, buffer, RecordSize());
}

std::vector<uint8_t> TVlxAccessor::ExchangeRecordBuffer(std::vector<uint8_t> image)
{
    SizeBuffers();
    // The image must get the buffers' exact length, spare byte included: with a record size of 40
    // it becomes 41 bytes. Otherwise the next SizeBuffers would see a different size and zero it.
    image.resize(recordBuffer_.size(), 0);
    if (recordNo_ > 0 && recordNo_ == editRecordNo_) {
        std::swap(image, editBuffer_);
    } else {
        std::swap(image, recordBuffer_);
        // Keeps the next GetRecordBuffer from reading the stored record over the image.
        loaded_ = true;
    }
    return image;
}

void TVlxAccessor::RestoreRecordBuffer(std::vector<uint8_t> image)
{
    SizeBuffers();
    image.resize(recordBuffer_.size(), 0);
    if (recordNo_ > 0 && recordNo_ == editRecordNo_) {
        editBuffer_ = std::move(image);
    } else if (image != recordBuffer_) {
        recordBuffer_ = std::move(image);
        // The next GetRecordBuffer goes through LoadRecord again. An image equal to the buffer
        // leaves the flag as it was.
        loaded_ = false;
    }
}

int32_t TVlxAccessor::GetRecordId(int32_t& id)
{
    return relation_->GetRecordId(GetRecordBuffer(), id);
}

int32_t TVlxAccessor::SetRecordId(int32_t id)
{
    return relation_->SetRecordId(GetRecordBuffer(), id);
}

uint8_t TVlxAccessor::GetEditState()
{
    switch (state_) {
    case asInsert:
        return esInserting;
    case asEdit:
        return esEditing;
    default:
        return esNone;
    }
}

int16_t TVlxAccessor::GetIndexSlot()
{
    return InIndexOrder() ? static_cast<int16_t>(indexNo_) : int16_t(-1);
}

// Leaves the edit buffer and its record number alone. With the current number at -1, reads go to
// the record buffer even while an edit is pending.
void TVlxAccessor::SetUnpositioned()
{
    recordNo_ = -1;
    position_ = -1;
    loaded_ = false;
}

// ---------------------------------------------------------------- keys

int32_t TVlxAccessor::GetKeyBufferSize()
{
    if (!InIndexOrder())
        return 4;
    TVlxIndexFile* index = relation_->GetIndex(indexNo_);
    if (index == nullptr || !relation_->EnsureIndexOpen(indexNo_))
        return 4;
    return std::max(index->KeyBufferSize(), 4);
}

// Sizes follow the access path in force at the call, and the current key and both bounds are lost.
void TVlxAccessor::AllocateKeyBuffers()
{
    const size_t size = static_cast<size_t>(GetKeyBufferSize());
    currentKey_.assign(size, 0);
    lowerKey_.assign(size, 0);
    upperKey_.assign(size, 0);
}

// Hands out the index object's own buffer, not this accessor's bounds, and does not open the index
// first.
uint8_t* TVlxAccessor::GetIndexKeyBuffer(int32_t which)
{
    if (!InIndexOrder() || which < 0 || which > 1)
        return nullptr;
    TVlxIndexFile* index = relation_->GetIndex(indexNo_);
    return index != nullptr ? index->KeyBuffer(which) : nullptr;
}

void TVlxAccessor::MakeCurrentKey(const uint8_t* description, uint8_t* key)
{
    relation_->MakeKey(GetRecordBuffer(), description, key, recordNo_);
}

void TVlxAccessor::BuildCurrentKey()
{
    if (!InIndexOrder())
        return;
    TVlxIndexFile* index = relation_->GetIndex(indexNo_);
    if (index == nullptr || !relation_->EnsureIndexOpen(indexNo_))
        return;
    // The key may have been allocated at the 4-byte fallback while the index could not be opened,
    // so it grows before the key is written. It never shrinks here.
    if (currentKey_.size() < static_cast<size_t>(index->KeyBufferSize()))
        currentKey_.resize(static_cast<size_t>(index->KeyBufferSize()), 0);
    MakeCurrentKey(index->KeyDescription().data(), currentKey_.data());
}

// ---------------------------------------------------------------- filter, marks, full text

IVlxSearchCondition* TVlxAccessor::ExchangeFilter(IVlxSearchCondition* filter)
{
    // The accessor does not own filters, so the previous one goes back to the caller undeleted, or
    // null if none was set.
    std::swap(filter, filter_);
    return filter;
}

std::unique_ptr<TVlxBookmarkList> TVlxAccessor::ExchangeMarkList(std::unique_ptr<TVlxBookmarkList> marks)
{
    // GetMarks dereferences the list unchecked, so null is replaced by an empty list.
    if (!marks)
        marks = std::make_unique<TVlxBookmarkList>(kMarkCapacity);
    std::swap(marks, marks_);
    return marks;
}

// Destroys the previous list, so references taken from GetMarks or MarkList end here.
void TVlxAccessor::SetMarkList(std::unique_ptr<TVlxBookmarkList> marks)
{
    marks_ = marks ? std::move(marks) : std::make_unique<TVlxBookmarkList>(kMarkCapacity);
}

int32_t TVlxAccessor::SortMarks(const std::string& order)
{
    int32_t result = 0;
    if (!order.empty())
        result = relation_->SortBookmarks(order, *marks_);
    else
        marks_->Sort();
    // In marked order the position depends on the order of the marks, so it is forgotten, even
    // when the sort failed. The current record stays.
    if (accessPath_ == apMarked)
        position_ = -1;
    return result;
}

void TVlxAccessor::SetFulltextResult(std::unique_ptr<TVlxFulltextResult> result)
{
    fulltextResult_ = std::move(result);
}

void TVlxAccessor::FreeFulltextResult()
{
    fulltextResult_.reset();
}
