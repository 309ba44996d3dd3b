// Logging in, servers that cannot be reached, locations that must never
// reach a socket, and the registry lookup of remote sessions.
#include "RemoteSessionFixture.h"
#include "VlxSession.h"

#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST_F(RemoteSessionTest, LoginSendsTheDatabaseNameAndKeepsTheServerSession)
{
    server.Reply(Msg().Raw({0x02, 0x00, 0x01, 0x00, 0x07, 0x00}));
    TVlxRemoteSession session("inv@local");
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(session.Connect(1), 7);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(session.SessionNo(), 1);
    EXPECT_EQ(session.ServerSessionNo(), 7);
    EXPECT_EQ(server.Requests(), std::vector<std::string> {"0100010003000000696e76"});

    session.Disconnect();
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(session.TableExists("T"), -106); // nothing left to send on
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RemoteSessionTest, ALoginAnswerThatIsNoSessionIsReturnedAndTheConnectionClosed)
{
    for (int answer : {0, -3}) {
        SCOPED_TRACE(answer);
        server.Reply(Msg::Reply(1).I16(answer));
        TVlxRemoteSession session("inv@local");
        EXPECT_EQ(session.Connect(2), answer);
        EXPECT_FALSE(session.IsConnected());
        EXPECT_EQ(session.TableExists("T"), -106);
        EXPECT_EQ(server.Requests().size(), 1u); // the login only
    }
}

// Relation handles carry the server's session number in an int16: a number
// they cannot carry is no login.
TEST_F(RemoteSessionTest, ALoginAnswerBeyondTheHandleRangeIsRefused)
{
    server.Reply(Msg::Reply(1).I16(129));
    TVlxRemoteSession refused("inv@local");
    EXPECT_EQ(refused.Connect(1), -108);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_EQ(refused.TableExists("T"), -106);

    server.Reply(Msg::Reply(1).I16(128));
    TVlxRemoteSession accepted("inv@local");
    EXPECT_EQ(accepted.Connect(1), 128);
    EXPECT_EQ(accepted.ToServerRelationHandle(300), 127 * 256 + 44);

    server.Reply(Msg::Reply(2).I16(5)); // a reply to another request
    TVlxRemoteSession confused("inv@local");
    EXPECT_EQ(confused.Connect(1), -108);
    EXPECT_FALSE(confused.IsConnected());
}

TEST_F(RemoteSessionTest, ALoginExchangeThatBreaksOffGivesUnreachable)
{
    const Msg twoBytes = Msg().Raw({2, 0});
    for (const std::string& script :
         {std::string("silent"), std::string("drop"), "reply " + twoBytes.Hex()}) {
        SCOPED_TRACE(script);
        server.Ask(script);
        TVlxRemoteSession session("inv@local");
        if (script == "silent")
            session.SetTimeout(0);
        EXPECT_EQ(session.Connect(1), -106);
        EXPECT_FALSE(session.IsConnected());
    }
}

