#include "VlxAccessor.h"

#include "VlxRelation.h"

#include <algorithm>

TVlxAccessor::TVlxAccessor(TVlxRelation* relation, const std::string& name) : relation_(relation), name_(name)
{
    relation_->AddListener(this);
}

TVlxAccessor::~TVlxAccessor()
{
    relation_->RemoveListener(this);
}

int32_t TVlxAccessor::ReadAt(int32_t recordNo)
{
    if (recordNo <= 0) {
        recordNo_ = 0;
        return -19;
    }
    record_.assign(static_cast<size_t>(std::max(relation_->GetRecordSize(), 0)) + 1, 0);
    const int16_t result = relation_->ReadRecord(recordNo, record_.data());
    if (result < 0) {
        recordNo_ = 0;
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
    if (recordNo_ <= 0)
        return First();
    return ReadAt(relation_->NextRecordNo(recordNo_));
}

void TVlxAccessor::RecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    // The number stays: it now holds the moved record, or nothing.
    if (recordNo_ == recordNo && movedRecordNo == recordNo)
        recordNo_ = 0;
}

void TVlxAccessor::RecordModified(int32_t) {}

void TVlxAccessor::TableEmptied()
{
    recordNo_ = 0;
}
