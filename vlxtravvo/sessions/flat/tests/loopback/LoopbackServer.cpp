// A loopback database server for the tests of the remote session end to end.
// It listens on a local sequenced-packet socket as a server does and serves
// the requests of a small set of operations from this process's own engine
// through the flat interface, so that a session on "<database>@<server>"
// in the test process reads, through its requests and the server's replies,
// what a local session reads from the same files.
//
// Served (each request as the remote session writes it, each reply as it
// reads it): login (1), OpenDatabase (1001), CloseDatabase (1002),
// DeleteSession (1003), GetLastError (1009), OpenRelation (1011),
// SetBlockSizes (1013), SetConnectionInfo (1039),
// GetDefaultConnectionInfo (1055),
// CloseRelation (2028), OpenCursor (3000), CloseCursor (3001),
// GetColumnCount (3014), GetRecordCount (3015), First (3019), MoveBy (3021),
// GetRecordNo (3022), GetColumnSpec (3025), GetRecordSize (3085),
// GetRecordBuffer (3086), and the further questions a dataset asks while it
// opens and walks a table (the cases below them). Any other code gets the result -107 (this server
// does not support it); a request that cannot be read gets no reply and
// its connection is closed.
//
// Handles: a login makes a local session, and its number is the server
// session number the client builds its handles from; relation and cursor
// handles come and go in the forms the client derives from it, which are
// this process's own interface handles (relations (session - 1) * 256 + n,
// cursors their slot number).
//
// Usage: vlx_flat_loopback_server <socket path>. The socket's folder is made
// with mode 0700. Prints "ready" once it listens. Stops when its standard
// input ends, after ten minutes, or after 16 connections; one connection
// at a time; only a local socket.
#include "SysExceptions.h"
#include "VlxEng.h"
#include "VlxFormatter.h"
#include "VlxRemoteCodes.h"
#include "kxUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace Code = VlxRemoteCode;

constexpr int kMaxConnections = 16;
constexpr auto kLifetime = std::chrono::minutes(10);
// Larger than any request of the served operations.
constexpr int32_t kMessageSize = 128 * 1024;
// Texts the client lets the server send are at most 32767 characters.
constexpr int32_t kTextMaximum = 32767;

std::string ReadText(TVlxFormatter& request)
{
    std::vector<char> text(kTextMaximum + 1);
    request.ReadString(text.data(), kTextMaximum);
    return text.data();
}

std::u16string ReadWideText(TVlxFormatter& request)
{
    std::vector<char16_t> text(kTextMaximum + 1);
    request.ReadWideString(text.data(), kTextMaximum);
    return text.data();
}

