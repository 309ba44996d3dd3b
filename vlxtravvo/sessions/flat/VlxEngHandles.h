// Handles of the flat interface: which object a handle names, and whether
// it lives in this process (local) or with a server (remote).
//
// Every classifier answers kLocal, kRemote or kInvalid. Session handles are
// numbers of the process-wide session list; relation handles are
// (session - 1) * 256 + relation number; cursor handles 1..255 are slots of
// the cursor table, from 256 on session * 256 + the server's cursor; the
// same holds for statement handles.
//
// Uses the session and relation lists, the local and remote sessions and
// the cursor table.
#pragma once

#include <cstdint>

class TVlxLocalSession;
class TVlxRemoteSession;
class TVlxRelation;

namespace VlxEng {

enum THandleKind : int32_t { kInvalid = -1, kLocal = 1, kRemote = 2 };

// A local session in the list under h, a remote one, or neither.
THandleKind CheckSessionHandle(int32_t session);
// Invalid when session (h >> 8) + 1 does not exist or is not connected;
// remote when it is remote; local when an open relation is stored under h.
THandleKind CheckRelationHandle(int32_t relation);
// Below 256: local when 0 < h and the slot holds a cursor; from 256 on:
// remote when session h / 256 is a remote session.
THandleKind CheckCursorHandle(int32_t cursor);
bool IsLocalCursor(int32_t cursor);
// Remote from 256 on; local when the statement list holds one at h - 1.
THandleKind CheckStatementHandle(int32_t statement);

// The session number of a relation handle (never below 1 for h >= 0).
int32_t RelationSession(int32_t relation);
// h / 256 from 256 on, else the session of the cursor in slot h (0 when the
// slot is empty).
int32_t CursorSession(int32_t cursor);
int32_t StatementSession(int32_t statement);

// The objects behind handles already classified; nullptr for another kind.
TVlxLocalSession* LocalSession(int32_t session);
TVlxRemoteSession* RemoteSession(int32_t session);
TVlxRemoteSession* RelationRemoteSession(int32_t relation);
TVlxRemoteSession* CursorRemoteSession(int32_t cursor);
TVlxRemoteSession* StatementRemoteSession(int32_t statement);
TVlxLocalSession* RelationLocalSession(int32_t relation);
TVlxRelation* LocalRelation(int32_t relation);

} // namespace VlxEng
