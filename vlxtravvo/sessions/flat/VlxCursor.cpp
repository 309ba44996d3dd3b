// The cursor's identity and the beginning and end of its life.
#include "VlxCursor.h"

#include "VlxLocalSession.h"
#include "VlxRelation.h"

TVlxCursor::TVlxCursor(int16_t handle, std::string name, int16_t relationNo, TVlxLocalSession* session)
    : handle_(handle), name_(std::move(name)), relationNo_(relationNo), session_(session)
{
}

TVlxCursor::~TVlxCursor() = default;

int16_t TVlxCursor::Open()
{
    return GetRelation() != nullptr ? 0 : static_cast<int16_t>(-17);
}

int16_t TVlxCursor::Close()
{
    return 0;
}

int32_t TVlxCursor::GetRelationHandle() const
{
    return session_ != nullptr ? session_->GetRelationHandle(relationNo_) : 0;
}

int32_t TVlxCursor::GetSessionNo() const
{
    return session_ != nullptr ? session_->GetSessionNo() : 0;
}

TVlxRelation* TVlxCursor::GetRelation() const
{
    return session_ != nullptr ? session_->GetRelation(relationNo_) : nullptr;
}

// ---------------------------------------------------------------- columns

int16_t TVlxCursor::GetColumnCount() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? static_cast<int16_t>(relation->GetColumnCount()) : static_cast<int16_t>(-17);
}

int16_t TVlxCursor::GetColumnType(int32_t column) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    return static_cast<int16_t>(relation->GetColumnType(column));
}

int16_t TVlxCursor::GetColumnSpec(int32_t column, TVlxFieldSpec& spec) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    TVlxFieldSpec filled;
    if (!relation->GetColumnDescription(column, filled))
        return -10;
    spec = filled;
    return 0;
}

int16_t TVlxCursor::GetEnumOrdinal(int32_t column, const std::string& text) const
{
    TVlxRelation* relation = GetRelation();
    if (relation == nullptr)
        return -17;
    if (column < 1 || column > relation->GetColumnCount())
        return -10;
    return static_cast<int16_t>(relation->GetEnumOrdinal(column, text));
}

int32_t TVlxCursor::GetRecordSize() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? relation->GetRecordSize() : -17;
}

int16_t TVlxCursor::GetTableLevel() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr ? relation->GetLevel() : static_cast<int16_t>(-17);
}

int16_t TVlxCursor::CanModify() const
{
    TVlxRelation* relation = GetRelation();
    return relation != nullptr && (relation->GetOpenMode() & 7) != 0 ? 1 : 0;
}
