#include "VlxAccessor.h"

#include "SysUnicode.h"
#include "VlxCoreSolver.h"
#include "VlxRelation.h"
#include "VlxTableColumns.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes a wide-text value carries (its byte length in Int).
std::string BytesOf(const TVlxVariant& value)
{
    const size_t count
        = std::min(static_cast<size_t>(std::max<int64_t>(value.Int, 0)), value.Text.size() * 2);
    std::string bytes(count, '\0');
    if (count > 0)
        std::memcpy(bytes.data(), value.Text.data(), count);
    return bytes;
}

} // namespace

TVlxAccessor::TVlxAccessor(TVlxRelation* relation, const std::string& name) : relation_(relation), name_(name)
{
    relation_->AddListener(this);
    SizeBuffer();
}

TVlxAccessor::~TVlxAccessor()
{
    relation_->RemoveListener(this);
}

void TVlxAccessor::SizeBuffer()
{
    record_.assign(static_cast<size_t>(std::max(relation_->GetRecordSize(), 1)), 0);
}

uint16_t TVlxAccessor::GetRelationNo()
{
    return relation_->GetRelationNo();
}

// ---------------------------------------------------------------- moving

int32_t TVlxAccessor::ReadAt(int32_t recordNo)
{
    editState_ = esNone;
    pending_.clear();
    if (recordNo < 1 || recordNo > relation_->GetRecordCount()) {
        recordNo_ = -1;
        return -19;
    }
    SizeBuffer();
    const int16_t result = relation_->ReadRecord(recordNo, record_.data());
    if (result < 0) {
        recordNo_ = -1;
        return result;
    }
    recordNo_ = recordNo;
    return 0;
}

int32_t TVlxAccessor::First()
{
    return ReadAt(relation_->FirstRecordNo());
}

int32_t TVlxAccessor::Next()
{
    if (recordNo_ < 1)
        return First();
    return ReadAt(relation_->NextRecordNo(recordNo_));
}

int32_t TVlxAccessor::SetRecordNo(int32_t recordNo)
{
    return ReadAt(recordNo);
}

void TVlxAccessor::SetUnpositioned()
{
    editState_ = esNone;
    pending_.clear();
    recordNo_ = -1;
}

bool TVlxAccessor::IsOnRecord()
{
    return recordNo_ >= 1 && recordNo_ <= relation_->GetRecordCount();
}

void TVlxAccessor::PushState()
{
    saved_.push_back(recordNo_);
}

void TVlxAccessor::PopState()
{
    if (saved_.empty())
        return;
    const int32_t recordNo = saved_.back();
    saved_.pop_back();
    if (recordNo != recordNo_)
        ReadAt(recordNo);
}

void TVlxAccessor::CopyRecordTo(uint8_t* buffer)
{
    std::memcpy(buffer, record_.data(), static_cast<size_t>(std::max(relation_->GetRecordSize(), 0)));
}

void TVlxAccessor::SetRecordBuffer(const uint8_t* buffer)
{
    SizeBuffer();
    std::memcpy(record_.data(), buffer, static_cast<size_t>(std::max(relation_->GetRecordSize(), 0)));
}

// ---------------------------------------------------------------- values

int32_t TVlxAccessor::GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value)
{
    const TVlxColumnDef* definition = relation_->GetColumnDef(column);
    if (definition == nullptr)
        return -14;
    const int32_t type = definition->GetType();
    if (mode != 3) {
        TVlxCoreSolver::ColumnZeroValue(type, value);
        return -1;
    }
    // A value waiting to be written is the column's value.
    for (const TVlxBlobData& waiting : pending_)
        if (waiting.Column == column) {
            if (type == ftWideMemo)
                VlxVariant::SetString(value, waiting.WideData, false);
            else if (type == ftMemo)
                VlxVariant::SetString(value, AnsiToWide(waiting.Data), false);
            else
                VlxVariant::SetWideText(value, waiting.Data.data(), static_cast<int32_t>(waiting.Data.size()),
                                        false);
            return 0;
        }
    int32_t result = 0;
    switch (type) {
    case ftMemo: {
        std::string text;
        result = relation_->ReadMemoField(record_.data(), column, 0, -1, text);
        VlxVariant::SetString(value, AnsiToWide(text), false);
        break;
    }
    case ftWideMemo: {
        std::u16string text;
        result = relation_->ReadWideMemoField(record_.data(), column, text);
        VlxVariant::SetString(value, text, false);
        break;
    }
    case ftBlob: {
        std::string bytes;
        result = relation_->ReadBlobField(record_.data(), column, bytes);
        VlxVariant::SetWideText(value, bytes.data(), static_cast<int32_t>(bytes.size()), bytes.empty());
        break;
    }
    default:
        relation_->GetFieldValue(record_.data(), column, value);
        break;
    }
    return result < 0 ? result : 0;
}

int32_t TVlxAccessor::SetVariant(int32_t column, const TVlxVariant& value)
{
    const TVlxColumnDef* definition = relation_->GetColumnDef(column);
    if (definition == nullptr)
        return -14;
    const int32_t type = definition->GetType();
    if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
        TVlxBlobData waiting;
        waiting.Column = column;
        if (!VlxVariant::IsNull(value)) {
            if (type == ftWideMemo)
                waiting.WideData = value.Text;
            else if (value.Tag == vtWideText)
                waiting.Data = BytesOf(value);
            else
                waiting.Data = WideToAnsi(value.Text);
        }
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const TVlxBlobData& entry) { return entry.Column == column; }),
                       pending_.end());
        pending_.push_back(waiting);
        return 0;
    }
    const int32_t result = relation_->SetFieldValue(record_.data(), column, value);
    return result == -44 ? -50 : result;
}

// ---------------------------------------------------------------- editing

int32_t TVlxAccessor::NewRecord()
{
    SizeBuffer();
    pending_.clear();
    const int32_t result = relation_->InitRecord(record_.data());
    if (result < 0 && result != -64)
        return result;
    recordNo_ = 0;
    editState_ = esInserting;
    return 0;
}

int32_t TVlxAccessor::Edit()
{
    if (!IsOnRecord())
        return -19;
    original_ = record_;
    pending_.clear();
    editState_ = esEditing;
    return 0;
}

int32_t TVlxAccessor::Post()
{
    int32_t result = 0;
    if (editState_ == esInserting) {
        result = relation_->InsertRecord(record_.data(), pending_);
        if (result > 0) {
            recordNo_ = result;
            result = 0;
        }
    } else if (editState_ == esEditing) {
        result = relation_->ModifyRecord(record_.data(), original_.data(), recordNo_, pending_);
    } else {
        return -181;
    }
    if (result >= 0) {
        editState_ = esNone;
        pending_.clear();
    }
    return result;
}

void TVlxAccessor::Cancel()
{
    const bool inserting = editState_ == esInserting;
    editState_ = esNone;
    pending_.clear();
    if (inserting)
        recordNo_ = -1;
    else if (IsOnRecord())
        ReadAt(recordNo_);
}

// ---------------------------------------------------------------- notifications

void TVlxAccessor::RecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    // The number stays: it now holds the moved record, or nothing.
    if (recordNo_ == recordNo && movedRecordNo == recordNo)
        recordNo_ = -1;
}

void TVlxAccessor::RecordModified(int32_t) {}

void TVlxAccessor::TableEmptied()
{
    recordNo_ = -1;
    editState_ = esNone;
}

bool TVlxAccessor::IsRecordInUse(int32_t recordNo)
{
    return editState_ == esEditing && recordNo == recordNo_;
}
