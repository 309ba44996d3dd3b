// The cursor's identity and the beginning and end of its life.
#include "VlxCursor.h"

#include "VlxLocalSession.h"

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
