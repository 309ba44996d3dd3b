// The export and import entry points on a remote cursor: only the export
// into an engine table has a remote form and goes to the server; the others
// answer -107 and send nothing, and the loops themselves take local cursors
// only.
#include "FlatTestSupport.h"

#include "RemoteTestSupport.h"
#include "VlxExtTable.h"

using namespace flattest;

namespace {

class TransferRemote : public FlatTest {
protected:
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

TEST_F(TransferRemote, OnlyTheEngineTableExportGoesToTheServer)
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
}
