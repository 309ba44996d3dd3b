// The remote branch of the flat interface: a session on "database@server"
// forwards each call to the server with its function code and passes the
// server's answer back; handles the server hands out become the interface's;
// calls without a remote form send nothing; of the export and import entry
// points only the export into an engine table goes to the server. Against
// the remote session's scripted test server in a second process.
#include "FlatTestSupport.h"

#include "RemoteTestSupport.h"
#include "VlxEngHandles.h"
#include "VlxExtTable.h"

using namespace flattest;

namespace {

class RemoteDispatch : public FlatTest {
protected:
    // The function codes of the requests the server received since the last
    // call (bytes 2 and 3 of each request, little-endian).
    std::vector<int> Codes()
    {
        std::vector<int> codes;
        for (const std::string& hex : server.Requests())
            if (hex.size() >= 8)
                codes.push_back(std::stoi(hex.substr(6, 2) + hex.substr(4, 2), nullptr, 16));
        return codes;
    }

    SocketFolder folder;
    TestServerProcess server {folder.ServerSocket("local")};
};

} // namespace

TEST_F(RemoteDispatch, CallsGoToTheServerWithTheirCodes)
{
    ASSERT_TRUE(server.Ready());
    server.Reply(Msg::Reply(1).I16(2)); // logged in as server session 2
    const int16_t session = VlxEng::CreateSession("inv@local");
    ASSERT_GT(session, 0);
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kRemote);
    EXPECT_EQ(Codes(), (std::vector<int> {1}));

    EXPECT_EQ(VlxEng::OpenDatabase(session, "inv@local", u"", u"", 0, 0), 0);
    server.Reply(Msg::Reply(1011).I16(300)); // the server's relation 44 of its session 2
    const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
    EXPECT_EQ(relation, (session - 1) * 256 + 44);
    EXPECT_EQ(VlxEng::CheckRelationHandle(relation), VlxEng::kRemote);
    server.Reply(Msg::Reply(2005).I16(3));
    EXPECT_EQ(VlxEng::GetCheckCount(relation), 3) << "the server's answer, unchanged";
    EXPECT_EQ(Codes(), (std::vector<int> {1001, 1011, 2005}));

    // No remote form: nothing is sent.
    EXPECT_EQ(VlxEng::UpdateAutoIncCounter(relation), -107);
    EXPECT_EQ(VlxEng::SetLogLevel(session, 2), 0);
    EXPECT_EQ(VlxEng::SetPasswordCallback(session, nullptr), 0);
    EXPECT_EQ(Codes(), std::vector<int> {});

    // Cursors and statements from 256 on belong to the remote session.
    const int32_t cursor = session * 256 + 5;
    EXPECT_EQ(VlxEng::CheckCursorHandle(cursor), VlxEng::kRemote);
    server.Reply(Msg::Reply(3014).I16(4));
    EXPECT_EQ(VlxEng::GetColumnCount(cursor), 4);
    EXPECT_EQ(VlxEng::CloseStatement(session * 256 + 3), 0);
    TVlxConnectionRecord record;
    std::vector<uint8_t> remoteRecord(sizeof(TVlxConnectionRecord), 0);
    remoteRecord[388] = 9; // the server's connection id
    server.Reply(Msg::Reply(1055).I16(0).Block(remoteRecord));
    EXPECT_EQ(VlxEng::GetDefaultConnectionInfo(session, &record), 0);
    EXPECT_EQ(record.ConnectionId, 9);
    EXPECT_EQ(Codes(), (std::vector<int> {3014, 4010, 1055}));

    // Records of a remote cursor, and an index of a remote relation.
    server.Reply(Msg::Reply(3019).I32(1));
    EXPECT_EQ(VlxEng::First(cursor), 1);
    server.Reply(Msg::Reply(3021).I32(-11));
    EXPECT_EQ(VlxEng::MoveBy(cursor, 2), -11);
    server.Reply(Msg::Reply(3002).I16(0));
    EXPECT_EQ(VlxEng::NewRecord(cursor), 0);
    server.Reply(Msg::Reply(3003).I16(-25));
    EXPECT_EQ(VlxEng::PostNewRecord(cursor), -25);
    server.Reply(Msg::Reply(3086).I16(0).Block(std::vector<uint8_t>(4, 7)));
    uint8_t buffer[4] = {};
    EXPECT_EQ(VlxEng::GetRecordBuffer(cursor, buffer, 4), 0);
    EXPECT_EQ(buffer[3], 7);
    server.Reply(Msg::Reply(2012).I16(0));
    EXPECT_EQ(VlxEng::CreateIndex(relation, "byName", "Name", 1, 0, nullptr), 0);
    EXPECT_EQ(VlxEng::SetCursorCallback(cursor, nullptr), -101) << "local cursors only";
    EXPECT_EQ(Codes(), (std::vector<int> {3019, 3021, 3002, 3003, 3086, 2012}));

    // The link calls of a remote cursor.
    server.Reply(Msg::Reply(3028).I16(0));
    EXPECT_EQ(VlxEng::NewLinkedRecord(cursor, session * 256 + 6), 0);
    server.Reply(Msg::Reply(3070).I16(-11));
    EXPECT_EQ(VlxEng::UpdateRelationEntry(cursor, 1, 9, 3), -11);
    server.Reply(Msg::Reply(3009).I32(12).I16(2));
    int16_t match = 0;
    EXPECT_EQ(VlxEng::ResolveLink(cursor, 4, u"Bob", &match), 12);
    EXPECT_EQ(match, 2);
    EXPECT_EQ(Codes(), (std::vector<int> {3028, 3070, 3009}));

    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
    EXPECT_EQ(VlxEng::DeleteSession(session), 0);
    EXPECT_EQ(Codes(), (std::vector<int> {1002, 1003}));
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kInvalid);
    EXPECT_EQ(VlxEng::CheckCursorHandle(cursor), VlxEng::kInvalid);
}

