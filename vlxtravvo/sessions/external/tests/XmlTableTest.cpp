// The XML data packet: byte for byte against a packet written by hand,
// accepted by xmllint with the values intact, names and values in UTF-8,
// file naming, and failures.
#include "ExternalTestSupport.h"
#include "XmlPacketGolden.h"
#include "VlxTableColumns.h"
#include "VlxXmlTable.h"

#include <gtest/gtest.h>

using namespace exttest;

namespace {

struct Column {
    std::string name;
    int32_t type;
    int32_t size;
};

// The columns as the export declares them (a GUID column as String 38).
const std::vector<Column> kColumns = {
    {"Name", ftString, 20}, {"Qty", ftInt16, 2}, {"Price", ftFloat, 8},    {"Ok", ftBoolean, 1},
    {"Born", ftDate, 4},    {"At", ftTime, 4},   {"Stamp", ftDateTime, 8}, {"Note", ftMemo, 4},
    {"Pic", ftBlob, 4},     {"Ref", ftLink, 4},  {"Rel", ftRelation, 4},   {"Id", ftRecordId, 4},
    {"Big", ftInt64, 8},    {"Kind", ftEnum, 1}, {"G", ftString, 38},
};

// The engine's field texts of the two fixture records.
const std::vector<std::vector<std::u16string>> kRows = {
    {u"A \"q\" & <b>", u"5", u"3,5", u"True", u"31.01.2024", u"14:05:09.007", u"31.01.2024_14:05:09.007",
     u"l1\r\nl2", u"(blob)", u"7", u"x", u"1", u"-9000000000", u"Red",
     u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"},
    {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"2", u"", u"", u""},
};

void WritePacket(const std::string& file, const std::vector<Column>& columns,
                 const std::vector<std::vector<std::u16string>>& rows)
{
    TXmlTable table;
    table.SetFileName(file);
    for (const Column& c : columns)
        table.AddColumn(c.name, c.type, c.size);
    table.Writing = 1;
    table.Open();
    for (const auto& row : rows) {
        table.Append();
        for (size_t c = 0; c < row.size(); ++c)
            table.SetFieldText(static_cast<int32_t>(c), row[c]);
        table.Post();
    }
    table.Close();
}

// The result of an XPath expression, without the line end xmllint adds.
std::string XPath(const std::string& file, const std::string& expression, int& code)
{
    std::string result = RunProgram({"xmllint", "--xpath", expression, file}, code);
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

} // namespace

TEST(XmlTableTest, WritesTheFixtureByteForByte)
{
    TempDir dir;
    WritePacket(dir / "dump", kColumns, kRows);
    EXPECT_EQ(ReadBytes(dir / "dump.xml"), Golden());

    // A table without records: the ROWDATA opening straight before its closing.
    WritePacket(dir / "empty", kColumns, {});
    EXPECT_EQ(ReadBytes(dir / "empty.xml"), Golden(false));
}

TEST(XmlTableTest, XmllintAcceptsThePacketAndReadsTheValuesBack)
{
    TempDir dir;
    std::vector<std::vector<std::u16string>> rows = kRows;
    rows[1][0] = u"\" X=\"y\" />";
    WritePacket(dir / "dump", kColumns, rows);
    int code = 0;
    const std::string lint = RunProgram({"xmllint", "--noout", dir / "dump.xml"}, code);
    EXPECT_EQ(code, 0) << lint;
    EXPECT_EQ(lint, "");

    EXPECT_EQ(XPath(dir / "dump.xml", "string(/DATAPACKET/ROWDATA/ROW[1]/@Name)", code), "A \"q\" & <b>");
    EXPECT_EQ(XPath(dir / "dump.xml", "string(/DATAPACKET/ROWDATA/ROW[1]/@Note)", code), "l1\r\nl2");
    EXPECT_EQ(XPath(dir / "dump.xml", "string(/DATAPACKET/ROWDATA/ROW[2]/@Name)", code), "\" X=\"y\" />");
    EXPECT_EQ(XPath(dir / "dump.xml", "count(/DATAPACKET/ROWDATA/ROW[2]/@*)", code), "16");
    EXPECT_EQ(XPath(dir / "dump.xml", "count(/DATAPACKET/METADATA/FIELDS/FIELD)", code), "15");
}

TEST(XmlTableTest, NamesAndValuesAreUtf8)
{
    TempDir dir;
    // Windows-1252: o-umlaut F6, sharp s DF, euro 80, e-acute E9.
    WritePacket(dir / "enc",
                {{"Gr\xF6\xDF"
                  "e",
                  ftString, 10},
                 {"C\xE9", ftMemo, 4}},
                {{u"\u20ac5 \u00e9", u"\u00fc\nx"}});
    const std::string bytes = ReadBytes(dir / "enc.xml");
    EXPECT_NE(bytes.find("      <FIELD attrname=\"Gr\xC3\xB6\xC3\x9F"
                         "e\" fieldtype=\"string\" WIDTH=\"10\" />\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("      <FIELD attrname=\"C\xC3\xA9\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" />\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("    <ROW RowState=\"4\" Gr\xC3\xB6\xC3\x9F"
                         "e=\"\xE2\x82\xAC"
                         "5 \xC3\xA9\" C\xC3\xA9=\"\xC3\xBC&#10;x\" />\r\n"),
              std::string::npos);
    int code = 0;
    RunProgram({"xmllint", "--noout", dir / "enc.xml"}, code);
    EXPECT_EQ(code, 0);
}

TEST(XmlTableTest, ColumnTypesWithoutTheExportsDeclarations)
{
    EXPECT_EQ(TXmlTable::FieldTypeText(ftChar, 1), "string\" WIDTH=\"1");
    EXPECT_EQ(TXmlTable::FieldTypeText(ftWideString, 300), "string\" WIDTH=\"300");
    EXPECT_EQ(TXmlTable::FieldTypeText(ftByte, 1), "i2");
    EXPECT_EQ(TXmlTable::FieldTypeText(ftLongInt, 4), "i4");
    EXPECT_EQ(TXmlTable::FieldTypeText(ftWideMemo, 4), "bin.hex\" SUBTYPE=\"Text");

    // A column declared as GUID is left out of FIELDS and of every ROW.
    TempDir dir;
    WritePacket(dir / "guid", {{"A", ftByte, 1}, {"G", ftGuid, 16}, {"B", ftWideString, 5}},
                {{u"7", u"{x}", u"w"}});
    EXPECT_EQ(ReadBytes(dir / "guid.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<DATAPACKET Version=\"2.0\">\r\n"
              "  <METADATA>\r\n"
              "    <FIELDS>\r\n"
              "      <FIELD attrname=\"A\" fieldtype=\"i2\" />\r\n"
              "      <FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"5\" />\r\n"
              "    </FIELDS>\r\n"
              "  </METADATA>\r\n"
              "  <ROWDATA>\r\n"
              "    <ROW RowState=\"4\" A=\"7\" B=\"w\" />\r\n"
              "  </ROWDATA>\r\n"
              "</DATAPACKET>\r\n");
}

TEST(XmlTableTest, FileNamingAndReplacing)
{
    TempDir dir;
    WriteBytes(dir / "x.txt", std::string(10000, 'z'));
    WritePacket(dir / "x.txt", {{"A", ftString, 3}}, {{u"a"}});
    const std::string bytes = ReadBytes(dir / "x.txt");
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
    EXPECT_EQ(bytes.find('z'), std::string::npos);
    EXPECT_FALSE(Exists(dir / "x.txt.xml"));
    // A point in a folder's name is no extension of the file.
    std::filesystem::create_directory(dir / "dir.v2");
    WritePacket(dir / "dir.v2/dump", {{"A", ftString, 3}}, {});
    EXPECT_TRUE(Exists(dir / "dir.v2/dump.xml"));
}

TEST(XmlTableTest, ProgressFiguresAreBytes)
{
    TempDir dir;
    TXmlTable table;
    OpenOneColumn(table, dir / "p");
    const int64_t header = table.GetRowNo();
    EXPECT_GT(header, 100);
    EXPECT_EQ(table.GetRowCount(), header);
    EXPECT_TRUE(table.Eof());
    PostRows(table, 1, u"abc");
    EXPECT_EQ(table.GetRowNo(),
              header + static_cast<int64_t>(std::string("    <ROW RowState=\"4\" A=\"abc\" />\r\n").size()));
    table.Close();
}

TEST(XmlTableTest, ReadingIsRefusedAndLeavesTheFileAlone)
{
    TempDir dir;
    WriteBytes(dir / "in.xml", "<keep/>");
    TXmlTable table;
    table.SetFileName(dir / "in.xml");
    table.Writing = 0;
    EXPECT_THROW(table.Open(), ETable);
    table.Close();
    EXPECT_EQ(ReadBytes(dir / "in.xml"), "<keep/>");
    EXPECT_THROW(table.Post(), ETable);
    EXPECT_THROW(table.Append(), ETable);
}

TEST(XmlTableTest, FailuresOfTheFile)
{
    TempDir dir;
    // A file that cannot be created: the stream's exception leaves Open, and
    // Close afterwards writes nothing and does not fail.
    TXmlTable missingFolder;
    missingFolder.SetFileName(dir / "no/such/folder/dump");
    missingFolder.AddColumn("A", ftString, 3);
    missingFolder.Writing = 1;
    EXPECT_THROW(missingFolder.Open(), ETable);
    EXPECT_NO_THROW(missingFolder.Close());

    // A write that fails is reported, by Flush or at the latest by Close.
    FailingStreams failing(-1, 300);
    TXmlTable table;
    OpenOneColumn(table, dir / "full");
    PostRows(table, 10, u"abc");
    EXPECT_THROW(table.Close(), EWriteError);
    EXPECT_NO_THROW(table.Close());
}
