// TVlxClientNamedPipe: the client end of a server's pipe. On this system the
// pipe is a local socket of type SOCK_SEQPACKET:
// connection-oriented, reliable, and one send is one whole message, so a
// request goes out in one write and its reply comes back in one read without
// any length field, as the exchange rule wants.
//
// The pipe owns its socket. Failures raise Exception: the system's text for
// a failed connect, send or receive, "Timeout while waiting for response"
// when no reply comes within Timeout. Nothing is retried, and nothing waits
// longer than Timeout: not the connect (a server that does not accept), not
// a send (a server that does not read), not a read. A server is trusted only
// when it runs as this user or as the administrator (its socket credentials
// are checked at the connect).
//
// Uses the socket settings (folder, name checks) and the C library.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <string>

class TVlxClientNamedPipe : public TObject {
public:
    static constexpr int32_t kDefaultTimeout = 20000;

    // Stores the names; opens nothing.
    TVlxClientNamedPipe(std::string serverName, std::string pipeName);
    ~TVlxClientNamedPipe() override;
    TVlxClientNamedPipe(const TVlxClientNamedPipe&) = delete;
    TVlxClientNamedPipe& operator=(const TVlxClientNamedPipe&) = delete;

    // Connects to <socket folder>/<server>/<pipe>. The server name and the
    // folder are checked before any socket is made.
    void Open();
    // Sends the n bytes as one message (bounded by Timeout as well).
    void Write(const void* buffer, int32_t n);
    // Waits up to Timeout for a message and answers its whole size without
    // taking it (0 for an empty message or a server that went away).
    int32_t NextMessageSize();
    // Waits up to Timeout for a message and takes it whole; answers the bytes
    // stored, at most max. The part of a longer message that did not fit is
    // dropped with it (LastMessageSize tells its real size).
    int32_t Read(void* buffer, int32_t max);
    // Drops every message already waiting, without waiting for more: a reply
    // that came after its request gave up is never taken for a later one.
    void DrainStaleMessages();
    void Close();

    bool IsOpen() const { return handle_ >= 0; }
    const std::string& ServerName() const { return serverName_; }
    const std::string& PipeName() const { return pipeName_; }
    int32_t LastMessageSize() const { return lastMessageSize_; }
    int32_t Timeout() const { return timeout_; }
    // Milliseconds; a negative value counts as 0.
    void SetTimeout(int32_t milliseconds);

    [[noreturn]] static void RaiseOSError(int code);

private:
    void WaitForMessage();
    void ApplySendTimeout();

    std::string serverName_;
    std::string pipeName_;
    int handle_ = -1;
    int32_t timeout_ = kDefaultTimeout;
    int32_t lastMessageSize_ = 0;
};
