// Statements on the embedded engine: preparing, parameters, execution,
// fetching, procedures, names and plans.
#include "EngineFixture.h"

#include <algorithm>

namespace {

using namespace enginetest;

// Takes statements through prepare, parameter setting, execution and fetching, and checks both the
// results and the exact text of each refusal. StatementTest builds a database from this schema,
// opens db and starts tr; Make() then ties new statements to both. A statement has to be prepared
// before its parameters can be set, have all of them set before Execute(), and be executed before
// Fetch(). Several tests break that order deliberately and then look at what the statement still
// remembers. In the script, the terminator changes to ^ so that semicolons inside the procedure
// bodies do not end the create statements.
const char* const schema = "create table T (ID integer not null, NAME varchar(20), PRICE numeric(9,2));\n"
                           "create table XY (X integer, Y integer, A integer, B integer);\n"
                           "create generator G;\n"
                           "insert into T values (1, 'one', 1.50);\n"
                           "insert into T values (2, 'two', 2.50);\n"
                           "insert into T values (3, 'three', 3.50);\n"
                           "set term ^ ;\n"
                           "create procedure ADD1 (X integer) returns (Y integer) as begin Y = X + 1; end^\n"
                           "create procedure UPTO (N integer) returns (V integer) as begin V = 1; "
                           "while (V <= N) do begin suspend; V = V + 1; end end^\n"
                           "set term ; ^\n";

class StatementTest : public EngineTest {
protected:
    // The base class has to create the database file before db can open it, and db must exist
    // before tr is made from it.
    StatementTest() : EngineTest(schema), db(Open(file.Path())), tr(DBC::TransactionFactory(db))
    {
        tr->Start();
    }
    // An empty text gives an attached but unprepared statement. Any other text is prepared at
    // once, so a bad one throws from here.
    DBC::Statement Make(const std::string& sql = std::string()) { return DBC::StatementFactory(db, tr, sql); }
    // Lets isql look at the file between two connections. Statements made before the call lose
    // their database in the disconnect, so a test has to make new ones afterwards.
    std::string Isql(const std::string& sql)
    {
        // Without the commit, the work would be rolled back and isql would not see it.
        tr->Commit();
        db->Disconnect();
        std::string out = dbtesting::RunIsql(file.Path(), sql);
        db->Connect();
        tr = DBC::TransactionFactory(db); // the disconnect detached the old one
        tr->Start();
        return out;
    }
    // Declaration order matters: members are destroyed in reverse, so the transaction handle goes
    // before the database handle.
    DBC::Database db;
    DBC::Transaction tr;
};

TEST_F(StatementTest, TypesAfterPrepare)
{
    // The statements are prepared but not executed, so NEWT is never created and no row changes. A
    // block without results counts as ExecuteProcedure, just like a procedure call.
    struct Case {
        const char* sql;
        int type;
    } cases[] = {
        {"select ID from T", DBC::Select},
        {"insert into T (ID) values (9)", DBC::Insert},
        {"update T set NAME = 'x' where ID = 0", DBC::Update},
        {"delete from T where ID = 0", DBC::Delete},
        {"create table NEWT (A integer)", DBC::Ddl},
        {"EXECUTE BLOCK AS BEGIN END", DBC::ExecuteProcedure},
        {"execute procedure ADD1(1)", DBC::ExecuteProcedure},
        {"select ID from T for update", DBC::SelectForUpdate},
        {"SAVEPOINT X", DBC::Savepoint},
    };
    // One object goes through all the cases, which also shows that a new Prepare replaces the
    // previous type and text.
    DBC::Statement st = Make();
    EXPECT_EQ(st->Type(), 0);
    EXPECT_EQ(st->Sql(), "");
    for (const Case& c : cases) {
        st->Prepare(c.sql);
        EXPECT_EQ(st->Type(), c.type) << c.sql;
        EXPECT_EQ(st->Sql(), c.sql);
    }
    EXPECT_EQ(Failure([&] { st->Prepare("COMMIT"); }),
              "Statement::Prepare / Unknown or unsupported statement type");
    // The refused text is kept while the type falls back to 0, so Sql() alone does not tell
    // whether a statement is ready to execute.
    EXPECT_EQ(st->Sql(), "COMMIT");
    EXPECT_EQ(st->Type(), 0);
    EXPECT_EQ(Failure([&] { st->Execute(); }), "Statement::Execute / No statement has been prepared.");
}

TEST_F(StatementTest, FailedPrepareCarriesTheEngineText)
{
    // Starts from a good statement so that the checks below can show that a failed Prepare
    // discards it.
    DBC::Statement st = Make("select ID from T");
    try {
        st->Prepare("select * from NO_SUCH_TABLE");
        FAIL();
    } catch (const DBC::SQLException& e) {
        EXPECT_STREQ(e.Context(), "Statement::Prepare( select * from NO_SUCH_TABLE )");
        EXPECT_EQ(e.SqlCode(), -204);
        std::string text = e.what();
        EXPECT_NE(text.find("Message: isc_dsql_prepare failed\n"), std::string::npos);
        EXPECT_NE(text.find("SQL Message : -204\n"), std::string::npos);
        for (const char* line :
             {"Dynamic SQL Error", "SQL error code = -204", "Table unknown", "NO_SUCH_TABLE"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(st->Sql(), "select * from NO_SUCH_TABLE");
    EXPECT_EQ(Failure([&] { st->Execute(); }), "Statement::Execute / No statement has been prepared.");
    // An empty text is turned away before anything is stored, so Sql() still returns the text of
    // the earlier failure.
    EXPECT_EQ(Failure([&] { st->Prepare(""); }), "Statement::Prepare / SQL statement can't be 0.");
    EXPECT_EQ(st->Sql(), "select * from NO_SUCH_TABLE");
}

TEST_F(StatementTest, FailedPrepareThroughTheFactoryLeavesNoRegistration)
{
    // The counts are not part of the public handles, so the test casts to the implementation
    // classes.
    auto* impl = dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer());
    auto* trImpl = dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer());
    size_t before = impl->RegisteredObjects();
    EXPECT_THROW(Make("select * from NO_SUCH_TABLE"), DBC::SQLException);
    // The statement registers with its database and transaction before the engine sees the text.
    // When Prepare throws, both entries must go, or the owners would keep a reference to a
    // destroyed object.
    EXPECT_EQ(impl->RegisteredObjects(), before);
    EXPECT_EQ(trImpl->RegisteredObjects(), 0u);
    EXPECT_EQ(Failure([&] { DBC::StatementFactory(DBC::Database(), tr); }),
              "Statement::AttachDatabase / Can't attach a 0 IDatabase object.");
    // A missing database stops the factory, but a missing transaction does not; it matters first
    // in Prepare.
    DBC::Statement noTransaction = DBC::StatementFactory(db, DBC::Transaction());
    EXPECT_EQ(noTransaction->TransactionPtr().Pointer(), nullptr);
    EXPECT_EQ(Failure([&] { noTransaction->Prepare("select ID from T"); }),
              "Statement::Prepare / An ITransaction must be attached.");
}

TEST_F(StatementTest, ParametersMustAllBeSetAndStaySet)
{
    DBC::Statement st = Make("insert into T (ID, NAME) values (?, ?)");
    EXPECT_EQ(st->Parameters(), 2);
    st->Set(1, int32_t(10));
    // One of the two parameters is set, which is not enough: a forgotten value is an error and is
    // not sent as null.
    EXPECT_EQ(Failure([&] { st->Execute(); }), "Statement::Execute / All parameters must be specified.");
    st->Set(2, std::string("ten"));
    st->Execute();
    EXPECT_EQ(st->AffectedRows(), 1);
    st->Execute(); // the same values again
    // Parameters can be changed one at a time; a value stays in place through Execute() until it
    // is set again.
    st->Set(1, int32_t(11));
    st->SetNull(2);
    st->Execute();
    // coalesce turns the null into visible text so that it can be searched for in the isql output.
    std::string out = Isql("select ID, coalesce(NAME, '<null>') from T where ID >= 10 order by ID;");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n') > 0, true);
    EXPECT_NE(out.find("10 ten"), std::string::npos) << out;
    // The first and last match differ only if the text occurs at least twice, which proves that
    // the repeated Execute() inserted a second row.
    EXPECT_EQ(out.find("ten") != out.rfind("ten"), true) << out; // two rows of 10
    EXPECT_NE(out.find("11 <null>"), std::string::npos) << out;

    // A question mark inside a string literal is not a parameter.
    DBC::Statement literal = Make("select '?' from rdb$database");
    EXPECT_EQ(Failure([&] { literal->Set(1, int32_t(1)); }),
              "Statement::Set[int32_t] / The statement does not take parameters.");
    EXPECT_EQ(Failure([&] { literal->Parameters(); }),
              "Statement::Parameters / The statement uses no parameters.");
    DBC::Statement unprepared = Make();
    EXPECT_EQ(Failure([&] { unprepared->SetNull(1); }),
              "Statement::SetNull / No statement has been prepared.");
    // IsNull asks about the result row, not about a parameter, hence a different message from
    // SetNull on the same unprepared statement.
    EXPECT_EQ(Failure([&] { unprepared->IsNull(1); }), "Statement::IsNull / The row is not initialized.");
    EXPECT_EQ(Failure([&] { unprepared->ColumnType(1); }),
              "Statement::ColumnType / No statement has been prepared.");
}

TEST_F(StatementTest, FetchToTheEndAndExecuteAgain)
{
    DBC::Statement st = Make("select ID, NAME from T order by ID");
    EXPECT_EQ(Failure([&] { st->Fetch(); }),
              "Statement::Fetch / No statement has been executed or no result set available.");
    st->Execute();
    int32_t id = 0;
    std::string name;
    ASSERT_TRUE(st->Fetch());
    // Get returns true for a null value, so false here means that a real value was stored.
    EXPECT_FALSE(st->Get(1, id));
    EXPECT_FALSE(st->Get("NAME", name));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(name, "one");
    // Executing again before the end of the set closes the open cursor first.
    st->Execute();
    int rows = 0;
    while (st->Fetch())
        ++rows;
    EXPECT_EQ(rows, 3);
    // The Fetch that returned false also ended the result set, so one more call throws instead of
    // returning false again.
    EXPECT_EQ(Failure([&] { st->Fetch(); }),
              "Statement::Fetch / No statement has been executed or no result set available.");
    st->Execute();
    DBC::Row row;
    std::vector<int32_t> ids;
    // This form hands out the row as a handle of its own and leaves that handle empty at the end
    // of the set.
    while (st->Fetch(row)) {
        int32_t value = 0;
        row->Get(1, value);
        ids.push_back(value);
    }
    EXPECT_EQ(ids, (std::vector<int32_t> {1, 2, 3}));
    EXPECT_EQ(row.Pointer(), nullptr);
}

TEST_F(StatementTest, ProceduresReturnTheirValues)
{
    DBC::Statement st = Make("execute procedure ADD1(?)");
    st->Set(1, int32_t(41));
    st->Execute();
    int32_t y = 0;
    // The output of an executed procedure can be read straight after Execute(). There is no
    // cursor, so the Fetch below is refused.
    EXPECT_FALSE(st->Get(1, y));
    EXPECT_EQ(y, 42);
    EXPECT_EQ(st->AffectedRows(), 0);
    EXPECT_EQ(Failure([&] { st->Fetch(); }),
              "Statement::Fetch / No statement has been executed or no result set available.");
    // Selected from, a procedure behaves like a table. UPTO(2) suspends with V = 1 and V = 2, then
    // V = 3 ends its loop, giving two rows.
    DBC::Statement selectable = Make("SELECT V FROM UPTO(?)");
    selectable->Set(1, int32_t(2));
    selectable->Execute();
    std::vector<int32_t> values;
    int32_t v;
    while (selectable->Fetch()) {
        selectable->Get(1, v);
        values.push_back(v);
    }
    EXPECT_EQ(values, (std::vector<int32_t> {1, 2}));
}

TEST_F(StatementTest, NamesAliasesCountsAndPlans)
{
    DBC::Statement st = Make("select ID, PRICE from T");
    // The lookup ignores case but not spaces, as the next check shows with a trailing blank.
    EXPECT_EQ(st->ColumnNum("price"), 2);
    EXPECT_EQ(Failure([&] { st->ColumnNum("PRICE "); }), "Row::ColumnNum / Could not find matching column.");
    EXPECT_EQ(Failure([&] { st->ColumnNum(""); }), "Row::ColumnNum / Column name <empty> not found.");
    EXPECT_EQ(Failure([&] { st->ColumnName(0); }), "Row::ColumName / Variable index out of range.");
    EXPECT_EQ(Failure([&] { st->ColumnAlias(0); }), "Row::ColumnAlias / Variable index out of range.");
    EXPECT_STREQ(st->ColumnName(2), "PRICE");
    EXPECT_STREQ(st->ColumnTable(2), "T");
    // The engine stores numeric(9,2) as a scaled 32-bit integer: 1.50 is held as 150 with two
    // decimal places.
    EXPECT_EQ(st->ColumnType(2), DBC::IntegerColumn);
    EXPECT_EQ(st->ColumnScale(2), 2);
    EXPECT_EQ(st->Columns(), 2);

    DBC::Statement xy = Make("select X as Y, Y as Y from XY");
    // Both columns have the alias Y, but the second is also really named Y. The column name wins
    // over an alias that comes earlier.
    EXPECT_EQ(xy->ColumnNum("Y"), 2);
    xy->Prepare("select A as A, B as A from XY");
    EXPECT_EQ(xy->ColumnNum("A"), 1);
    EXPECT_STREQ(xy->ColumnAlias(2), "A");

    DBC::Statement update = Make("update T set NAME = NAME");
    update->Execute();
    EXPECT_EQ(update->AffectedRows(), 3);
    DBC::Statement query = Make("select ID from T where ID = 1");
    std::string plan;
    query->Plan(plan);
    // T has no index, so the engine reads it in storage order. The comparison is exact, so the
    // text must come without a leading line break.
    EXPECT_EQ(plan, "PLAN (T NATURAL)");
    // Prepared but not executed: even so, the count of affected rows can be asked for and is 0.
    DBC::Statement ddl = Make("create table OTHER (A integer)");
    EXPECT_EQ(ddl->AffectedRows(), 0);
    EXPECT_EQ(Failure([&] { ddl->Columns(); }), "Statement::Columns / The row is not initialized.");
    EXPECT_EQ(Failure([&] { ddl->ColumnType(1); }),
              "Statement::ColumnType / The statement does not return results.");
    EXPECT_EQ(Failure([&] { ddl->ColumnSize(1); }), "Statement::ColumnSize / The row is not initialized.");
}

TEST_F(StatementTest, ExecuteImmediateAndCursors)
{
    DBC::Statement st = Make("select ID from T");
    st->ExecuteImmediate("insert into T (ID) values (50)");
    // ExecuteImmediate gives up the prepared statement although Sql() still shows its text.
    EXPECT_EQ(Failure([&] { st->Execute(); }), "Statement::Execute / No statement has been prepared.");
    EXPECT_EQ(st->Sql(), "select ID from T");
    EXPECT_EQ(Failure([&] { st->CursorExecute(""); }), "Statement::CursorExecute / Cursor name can't be 0.");
    EXPECT_EQ(Failure([&] { st->CursorExecute("C", "select ID from T"); }),
              "Statement::CursorExecute / Statement must be a SELECT FOR UPDATE.");
    st->CursorExecute("C1", "select ID, NAME from T where ID = 50 for update");
    // The positioned update below works on the row the cursor stands on, so that row has to be
    // fetched first.
    ASSERT_TRUE(st->Fetch());
    DBC::Statement update = Make("update T set NAME = 'fifty' where current of C1");
    update->Execute();
    EXPECT_FALSE(st->Fetch());
    // Runs in the same transaction, so it sees the change before any commit.
    DBC::Statement check = Make("select NAME from T where ID = 50");
    check->Execute();
    ASSERT_TRUE(check->Fetch());
    std::string name;
    check->Get(1, name);
    EXPECT_EQ(name, "fifty");
}

TEST_F(StatementTest, LongTextsAreRefused)
{
    DBC::Statement st = Make("select ID from T");
    // The text is 30 + 70000 + 2 = 70032 bytes long. The client API takes the length as an
    // unsigned short, where this would wrap round to 4496.
    std::string longText = "select ID from T where ID in (" + std::string(70000, ' ') + "1)";
    EXPECT_EQ(Failure([&] { st->Prepare(longText); }),
              "Statement::Prepare / SQL statement is longer than 65535 bytes.");
    EXPECT_EQ(st->Sql(), "select ID from T"); // nothing changed
    // The refusal comes before the old statement is touched, so it can still be executed.
    st->Execute();
    EXPECT_TRUE(st->Fetch());
}

TEST_F(StatementTest, DisconnectWithAPreparedStatement)
{
    DBC::Statement st = Make("select ID from T");
    st->Execute();
    st->Fetch();
    // The cursor is still open here. Disconnecting has to close it and detach the statement, which
    // outlives the connection.
    db->Disconnect();
    EXPECT_EQ(st->DatabasePtr().Pointer(), nullptr);
    EXPECT_EQ(Failure([&] { st->Fetch(); }),
              "Statement::Fetch / No statement has been executed or no result set available.");
    st = DBC::Statement();
    db->Connect();
    // A new transaction is needed because the old one lost its database in the disconnect.
    tr = DBC::TransactionFactory(db);
    tr->Start();
    DBC::Statement kept = Make("select ID from T");
    tr = DBC::Transaction(); // rolled back; the statement leaves it
    EXPECT_EQ(kept->TransactionPtr().Pointer(), nullptr);
    EXPECT_EQ(Failure([&] { kept->Execute(); }), "Statement::Execute / No statement has been prepared.");
}

} // namespace
