// Data files laid out byte by byte from the header offsets of levels 1 to 4,
// and damaged variants of them.
#include "ByteFixtures.h"
#include "DataFileSupport.h"

#include "VlxCrypt.h"
#include "VlxFields.h"

namespace {

// Level 1: no magic, count at 0, index names at 8 (OEM), columns at 75.
// Columns: "Größe" String of 8 (OEM name), "Preis" Float with a range.
// Index names 6 and 7 lie in the ".cin" side file.
std::string Level1(int32_t storedCount = 2)
{
    // Embedded zero bytes are why the raw reals below are built with an explicit length of 6; a
    // plain literal would end at its first zero.
    Bytes h;
    // Record size 15 is 9 bytes for the String (length byte and 8 characters) plus 6 for the
    // Float.
    h.U32(static_cast<uint32_t>(storedCount)).U16(15).U16(2).U16(0x27);
    // Five entries of 13 bytes (length byte and 12 characters) start at 10 and end exactly at 75,
    // where the columns begin. The \x8E is expected back as \xC4 after conversion from OEM.
    for (const char* name : {"ByName", "ByPrice", "Idx3", "Idx4", "Idx\x8E"})
        h.Short(name, 12);
    h.To(75);
    h.U8(1)
        .U8(1)
        .Short("Gr\x94\xE1"
               "e",
               40)
        .To(75 + 43)
        .U8(8)
        .U8(8)
        .U8(ftString);
    // The stored width is one less than the real one, so 5 means 6 bytes. Detail 0xF2 is expected
    // to read back as 2, and the high half of the type byte carries the old flags.
    h.U8(1).U8(2).Short("Preis", 40).To(75 + 46 + 43).U8(5).U8(0xF2).U8(ftFloat | (2 << 4));
    h.Zeros(11);                               // check field: no password
    h.Raw(std::string("\x81\0\0\0\0\0", 6));   // minimum 1.0 (6-byte real)
    // In a 6-byte real the first byte is the exponent with a bias of 129, and the last holds the
    // sign and the top mantissa bits. 0x87 gives 2^6 = 64, 0x48 gives 1 + 72/128 = 1.5625, and 64
    // * 1.5625 = 100. By the same rule 0x81 with a zero mantissa is 1.0.
    h.Raw(std::string("\x87\0\0\0\0\x48", 6)); // maximum 100.0
    // 75 + 2 * 46 for the columns + 11 for the check field + 2 * 6 for the range.
    EXPECT_EQ(h.Size(), 190u);
    h.U8(3).Raw("Abc").Zeros(5).Raw(std::string("\x82\0\0\0\0\0", 6)); // record 1
    h.U8(1).Raw("Z").Zeros(7).Raw(std::string("\x81\0\0\0\0\0", 6));   // record 2
    return h.b;
}

std::string Level1Side()
{
    // Ten entries of 13 bytes, laid out like those in the header, of which two are filled. The
    // first one here is index name 6, so name n lies at (n - 6) * 13.
    Bytes s;
    s.Short("Idx6", 12).Short("Idx\x84", 12);
    return s.Zeros(8 * 13).b;
}

// Level 2: magic, level, count at 6, record size at 10, column count at 12,
// index names at 14 (15 of Short[44]), columns at 691 (46 bytes each, as at
// level 1, but ANSI text); then the check field, enum lists, defaults
// (Short[255]) and ranges (8-byte floats), and the records.
std::string Level2()
{
    Bytes h;
    // Record size 29 is the sum of the column widths below: 11 + 1 + 3 + 4 + 9 + 1.
    h.U32(VlxTableMagic).U16(2).U32(2).U16(29).U16(6);
    h.U16(2).Short("ByName", 44).Short("ByKind", 44);
    EXPECT_EQ(h.Size(), 14u + 2 + 2 * 45);
    // The name area has its full size however many names are used: 16 + 15 * 45 = 691.
    h.To(691);
    // kind, number, name (Short[40]; Short[35] with the link table for a
    // Link), link attributes at 38, width - 1 at 43, detail at 44, type in the
    // low and old flags in the high four bits at 45.
    auto column
        = [&](uint8_t no, const std::string& name, size_t nameChars, const std::string& linkAttributes,
              uint8_t widthLess1, uint8_t detail, uint8_t type, uint8_t nibble) {
              const size_t start = h.Size();
              h.U8(1).U8(no).Short(name, nameChars);
              // A Link gives up the end of its name field: 2 + 36 bytes reach offset 38, and five
              // attribute bytes then fill up to 43. With Short[40] the name alone reaches 43.
              if (nameChars == 35)
                  h.To(start + 38).Raw(linkAttributes);
              EXPECT_EQ(h.Size(), start + 43);
              h.U8(widthLess1).U8(detail).U8(uint8_t(type | nibble << 4));
              EXPECT_EQ(h.Size(), start + 46);
          };
    column(1, "Name", 40, "", 10, 10, ftString, 0);
    column(2, "Kind", 40, "", 0, 2, ftEnum, 0);
    // Width 3 is a 2-byte integer and its flag byte, which follows the value in the record.
    column(3, "Qty", 40, "", 2, 2, ftInt16, cfFlagByte | cfHasDefault);
    // The name field holds both the column name and the linked table; the reader must split them
    // into "Owner" and "people".
    column(4, "Owner(people)", 35, std::string("\x07\x08\x09\x0A\x00", 5), 3, 1, ftLink, 0);
    column(5, "Price", 40, "", 8, 0xF2, ftFloat, cfFlagByte | cfHasRange);
    column(6,
           "Gr\xF6\xDF"
           "e",
           40, "", 0, 2, ftChar, 0);
    EXPECT_EQ(h.Size(), 691u + 6 * 46);
    h.Zeros(11);                           // check field: no password
    h.Short("big", 20).Short("small", 20); // the Enum's two values
    // Defaults and ranges carry no column number at this level. The column flags tell whose they
    // are, so their order must follow the columns.
    h.Short("5", 255);                     // Qty's default
    h.Double(1.0).Double(99.0);            // Price's range
    EXPECT_EQ(h.Size(), 1292u);
    // Record 1: "Tool", value 2, 7, record 12, 2.5, 'x'; record 2: nulls.
    h.U8(4).Raw("Tool").Zeros(6).U8(2).U16(7).U8(1).U32(12).Double(2.5).U8(1).Raw("x");
    // Null takes several forms here: Qty and Price have a flag byte of 0, while the Link is null
    // by its zero value.
    h.Zeros(11).U8(0).Zeros(3).U32(0).Zeros(9).Raw(" ");
    return h.b;
}

// Level 3: magic, level, language driver, count at 10, columns at 695 (54
// bytes each); an empty name, a duplicate name, a RecordId column with the
// key description and the next value last.
std::string Level3(int32_t storedCount = 1)
{
    Bytes h;
    // Offsets used by the damage cases: level at 4, count at 10, record size at 14, column count
    // at 16. Record size 12 is 4 + 5 + 2 + 1.
    h.U32(VlxTableMagic).U16(3).Short("ANS", 3).U32(static_cast<uint32_t>(storedCount)).U16(12).U16(4);
    h.U16(1).Short("ByID", 44).To(695);
    // Each entry is 54 bytes, with the name's length byte at 2, width - 1 at 43, detail at 45,
    // type at 47 and flags at 48. The damage cases patch some of these places directly.
    auto column = [&](uint8_t no, const std::string& name, uint16_t widthLess1, uint16_t detail, uint8_t type,
                      uint8_t flags) {
        h.U8(1).U8(no).Short(name, 40).U16(widthLess1).U16(detail).U8(type).U8(flags).Zeros(5);
    };
    column(1, "ID", 3, 10, ftRecordId, 0);
    column(2, "Amount", 4, 2, ftLongInt, 8);
    // The empty name here and the repeated "Amount" below must be replaced on reading, since
    // columns are found by name.
    column(3, "", 1, 2, ftInt16, 0);
    column(4, "Amount", 0, 2, ftChar, 0);
    h.Zeros(11);
    // The first number is the key's column, counted from 1.
    h.U16(1).U16(4).U8(ftRecordId).Zeros(45); // key description
    h.U32(42);                                // next auto-increment value
    EXPECT_EQ(h.Size(), 695u + 4 * 54 + 11 + 54);
    h.U32(7).U32(1000).U8(1).U16(5).Raw("Q"); // record 1
    return h.b;
}

// Level 4: columns at 2274 with String8 names and flags with bit 7; mode 2
// with the password "Secret"; enum lists, a default, a range, a candidate
// key, a constraint and a foreign key.
std::string Level4()
{
    Bytes h;
    h.U32(VlxTableMagic).U16(4).Short("ANS", 3).U32(1).U16(46).U16(4).U32(5000);
    // The name count is at 22 and the entries start at 24; the area up to 2274 has room for 50
    // entries of 45 bytes.
    h.U16(2).Short("ByName", 44).Short("ByPrice", 44).To(2274);
    // Columns have no fixed size from here on: String8 carries a 16-bit length, and Links, Enums
    // and Floats add their own data. A wrong length therefore shifts everything behind it.
    h.String8("Name").U16(31).U8(ftString).U32(cfConverted | cfNullAllowed | cfFlagByte);
    // As a link table, "@" stands for the table itself, so the reader must put in the file's own
    // name.
    h.String8("Parent").U16(3).U8(ftLink).U32(cfConverted | cfNullAllowed).String8("@");
    h.String8("Colour").U16(0).U8(ftEnum).U32(cfConverted | cfNullAllowed).U16(2);
    h.String8("Price").U16(8).U8(ftFloat).U32(cfConverted | cfNullAllowed | cfFlagByte | cfHasRange).U16(2);
    std::string check = "Secret";
    VlxCrypt::ScrambleText(check);
    // Length byte, six scrambled characters and four zeros fill the same 11-byte check field that
    // is empty in the other fixtures.
    h.U8(6).Raw(check).Zeros(4);
    h.Wide16(std::u16string(40, u'x')); // not our positions: accepted in mode 2
    h.Short("red", 20).Short("green", 20);
    // One default, for column 1. The leading "@" is a marker and not part of the text, as in the
    // constraint below.
    h.U16(1).U16(1).Wide16(u"@Nobody");
    h.Double(0.5).Double(9.5);
    h.U16(1).U8(1).String8("pk").String8("Name");
    h.U16(1).String8("c1").Wide16(u"@Price > 0");
    // The parent's column list comes before the table's own, the reverse of what the names might
    // suggest. Of the last three bytes, the second is read as the update action and the third as
    // the delete action.
    h.U16(1).String8("fk").String8("items").Wide16(u"ID").Wide16(u"Parent").U8(3).U8(3).U8(0);
    const size_t headerSize = h.Size();
    h.U8(2).Raw("Hi").Zeros(29).U32(0).U8(1).Zeros(9); // record 1
    EXPECT_EQ(h.Size(), headerSize + 46);
    return h.b;
}

} // namespace

