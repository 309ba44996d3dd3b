// The session family of the flat interface: creating and deleting sessions,
// opening and closing their database, the session's settings and its error
// state. Each function classifies its session handle; the `kRemote` branch
// forwards to the remote session.
#include "VlxEng.h"

#include "SysTime.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxCursorTable.h"
#include "VlxEngHandles.h"
#include "VlxEngStatements.h"
#include "VlxEngText.h"
#include "VlxLocalSession.h"
#include "VlxRemoteSession.h"
#include "VlxSession.h"
#include "WinFiles.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace VlxEng;

// The local session's services, or nullptr (a session whose Connect failed).
TVlxServices* LocalServices(int32_t session)
{
    // Two steps can come to nothing here: there may be no local session for the number, or the
    // session may have no services yet.
    TVlxLocalSession* local = LocalSession(session);
    return local != nullptr ? local->GetServices() : nullptr;
}

// The kind of a session handle for functions that need an open database (a
// logged-in session when it is remote).
THandleKind ConnectedSession(int32_t session)
{
    // A valid session without an open database is reported as kInvalid, so callers that switch on
    // the result answer InvalidSession for it, the same as for an unknown handle.
    const THandleKind kind = CheckSessionHandle(session);
    if (kind == kInvalid || !VlxSession::IsSessionConnected(session))
        return kInvalid;
    return kind;
}

} // namespace

