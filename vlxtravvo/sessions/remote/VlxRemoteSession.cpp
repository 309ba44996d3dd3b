// The remote session's life (create, connect, disconnect), its handle forms
// and the exchange of one request and its reply. The operations themselves
// are in VlxRemoteSessionOps.cpp (session and relation operations) and
// VlxRemoteCursorOps.cpp (cursor, blob and statement operations).
#include "VlxRemoteSession.h"

#include "SysExceptions.h"
#include "VlxCommon.h"
#include "VlxRemoteSettings.h"

#include <cstring>

TVlxRemoteSession::TVlxRemoteSession(std::string location)
    : location_(std::move(location)), formatter_(stream_), timeout_(VlxRemoteSettings::GetReplyTimeout())
{
    stream_.Reserve(kInitialBufferSize);
}

TVlxRemoteSession::~TVlxRemoteSession()
{
    pipe_.reset();
}

bool TVlxRemoteSession::IsConnected()
{
    return serverSessionNo_ > 0;
}

namespace {

thread_local std::string lastConnectFailure;

// The server part of a location; separators behind it (a folder name
// written with its trailing "/") are not part of the name.
std::string ServerOf(const std::string& location)
{
    std::string server = ExtractServerName(location);
    while (!server.empty() && (server.back() == '/' || server.back() == '\\'))
        server.pop_back();
    return server;
}

} // namespace

const std::string& TVlxRemoteSession::LastConnectFailure()
{
    return lastConnectFailure;
}

int16_t TVlxRemoteSession::Connect(uint16_t sessionNo)
{
    sessionNo_ = static_cast<int16_t>(sessionNo);
    serverSessionNo_ = 0;
    lastConnectFailure.clear();
    int16_t result;
    try {
        pipe_ = std::make_unique<TVlxClientNamedPipe>(ServerOf(location_), kPipeName);
        pipe_->SetTimeout(timeout_);
        pipe_->Open();
        result = Login(ExtractDatabaseName(location_));
        if (result == VlxRemoteResult::ServerUnreachable)
            lastConnectFailure = "the server \"" + ServerOf(location_) + "\" did not answer the login within "
                + std::to_string(timeout_) + " ms, or broke the connection";
        // Relation handles go to the server as (ServerSessionNo - 1) * 256
        // plus a byte, an int16: a session number beyond that range would
        // make them name other relations there.
        if (result > kMaxServerSessionNo)
            result = VlxRemoteResult::CommunicationError;
        if (result > 0)
            serverSessionNo_ = result;
    } catch (const Exception& e) {
        // The pipe cannot be opened, or the login exchange broke off (a
        // failed send or receive, no reply in time, a cut reply).
        result = VlxRemoteResult::ServerUnreachable;
        lastConnectFailure = e.Message();
    }
    // A session the server did not take keeps no connection open.
    if (result <= 0 && pipe_)
        pipe_->Close();
    return result;
}

void TVlxRemoteSession::Disconnect()
{
    pipe_.reset();
    serverSessionNo_ = 0;
}

void TVlxRemoteSession::SetTimeout(int32_t milliseconds)
{
    timeout_ = std::max(milliseconds, 0);
    if (pipe_)
        pipe_->SetTimeout(timeout_);
}

int16_t TVlxRemoteSession::MakeRelationHandle(int32_t serverValue) const
{
    if (serverValue <= 0)
        return static_cast<int16_t>(serverValue);
    return static_cast<int16_t>((sessionNo_ - 1) * 256 + serverValue % 256);
}

int16_t TVlxRemoteSession::MakeCursorHandle(int32_t serverValue) const
{
    if (serverValue <= 0)
        return static_cast<int16_t>(serverValue);
    return static_cast<int16_t>(sessionNo_ * 256 + serverValue % 256);
}

int16_t TVlxRemoteSession::ToServerRelationHandle(int32_t handle) const
{
    return static_cast<int16_t>((serverSessionNo_ - 1) * 256 + handle % 256);
}

int16_t TVlxRemoteSession::ToServerHandle(int32_t handle)
{
    // The remainder keeps the handle's sign.
    return static_cast<int16_t>(handle % 256);
}

void TVlxRemoteSession::BeginRequest(int16_t code)
{
    stream_.SetPosition(0);
    stream_.SetSize(0);
    formatter_.WriteSmallInt(VlxRemoteCode::kRequest);
    formatter_.WriteSmallInt(code);
    lastCode_ = code;
}

int16_t TVlxRemoteSession::Transact()
{
    int32_t received;
    try {
        if (!pipe_ || !pipe_->IsOpen())
            return VlxRemoteResult::ServerUnreachable;
        pipe_->DrainStaleMessages();
        pipe_->Write(stream_.Memory(), static_cast<int32_t>(stream_.GetSize()));
        const int32_t size = pipe_->NextMessageSize();
        if (size > kMaxReplySize) {
            // Taken and dropped whole, so it cannot pass for a later reply.
            pipe_->Read(stream_.Memory(), 0);
            stream_.SetPosition(0);
            stream_.SetSize(0);
            return VlxRemoteResult::CommunicationError;
        }
        // The message's bytes land in the stream's memory; its size is set
        // first (the stream clears what it adds) and cut to what came.
        stream_.SetPosition(0);
        stream_.SetSize(size);
        received = pipe_->Read(stream_.Memory(), size);
    } catch (const Exception&) {
        return VlxRemoteResult::ServerUnreachable;
    }
    if (received <= 0)
        return VlxRemoteResult::ServerUnreachable;
    stream_.SetPosition(0);
    stream_.SetSize(received);
    // A reply shorter than its header raises "Cannot read" to the caller.
    const int16_t kind = formatter_.ReadSmallInt();
    const int16_t code = formatter_.ReadSmallInt();
    if (kind != VlxRemoteCode::kReply || code != lastCode_)
        return VlxRemoteResult::CommunicationError;
    return 0;
}

void TVlxRemoteSession::EndReply()
{
    if (!formatter_.AtEnd())
        stream_.SetPosition(0);
}

void TVlxRemoteSession::WipeMessage()
{
    if (stream_.Capacity() > 0)
        std::memset(stream_.Memory(), 0, static_cast<size_t>(stream_.Capacity()));
    stream_.SetPosition(0);
    stream_.SetSize(0);
}

void TVlxRemoteSession::BeginHandleRequest(int16_t code, int16_t serverHandle)
{
    BeginRequest(code);
    formatter_.WriteSmallInt(serverHandle);
}

int16_t TVlxRemoteSession::SmallIntResult()
{
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    EndReply();
    return result;
}

int32_t TVlxRemoteSession::IntegerResult()
{
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int32_t result = formatter_.ReadInteger();
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::ResultAndBlock(void* record, int32_t recordSize)
{
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    formatter_.ReadBlock(record, recordSize);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::ResultAndString(char* buffer, int32_t maximum)
{
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    formatter_.ReadString(buffer, maximum);
    EndReply();
    return result;
}

namespace VlxRemSess {

TVlxRemoteSession* GetRemoteSession(int32_t sessionNo)
{
    return dynamic_cast<TVlxRemoteSession*>(VlxSession::GetSession(sessionNo));
}

bool IsRemoteSession(int32_t sessionNo)
{
    return GetRemoteSession(sessionNo) != nullptr;
}

} // namespace VlxRemSess