TEST_F(DataFileTest, Level1FixtureWithOemNamesAndSideFile)
{
    Write("old.dat", Level1());
    Write("old.cin", Level1Side());
    auto file = NewFile("old.dat");
    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->Level, 1);
    EXPECT_EQ(file->GetRecordCount(), 2);
    EXPECT_EQ(file->RecordSize, 15);
    EXPECT_EQ(file->HeaderSize(), 190);
    ASSERT_EQ(file->GetColumnCount(), 2);
    EXPECT_EQ(file->Columns()[0].Name,
              "Gr\xF6\xDF"
              "e");
    EXPECT_EQ(file->Columns()[1].TypeDetail, 2);
    // The search ignores case, and its result counts from 1, while Columns() is indexed from 0.
    EXPECT_EQ(file->FindColumn("PREIS"), 2);
    ASSERT_EQ(file->Ranges().size(), 1u);
    EXPECT_DOUBLE_EQ(file->Ranges()[0].Minimum, 1.0);
    EXPECT_DOUBLE_EQ(file->Ranges()[0].Maximum, 100.0);
    ASSERT_EQ(file->IndexNames.Count(), 7);
    EXPECT_EQ(file->IndexNames[4], "Idx\xC4");
    EXPECT_EQ(file->IndexNames[6], "Idx\xE4");
    std::string record(15, '\0');
    ASSERT_EQ(file->ReadRecord(2, record.data()), 0);
    EXPECT_EQ(record.substr(0, 2), "\x01Z");

    // Names written back: the sixth and later go to a new side file.
    file->IndexNames.Put(6, "Idx\xF6");
    file->WriteIndexNames();
    ASSERT_EQ(file->Flush(), 0);
    // The second entry starts at 13. The ANSI \xF6 must have been turned back into the OEM \x94,
    // after a length byte of 4.
    EXPECT_EQ(Bytes("old.cin").substr(13, 5), "\x04Idx\x94");
    file->Close();

    // The file is closed first; a missing side file must then merely shorten the name list and not
    // stop Open.
    fs->DeleteFile("old.cin");
    file->Open(true, false, nullptr, nullptr);
    EXPECT_EQ(file->IndexNames.Count(), 5); // without the side file
}