namespace VlxEng {

// Returns the new session's number, 1 or higher, which serves as the handle in the other calls, or
// an error code. A local session is not given the location here; OpenDatabase sets it later.
int16_t CreateSession(const char* location)
{
    const std::string where = Text8(location);
    std::unique_ptr<TVlxSession> session;
    // A file or folder that really exists wins over the look of the name: a location that reads
    // like a remote one but is found on disk gets a local session.
    if (IsRemoteDatabaseName(where) && !FileExists(where) && !DirectoryExists(where))
        session = std::make_unique<TVlxRemoteSession>(where);
    else
        session = std::make_unique<TVlxLocalSession>();
    TSessionList& list = VlxSession::GetSessionList();
    const int32_t number = list.Add(session);
    if (number < 1)
        return VlxEngResult::CannotCreateSession;
    // Connect needs the number, so the session has to be in the list first. From here on it is
    // reached through the list and no longer through the local pointer.
    const int16_t connected = list.FindSession(number)->Connect(static_cast<uint16_t>(number));
    if (connected < 0) {
        // The caller never learns the number of a session whose connect
        // failed, so it could never delete it: take it out of the list here,
        // or every failed connect would keep one of the hundred places.
        list.Remove(number);
        return connected;
    }
    return static_cast<int16_t>(number);
}

// Takes no session handle, because a session whose connect failed has already been removed by
// CreateSession. Called with a null buffer or a maximum below 1 it returns the full length, so a
// caller can ask first and then provide that length plus one.
int32_t GetConnectFailure(char* buffer, int32_t maximum)
{
    const std::string& failure = TVlxRemoteSession::LastConnectFailure();
    if (buffer == nullptr || maximum < 1)
        return static_cast<int32_t>(failure.size());
    // One place is kept for the zero. A text of 20 characters with a maximum of 10 copies 9, puts
    // the zero at position 9 and returns 9, not the full 20.
    const size_t n = std::min(failure.size(), static_cast<size_t>(maximum - 1));
    std::memcpy(buffer, failure.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int16_t DeleteSession(int32_t session)
{
    switch (CheckSessionHandle(session)) {
    case kLocal:
        // Cursors and statements are found by the session's number, so they are closed while the
        // session is still in the list. Removing it first would leave them without the session
        // they work on.
        VlxCursorTable::CloseSessionCursors(session);
        VlxEngStatements::CloseSessionStatements(session);
        VlxSession::GetSessionList().Remove(session);
        return VlxEngResult::Ok;
    case kRemote:
        // The remote session is told before it leaves the list, as it is looked up there by its
        // number. The caller gets Ok without any word on how that call went.
        RemoteSession(session)->DeleteSession();
        VlxSession::GetSessionList().Remove(session);
        return VlxEngResult::Ok;
    default:
        return VlxEngResult::InvalidSession;
    }
}

// The two kinds use different arguments: the local branch ignores the text, and the remote branch
// does not pass on the cache size.
int16_t OpenDatabase(int32_t session, const char* location, const char16_t* text, const char16_t* password,
                     int32_t cacheKB, int32_t flags)
{
    switch (CheckSessionHandle(session)) {
    case kLocal: {
        TVlxLocalSession* local = LocalSession(session);
        // Location, password, options and cache share must all be set before the session's own
        // OpenDatabase, which takes no arguments and so has to find them in the session.
        local->SetLocation(Text8(location));
        local->Password = Text16(password);
        local->SetOptions(flags);
        // A negative cache size counts as 0.
        local->CacheShareKB = std::max(cacheKB, 0);
        const int16_t opened = local->OpenDatabase();
        // Only 0 is success. A positive result would be reported as CannotCreateSession too, like
        // every negative one apart from the two below.
        if (opened == 0)
            return VlxEngResult::Ok;
        // -37: no such file or folder, or no access; -38: wrong credentials.
        if (opened == -37 || opened == -38)
            return VlxEngResult::DatabaseNotFound;
        return VlxEngResult::CannotCreateSession;
    }
    case kRemote:
        return RemoteSession(session)->OpenDatabase(Text8(location), Text16(text), Text16(password), flags);
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t CloseDatabase(int32_t session)
{
    switch (CheckSessionHandle(session)) {
    case kLocal:
        // Statements and cursors are closed while their database is still open; the order matters
        // because they work on its tables.
        VlxEngStatements::CloseSessionStatements(session);
        VlxCursorTable::CloseSessionCursors(session);
        return LocalSession(session)->CloseDatabase() < 0 ? VlxEngResult::EngineException : VlxEngResult::Ok;
    case kRemote:
        return RemoteSession(session)->CloseDatabase();
    default:
        return VlxEngResult::InvalidSession;
    }
}

// Answers 1 or 0 and therefore shares its result with the error codes. Without an open database
// the answer is InvalidSession.
int16_t IsSingleFileDatabase(int32_t session)
{
    switch (ConnectedSession(session)) {
    case kLocal:
        return LocalSession(session)->IsSingleFileDatabase() ? 1 : 0;
    case kRemote:
        return RemoteSession(session)->IsSingleFileDatabase();
    default:
        return VlxEngResult::InvalidSession;
    }
}

// Asks only for a valid handle, not for an open database. Either pointer may be null when the
// caller wants just one of the values.
int16_t GetDatabaseInfo(int32_t session, int16_t* catalogue, int16_t* encryption)
{
    int16_t hasCatalogue = 0;
    int16_t mode = 0;
    int16_t result = VlxEngResult::Ok;
    switch (CheckSessionHandle(session)) {
    case kLocal: {
        TVlxLocalSession* local = LocalSession(session);
        hasCatalogue = local->HasCatalogue() ? 1 : 0;
        mode = local->GetDefaultEncryption();
        break;
    }
    case kRemote:
        result = RemoteSession(session)->GetDatabaseInfo(hasCatalogue, mode);
        break;
    default:
        return VlxEngResult::InvalidSession;
    }
    // After a remote failure the values are written as well; they are 0 unless the remote call
    // changed them. An invalid handle returned earlier and left them alone.
    if (catalogue != nullptr)
        *catalogue = hasCatalogue;
    if (encryption != nullptr)
        *encryption = mode;
    return result;
}

// The result only says whether the error state could be read; the error itself is in errorNo and
// the buffer. A local session without services reports number 0 and an empty text, with Ok.
int16_t GetLastError(int32_t session, int16_t* errorNo, char* buffer, int32_t maximum)
{
    switch (CheckSessionHandle(session)) {
    case kLocal: {
        TVlxServices* services = LocalServices(session);
        if (errorNo != nullptr)
            *errorNo = services != nullptr ? services->ErrorNumber() : 0;
        CopyToBuffer(buffer, services != nullptr ? services->GetErrorMessage() : std::string(), maximum);
        return VlxEngResult::Ok;
    }
    case kRemote: {
        int16_t number = 0;
        const int16_t result = RemoteSession(session)->GetLastError(number, buffer, maximum);
        if (errorNo != nullptr)
            *errorNo = number;
        return result;
    }
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t SetBlockSizes(int32_t session, int32_t indexPageSize, int32_t blobBlockSize)
{
    switch (ConnectedSession(session)) {
    case kLocal: {
        // The services are used without a null test, which rests on ConnectedSession having turned
        // away sessions that are not connected.
        TVlxServices* services = LocalServices(session);
        services->IndexPageSize = indexPageSize;
        services->BlobBlockSize = blobBlockSize;
        return VlxEngResult::Ok;
    }
    case kRemote:
        return RemoteSession(session)->SetBlockSizes(indexPageSize, blobBlockSize);
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t SetLogLevel(int32_t session, int32_t level)
{
    switch (CheckSessionHandle(session)) {
    case kLocal:
        // The level is limited to 0 to 4, so 7 becomes 4 and -1 becomes 0. Without services the
        // setting is dropped, yet the result is Ok; a remote session ignores the level in the same
        // way.
        if (TVlxServices* services = LocalServices(session))
            // A log file that cannot be made is recorded in the error state.
            services->SetLogLevel(std::clamp(level, 0, 4));
        return VlxEngResult::Ok;
    case kRemote:
        return VlxEngResult::Ok;
    default:
        return VlxEngResult::InvalidSession;
    }
}

// The handle is judged before the record, so a bad handle with a null record gives InvalidSession.
// The record is only read and stays the caller's.
int16_t SetConnectionInfo(int32_t session, const TVlxConnectionRecord* record)
{
    const THandleKind kind = CheckSessionHandle(session);
    if (kind == kInvalid)
        return VlxEngResult::InvalidSession;
    if (record == nullptr)
        return VlxEngResult::RecordInvalid;
    if (kind == kRemote)
        return RemoteSession(session)->SetConnectionInfo(record);
    TVlxServices* services = LocalServices(session);
    if (services == nullptr)
        return VlxEngResult::InvalidSession;
    // The names differ on the two sides: UserName becomes ConnectionName, FirstName becomes
    // ConnectionText1 and FurtherText becomes ConnectionText2.
    services->ConnectionId = record->ConnectionId;
    services->ConnectionName = VlxEngRecords::Text(record->UserName);
    services->ConnectionText1 = VlxEngRecords::Text(record->FirstName);
    services->ConnectionText2 = VlxEngRecords::Text(record->FurtherText);
    const std::string directory = VlxEngRecords::Text(record->PrivateDirectory);
    // An empty directory is passed on too, and only the making of the folder is skipped for it.
    services->SetPrivateDirectory(directory);
    if (!directory.empty())
        ForceDirectories(directory); // a folder that cannot be made is no failure here
    return VlxEngResult::Ok;
}

// Fills the caller's record and stores nothing in a local session: the values take effect there
// only when they are handed to SetConnectionInfo. Each local call draws a new id, so two calls
// normally differ.
int16_t GetDefaultConnectionInfo(int32_t session, TVlxConnectionRecord* record)
{
    const THandleKind kind = CheckSessionHandle(session);
    if (kind == kInvalid)
        return VlxEngResult::InvalidSession;
    if (record == nullptr)
        return VlxEngResult::RecordInvalid;
    if (kind == kRemote)
        return RemoteSession(session)->GetDefaultConnectionInfo(record);
    *record = TVlxConnectionRecord {};
    VlxEngRecords::SetText(record->FirstName, "AUTO");
    VlxEngRecords::SetText(record->UserName, "Undefined");
    // 0 stands for "no connection id" and would keep every table from
    // opening its lock file: drawn again, as a session draws its own.
    int32_t id = 0;
    while (id == 0)
        id = Random(2147483647);
    record->ConnectionId = id;
    return VlxEngResult::Ok;
}

// The callback is taken by value and moved into the services, replacing the former one. For a
// remote session, or a local one without services, it is dropped and the result is still Ok.
int16_t SetPasswordCallback(int32_t session, TVlxPasswordCallback callback)
{
    switch (CheckSessionHandle(session)) {
    case kLocal:
        if (TVlxServices* services = LocalServices(session))
            services->PasswordCallback = std::move(callback);
        return VlxEngResult::Ok;
    case kRemote:
        return VlxEngResult::Ok;
    default:
        return VlxEngResult::InvalidSession;
    }
}

int16_t SetSessionOptions(int32_t session, int32_t exactColumnNames, int32_t caretSwap, int32_t lockWait)
{
    switch (CheckSessionHandle(session)) {
    case kLocal: {
        TVlxServices* services = LocalServices(session);
        if (services == nullptr)
            return VlxEngResult::InvalidSession;
        // Locally any value other than 0 switches an option on and is stored as 1, and a negative
        // lock wait becomes 0. A remote session receives the three numbers as the caller gave
        // them.
        services->ExactColumnNames = exactColumnNames != 0 ? 1 : 0;
        services->CaretSwap = caretSwap != 0 ? 1 : 0;
        services->RecordLockWait = std::max(lockWait, 0);
        return VlxEngResult::Ok;
    }
    case kRemote:
        return RemoteSession(session)->SetSessionOptions(exactColumnNames, caretSwap, lockWait);
    default:
        return VlxEngResult::InvalidSession;
    }
}

} // namespace VlxEng