// Writes the reply of one request; a field that cannot be read raises.
void Serve(int16_t code, TVlxFormatter& request, TVlxFormatter& reply)
{
    reply.WriteSmallInt(Code::kReply);
    reply.WriteSmallInt(code);
    if (code == Code::Login) {
        ReadText(request); // the database opens with OpenDatabase
        reply.WriteSmallInt(VlxEng::CreateSession(""));
        return;
    }
    const int16_t handle = request.ReadSmallInt();
    switch (code) {
    case Code::OpenDatabase: {
        const std::string location = ReadText(request);
        const std::u16string text = ReadWideText(request);
        const std::u16string password = ReadWideText(request);
        const int16_t flags = request.ReadSmallInt();
        reply.WriteSmallInt(
            VlxEng::OpenDatabase(handle, location.c_str(), text.c_str(), password.c_str(), 0, flags));
        return;
    }
    case Code::CloseDatabase:
        reply.WriteSmallInt(VlxEng::CloseDatabase(handle));
        return;
    case Code::DeleteSession:
        reply.WriteSmallInt(VlxEng::DeleteSession(handle));
        return;
    case Code::GetLastError: {
        const int16_t maximum = request.ReadSmallInt();
        std::vector<char> text(static_cast<size_t>(std::max<int16_t>(maximum, 0)) + 1);
        int16_t errorNo = 0;
        reply.WriteSmallInt(VlxEng::GetLastError(handle, &errorNo, text.data(), maximum));
        reply.WriteSmallInt(errorNo);
        reply.WriteString(text.data());
        return;
    }
    case Code::SetBlockSizes: {
        const int32_t indexPageSize = request.ReadInteger();
        reply.WriteSmallInt(VlxEng::SetBlockSizes(handle, indexPageSize, request.ReadInteger()));
        return;
    }
    case Code::SetConnectionInfo: {
        TVlxConnectionRecord record;
        if (request.ReadBlock(&record, sizeof record) != static_cast<int32_t>(sizeof record))
            throw Exception("Cannot read");
        reply.WriteSmallInt(VlxEng::SetConnectionInfo(handle, &record));
        return;
    }
    case Code::GetDefaultConnectionInfo: {
        TVlxConnectionRecord record;
        reply.WriteSmallInt(VlxEng::GetDefaultConnectionInfo(handle, &record));
        reply.WriteBlock(&record, sizeof record);
        return;
    }
    case Code::OpenRelation: {
        const std::u16string table = ReadWideText(request);
        const std::u16string password = ReadWideText(request);
        const int16_t mode = request.ReadSmallInt();
        const int16_t flag = request.ReadSmallInt();
        const int16_t datasetFlag = request.ReadSmallInt();
        reply.WriteSmallInt(
            VlxEng::OpenRelation(handle, table.c_str(), password.c_str(), mode, flag, datasetFlag));
        return;
    }
    case Code::CloseRelation:
        reply.WriteSmallInt(VlxEng::CloseRelation(handle));
        return;
    case Code::OpenCursor:
        reply.WriteSmallInt(VlxEng::OpenCursor(handle, ReadText(request).c_str()));
        return;
    case Code::CloseCursor:
        reply.WriteSmallInt(VlxEng::CloseCursor(handle));
        return;
    case Code::GetColumnCount:
        reply.WriteSmallInt(VlxEng::GetColumnCount(handle));
        return;
    case Code::GetRecordCount:
        reply.WriteInteger(VlxEng::GetRecordCount(handle));
        return;
    case Code::First:
        reply.WriteInteger(VlxEng::First(handle));
        return;
    case Code::MoveBy:
        reply.WriteInteger(VlxEng::MoveBy(handle, request.ReadInteger()));
        return;
    case Code::GetRecordNo:
        reply.WriteInteger(VlxEng::GetRecordNo(handle));
        return;
    case Code::GetColumnSpec: {
        const int16_t column = request.ReadSmallInt();
        TVlxFieldSpec spec;
        reply.WriteSmallInt(VlxEng::GetColumnSpec(handle, column, &spec));
        reply.WriteBlock(&spec, sizeof spec);
        return;
    }
    case Code::GetRecordSize:
        reply.WriteSmallInt(VlxEng::GetRecordSize(handle));
        return;
    case Code::GetRecordBuffer: {
        const int32_t size = request.ReadInteger();
        if (size < 0 || size > kMessageSize / 2)
            throw Exception("Cannot read");
        std::vector<uint8_t> record(static_cast<size_t>(size));
        reply.WriteSmallInt(VlxEng::GetRecordBuffer(handle, record.data(), size));
        reply.WriteBlock(record.data(), size);
        return;
    }
    // Further operations of sessions, relations and cursors that a dataset
    // asks while it opens and walks a table.
    case Code::IsSingleFileDatabase:
        reply.WriteSmallInt(VlxEng::IsSingleFileDatabase(handle));
        return;
    case Code::GetDatabaseInfo: {
        int16_t info[2] = {0, 0};
        reply.WriteSmallInt(VlxEng::GetDatabaseInfo(handle, &info[0], &info[1]));
        reply.WriteBlock(info, sizeof info);
        return;
    }
    case Code::CloseUnusedTables:
        reply.WriteSmallInt(VlxEng::CloseUnusedTables(handle));
        return;
    case Code::TableExists:
        reply.WriteSmallInt(VlxEng::TableExists(handle, ReadText(request).c_str()));
        return;
    case Code::FindRelation:
        reply.WriteSmallInt(VlxEng::FindRelation(handle, ReadWideText(request).c_str()));
        return;
    case Code::SetSessionOptions: {
        const int16_t exactNames = request.ReadSmallInt();
        const int16_t caretSwap = request.ReadSmallInt();
        reply.WriteSmallInt(VlxEng::SetSessionOptions(handle, exactNames, caretSwap, request.ReadInteger()));
        return;
    }
    case Code::GetTableInfo: {
        TVlxTableDescriptor descriptor;
        reply.WriteSmallInt(VlxEng::GetTableInfo(handle, &descriptor));
        reply.WriteBlock(&descriptor, sizeof descriptor);
        return;
    }
    case Code::GetHighestRecordNo:
        reply.WriteInteger(VlxEng::GetHighestRecordNo(handle));
        return;
    case Code::GetCheckCount:
        reply.WriteSmallInt(VlxEng::GetCheckCount(handle));
        return;
    case Code::GetForeignKeyCount:
        reply.WriteSmallInt(VlxEng::GetForeignKeyCount(handle));
        return;
    case Code::GetFulltextIndexCount:
        reply.WriteSmallInt(VlxEng::GetFulltextIndexCount(handle));
        return;
    case Code::GetIndexNames: {
        const int16_t maximum = std::max<int16_t>(request.ReadSmallInt(), 0);
        std::vector<char> text(static_cast<size_t>(maximum) + 1);
        reply.WriteSmallInt(VlxEng::GetIndexNames(handle, text.data(), maximum));
        reply.WriteString(text.data());
        return;
    }
    case Code::GetIndexDefinition: {
        const std::string name = ReadText(request);
        const int16_t maximum = std::max<int16_t>(request.ReadSmallInt(), 0);
        const int16_t option = request.ReadSmallInt();
        const int16_t flag = request.ReadSmallInt();
        std::vector<char> text(static_cast<size_t>(maximum) + 1);
        reply.WriteSmallInt(
            VlxEng::GetIndexDefinition(handle, name.c_str(), text.data(), maximum, option, flag));
        reply.WriteString(text.data());
        return;
    }
    case Code::GetCursorRelation:
        reply.WriteSmallInt(VlxEng::GetCursorRelation(handle));
        return;
    case Code::GetTableLevel:
        reply.WriteSmallInt(VlxEng::GetTableLevel(handle));
        return;
    case Code::CanModify:
        reply.WriteSmallInt(VlxEng::CanModify(handle));
        return;
    case Code::IsSequenced:
        reply.WriteSmallInt(VlxEng::IsSequenced(handle));
        return;
    case Code::GetColumnType:
        reply.WriteSmallInt(VlxEng::GetColumnType(handle, request.ReadSmallInt()));
        return;
    case Code::GetColumnNo:
        reply.WriteSmallInt(VlxEng::GetColumnNo(handle, ReadText(request).c_str()));
        return;
    case Code::Last:
        reply.WriteInteger(VlxEng::Last(handle));
        return;
    case Code::GotoRecordNo:
        reply.WriteInteger(VlxEng::GotoRecordNo(handle, request.ReadInteger()));
        return;
    case Code::GetRecordPosition:
        reply.WriteInteger(VlxEng::GetRecordPosition(handle));
        return;
    case Code::GotoPosition:
        reply.WriteInteger(VlxEng::GotoPosition(handle, request.ReadInteger()));
        return;
    case Code::RefreshCursor:
        reply.WriteSmallInt(VlxEng::RefreshCursor(handle, request.ReadSmallInt()));
        return;
    case Code::SetIndex:
        reply.WriteSmallInt(VlxEng::SetIndex(handle, ReadText(request).c_str()));
        return;
    case Code::GetRecordId:
        reply.WriteInteger(VlxEng::GetRecordId(handle));
        return;
    default:
        std::fprintf(stderr, "loopback server: operation %d is not served\n", code);
        // Read as an int16 or an int32 alike.
        reply.WriteInteger(-107);
        return;
    }
}

