/*
 * Checks the engine's numbered messages: lookup by code, filling in of arguments and the exception
 * that carries code and text, then some object-type and database-name helpers. Most cases compare
 * exact strings, so a single changed letter fails. The tests share no state and can run in any
 * order.
 */
#include "VlxCommon.h"
#include "VlxMessages.h"

#include <gtest/gtest.h>

TEST(EngineMessages, RaisedMessageCarriesCodeAndText)
{
    try {
        RaiseEngineError(19, FormatEngineMessageW(19));
        // Reached only if nothing was raised.
        FAIL();
    } catch (const EVlxEngine& e) {
        EXPECT_STREQ(e.what(), "Code = 19, Description = Record not found");
        EXPECT_EQ(e.ErrorCode(), 19);
        EXPECT_EQ(e.Description(), u"Record not found");
    }
}

TEST(EngineMessages, CodeShownAs16BitButKeptWhole)
{
    // 65536 + 19 is 65555, whose low 16 bits are 19: the text shows 19 while ErrorCode returns the
    // full number.
    const EVlxEngine e(65536 + 19, u"Record not found");
    EXPECT_EQ(e.Message(), "Code = 19, Description = Record not found");
    EXPECT_EQ(e.ErrorCode(), 65555);
    // The exception is one of the platform's exceptions.
    const Exception* base = &e;
    // The conversion above is the real check, as it compiles only while EVlxEngine derives
    // publicly from Exception.
    EXPECT_NE(base, nullptr);
}

TEST(EngineMessages, CodesWithoutText)
{
    // The first 14 are gaps inside 1 to 188, the rest lie outside. 65555 has no text although 19
    // has one, so lookup does not reduce a code to 16 bits.
    for (int code : {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163, 0, -1, 189, 65555}) {
        EXPECT_EQ(EngineMessage(code), "") << code;
        EXPECT_FALSE(HasEngineMessage(code)) << code;
    }
    int withText = 0;
    for (int code = 1; code <= 188; ++code)
        withText += HasEngineMessage(code) ? 1 : 0;
    // 188 codes less the 14 gaps above; a text added or lost in the range changes this count.
    EXPECT_EQ(withText, 174);
}

TEST(EngineMessages, TextsAreVerbatim)
{
    struct Case {
        int code;
        const char* text;
    };
    // Odd spellings are part of the expected texts; correcting one here alone makes its case fail.
    const Case cases[] = {
        {1, "Cannot open file \"%s\""},
        {20,
         "Module \"%s\" not found. (If this is a call to ExcecMacro, please replace it with a direct call, "
         "since ExecMacro is not recommended. Read the online-help on ExecMacro)"},
        {75, "Expressions and statements must must not exceed 255 characters"},
        {103, "Table \"%s\" is still in use by this or another another application"},
        {110, "Locking error"},
        {120, "Cannot inititialize ODBC"},
        {127, "Array to large (up to 16 MB allowed)"},
        {135, "%s"},
        {142, "Permission denied to read file %s"},
        {150, "The value list contains more items the the column list"},
        {171, "The maximimum capacity for \"%s\" is reached"},
        {174,
         "The identifier \"%s\" is ambigous. Please prefix field names by the table and add a dollar sign ($) "
         "to differentiate between fields and variables or procedures"},
        {181, "The record ist not in edit mode (call NewRec or ModfiyRec)"},
        {185,
         "The locking file \"%s\" is either invalid or is not compatible with this application. Delete it "
         "and try again"},
        {188, "Items in the ORDER BY clause must refer to the columns of the result table"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineMessage(c.code), c.text) << c.code;
}

TEST(EngineMessages, FormattedTexts)
{
    EXPECT_EQ(FormatEngineMessage(22, {"a.ind"}), "Index file \"a.ind\" already exists");
    // The escape keeps the expected text independent of the source file's encoding.
    EXPECT_EQ(FormatEngineMessageW(88, {u"Stra\u00dfe"}), u"Table \"Stra\u00dfe\" not found");
    try {
        RaiseEngineMessage(72, {"t.dat"});
        FAIL();
    } catch (const EVlxEngine& e) {
        EXPECT_EQ(e.ErrorCode(), 72);
        EXPECT_EQ(e.Message(), "Code = 72, Description = Table file \"t.dat\" already exists");
    }
}

TEST(VlxCommon, NamesAndTypes)
{
    EXPECT_TRUE(IsObjectType(7));
    EXPECT_TRUE(IsObjectType(1000));
    EXPECT_TRUE(IsObjectType(-1)); // 65535 as an unsigned 16-bit number
    EXPECT_FALSE(IsObjectType(999));
    EXPECT_FALSE(IsObjectType(8));
    EXPECT_TRUE(IsRemoteDatabaseName("db@srv"));
    EXPECT_FALSE(IsRemoteDatabaseName("db"));
    // The first @ splits the name, and later ones stay in the server part.
    EXPECT_EQ(ExtractDatabaseName("db@srv@x"), "db");
    EXPECT_EQ(ExtractServerName("db@srv@x"), "srv@x");
    EXPECT_EQ(ExtractDatabaseName("db"), "db");
    EXPECT_EQ(ExtractServerName("db"), "");

    TVlxBlobDataList list(2);
    list[0] = {3, "abc", u"w"};
    ClearBlobDataList(list);
    // Clearing resets the entries but keeps their number.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Column, 0);
    EXPECT_TRUE(list[0].Data.empty());
    EXPECT_TRUE(list[0].WideData.empty());
}