TEST_F(DataFileTest, Level2FixtureColumnsTextsAndRecords)
{
    Write("t2.dat", Level2());
    auto file = NewFile("t2.dat");
    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->Level, 2);
    EXPECT_EQ(file->GetRecordCount(), 2);
    EXPECT_EQ(file->RecordSize, 29);
    EXPECT_EQ(file->HeaderSize(), 1292);
    EXPECT_EQ(file->EncryptionMode, temNone);
    ASSERT_EQ(file->IndexNames.Count(), 2);
    EXPECT_EQ(file->IndexNames[1], "ByKind");
    const TTableDefinition& c = file->Columns();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].Name, "Name");
    // Width counts characters here, not the 11 stored bytes with the length byte.
    EXPECT_EQ(c[0].Width, 10);
    EXPECT_EQ(c[1].EnumValues, u"big\nsmall");
    EXPECT_EQ(c[1].Flags, uint32_t(cfNullAllowed)); // null by its zero value
    EXPECT_EQ(c[2].DefaultText, u"5");
    EXPECT_EQ(c[2].Flags, uint32_t(cfFlagByte | cfHasDefault | cfNullAllowed));
    EXPECT_EQ(c[3].Name, "Owner");
    EXPECT_EQ(c[3].LinkTable, "people");
    EXPECT_EQ(c[3].LinkAttr1, 7);
    EXPECT_EQ(c[3].LinkAttr4, 10);
    EXPECT_EQ(c[4].TypeDetail, 2);
    EXPECT_EQ(c[5].Name,
              "Gr\xF6\xDF"
              "e"); // ANSI from level 2 on
    ASSERT_EQ(file->Ranges().size(), 1u);
    EXPECT_EQ(file->Ranges()[0].ColumnNo, 5);
    EXPECT_DOUBLE_EQ(file->Ranges()[0].Maximum, 99.0);
    // 11 + 1 + 3 + 4 bytes lie before the fifth column.
    EXPECT_EQ(file->ColumnOffset(5), 19);

    std::string record(29, '\0');
    ASSERT_EQ(file->ReadRecord(1, record.data()), 0);
    std::string name;
    EXPECT_TRUE(GetFieldString(record.data(), 0, 11, name, 2, false));
    EXPECT_EQ(name, "Tool");
    uint8_t kind = 0;
    EXPECT_TRUE(GetFieldEnum(record.data(), 11, 1, kind, 2, false));
    EXPECT_EQ(kind, 2);
    int16_t qty = 0;
    EXPECT_TRUE(GetFieldSmallInt(record.data(), 12, 3, qty, 2, true));
    EXPECT_EQ(qty, 7);
    int32_t owner = 0;
    EXPECT_TRUE(GetFieldLink(record.data(), 15, 4, owner, 2, true));
    EXPECT_EQ(owner, 12);
    double price = 0;
    EXPECT_TRUE(GetFieldFloat(record.data(), 19, 9, price, 2, true));
    EXPECT_EQ(price, 2.5);
    char initial = 0;
    EXPECT_TRUE(GetFieldChar(record.data(), 28, 1, initial, 2, false));
    EXPECT_EQ(initial, 'x');
    ASSERT_EQ(file->ReadRecord(2, record.data()), 0);
    // The getters return false for null, so qty, owner and price are not compared.
    EXPECT_FALSE(GetFieldSmallInt(record.data(), 12, 3, qty, 2, true));
    EXPECT_FALSE(GetFieldLink(record.data(), 15, 4, owner, 2, true));
    EXPECT_FALSE(GetFieldFloat(record.data(), 19, 9, price, 2, true));

    // A record written back lands at header size + (n - 1) * record size.
    SetFieldString(record.data(), 0, 11, false, "Saw", 2, false);
    ASSERT_EQ(file->WriteRecord(2, record.data()), 0);
    ASSERT_EQ(file->Flush(), 0);
    file->Close();
    EXPECT_EQ(Bytes("t2.dat").substr(1292 + 29, 4), "\x03Saw");
}

