// The remote session end to end: a session on "<database>@loop" sends its
// requests to a loopback server in a second process, which serves them from
// its own engine, and reads the same columns, records and errors as a local
// session reads from the same files.
#include "FlatTestSupport.h"

#include "RemoteTestSupport.h"
#include "VlxFields.h"

#include <cstring>

using namespace flattest;

namespace {

// What a session sees of a table through one cursor walked from its first
// record to its last.
struct TableView {
    int16_t columnCount = 0;
    int32_t recordCount = 0;
    std::vector<std::vector<uint8_t>> columns; // the column records' bytes
    std::vector<int32_t> recordNos;
    // One buffer of GetRecordSize bytes per record, in walk order; entry n belongs to entry n of
    // recordNos.
    std::vector<std::vector<uint8_t>> records;
};

// Each test starts from the table that SetUp fills through a local session, and its remote session
// then reads the same folder through the server process.
class RemoteLoopback : public FlatTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not start.
        ASSERT_TRUE(server.Ready());
        database = Folder("inv");
        const int16_t local = NewSession();
        ASSERT_EQ(VlxEng::OpenDatabase(local, database.c_str(), u"", u"", 0, 0), 0);
        ASSERT_EQ(CreateItems(local), 0) << LastError(local);
        const int16_t relation = VlxEng::OpenRelation(local, u"Items", u"", 15, 1, 0);
        ASSERT_GT(relation, 0);
        const int16_t cursor = VlxEng::OpenCursor(relation, "fill");
        ASSERT_GT(cursor, 0);
        TVlxFieldSpec name, qty;
        ASSERT_EQ(VlxEng::GetColumnSpec(cursor, 1, &name), 0);
        ASSERT_EQ(VlxEng::GetColumnSpec(cursor, 2, &qty), 0);
        std::vector<uint8_t> record(static_cast<size_t>(VlxEng::GetRecordSize(cursor)));
        for (int i = 1; i <= 40; ++i) {
            // The order matters: the new record's buffer is fetched first, the two fields are set
            // inside it, and the whole buffer is put back before the post stores it.
            ASSERT_EQ(VlxEng::NewRecord(cursor), 0);
            ASSERT_EQ(VlxEng::GetRecordBuffer(cursor, record.data(), int32_t(record.size())), 0);
            const bool nullByte = (name.Flags & cdfNullIndicator) != 0;
            // The text holds a two-byte UTF-8 character, so the comparison covers more than plain
            // ASCII.
            SetFieldString(record.data(), name.Offset, name.ByteSize, false,
                           "Item \xC3\xA9 " + std::to_string(i), 5, nullByte);
            // The flag argument is true for i = 7, 14, 21, 28 and 35; the number passed is i * 3,
            // so 12 for i = 4.
            SetFieldInteger(record.data(), qty.Offset, qty.ByteSize, i % 7 == 0, i * 3, 5,
                            (qty.Flags & cdfNullIndicator) != 0);
            ASSERT_EQ(VlxEng::PutRecordBuffer(cursor, record.data(), int32_t(record.size())), 0);
            ASSERT_EQ(VlxEng::PostNewRecord(cursor), 0) << LastError(local);
        }
        // A deleted record leaves a gap in the record numbers.
        ASSERT_EQ(VlxEng::GotoRecordNo(cursor, 5), 5);
        // 40 posted records less this one leave the 39 that the tests count.
        ASSERT_EQ(VlxEng::DeleteRecord(cursor), 0);
        ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
        ASSERT_EQ(VlxEng::CloseRelation(relation), 0);
        // Set last, so it stays 0 if a step above failed. The session keeps its database open
        // while the remote one reads the same files.
        localSession = local;
    }

    // Opens its own relation and cursor and closes both after the walk. It checks with EXPECT
    // because the fatal ASSERT macros need a function that returns void.
    static TableView Read(int16_t session)
    {
        TableView view;
        const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
        EXPECT_GT(relation, 0) << LastError(session);
        const int16_t cursor = VlxEng::OpenCursor(relation, "walk");
        EXPECT_GT(cursor, 0) << LastError(session);
        // The view returned here is empty, so a caller that counts its records fails as well.
        if (cursor <= 0)
            return view;
        view.columnCount = VlxEng::GetColumnCount(cursor);
        view.recordCount = VlxEng::GetRecordCount(cursor);
        for (int16_t column = 1; column <= view.columnCount; ++column) {
            TVlxFieldSpec spec;
            EXPECT_EQ(VlxEng::GetColumnSpec(cursor, column, &spec), 0);
            // Taken as raw bytes, so one comparison of vectors covers the whole column record.
            const auto* bytes = reinterpret_cast<const uint8_t*>(&spec);
            view.columns.emplace_back(bytes, bytes + sizeof spec);
        }
        const int16_t size = VlxEng::GetRecordSize(cursor);
        EXPECT_GT(size, 0);
        int32_t moved = VlxEng::First(cursor);
        EXPECT_EQ(moved, 1);
        // A negative answer ends the walk; the limit of 100 ends it too if the end is never
        // reported, and 39 records stay well below it.
        while (moved >= 0 && view.records.size() < 100) {
            std::vector<uint8_t> record(static_cast<size_t>(size));
            EXPECT_EQ(VlxEng::GetRecordBuffer(cursor, record.data(), size), 0);
            view.records.push_back(record);
            view.recordNos.push_back(VlxEng::GetRecordNo(cursor));
            moved = VlxEng::MoveBy(cursor, 1);
        }
        EXPECT_EQ(moved, -11) << "the walk ends at the last record";
        EXPECT_EQ(VlxEng::CloseCursor(cursor), 0);
        EXPECT_EQ(VlxEng::CloseRelation(relation), 0);
        return view;
    }

    // The part before the at sign is the same folder the local session uses; "loop" is the name
    // the server's socket was made with.
    int16_t RemoteSession()
    {
        const int16_t session = NewSession(database + "@loop");
        EXPECT_EQ(VlxEng::OpenDatabase(session, (database + "@loop").c_str(), u"", u"", 0, 0), 0);
        return session;
    }

    // Must stay declared before the server, whose initializer asks it for the socket. Members are
    // destroyed in reverse order, so the server object goes first and the folder after it.
    SocketFolder sockets;
    TestServerProcess server {sockets.ServerSocket("loop"), std::string(), VLX_FLAT_LOOPBACK_SERVER};
    std::string database;
    int16_t localSession = 0;
};

} // namespace

