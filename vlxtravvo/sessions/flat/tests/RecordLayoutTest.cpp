// The records of the flat interface byte by byte: every field written
// through the struct lands at its offset, little-endian, and the text
// helpers always leave a terminating zero.
#include "VlxEngRecords.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kxLE;

namespace {

// Each test fills a record with recognisable values, copies its memory with Bytes and compares
// sizes and offsets with fixed numbers. The copy converts nothing, so gaps between fields and the
// byte order show as they are in memory. The size is asserted first because the reads after it use
// fixed offsets into the copy. TextAt and WideAt read the narrow and the wide texts.
template <typename T> std::vector<uint8_t> Bytes(const T& record)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

// Reads up to the first zero without checking the length, so a zero must follow within the bytes.
// A text that filled its array completely would run on into the next field.
std::string TextAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
}

// The offset counts bytes, not characters. Reading ends at a zero character or when fewer than two
// bytes are left.
std::u16string WideAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::u16string text;
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(GetU16(bytes.data() + i));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

} // namespace

TEST(RecordLayout, TableDescriptor)
{
    TVlxTableDescriptor d;
    VlxEngRecords::SetText(d.Name, "Items.dat");
    // Two different bytes make the order visible: 05 at offset 256, then 01 at 257.
    d.Level = 0x0105;
    VlxEngRecords::SetText(d.LanguageDriver, "ANSI");
    d.TableType = 3;
    d.Capacity = 0x01020304;
    const auto b = Bytes(d);
    ASSERT_EQ(b.size(), 268u);
    EXPECT_EQ(TextAt(b, 0), "Items.dat");
    EXPECT_EQ(b[256], 0x05);
    EXPECT_EQ(b[257], 0x01);
    // The array has four bytes, from 258 to 261, so "ANSI" loses its last letter to the zero.
    EXPECT_EQ(TextAt(b, 258), "ANS") << "three characters and the zero";
    EXPECT_EQ(b[262], 3);
    EXPECT_EQ(b[263], 0);
    EXPECT_EQ(GetI32(b.data() + 264), 0x01020304);
    EXPECT_EQ(b[264], 0x04);
}

TEST(RecordLayout, FieldSpec)
{
    TVlxFieldSpec s;
    s.Number = 7;
    // The name takes the 41 bytes from 2 to 42. Flags follows at 43, and its value of 1 shows that
    // the overlong text did not spill over.
    VlxEngRecords::SetText(s.Name, std::string(60, 'n'));
    s.Flags = 1;
    VlxEngRecords::SetText(s.Calculation, "Qty * 2");
    VlxEngRecords::SetText(s.TypeDetails, "Paris,Rome");
    s.Type = 18;
    s.Size = 300;
    s.Offset = 12;
    s.ByteSize = 602;
    const auto b = Bytes(s);
    ASSERT_EQ(b.size(), 568u);
    EXPECT_EQ(GetI16(b.data()), 7);
    EXPECT_EQ(TextAt(b, 2), std::string(40, 'n')) << "a name keeps 40 characters";
    EXPECT_EQ(b[43], 1);
    EXPECT_EQ(TextAt(b, 44), "Qty * 2");
    EXPECT_EQ(TextAt(b, 300), "Paris,Rome");
    EXPECT_EQ(GetI16(b.data() + 556), 18);
    // Type ends at 557 and Size starts at 560, a multiple of four, so two bytes lie unused between
    // them.
    EXPECT_EQ(GetI32(b.data() + 560), 300);
    EXPECT_EQ(GetI16(b.data() + 564), 12);
    EXPECT_EQ(GetI16(b.data() + 566), 602);
}

