#include "VlxSession.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "VlxPageMan.h"
#include "VlxRelationList.h"

TSessionList::TSessionList() = default;

TSessionList::~TSessionList()
{
    TCriticalSectionGuard guard(lock_);
    for (auto& session : sessions_) {
        if (!session)
            continue;
        try {
            session->Disconnect();
        } catch (...) {
            // The program is ending: what one session could not close must
            // not keep the others open.
        }
    }
    sessions_.clear();
}

int32_t TSessionList::Add(std::unique_ptr<TVlxSession>& session)
{
    TCriticalSectionGuard guard(lock_);
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (!sessions_[i]) {
            sessions_[i] = std::move(session);
            return static_cast<int32_t>(i) + 1;
        }
    if (static_cast<int32_t>(sessions_.size()) >= kMaxSessions)
        return -1;
    sessions_.push_back(std::move(session));
    return static_cast<int32_t>(sessions_.size());
}

std::unique_ptr<TVlxSession> TSessionList::Remove(int32_t number)
{
    TCriticalSectionGuard guard(lock_);
    if (!IsValid(number))
        return nullptr;
    // Out of the list before it disconnects, so that a failing Disconnect
    // still leaves the number free and the session with one owner.
    std::unique_ptr<TVlxSession> session = std::move(sessions_[number - 1]);
    session->Disconnect();
    return session;
}

bool TSessionList::IsValid(int32_t number)
{
    TCriticalSectionGuard guard(lock_);
    return number > 0 && number <= static_cast<int32_t>(sessions_.size()) && sessions_[number - 1];
}

TVlxSession* TSessionList::GetSession(int32_t number)
{
    TCriticalSectionGuard guard(lock_);
    if (number < 1 || number > static_cast<int32_t>(sessions_.size()))
        throw EListError(Format("List index out of bounds (%d)", {number - 1}));
    return sessions_[number - 1].get();
}

TVlxSession* TSessionList::FindSession(int32_t number)
{
    TCriticalSectionGuard guard(lock_);
    return IsValid(number) ? sessions_[number - 1].get() : nullptr;
}

bool TSessionList::IsConnected(int32_t number)
{
    TCriticalSectionGuard guard(lock_);
    return IsValid(number) && sessions_[number - 1]->IsConnected();
}

int32_t TSessionList::GetCount()
{
    TCriticalSectionGuard guard(lock_);
    return static_cast<int32_t>(sessions_.size());
}

namespace VlxSession {

TSessionList& GetSessionList()
{
    // Sessions still open when the program ends close their databases while
    // the list is destroyed, so the page manager they give their files back
    // to and the list of their relations must outlive the list: made first,
    // they are destroyed after it.
    VlxPageMan::GetPageManager();
    VlxRelationList::GetRelationList();
    static TSessionList list;
    return list;
}

bool SessionExists(int32_t number)
{
    return GetSessionList().IsValid(number);
}

TVlxSession* GetSession(int32_t number)
{
    return GetSessionList().FindSession(number);
}

bool IsSessionConnected(int32_t number)
{
    return GetSessionList().IsConnected(number);
}

} // namespace VlxSession