TEST_F(DataFileTest, Level3FixtureNamesAndAutoIncrement)
{
    Write("t3.dat", Level3());
    auto file = NewFile("t3.dat");
    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->Level, 3);
    EXPECT_EQ(file->LanguageDriver, "ANS");
    EXPECT_EQ(file->HeaderSize(), 695 + 4 * 54 + 11 + 54);
    ASSERT_EQ(file->GetColumnCount(), 4);
    // Made from the column's position, because its stored name is empty.
    EXPECT_EQ(file->Columns()[2].Name, "Column3");
    EXPECT_EQ(file->Columns()[3].Name, "Amount_2");
    // Only the flag byte was stored; permission for nulls is added on reading.
    EXPECT_EQ(file->Columns()[1].Flags, uint32_t(cfFlagByte | cfNullAllowed));
    EXPECT_EQ(file->AutoIncColumn(), 1);
    // The stored counter is used as it is, although the only record has id 7.
    EXPECT_EQ(file->GetNextAutoInc(), 42);
    EXPECT_EQ(file->GetKeyColumnNames(), "ID");
    std::string record(12, '\0');
    ASSERT_EQ(file->ReadRecord(1, record.data()), 0);
    int32_t id = 0;
    EXPECT_EQ(file->GetAutoIncField(record.data(), id), 4);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(file->ColumnOffset(4), 11);
}

