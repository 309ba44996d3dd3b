// Sessions by number: the abstract session and the process-wide session list
// that holds every session (local or remote) under its number 1..100.
//
// The list owns the sessions registered in it. Every operation runs under the
// list's critical section, which is re-entrant, so the combined operations
// call the simple ones while holding it; a session's IsConnected and
// Disconnect run under it as well. The unlock threads of local sessions use
// the list together with the main thread.
//
// Uses the platform's critical section and nothing else.
#pragma once

#include "SyncObjs.h"
#include "SysObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class TVlxSession : public TObject {
public:
    // A local session is connected while it has a database open, a remote
    // session while it holds a session on its server.
    virtual bool IsConnected() = 0;
    // The session learns its own number here; negative on failure.
    virtual int16_t Connect(uint16_t sessionNo) = 0;
    virtual void Disconnect() = 0;
};

class TSessionList : public TObject {
public:
    static constexpr int32_t kMaxSessions = 100;

    TSessionList();
    // Disconnects every registered session in number order, then frees them.
    ~TSessionList() override;
    TSessionList(const TSessionList&) = delete;
    TSessionList& operator=(const TSessionList&) = delete;

    // Registers the session under the lowest free number and takes it
    // (session is left empty); answers the number, or -1 when 100 sessions
    // are registered (session is left with the caller).
    int32_t Add(std::unique_ptr<TVlxSession>& session);
    // Disconnects the session of that number, frees its number and hands the
    // session back to the caller, whose pointer frees it exactly once. A
    // number that names no session changes nothing and answers nullptr.
    std::unique_ptr<TVlxSession> Remove(int32_t number);
    // 0 < number <= the count of positions, and the position holds a session.
    bool IsValid(int32_t number);
    // The session or nullptr for a free number; a number outside 1..count of
    // positions raises EListError.
    TVlxSession* GetSession(int32_t number);
    // IsValid and the session answers connected.
    bool IsConnected(int32_t number);
    // The session of a valid number, else nullptr (never raises).
    TVlxSession* FindSession(int32_t number);
    // Positions in use or freed again (the highest number handed out so far).
    int32_t GetCount();

private:
    TCriticalSection lock_;
    // Position i holds session number i + 1, or nullptr for a free number.
    std::vector<std::unique_ptr<TVlxSession>> sessions_;
};

namespace VlxSession {

// The process-wide list, created on first use.
TSessionList& GetSessionList();

bool SessionExists(int32_t number);
// nullptr for a number that names no session.
TVlxSession* GetSession(int32_t number);
bool IsSessionConnected(int32_t number);

} // namespace VlxSession
