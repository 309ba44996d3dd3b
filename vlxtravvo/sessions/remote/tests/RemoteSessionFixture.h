// A test server of its own for each test, in a private socket folder, and a
// session logged in there as session 3 on server session 2: relation handle
// 300 then goes out as 300 (R) or 44 (L), cursor handle 773 as 5.
#pragma once

#include "RemoteTestSupport.h"
#include "VlxRemoteSession.h"

#include <gtest/gtest.h>

#include <memory>

class RemoteSessionTest : public ::testing::Test {
protected:
    static constexpr int kRelation = 300; // session 2's relation 44 in API form
    static constexpr int kCursor = 773;   // session 3's cursor 5
    static constexpr int kMasterCursor = 770;

    void SetUp() override { ASSERT_TRUE(server.Ready()); }

    std::unique_ptr<TVlxRemoteSession> Connected(int sessionNo = 3, int serverSessionNo = 2)
    {
        server.Reply(Msg::Reply(1).I16(serverSessionNo));
        auto session = std::make_unique<TVlxRemoteSession>("inv@local");
        EXPECT_EQ(session->Connect(static_cast<uint16_t>(sessionNo)), serverSessionNo);
        server.Requests();
        return session;
    }

    SocketFolder folder;
    TestServerProcess server {folder.ServerSocket("local")};
};