TEST_F(DataFileTest, Level4FixtureKeysAndPassword)
{
    // The file name matters: the "@" link must come out as "goods".
    Write("goods.dat", Level4());
    TVlxNamedDefs keys, foreign;
    auto file = NewFile("goods.dat");
    // Differs from the right password only in the case of one letter, and must be refused.
    file->Password = u"secret";
    EXPECT_EQ(EngineCode([&] { file->Open(true, false, &keys, &foreign); }), 38);
    EXPECT_FALSE(file->IsOpen());
    file->Password = u"Secret";
    // The same object is used again, so the refused Open must leave it fit for another try. Each
    // definition list is expected to hold one entry afterwards.
    file->Open(true, false, &keys, &foreign);
    EXPECT_EQ(file->EncryptionMode, temProtection);
    EXPECT_EQ(file->Capacity, 5000);
    ASSERT_EQ(file->GetColumnCount(), 4);
    EXPECT_EQ(file->Columns()[0].DefaultText, u"Nobody");
    EXPECT_EQ(file->Columns()[1].LinkTable, "goods");
    EXPECT_EQ(file->Columns()[2].EnumValues, u"red\ngreen");
    EXPECT_EQ(file->Columns()[3].TypeDetail, 2);
    ASSERT_EQ(file->Ranges().size(), 1u);
    EXPECT_DOUBLE_EQ(file->Ranges()[0].Maximum, 9.5);
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(keys.ItemAs<TVlxCandidateKeyDef>(0)->GetColumnsWide(), u"Name");
    ASSERT_EQ(file->Constraints.size(), 1u);
    EXPECT_EQ(file->Constraints[0].Expression, u"Price > 0");
    ASSERT_EQ(foreign.GetCount(), 1);
    auto* fk = foreign.ItemAs<TVlxForeignKeyDef>(0);
    EXPECT_EQ(fk->ParentTable, "items");
    EXPECT_EQ(fk->GetColumnsWide(), u"Parent");
    EXPECT_EQ(fk->GetParentColumnsWide(), u"ID");
    EXPECT_EQ(fk->UpdateAction, 3);
    EXPECT_EQ(fk->DeleteAction, 0);
    ASSERT_EQ(file->IndexNames.Count(), 2);
    EXPECT_EQ(file->IndexNames[1], "ByPrice");
    EXPECT_EQ(file->GetRecordCount(), 1);
}

TEST_F(DataFileTest, StoredCountAboveTheFileIsLoweredAndWrittenBackOnlyWhenWritable)
{
    // The header claims 1000 records, but only one is present.
    const std::string original = Level3(1000);
    Write("t3.dat", original);
    const int32_t headerSize = 695 + 4 * 54 + 11 + 54;
    // (8192 - 976) / 12 gives 601 whole records; the rest of the block is too short for another.
    const int32_t held = (8192 - headerSize) / 12; // the storage holds whole blocks
    {
        auto file = NewFile("t3.dat");
        file->Open(true, false, nullptr, nullptr);
        EXPECT_EQ(file->GetRecordCount(), held);
    }
    // Opened read-only, the count is lowered in memory alone and the file keeps its bytes.
    EXPECT_EQ(Bytes("t3.dat"), original);
    auto file = NewFile("t3.dat");
    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->GetRecordCount(), held);
    const std::string bytes = Bytes("t3.dat");
    // The file is still open and was not flushed by the test, so Open itself must have written the
    // count. 601 is 0x0259, stored as 59 02; the two high bytes are zero and are left out.
    EXPECT_EQ(static_cast<uint8_t>(bytes[10]) | (static_cast<uint8_t>(bytes[11]) << 8), held);
}

// make is a plain function pointer, so the lambdas in the list below cannot capture anything.
struct DamageCase {
    const char* what;
    std::string (*make)();
    int32_t code;
};

