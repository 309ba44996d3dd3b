// The vlxstore developer tool run on a table made by the data file class.
#include "DataFileSupport.h"
#include "StoreToolRun.h"

#include "VlxFields.h"

TEST_F(DataFileTest, StoreToolPrintsHeaderAndRecords)
{
    {
        // The file object goes out of scope with this block, before the tool opens the same path
        // from its own process.
        auto file = NewFile("shop.dat", 4);
        ASSERT_EQ(file->AddColumn("Name", ftString, 20, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Qty", ftLongInt, 0, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Notes", ftMemo, 0, 0, "", u""), 0);
        file->IndexNames.Add("ByName");
        file->EncryptionMode = temBlowfish;
        file->Password = u"pw";
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        std::string record(file->RecordSize, '\0');
        // The fields lie one after another: Name takes bytes 0 to 21, Qty 22 to 26 and Notes 27 to
        // 30.
        SetFieldString(record.data(), 0, 22, false, "Tea", 4, true);
        SetFieldInteger(record.data(), 22, 5, false, 12, 4, true);
        // A memo column holds a block number in the record. The tool is given the data file alone,
        // so it prints "block 3" and no text.
        SetFieldInteger(record.data(), 27, 4, false, 3, 4, false);
        ASSERT_EQ(file->AppendRecord(record.data()), 1);
        ASSERT_EQ(file->Flush(), 0);
    }
    const std::string path = dir / "shop.dat";
    std::string header;
    ASSERT_EQ(RunStoreTool({"header", path, "pw"}, header), 0);
    EXPECT_NE(header.find("level: 4\n"), std::string::npos) << header;
    // The mode is printed as a number; temBlowfish, set above, appears as 5.
    EXPECT_NE(header.find("mode: 5\n"), std::string::npos);
    EXPECT_NE(header.find("records: 1\n"), std::string::npos);
    EXPECT_NE(header.find("column 2: Qty LongInt width 5 flags 0xA8 detail 2\n"), std::string::npos)
        << header;
    EXPECT_NE(header.find("index 1: ByName\n"), std::string::npos);

    std::string dump;
    ASSERT_EQ(RunStoreTool({"dump", path, "pw"}, dump), 0);
    EXPECT_NE(dump.find("record 1:\n  Name = \"Tea\"\n  Qty = 12\n  Notes = block 3\n"), std::string::npos)
        << dump;

    std::string ignored;
    // The exit status tells failures apart: 1 for a wrong password, 2 for this list call.
    EXPECT_EQ(RunStoreTool({"dump", path, "wrong"}, ignored), 1);
    EXPECT_EQ(RunStoreTool({"list", path}, ignored), 2);
}
