// Transaction parameter buffers, start, commit, rollback and release.
#include "EngineFixture.h"

namespace {

using namespace enginetest;

// Checks the parameter bytes a transaction prepares for each attached database, and what starting,
// ending or releasing it does to the data. Tpb() casts to the implementation to copy the buffer at
// a given position in the attachment list, which works before Start(). Rows() counts through isql
// instead, outside the tested connection, so it sees committed rows and nothing else. Calls are
// also made out of order to pin down which ones throw and which are harmless.
std::string Tpb(DBC::Transaction& tr, size_t i = 0)
{
    const auto& tpb = dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer())->TpbAt(i);
    return std::string(tpb.Buffer(), static_cast<size_t>(tpb.Size()));
}

class TransactionTest : public EngineTest {
protected:
    TransactionTest() : EngineTest("create table T (ID integer);") {}
    // isql underlines the heading with equals signs, so the number follows the last one, and atoi
    // skips the white space before it.
    int Rows() const
    {
        std::string out = dbtesting::RunIsql(file.Path(), "select count(*) from T;");
        return std::atoi(out.substr(out.find_last_of('=') + 1).c_str());
    }
};

TEST_F(TransactionTest, ParameterBuffersFromTheOptions)
{
    DBC::Database db = Open(file.Path());
    // The whole buffer is compared, so the order of the bytes counts as well. In the last case all
    // three options are 5, and the result equals that of the first case: unknown values fall back
    // to read-write, snapshot and wait.
    struct Case {
        DBC::AccessMode am;
        DBC::IsolationLevel il;
        DBC::LockResolution lr;
        int flags;
        std::string bytes;
    } cases[] = {
        {DBC::AccessReadWrite, DBC::IsolationSnapshot, DBC::LockWait, 0, {3, 9, 2, 6}},
        {DBC::AccessReadOnly,
         DBC::IsolationReadCommittedVersion,
         DBC::LockNoWait,
         7,
         {3, 8, 15, 17, 7, 14, 16, 20}},
        {DBC::AccessReadWrite, DBC::IsolationReadCommittedNoVersion, DBC::LockWait, 8, {3, 9, 15, 18, 6}},
        {DBC::AccessReadWrite, DBC::IsolationTableStability, DBC::LockWait, 0, {3, 9, 1, 6}},
        {DBC::AccessMode(5), DBC::IsolationLevel(5), DBC::LockResolution(5), 0, {3, 9, 2, 6}},
    };
    for (const Case& c : cases) {
        DBC::Transaction tr = DBC::TransactionFactory(db, c.am, c.il, c.lr, DBC::TransactionFlags(c.flags));
        EXPECT_EQ(Tpb(tr), c.bytes);
    }
}

TEST_F(TransactionTest, Reservations)
{
    DBC::Database db = Open(file.Path());
    DBC::Transaction tr = DBC::TransactionFactory(db);
    tr->AddReservation(db, "T", DBC::ReserveProtectedWrite);
    EXPECT_EQ(Tpb(tr), std::string({3, 9, 2, 6, 11, 1, 'T', 4}));
    for (int kind : {4, -1})
        EXPECT_EQ(Failure([&] { tr->AddReservation(db, "T", DBC::TTR(kind)); }),
                  "Transaction::AddReservation / Illegal TTR value detected.");
    // The refused kinds must leave nothing behind: the buffer still has the eight bytes it had
    // after the valid reservation.
    EXPECT_EQ(Tpb(tr).size(), 8u);
    // This points to the same file but is a different connection object, and attachment goes by
    // the object, not by the path.
    DBC::Database other = DBC::DatabaseFactory("", file.Path(), "", "", "", "", "");
    EXPECT_EQ(
        Failure([&] { tr->AddReservation(other, "T", DBC::ReserveSharedRead); }),
        "Transaction::AddReservation / The database connection you specified is not attached to this transaction.");
    tr->Start();
    Exec(db, tr, "insert into T values (1)");
    tr->Commit();
    // Reservations are accepted again once the transaction has ended.
    EXPECT_EQ(Failure([&] { tr->AddReservation(db, "T", DBC::ReserveSharedRead); }), "no exception");
}