// One request into one reply; false when the request cannot be read.
bool Answer(const uint8_t* message, ssize_t size, std::vector<uint8_t>& answer)
{
    TkxMemoryStream in;
    in.Write(message, static_cast<int32_t>(size));
    in.SetPosition(0);
    TkxMemoryStream out;
    TVlxFormatter request(in);
    TVlxFormatter reply(out);
    try {
        if (request.ReadSmallInt() != Code::kRequest)
            return false;
        Serve(request.ReadSmallInt(), request, reply);
    } catch (const Exception&) {
        return false;
    }
    answer.assign(out.Memory(), out.Memory() + out.GetSize());
    return true;
}

int Listen(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    chmod(folder.c_str(), 0700);
    unlink(path.c_str());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 4) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <socket path>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int listener = Listen(path);
    if (listener < 0) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    VlxEng::InitializeUnit();
    std::printf("ready\n");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + kLifetime;
    std::vector<uint8_t> message(kMessageSize);
    std::vector<uint8_t> answer;
    int connection = -1;
    int accepted = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd watch[2] = {{0, POLLIN, 0}, {connection >= 0 ? connection : listener, POLLIN, 0}};
        if (poll(watch, 2, 1000) < 0 && errno != EINTR)
            break;
        if (watch[0].revents != 0) {
            char c;
            if (read(0, &c, 1) <= 0)
                break; // the test is done
        }
        if ((watch[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        if (connection < 0) {
            if (accepted == kMaxConnections)
                break;
            connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            accepted += connection >= 0;
            continue;
        }
        const ssize_t size = recv(connection, message.data(), message.size(), MSG_TRUNC);
        if (size <= 0 || size > static_cast<ssize_t>(message.size()) || !Answer(message.data(), size, answer)
            || send(connection, answer.data(), answer.size(), MSG_NOSIGNAL)
                != static_cast<ssize_t>(answer.size())) {
            close(connection);
            connection = -1;
        }
    }
    if (connection >= 0)
        close(connection);
    close(listener);
    unlink(path.c_str());
    VlxEng::FinalizeUnit();
    return 0;
}