TEST(RecordLayout, KeySpecAndCheckRecord)
{
    TVlxKeySpec k;
    k.Kind = 1;
    VlxEngRecords::SetText(k.Name, "Primary");
    VlxEngRecords::SetText(k.Definition, "Name,-Qty");
    auto b = Bytes(k);
    // One byte for Kind, 41 for Name and 256 for Definition make 298.
    ASSERT_EQ(b.size(), 298u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(TextAt(b, 1), "Primary");
    EXPECT_EQ(TextAt(b, 42), "Name,-Qty");

    TVlxCheckRecord c;
    c.Reserved = -2;
    VlxEngRecords::SetText(c.Name, "Positive");
    VlxEngRecords::SetText(c.Condition, u"Qty > 0 \u20AC");
    b = Bytes(c);
    ASSERT_EQ(b.size(), 556u);
    EXPECT_EQ(GetI16(b.data()), -2);
    EXPECT_EQ(TextAt(b, 2), "Positive");
    // The name ends at 42, and this filler byte puts the two-byte characters of Condition at the
    // even offset 44.
    EXPECT_EQ(b[43], 0);
    EXPECT_EQ(WideAt(b, 44), u"Qty > 0 \u20AC") << "UTF-16LE from 44";
    // "Qty > 0 " has eight characters, so the euro sign U+20AC starts at 44 + 16 = 60, low byte
    // first.
    EXPECT_EQ(b[44 + 2 * 8], 0xAC);
    EXPECT_EQ(b[44 + 2 * 8 + 1], 0x20);
}

TEST(RecordLayout, ForeignKeyRecord)
{
    TVlxForeignKeyRecord f;
    VlxEngRecords::SetText(f.Name, "ByOwner");
    VlxEngRecords::SetText(f.ParentTable, "Owners");
    VlxEngRecords::SetText(f.ParentColumns, "Id");
    VlxEngRecords::SetText(f.ChildColumns, "Owner");
    f.Reserved = 9;
    f.UpdateAction = 3;
    f.DeleteAction = 1;
    const auto b = Bytes(f);
    // The texts take 41, 45, 256 and 256 bytes, which puts the three two-byte numbers at 598 and
    // the end at 604.
    ASSERT_EQ(b.size(), 604u);
    EXPECT_EQ(TextAt(b, 0), "ByOwner");
    EXPECT_EQ(TextAt(b, 41), "Owners");
    EXPECT_EQ(TextAt(b, 86), "Id");
    EXPECT_EQ(TextAt(b, 342), "Owner");
    EXPECT_EQ(GetI16(b.data() + 598), 9);
    EXPECT_EQ(GetI16(b.data() + 600), 3);
    EXPECT_EQ(GetI16(b.data() + 602), 1);
}

TEST(RecordLayout, FulltextRecords)
{
    TVlxFulltextIndexRecord i;
    VlxEngRecords::SetText(i.Name, "words");
    VlxEngRecords::SetText(i.FieldList, "Name,Note");
    VlxEngRecords::SetText(i.Dictionary, "Dict");
    auto b = Bytes(i);
    ASSERT_EQ(b.size(), 1106u);
    EXPECT_EQ(TextAt(b, 0), "words");
    EXPECT_EQ(TextAt(b, 41), "Name,Note");
    EXPECT_EQ(TextAt(b, 1065), "Dict");

    TVlxFulltextSearchRecord s;
    VlxEngRecords::SetText(s.IndexTable, u"Items");
    // Element 1 stays zero, so the text read from element 0 ends after "A" and "B" has to be read
    // from its own offset.
    s.RelationTables[0] = u'A';
    s.RelationTables[2] = u'B';
    VlxEngRecords::SetText(s.SearchText, u"lamp");
    b = Bytes(s);
    ASSERT_EQ(b.size(), 1636u);
    EXPECT_EQ(WideAt(b, 0), u"Items");
    // Offsets in this record are counted in characters and doubled: IndexTable takes 45,
    // RelationTables the next 256, and SearchText starts at 301.
    EXPECT_EQ(WideAt(b, 45 * 2), u"A");
    EXPECT_EQ(WideAt(b, 47 * 2), u"B");
    EXPECT_EQ(WideAt(b, 301 * 2), u"lamp");
}

TEST(RecordLayout, ConnectionRecordAndDatabaseInfo)
{
    TVlxConnectionRecord c;
    VlxEngRecords::SetText(c.FirstName, "AUTO");
    VlxEngRecords::SetText(c.PrivateDirectory, std::string(200, 'p'));
    c.ConnectionId = 0x7FFFFFFE;
    VlxEngRecords::SetText(c.UserName, "Undefined");
    VlxEngRecords::SetText(c.FurtherText, "more");
    auto b = Bytes(c);
    ASSERT_EQ(b.size(), 692u);
    EXPECT_EQ(TextAt(b, 0), "AUTO");
    EXPECT_EQ(TextAt(b, 257), std::string(127, 'p')) << "127 characters and the zero";
    // Three filler bytes bring ConnectionId to 388, a multiple of four. The combined value is zero
    // only if each of them is.
    EXPECT_EQ(b[385] | b[386] | b[387], 0);
    EXPECT_EQ(GetI32(b.data() + 388), 0x7FFFFFFE);
    EXPECT_EQ(TextAt(b, 392), "Undefined");
    EXPECT_EQ(TextAt(b, 433), "more");
    EXPECT_EQ(b[690] | b[691], 0);

    TVlxDatabaseInfo info;
    info.Catalogue = 1;
    info.DefaultEncryption = 2;
    b = Bytes(info);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(GetI16(b.data()), 1);
    EXPECT_EQ(GetI16(b.data() + 2), 2);
}

TEST(RecordLayout, TextsReadFromCallersStopAtTheArraysEnd)
{
    TVlxKeySpec k;
    // The array is filled to its last byte, so only its length can end the text.
    std::memset(k.Name, 'x', sizeof(k.Name));
    EXPECT_EQ(VlxEngRecords::Text(k.Name), std::string(41, 'x')) << "no zero: the whole array, never beyond";
    TVlxCheckRecord c;
    for (char16_t& ch : c.Condition)
        ch = u'y';
    // The size counts characters: 256 of them fill the 512 bytes of Condition.
    EXPECT_EQ(VlxEngRecords::Text(c.Condition).size(), 256u);
}
