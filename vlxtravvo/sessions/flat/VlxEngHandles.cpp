// Classifying the handles of the flat interface.
#include "VlxEngHandles.h"

#include "VlxCursor.h"
#include "VlxCursorTable.h"
#include "VlxEngStatements.h"
#include "VlxLocalSession.h"
#include "VlxRelationList.h"
#include "VlxRemoteSession.h"
#include "VlxSession.h"

namespace VlxEng {

// An unknown number needs no test of its own: when the list gives nullptr, both casts give nullptr
// and the answer is `kInvalid`.
THandleKind CheckSessionHandle(int32_t session)
{
    TVlxSession* found = VlxSession::GetSession(session);
    if (dynamic_cast<TVlxLocalSession*>(found) != nullptr)
        return kLocal;
    if (dynamic_cast<TVlxRemoteSession*>(found) != nullptr)
        return kRemote;
    return kInvalid;
}

int32_t RelationSession(int32_t relation)
{
    // A logical shift: a negative handle names no session.
    return relation < 0 ? 0 : TRelationList::SessionNoOf(relation);
}

// The session is judged before the relation, and a session that is not connected makes the handle
// invalid whatever its kind.
THandleKind CheckRelationHandle(int32_t relation)
{
    const int32_t sessionNo = RelationSession(relation);
    if (sessionNo < 1 || !VlxSession::IsSessionConnected(sessionNo))
        return kInvalid;
    switch (CheckSessionHandle(sessionNo)) {
    case kRemote:
        // A remote handle is accepted on the strength of its session alone; whether the relation
        // exists is left to the server.
        return kRemote;
    case kLocal:
        return VlxRelationList::GetRelationList().IsValidHandle(relation) ? kLocal : kInvalid;
    default:
        return kInvalid;
    }
}

// Below 256 the cursor table decides alone. From 256 on the quotient must name a remote session:
// 515 gives session 2, and if that is a local session the handle is invalid, because local cursors
// live only in the slots below 256.
THandleKind CheckCursorHandle(int32_t cursor)
{
    if (cursor < 256)
        return VlxCursorTable::IsValidHandle(cursor) ? kLocal : kInvalid;
    return CheckSessionHandle(cursor / 256) == kRemote ? kRemote : kInvalid;
}

bool IsLocalCursor(int32_t cursor)
{
    return VlxCursorTable::IsValidHandle(cursor);
}

THandleKind CheckStatementHandle(int32_t statement)
{
    // Unlike cursors, the session is not looked up here. `StatementRemoteSession` can therefore
    // still give nullptr for a handle classified as remote.
    if (statement >= 256)
        return kRemote;
    return statement > 0 && VlxEngStatements::Get(statement) != nullptr ? kLocal : kInvalid;
}

int32_t CursorSession(int32_t cursor)
{
    if (cursor >= 256)
        return cursor / 256;
    TVlxCursor* found = VlxCursorTable::GetCursor(cursor);
    // A local cursor handle carries no session number, so the cursor itself is asked. An empty
    // slot gives 0.
    return found != nullptr ? found->GetSessionNo() : 0;
}

int32_t StatementSession(int32_t statement)
{
    if (statement >= 256)
        return statement / 256;
    return VlxEngStatements::SessionOf(statement);
}

TVlxLocalSession* LocalSession(int32_t session)
{
    return dynamic_cast<TVlxLocalSession*>(VlxSession::GetSession(session));
}

TVlxRemoteSession* RemoteSession(int32_t session)
{
    return dynamic_cast<TVlxRemoteSession*>(VlxSession::GetSession(session));
}

TVlxRemoteSession* RelationRemoteSession(int32_t relation)
{
    return RemoteSession(RelationSession(relation));
}

// For a handle that `CheckCursorHandle` called remote, this repeats the same division and lookup,
// so it finds the session that was classified.
TVlxRemoteSession* CursorRemoteSession(int32_t cursor)
{
    return RemoteSession(CursorSession(cursor));
}

TVlxRemoteSession* StatementRemoteSession(int32_t statement)
{
    return RemoteSession(StatementSession(statement));
}

TVlxLocalSession* RelationLocalSession(int32_t relation)
{
    return LocalSession(RelationSession(relation));
}

// Looks up the full handle in the process-wide list and tests neither session nor connection; that
// is the work of `CheckRelationHandle`.
TVlxRelation* LocalRelation(int32_t relation)
{
    return VlxRelationList::GetRelationList().GetRelation(relation);
}

} // namespace VlxEng
