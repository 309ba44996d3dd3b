// Exception texts for engine answers the real engine does not give.
#include "FakeLibrary.h"

#include <gtest/gtest.h>

namespace {

using namespace dbc_internals;

// Compares complete error texts built from failures scripted in the fake. The tests call the
// library directly through gds.Call() with their own StatusVector, so no database object takes
// part. The first test confirms that the loaded library is the fake, on which the others rely.
TEST(FakeExceptions, TheFakeIsLoaded)
{
    EXPECT_STREQ(fake::Library().identity(), "full");
}

// With -999 the "SQL Message" block is left out of the text, but SqlCode() still returns the
// value.
TEST(FakeExceptions, SqlCodeMinus999DropsTheSqlMessageBlock)
{
    const fake::Control& f = fake::Library();
    f.fail("isc_detach_database", 335544721, -999, "network error");
    StatusVector status;
    // No database is attached; the scripted failure answers the call.
    isc_db_handle db = 1;
    gds.Call()->isc_detach_database(status, &db);
    ASSERT_TRUE(status.HasErrors());
    SQLExceptionImpl e(status, "Database::Disconnect", "isc_detach_database failed");
    EXPECT_STREQ(e.what(),
                 "*** DBC::SQLException ***\nContext: Database::Disconnect\n"
                 "Message: isc_detach_database failed\n\n"
                 "Engine Code    : 335544721\nEngine Message :\n"
                 "fake engine error 335544721\nnetwork error\n");
    EXPECT_EQ(e.SqlCode(), -999);
    EXPECT_EQ(e.EngineCode(), 335544721);
}

TEST(FakeExceptions, SqlMessageBlockComesFromTheLibrary)
{
    const fake::Control& f = fake::Library();
    f.fail("isc_detach_database", 335544344, -902, "gone");
    StatusVector status;
    isc_db_handle db = 1;
    gds.Call()->isc_detach_database(status, &db);
    EXPECT_STREQ(status.ErrorMessage(),
                 "SQL Message : -902\nfake sql message -902\n\n"
                 "Engine Code    : 335544344\nEngine Message :\n"
                 "fake engine error 335544344\ngone\n");
}

} // namespace
