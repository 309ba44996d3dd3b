// Where the servers of remote sessions listen, and how long a client waits
// for a reply: the process-wide settings of the remote session, and the
// checks that keep a location from steering the client to an arbitrary
// socket.
//
// A server named S listens on the sequenced-packet socket
// <socket folder>/S/VelloxServer. The socket folder belongs to the user
// (mode 0700): the client connects only when the folder is a real directory
// (not a link) owned by the effective user and closed to group and others.
// Server names are plain names (letters, digits, "-", "_", "."; not "." or
// ".."), so the socket path never leaves the folder.
//
// Uses the C library and the platform's exceptions.
#pragma once

#include <cstdint>
#include <string>

namespace VlxRemoteSettings {

// The folder the caller set, else $VELLOX_PIPE_DIR, else
// $XDG_RUNTIME_DIR/vellox, else vellox-<uid> under $TMPDIR (or /tmp).
std::string GetSocketFolder();
// An empty folder goes back to the default.
void SetSocketFolder(const std::string& folder);

// Milliseconds a new remote session waits for each reply: 20000 unless set.
int32_t GetReplyTimeout();
// A negative time-out counts as 0 (no wait).
void SetReplyTimeout(int32_t milliseconds);

// True for a plain server name (see above), at most 64 characters.
bool IsValidServerName(const std::string& server);

// The socket path of a pipe of a server. Raises Exception for a server name
// that is not plain and for a path too long for a socket address.
std::string SocketPath(const std::string& server, const std::string& pipeName);

// Raises Exception unless the folder is a directory owned by the effective
// user with no rights for group and others.
void CheckSocketFolder(const std::string& folder);

// For servers (and the tests' server): creates the folder with mode 0700
// when it is missing, then checks it as the client will.
void EnsureSocketFolder(const std::string& folder);

} // namespace VlxRemoteSettings