TEST_F(TransactionTest, Misuse)
{
    DBC::Database db = Open(file.Path());
    DBC::Transaction tr = DBC::TransactionFactory(db);
    EXPECT_EQ(Failure([&] { tr->Commit(); }), "Transaction::Commit / Transaction is not started.");
    EXPECT_EQ(Failure([&] { tr->CommitRetain(); }),
              "Transaction::CommitRetain / Transaction is not started.");
    EXPECT_EQ(Failure([&] { tr->RollbackRetain(); }),
              "Transaction::RollbackRetain / Transaction is not started.");
    // Unlike the other three calls, Rollback on a transaction that is not started does nothing, so
    // clean-up code may call it without asking first.
    EXPECT_EQ(Failure([&] { tr->Rollback(); }), "no exception");
    EXPECT_EQ(Failure([] { DBC::TransactionFactory(DBC::Database()); }),
              "Transaction::AttachDatabase / Can't attach a null Database.");
    EXPECT_EQ(Failure([&] { tr->AttachDatabase(DBC::Database()); }),
              "Transaction::AttachDatabase / Can't attach an unbound Database.");
    tr->Start();
    // A second Start is ignored; it neither throws nor opens another transaction that would need
    // its own commit.
    tr->Start();
    EXPECT_EQ(Failure([&] { tr->AttachDatabase(db); }),
              "Transaction::AttachDatabase / Can't attach a Database if Transaction started.");
    EXPECT_EQ(Failure([&] { tr->DetachDatabase(db); }),
              "Transaction::DetachDatabase / Can't detach a Database if Transaction started.");
    // The retaining calls end the unit of work but keep the transaction started, so they can
    // follow one another.
    tr->CommitRetain();
    tr->RollbackRetain();
    EXPECT_TRUE(tr->Started());
    tr->Commit();
    EXPECT_FALSE(tr->Started());
    tr->Start();
    EXPECT_TRUE(tr->Started());

    DBC::Database closed = DBC::DatabaseFactory("", file.Path(), "", "", "", "", "");
    // Attaching an unconnected database is allowed; the connection is first required by Start().
    DBC::Transaction never = DBC::TransactionFactory(closed);
    EXPECT_EQ(Failure([&] { never->Start(); }),
              "Transaction::Start / All attached Database should have been connected.");
    EXPECT_FALSE(never->Started());
}

TEST_F(TransactionTest, ReleasedWithoutCommitRollsBack)
{
    {
        DBC::Database db = Open(file.Path());
        // Declared after db and therefore destroyed first, so the rollback takes place while the
        // connection is still open.
        DBC::Transaction tr = DBC::TransactionFactory(db);
        tr->Start();
        Exec(db, tr, "insert into T values (1)");
    }
    EXPECT_EQ(Rows(), 0);
    {
        DBC::Database db = Open(file.Path());
        DBC::Transaction tr = DBC::TransactionFactory(db);
        tr->Start();
        Exec(db, tr, "insert into T values (1)");
        tr->Commit();
    }
    EXPECT_EQ(Rows(), 1);
}

TEST_F(TransactionTest, OneStartOverTwoDatabases)
{
    dbtesting::TestDatabase secondFile("create table U (ID integer);");
    {
        DBC::Database first = Open(file.Path());
        DBC::Database second = Open(secondFile.Path());
        DBC::Transaction tr = DBC::TransactionFactory(first);
        tr->AttachDatabase(second, DBC::AccessReadWrite, DBC::IsolationReadCommittedVersion);
        // The list now holds first, second, first.
        tr->AttachDatabase(first);
        EXPECT_EQ(Tpb(tr, 1), std::string({3, 9, 15, 17, 6}));
        tr->DetachDatabase(first); // removes only the first entry
        // With entry 0 gone, second moves from position 1 to 0. The later entry for first remains,
        // which is why the insert into T still works.
        EXPECT_EQ(Tpb(tr, 0), std::string({3, 9, 15, 17, 6}));
        tr->Start();
        Exec(first, tr, "insert into T values (5)");
        Exec(second, tr, "insert into U values (6)");
        tr->Commit();
    }
    EXPECT_EQ(Rows(), 1);
    EXPECT_NE(dbtesting::RunIsql(secondFile.Path(), "select ID from U;").find("6"), std::string::npos);
}

} // namespace