TEST_F(RemoteDispatch, OnlyTheEngineTableExportGoesToTheServer)
{
    ASSERT_TRUE(server.Ready());
    server.Reply(Msg::Reply(1).I16(2));
    const int16_t session = VlxEng::CreateSession("inv@local");
    ASSERT_GT(session, 0);
    EXPECT_EQ(VlxEng::OpenDatabase(session, "inv@local", u"", u"", 0, 0), 0);
    const int32_t cursor = session * 256 + 5;
    Codes();

    const TColumnList columns {1, 2};
    int32_t errors = 0;
    EXPECT_EQ(VlxEng::ExportToDBase(cursor, "x", tcsAnsi, columns, "", {}), -107);
    EXPECT_EQ(VlxEng::ExportToText(cursor, "x", '"', ',', true, tcsAnsi, columns, "", {}), -107);
    EXPECT_EQ(VlxEng::ExportToXml(cursor, "x", columns, "", {}), -107);
    EXPECT_EQ(VlxEng::ImportFromDBase(cursor, "x", tbmAppend, tcsAnsi, columns, "", 0, false, {}, errors),
              -107);
    EXPECT_EQ(VlxEng::ImportFromText(cursor, "x", tbmAppend, '"', ',', true, tcsAnsi, columns, "", 0, false,
                                     {}, errors),
              -107);
    EXPECT_EQ(VlxEng::ImportFromVlx(cursor, "x", "", 0, tbmAppend, columns, "", 0, false, {}, errors), -107);
    TFileTable table;
    EXPECT_EQ(VlxEng::ExportToTable(cursor, table, columns, "", {}), -101);
    EXPECT_EQ(VlxEng::ImportFromTable(cursor, table, tbmAppend, columns, "", 0, false, {}, errors), -101);
    EXPECT_EQ(Codes(), std::vector<int> {});

    server.Reply(Msg::Reply(3043).I32(12));
    EXPECT_EQ(VlxEng::ExportToVlx(cursor, "copy", columns, "Qty > 1", {}), 12);
    EXPECT_EQ(Codes(), std::vector<int> {3043});

    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
    EXPECT_EQ(VlxEng::DeleteSession(session), 0);
}