TEST_F(RemoteLoopback, ARemoteSessionReadsWhatALocalSessionReads)
{
    const TableView local = Read(localSession);
    // The local view is checked by number first; otherwise two empty views would compare equal and
    // the test would pass.
    ASSERT_EQ(local.records.size(), 39u);
    ASSERT_EQ(local.recordCount, 39);

    const int16_t session = RemoteSession();
    ASSERT_GT(session, 0);
    const TableView remote = Read(session);
    EXPECT_EQ(remote.columnCount, local.columnCount);
    EXPECT_EQ(remote.recordCount, local.recordCount);
    EXPECT_EQ(remote.columns, local.columns);
    EXPECT_EQ(remote.recordNos, local.recordNos);
    EXPECT_EQ(remote.records, local.records);
}

TEST_F(RemoteLoopback, ServerErrorsAndUnservedOperationsComeBackAsTheyAre)
{
    // The local answer and its text serve as the expected values, so the test fixes no number of
    // its own, only that it is negative.
    const int16_t local = VlxEng::OpenRelation(localSession, u"Missing", u"", 15, 1, 0);
    const std::string localError = LastError(localSession);
    ASSERT_LT(local, 0);

    const int16_t session = RemoteSession();
    ASSERT_GT(session, 0);
    EXPECT_EQ(VlxEng::OpenRelation(session, u"Missing", u"", 15, 1, 0), local);
    EXPECT_EQ(LastError(session), localError) << "the server's error number and text";

    const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
    ASSERT_GT(relation, 0);
    EXPECT_EQ(VlxEng::GetCheckCount(relation), 0) << "served: the table has no checks";
    // An operation the server does not serve answers with its own code, and the relation still
    // closes normally afterwards.
    EXPECT_EQ(VlxEng::CreateIndex(relation, "ByName", "Name", 0, 0, VlxEng::TVlxProgress()), -107)
        << "this server makes no indexes";
    EXPECT_EQ(VlxEng::CloseRelation(relation), 0);
}

TEST_F(RemoteLoopback, ADeletedSessionEndsOnTheServerAndANewOneLogsInAgain)
{
    const int16_t first = RemoteSession();
    ASSERT_GT(first, 0);
    const int16_t relation = VlxEng::OpenRelation(first, u"Items", u"", 15, 1, 0);
    ASSERT_GT(relation, 0);
    // The relation is still open here: closing the database has to cope with that before the
    // session is deleted.
    EXPECT_EQ(VlxEng::CloseDatabase(first), 0);
    EXPECT_EQ(VlxEng::DeleteSession(first), 0);

    const int16_t second = RemoteSession();
    ASSERT_GT(second, 0);
    // The full count shows that the first session's end left nothing behind that hinders a new
    // login or a read.
    EXPECT_EQ(Read(second).records.size(), 39u);
}
