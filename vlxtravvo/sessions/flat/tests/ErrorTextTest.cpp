// The error text table of the flat interface, byte for byte, the lookup of
// a code's text and the copying of texts into caller buffers; the unit's
// constants.
#include "VlxEng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

// Entry i of the engine's table must carry the i-th code and text of this list, and a lookup by
// that code must give the same text. Adding, removing or reordering an entry in the engine
// therefore needs the same change here.
TEST(ErrorTexts, TheWholeTableInItsOrder)
{
    // Written out again here, not taken from the code: misspellings ("occured")
    // and the raw placeholders of -59 are part of the texts.
    const std::vector<std::pair<int16_t, std::string>> expected {
        {1, "Unknown error"},
        {0, "No error"},
        {-1, "Cannot open table"},
        {-2, "Out of memory"},
        {-3, "Cannot open module"},
        {-5, "Record is invalid"},
        {-7, "Invalid expression"},
        {-10, "Unknown table column"},
        {-11, "The record does not exist"},
        {-12, "Wrong password"},
        {-14, "Could not create table"},
        {-15, "Invalid access"},
        {-16, "The index does not exist"},
        {-17, "Invalid relation handle"},
        {-18, "Invalid index definition"},
        {-19, "Function can not be called in this context"},
        {-20, "Cannot delete record"},
        {-21, "Restructuring of table failed"},
        {-22, "Relation does not have a record id column"},
        {-23, "Column has not the correct data type"},
        {-25, "Could not write record to table"},
        {-26, "Record violates unique constraint"},
        {-27, "The index is still in use"},
        {-30, "The database table is read-only"},
        {-31, "Table access not possible at this time"},
        {-32, "Index is not available"},
        {-33, "Record is null"},
        {-38, "Record is unchanged"},
        {-40, "The procedure does not exist"},
        {-41, "The module does not exist"},
        {-42, "The procedure already exists"},
        {-43, "The identifier is not a valid Vellox identifier"},
        {-44, "Search-condition is invalid"},
        {-45, "The relation is already open"},
        {-46, "Error while executing SQL command"},
        {-47, "The database table is locked"},
        {-48, "Cannot delete index"},
        {-49, "Could not close relation"},
        {-50, "Invalid equate join"},
        {-51, "Could not delete table"},
        {-52, "Relation table (*.rel) not found"},
        {-53, "Could not create session"},
        {-54, "File already exists, directory not found or no write access"},
        {-55, "There is already a blob/memo transfer active"},
        {-56, "There is no active blob/memo transfer"},
        {-57, "Record is not in edit mode"},
        {-58, "Database not found"},
        {-59, "The SQL command has an error at row %d, column %d"},
        {-60, "Cannot execute SQL command"},
        {-61, "Compiler error"},
        {-62, "Error while executing program"},
        {-63, "Cannot begin or end the transaction"},
        {-64, "SQL command could not be prepared"},
        {-100, "Error in Vellox Engine"},
        {-101, "The table handle is invalid"},
        {-102, "An error occured in the database engine. Please save your work and re-start the application"},
        {-104, "The statement handle is invalid"},
        {-105, "The session handle is invalid"},
        {-106, "The database server cannot be reached"},
        {-107, "This function is not supported by the remote server"},
        {-108, "A communication error with the remote server has been detected"},
        {-201, "Error while reading from table"},
        {-203, "Unspecified error"},
        {-204, "Export failed"},
        {-205, "Import failed"},
    };
    VlxEng::InitializeUnit();
    // This has to stop the test on a mismatch: the loop runs to the length of the expected list
    // and would ask a shorter table for entries it does not have, while extra entries in a longer
    // one would go uncompared.
    ASSERT_EQ(VlxEng::GetErrorTextCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const VlxEng::TErrorEntry& entry = VlxEng::GetErrorEntry(static_cast<int32_t>(i));
        EXPECT_EQ(entry.Code, expected[i].first) << i;
        EXPECT_EQ(entry.Text, expected[i].second) << i;
        char buffer[300];
        // With no zero byte left in the buffer, the string comparison below passes only if the
        // call wrote its own terminator.
        std::memset(buffer, 'Z', sizeof(buffer));
        // Each text is shorter than 255 characters, so nothing is cut here; cutting has its own
        // test.
        EXPECT_EQ(VlxEng::GetErrorText(expected[i].first, buffer, 255), 0);
        EXPECT_STREQ(buffer, expected[i].second.c_str());
    }
}

// A code without an entry gets the text of code 1, and the maximum cuts that fallback like any
// other text: -39 with 3 gives "Unk".
TEST(ErrorTexts, LookupAndCutting)
{
    // -39 and -103 fall into gaps between listed codes, -9999 lies below them all.
    struct Case {
        int16_t code;
        int32_t maximum;
        const char* text;
    } cases[] = {
        {-39, 255, "Unknown error"},
        {-9999, 255, "Unknown error"},
        {-103, 255, "Unknown error"},
        {0, 255, "No error"},
        {-17, 5, "Inval"},
        {-17, 0, ""},
        {-39, 3, "Unk"},
    };
    for (const Case& c : cases) {
        char buffer[300];
        std::memset(buffer, 'Z', sizeof(buffer));
        // The result is 0 for unknown codes and cut texts too, so it tells a caller nothing about
        // either. A maximum of 0 still writes the terminator, since the filled buffer must read as
        // "".
        EXPECT_EQ(VlxEng::GetErrorText(c.code, buffer, c.maximum), 0);
        EXPECT_STREQ(buffer, c.text) << c.code << " " << c.maximum;
    }
    // A null buffer is accepted and also answers 0.
    EXPECT_EQ(VlxEng::GetErrorText(-17, nullptr, 10), 0);
}

TEST(ErrorTexts, BufferHelpers)
{
    char buffer[16];
    std::memset(buffer, 'Z', sizeof(buffer));
    // The maximum leaves out the terminator, so a buffer needs one byte more: 4 puts "abcd" in
    // bytes 0 to 3 and the zero in byte 4.
    VlxEng::CopyToBuffer(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abcd");
    // The rest of the buffer is not padded with zeros.
    EXPECT_EQ(buffer[5], 'Z');
    // Filled again because the call before left an 'a' in byte 0, the byte checked next.
    std::memset(buffer, 'Z', sizeof(buffer));
    VlxEng::CopyToBuffer(buffer, "abc", -1);
    EXPECT_EQ(buffer[0], 'Z') << "a negative maximum writes nothing";
    // Seven UTF-16 units become seven single bytes; the euro sign turns into 0x80, its place in
    // Windows-1252.
    VlxEng::WideToBuffer(buffer, u"Gr\u00F6\u00DFe \u20AC", 10);
    // The literal is split because the "e" would otherwise be read as another hex digit of \xDF.
    EXPECT_STREQ(buffer,
                 "Gr\xF6\xDF"
                 "e \x80")
        << "8-bit table text";
    // The comparison finishes while the temporary string still exists, so it does not show that
    // the pointer outlives its argument.
    EXPECT_STREQ(VlxEng::AnsiToPChar(std::string("x")), "x");
}

// Both values are pinned as literals, so raising either in the engine means changing it here as
// well.
TEST(EngineConstants, VersionAndLevel)
{
    EXPECT_EQ(VlxEng::GetEngineVersion(), 7017);
    EXPECT_EQ(VlxEng::GetCurrentTableLevel(), 5);
}
