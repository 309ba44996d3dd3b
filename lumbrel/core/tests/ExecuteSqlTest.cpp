// Running SQL lines of the import in a caller's transaction.
#include <gtest/gtest.h>

#include "DatabaseConnection.h"
#include "MessageBoxRecorder.h"
#include "TestDatabase.h"

// A failing line is reported by the false result and the error text, and the transaction stays
// usable, so the good lines around it can still be committed. The last argument switches the
// decoding of hex sequences on.
TEST(ExecuteSql, RunsLinesAndReportsFailuresWithoutEndingTheTransaction)
{
    TestDatabase db;
    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    MessageBoxRecorder recorder;
    {
        DBC::Transaction transaction = StartTransaction(connection);
        wxString error;
        // Decoding comes before the SQL is run: O0x270x27Brien turns into O''Brien, a doubled
        // quote that SQL stores as O'Brien.
        EXPECT_TRUE(ExecuteSql(connection, transaction,
                               wxS("insert into category (name) values ('O0x270x27Brien')"), error, true));
        EXPECT_TRUE(error.empty());
        // With decoding off, 0x41 must reach the table as the four characters it is.
        EXPECT_TRUE(ExecuteSql(connection, transaction,
                               wxString::FromUTF8("insert into category (name) values ('Caf\xC3\xA9 0x41')"),
                               error, false));

        // A foreign key violation: the line fails, the transaction goes on.
        EXPECT_FALSE(ExecuteSql(connection, transaction,
                                wxS("insert into item_property values (999, 'Name', 'x')"), error, false));
        EXPECT_TRUE(error.Contains(wxS("FOREIGN KEY"))) << error;

        // A bad hex sequence: nothing of the line runs.
        error.clear();
        EXPECT_FALSE(ExecuteSql(connection, transaction,
                                wxS("insert into category (name) values ('A0x41 0xZZ')"), error, true));
        EXPECT_TRUE(error.Contains(wxS("0xZZ"))) << error;
        // Emptied by hand, so that the check below cannot pass on the text of the previous
        // failure.
        error.clear();
        EXPECT_FALSE(ExecuteSql(connection, transaction, wxS("insert into category (name) values ('0x00')"),
                                error, true));
        EXPECT_FALSE(error.empty());

        CommitTransaction(connection, transaction);
    }
    // The two lines with bad hex sequences opened a box each. The foreign key violation is
    // reported through the error text alone.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].caption, wxS("Cannot convert hex sequence"));
    EXPECT_EQ(recorder.boxes[0].message, wxS("0xZZ"));
    DisconnectDatabase(connection);

    // Of the five lines, two left a row. "Other" was not inserted here; it is in the database from
    // the start.
    EXPECT_EQ(
        db.Value(
            "select cast(list(name, '|') as varchar(200)) from (select name from category order by name);"),
        "Caf\xC3\xA9 0x41|O'Brien|Other");
    EXPECT_EQ(db.Value("select count(*) from item_property;"), "0");
}

TEST(ExecuteSql, AnUncommittedTransactionIsRolledBack)
{
    TestDatabase db;
    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    {
        // The transaction goes out of scope without a commit, which rolls it back. The inner block
        // makes this happen before the disconnect below, and the one category counted at the end
        // is the one the database starts with.
        DBC::Transaction transaction = StartTransaction(connection);
        wxString error;
        EXPECT_TRUE(ExecuteSql(connection, transaction, wxS("insert into category (name) values ('Tools')"),
                               error, false));
    }
    DisconnectDatabase(connection);
    EXPECT_EQ(db.Value("select count(*) from category;"), "1");
}