TEST_F(RemoteSessionTest, NoServerGivesUnreachable)
{
    const std::string missing = folder.Path() + "/missing";
    struct Case {
        const char* what;
        std::string location;
        std::string socketFolder;
    } cases[] = {
        {"nobody serves the name", "inv@nobody", folder.Path()},
        {"no socket folder", "inv@local", missing},
        {"no server part", "inv@", folder.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VlxRemoteSettings::SetSocketFolder(c.socketFolder);
        TVlxRemoteSession session(c.location);
        EXPECT_EQ(session.Connect(1), -106);
        EXPECT_FALSE(session.IsConnected());
    }
    VlxRemoteSettings::SetSocketFolder(folder.Path());
    EXPECT_EQ(server.Connections(), 0);
}

// Each of these locations would lead an unchecked client to the test server's
// socket through the path; none may come near it.
TEST_F(RemoteSessionTest, ServerNamesThatLeaveTheFolderNeverReachASocket)
{
    const std::string inner = folder.Path() + "/local/inner";
    const std::string sibling = folder.Path() + "/x";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(sibling.c_str(), 0700), 0);
    struct Case {
        std::string socketFolder;
        std::string server;
    } cases[] = {
        {inner, ".."},
        {sibling, "../local"},
        {folder.Path(), "x/../local"},
        {folder.Path(), "./local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        VlxRemoteSettings::SetSocketFolder(c.socketFolder);
        TVlxRemoteSession session("inv@" + c.server);
        EXPECT_EQ(session.Connect(1), -106);
    }
    EXPECT_EQ(server.Connections(), 0);

    // The plain name reaches it, also written with a folder's "/" behind it
    // (the name of a directory database's folder).
    VlxRemoteSettings::SetSocketFolder(folder.Path());
    TVlxRemoteSession session("inv@local");
    EXPECT_EQ(session.Connect(1), 7);
    EXPECT_EQ(server.Connections(), 1);
    TVlxRemoteSession folderForm("inv@local/");
    EXPECT_EQ(folderForm.Connect(2), 7);
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(RemoteSessionTest, ASocketFolderOthersMayWriteIsNotTrusted)
{
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    TVlxRemoteSession session("inv@local");
    EXPECT_EQ(session.Connect(1), -106);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0700), 0);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(session.Connect(1), 7);
}

// A server that never accepts (its backlog full) fails the connect within
// the time-out instead of holding it, and the failure says it is busy. The
// backlog stays full whatever the time-out, so the outcome is the same on
// any machine.
TEST_F(RemoteSessionTest, AServerThatDoesNotAcceptGivesUnreachable)
{
    const std::string stalled = folder.Path() + "/stalled";
    ASSERT_EQ(mkdir(stalled.c_str(), 0700), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = stalled + "/VelloxServer";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    const int first = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(first, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    TVlxRemoteSession session("inv@stalled");
    session.SetTimeout(1);
    EXPECT_EQ(session.Connect(1), -106);
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(TVlxRemoteSession::LastConnectFailure(),
              "the server \"stalled\" is busy: it takes no more connections now");
    close(first);
    close(listener);
}

// A server of another user is not trusted, even in the private folder.
TEST_F(RemoteSessionTest, AServerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the administrator to start a server as another user";
    TestServerProcess other(folder.ServerSocket("other"), "65534");
    ASSERT_TRUE(other.Ready());
    TVlxRemoteSession session("inv@other");
    EXPECT_EQ(session.Connect(1), -106);
    EXPECT_FALSE(session.IsConnected());
    EXPECT_TRUE(other.Requests().empty()); // not even the login
}

class LocalStandIn : public TVlxSession {
public:
    bool IsConnected() override { return true; }
    int16_t Connect(uint16_t) override { return 0; }
    void Disconnect() override {}
};

TEST_F(RemoteSessionTest, TheSessionListFindsRemoteSessionsByNumber)
{
    TSessionList& list = VlxSession::GetSessionList();
    std::unique_ptr<TVlxSession> remote = std::make_unique<TVlxRemoteSession>("inv@local");
    auto* remoteSession = static_cast<TVlxRemoteSession*>(remote.get());
    std::unique_ptr<TVlxSession> local = std::make_unique<LocalStandIn>();
    const int32_t remoteNo = list.Add(remote);
    const int32_t localNo = list.Add(local);
    ASSERT_GT(remoteNo, 0);
    ASSERT_GT(localNo, 0);
    EXPECT_EQ(remoteSession->Connect(static_cast<uint16_t>(remoteNo)), 7);

    EXPECT_EQ(VlxRemSess::GetRemoteSession(remoteNo), remoteSession);
    EXPECT_TRUE(VlxRemSess::IsRemoteSession(remoteNo));
    EXPECT_FALSE(VlxRemSess::IsRemoteSession(localNo));
    EXPECT_EQ(VlxRemSess::GetRemoteSession(99), nullptr);
    EXPECT_TRUE(list.IsConnected(remoteNo));

    // Leaving the list disconnects it; nothing is sent.
    server.Requests();
    list.Remove(remoteNo).reset();
    list.Remove(localNo).reset();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(VlxRemSess::IsRemoteSession(remoteNo));
}

} // namespace
