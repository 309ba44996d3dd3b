// Exception texts, byte for byte, and the status vector's error text.
#include "DbTesting.h"
#include "dbc_internals.h"

#include <gtest/gtest.h>

namespace {

using namespace dbc_internals;

// Builds exception objects and compares their complete text, because callers see and may log it
// exactly as it stands. The first tests hand fixed words to the constructors and need no database.
// The last two work with a status vector: one is filled by a real failed attach, the other stays
// empty, and both reach the client library through the shared loader object gds. The text flows
// one way, from status vector to exception to copy, and each stage is checked against the one
// before.
TEST(Exceptions, LogicExceptionText)
{
    LogicExceptionImpl e("Transaction::Commit", "Transaction is not started.");
    EXPECT_STREQ(e.what(),
                 "*** DBC::LogicException ***\nContext: Transaction::Commit\n"
                 "Message: Transaction is not started.\n\n");
    EXPECT_STREQ(e.what(), e.ErrorMessage());
    EXPECT_STREQ(e.Context(), "Transaction::Commit");

    // With an empty context and a null message both labelled lines drop out, leaving the header
    // and the blank line.
    LogicExceptionImpl bare("", nullptr);
    EXPECT_STREQ(bare.what(), "*** DBC::LogicException ***\n\n");
    EXPECT_STREQ(bare.Context(), "");

    // The format is not empty here but its result is, so the Message line depends on the formatted
    // text.
    LogicExceptionImpl emptyMessage("X::Y", "%s", "");
    EXPECT_STREQ(emptyMessage.what(), "*** DBC::LogicException ***\nContext: X::Y\n\n");

    LogicExceptionImpl formatted("X::Y", "Incompatible types (blr_int64 and ADT %d).", 3);
    EXPECT_STREQ(
        formatted.what(),
        "*** DBC::LogicException ***\nContext: X::Y\nMessage: Incompatible types (blr_int64 and ADT 3).\n\n");
}

TEST(Exceptions, MessageIsCutAt1023Characters)
{
    std::string longText(2000, 'x');
    // The limit applies to the formatted message alone: 1023 of the 2000 characters stay, and the
    // header, the label and the closing newlines are added on top.
    LogicExceptionImpl e("", "%s", longText.c_str());
    std::string expected = "*** DBC::LogicException ***\nMessage: " + std::string(1023, 'x') + "\n\n";
    EXPECT_EQ(std::string(e.what()), expected);
}

TEST(Exceptions, WrongTypeLine)
{
    // An odd SQL type is the nullable form of the even one, so 449 and 581 must still give VARCHAR
    // and BIGINT. An unknown code on either side gives an empty name, while the separator stays.
    struct Case {
        int sqlType;
        int valueType;
        const char* line;
    } cases[] = {
        {449, 7, "VARCHAR  and  int32_t\n"}, {480, 9, "DOUBLE  and  float\n"},
        {581, 13, "BIGINT  and  int8_t\n"},  {12345, 5, "  and  std::string\n"},
        {452, 99, "CHAR  and  \n"},
    };
    for (const Case& c : cases) {
        WrongTypeImpl e("Row::Get", c.sqlType, c.valueType, "Incompatible types.");
        EXPECT_EQ(std::string(e.what()),
                  std::string("*** DBC::WrongType ***\nContext: Row::Get\n"
                              "Message: Incompatible types.\n\n")
                      + c.line);
    }
}

TEST(Exceptions, HandlersCatchThroughTheInterfaces)
{
    try {
        throw WrongTypeImpl("Row::Get", 496, 5, nullptr);
    } catch (const DBC::LogicException& e) {
        EXPECT_STREQ(e.Context(), "Row::Get");
    }
    // LogicExceptionImpl must also be a std::exception, or a general handler would miss it.
    try {
        throw LogicExceptionImpl("A::B", "m");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "*** DBC::LogicException ***\nContext: A::B\nMessage: m\n\n");
    }
    LogicExceptionImpl original("A::B", "m");
    LogicExceptionImpl copy(original);
    EXPECT_STREQ(copy.what(), original.what());
}

TEST(Exceptions, SQLExceptionFromARealEngineError)
{
    dbtesting::TempFolder folder;
    std::string missing = folder.File("missing.fdb");
    StatusVector status;
    isc_db_handle db = 0;
    // The handle has to be zero before an attach. A name length of 0 tells the library that the
    // path ends at its null byte.
    gds.Call()->isc_attach_database(status, 0, missing.c_str(), &db, 0, nullptr);
    ASSERT_TRUE(status.HasErrors());
    SQLExceptionImpl e(status, "Database::Connect", "isc_attach_database failed");
    std::string text = e.what();
    EXPECT_EQ(e.SqlCode(), -902);
    EXPECT_EQ(e.EngineCode(), 335544344);
    std::string head
        = "*** DBC::SQLException ***\nContext: Database::Connect\nMessage: isc_attach_database failed\n\n"
          "SQL Message : -902\n";
    // Only the head is compared, as the SQL message that follows is worded by the library.
    EXPECT_EQ(text.substr(0, head.size()), head);
    std::string::size_type code = text.find("\n\nEngine Code    : 335544344\nEngine Message :\n");
    ASSERT_NE(code, std::string::npos) << text;
    // 17 is the length of "Engine Message :" with its newline, so engine starts at the first
    // message line.
    std::string engine = text.substr(text.find("Engine Message :\n") + 17);
    EXPECT_EQ(engine.find("I/O error during \"open\" operation for file \"" + missing + "\"\n"), 0u)
        << engine;
    EXPECT_NE(engine.find("\nError while trying to open file\n"), std::string::npos);
    EXPECT_NE(engine.find("\nNo such file or directory\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // The exception puts its own head before the status vector's text and adds nothing after it.
    EXPECT_EQ(std::string(status.ErrorMessage()), text.substr(text.find("SQL Message")));

    // A copy builds its own text from the same words.
    StatusVector copy(status);
    EXPECT_STREQ(copy.ErrorMessage(), status.ErrorMessage());
    SQLExceptionImpl copied(e);
    EXPECT_STREQ(copied.what(), e.what());
    EXPECT_EQ(copied.EngineCode(), e.EngineCode());
}

TEST(Exceptions, StatusVectorWithoutErrorGivesEngineCodeZero)
{
    // Loads the library here, so that the test does not depend on an earlier one having done it.
    gds.Call();
    StatusVector status;
    EXPECT_FALSE(status.HasErrors());
    EXPECT_EQ(status.EngineCode(), 0);
    std::string text = status.ErrorMessage();
    EXPECT_NE(text.find("Engine Code    : 0\nEngine Message :\n"), std::string::npos) << text;
}

} // namespace