class DataFileDamage : public DataFileTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DataFileDamage, DamagedHeaderIsRefused)
{
    const DamageCase& c = GetParam();
    Write("bad.dat", c.make());
    auto file = NewFile("bad.dat");
    // Given in each case so that the level 4 fixtures pass the password check and fail at the
    // damage instead.
    file->Password = u"Secret";
    EXPECT_EQ(EngineCode([&] { file->Open(false, false, nullptr, nullptr); }), c.code) << c.what;
    EXPECT_FALSE(file->IsOpen());
    // A refused Open must also drop what it had already read, whichever point of the header it had
    // reached.
    EXPECT_TRUE(file->Columns().empty());
    EXPECT_EQ(file->IndexNames.Count(), 0);
}

// Each case builds a sound fixture and damages it in one place, so the code can be traced to that
// change. The cut header ends 20 bytes after the columns: the check field is whole, but the key
// description has only 9 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileDamage,
    testing::Values(DamageCase {"level 6",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 4, 6);
                                    return b;
                                },
                                134},
                    DamageCase {"no columns",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 16, 0);
                                    return b;
                                },
                                134},
                    DamageCase {"1001 columns",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 16, 1001);
                                    return b;
                                },
                                134},
                    DamageCase {"record size 0",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 14, 0);
                                    return b;
                                },
                                134},
                    DamageCase {"record size above 32767",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 14, 40000);
                                    return b;
                                },
                                134},
                    DamageCase {"16 index names",
                                [] {
                                    auto b = Level3();
                                    // The header has room for 15 entries; a sixteenth would start
                                    // at 695, inside the columns.
                                    Put16(b, 18, 16);
                                    return b;
                                },
                                134},
                    DamageCase {"index name longer than its entry",
                                [] {
                                    auto b = Level3();
                                    // Length byte of the first index name, whose entry holds 44
                                    // characters.
                                    b[20] = 45;
                                    return b;
                                },
                                134},
                    DamageCase {"column name longer than 40",
                                [] {
                                    auto b = Level3();
                                    b[697] = 41;
                                    return b;
                                },
                                134},
                    DamageCase {"widths above the record size",
                                [] {
                                    auto b = Level3();
                                    // The four widths still add up to 12.
                                    Put16(b, 14, 8);
                                    return b;
                                },
                                134},
                    DamageCase {"key column beyond the columns",
                                [] {
                                    auto b = Level3();
                                    Put16(b, 695 + 216 + 11, 9);
                                    return b;
                                },
                                134},
                    DamageCase {"header cut short", [] { return Level3().substr(0, 695 + 4 * 54 + 20); },
                                134},
                    DamageCase {"negative id in record 1",
                                [] {
                                    auto b = Level3();
                                    // The first record follows the header at 976, and its first
                                    // four bytes are the id, which becomes -1. The header is
                                    // intact here, and the code differs from that of a damaged
                                    // one.
                                    b.replace(695 + 4 * 54 + 11 + 54, 4, "\xFF\xFF\xFF\xFF");
                                    return b;
                                },
                                38},
                    DamageCase {"old Memo width",
                                [] {
                                    auto b = Level3();
                                    b[695 + 2 * 54 + 47] = ftMemo; // the third column: width - 1 is 1
                                    return b;
                                },
                                124},
                    DamageCase {"level-4 name length 0xFFFF",
                                [] {
                                    auto b = Level4();
                                    Put16(b, 2274, 0xFFFF);
                                    return b;
                                },
                                134},
                    DamageCase {"level-4 foreign key text beyond the file",
                                [] {
                                    auto b = Level4();
                                    // Counted back from the end: the 46-byte record, 3 action
                                    // bytes, "Parent" (12 bytes) with its 2-byte length, and "ID"
                                    // (4 bytes) with its own. This lands on the length of "ID",
                                    // and must be adjusted if the fixture's tail changes.
                                    const size_t at = b.size() - 46 - 3 - 2 * 6 - 2 - 2 * 2 - 2;
                                    Put16(b, at, 0xFFFF);
                                    return b;
                                },
                                134},
                    DamageCase {"level-4 default for column 0",
                                [] {
                                    auto b = Level4();
                                    // The pattern is the default count 1, column number 1, text
                                    // length 7 and the "@". The column number therefore lies at
                                    // offset 2, and 0 is invalid because columns count from 1.
                                    const size_t at = b.find(std::string("\x01\0\x01\0\x07\0@", 7));
                                    Put16(b, at + 2, 0);
                                    return b;
                                },
                                134}));
