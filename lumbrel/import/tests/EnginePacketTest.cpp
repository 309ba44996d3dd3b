// The data packet reader on packets the engine's own writer wrote: every text
// the writer can write comes back as it was, taken by name, also under
// column names with letters outside ASCII or characters the packet escapes.
#include "EnginePacket.h"

#include <gtest/gtest.h>

#include "DataPacket.h"
#include "SysUnicode.h"

#include <random>

namespace {

// Characters the packet escapes or the reader searches for come often; the
// rest of the engine's 8-bit characters that XML carries (all but the
// controls other than TAB, CR and LF, which the writer refuses) now and
// then.
std::u16string RandomText(std::mt19937& random)
{
    static const std::u16string often = u"\"&<>;=/ #x0\r\nA\t";
    std::u16string text;
    for (int n = int(random() % 40); n > 0; --n) {
        if (random() % 2)
            text += often[random() % often.size()];
        else
            text += AnsiCharToWide(static_cast<unsigned char>(0x20 + random() % 224));
    }
    return text;
}

} // namespace

TEST(EnginePacket, TheReaderTakesEveryTextTheWriterWritesByName)
{
    const std::string size = "Gr\xF6\xDF"
                             "e (cm)"; // Windows-1252
    const std::vector<EngineColumn> columns = {
        {"Id", ftLongInt, 4}, {"Name", ftString, 255}, {size, ftString, 40},  {"A&B", ftString, 40},
        {"Notes", ftMemo, 4}, {"Picture", ftBlob, 4},  {"Bought", ftDate, 4}, {"State", ftString, 10},
    };
    std::vector<EngineRow> rows = {
        {u"1", u"a\"b", u"x\" Next=\"y", u"\" />", u"&amp; &#13; <tag>", u"blob", u"07.03.2005", u"s"},
        {u"2", u"line 1\r\nline 2\n\rline 3\r", u"Caf\u00E9 \u00FC \u20AC \u0081", u"  ", u"", u"", u"", u""},
    };
    std::mt19937 random(11);
    for (int i = 3; i < 200; ++i)
        rows.push_back({std::u16string(u"-") + std::u16string(1, char16_t(u'0' + i % 10)), RandomText(random),
                        RandomText(random), RandomText(random), RandomText(random), RandomText(random), u"",
                        RandomText(random)});

    // Wanted in another order than the packet's, the blob and the date
    // among them.
    const std::vector<wxString> wanted = {wxS("Notes"),
                                          wxS("A&B"),
                                          wxString::FromUTF8("Gr\xC3\xB6\xC3\x9F"
                                                             "e (cm)"),
                                          wxS("Name"),
                                          wxS("Id"),
                                          wxS("Picture"),
                                          wxS("Bought"),
                                          wxS("State")};
    QhiRows read;
    wxString error;
    ASSERT_TRUE(ReadDataPacketBytes(EnginePacket(columns, rows), wxS("T.dat"), wanted, read, error)) << error;
    ASSERT_EQ(read.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const EngineRow& row = rows[r];
        const QhiRow expected = {FromUtf16(row[4]),
                                 FromUtf16(row[3]),
                                 FromUtf16(row[2]),
                                 FromUtf16(row[1]),
                                 FromUtf16(row[0]),
                                 wxString(),
                                 r == 0 ? wxString(wxS("20050307")) : wxString(),
                                 FromUtf16(row[7])};
        EXPECT_EQ(read[r], expected) << "row " << r;
    }

    // A table without records.
    read.clear();
    EXPECT_TRUE(ReadDataPacketBytes(EnginePacket(columns, {}), wxS("T.dat"), wanted, read, error)) << error;
    EXPECT_TRUE(read.empty());
}

// A TAB stays a TAB, and a missing value of any type arrives empty, never
// as a value of the column.
TEST(EnginePacket, TabsAndMissingValuesArriveAsTheyWere)
{
    const std::vector<EngineColumn> columns = {
        {"Name", ftString, 20}, {"At", ftDateTime, 8}, {"Ok", ftBoolean, 1}, {"Day", ftDate, 4}, {"T", ftTime, 4}};
    const std::vector<EngineRow> rows = {{u"a\tb", u"", u"", u"", u""},
                                         {u"\t", u"07.03.2005_14:05:09.007", u"True", u"07.03.2005", u""}};
    const std::string packet = EnginePacket(columns, rows);
    EXPECT_NE(packet.find("Name=\"a&#9;b\" At=\"\" Ok=\"\" Day=\"\" T=\"\""), std::string::npos) << packet;
    QhiRows read;
    wxString error;
    ASSERT_TRUE(ReadDataPacketBytes(packet, wxS("T.dat"),
                                    {wxS("Name"), wxS("At"), wxS("Ok"), wxS("Day"), wxS("T")}, read, error))
        << error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (QhiRow {wxS("a\tb"), wxString(), wxString(), wxString(), wxString()}));
    EXPECT_EQ(read[1], (QhiRow {wxS("\t"), wxS("20050307T14:05:09007"), wxS("TRUE"), wxS("20050307"), wxString()}));
}
