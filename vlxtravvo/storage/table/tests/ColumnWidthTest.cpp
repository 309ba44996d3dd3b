// Column types and field widths that disagree: every header form refuses
// them (134), plain and enciphered, and the field readers and writers never
// leave the field they are given, whatever width they are handed.
#include "ByteFixtures.h"
#include "DataFileSupport.h"

#include "VlxCrypt.h"
#include "VlxFields.h"
#include "VlxTableHeader14.h"
#include "VlxTableHeader5.h"

namespace {

struct WidthCase {
    int32_t level;
    uint8_t mode;
    uint8_t stored; // the column's type as the table was made
    uint32_t flags;
    uint8_t claimed; // the type one changed byte makes of it
    bool opens;      // the width still holds the claimed type's value
};

std::u16string PasswordFor(uint8_t mode)
{
    return mode == temNone ? u"" : (mode == temClassic ? u"Access;1234" : u"pw");
}

std::string CaseName(const testing::TestParamInfo<WidthCase>& info)
{
    const WidthCase& c = info.param;
    return "Level" + std::to_string(c.level) + (c.mode == temNone ? "Plain" : "Enciphered") + "Type"
        + std::to_string(c.stored) + "As" + std::to_string(c.claimed);
}

// Where the second column's type lies in a header of levels 1 to 4.
size_t SecondTypeOffset(const std::string& bytes, int32_t level)
{
    switch (level) {
    case 1:
        return 75 + 46 + 45; // low four bits; the old flags above them
    case 2:
        return 691 + 46 + 45;
    case 3:
        return 695 + 54 + 47;
    default: {
        // Name (String8), width - 1, type, flags; an Int16 column has no more.
        size_t at = 2274;
        at += 2 + size_t(Le16(bytes, at)) + 2 + 1 + 4;
        return at + 2 + size_t(Le16(bytes, at)) + 2;
    }
    }
}

class HeaderWidths : public DataFileTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(HeaderWidths, ATypeThatDoesNotFitItsWidthIsRefused)
{
    const WidthCase& c = GetParam();
    {
        auto file = NewFile("t.dat", c.level);
        file->EncryptionMode = c.mode;
        file->Password = PasswordFor(c.mode);
        ASSERT_EQ(file->AddColumn("Lead", ftInt16, 0, 0, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Victim", c.stored, 0, c.flags, "", u""), 0);
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        std::string record(file->RecordSize, '\x5A');
        ASSERT_EQ(file->AppendRecord(record.data()), 1);
        ASSERT_EQ(file->Flush(), 0);
        ASSERT_EQ(file->Close(), 0);
    }
    std::string bytes = Bytes("t.dat");
    const size_t at = SecondTypeOffset(bytes, c.level);
    ASSERT_EQ(uint8_t(bytes[at]) & (c.level <= 2 ? 0x0F : 0xFF), c.stored);
    bytes[at] = char(c.level <= 2 ? (uint8_t(bytes[at]) & 0xF0) | c.claimed : c.claimed);
    fs->DeleteFile("t.dat");
    Write("t.dat", bytes);

    auto file = NewFile("t.dat", c.level);
    file->Password = PasswordFor(c.mode);
    const int32_t code = EngineCode([&] { file->Open(true, false, nullptr, nullptr); });
    if (!c.opens) {
        EXPECT_EQ(code, 134);
        EXPECT_FALSE(file->IsOpen());
        return;
    }
    ASSERT_EQ(code, 0);
    TColumnDefinition victim;
    file->GetColumnDefinition(2, victim);
    EXPECT_EQ(victim.Type, c.claimed);
    std::vector<uint8_t> record(file->RecordSize);
    EXPECT_EQ(file->ReadRecord(1, record.data()), 0);
}

constexpr uint32_t Null = cfNullAllowed;

INSTANTIATE_TEST_SUITE_P(OldLevels, HeaderWidths,
                         testing::Values(
                             // Char (1 byte) as a Float (a 6-byte real at level 1, 8 bytes at 2) or a Date.
                             WidthCase {1, temNone, ftChar, 0, ftFloat, false},
                             WidthCase {1, temClassic, ftChar, 0, ftDate, false},
                             WidthCase {1, temNone, ftInt16, Null, ftFloat, false},
                             WidthCase {1, temNone, ftChar, 0, ftByte, true},
                             WidthCase {2, temNone, ftChar, 0, ftDate, false},
                             WidthCase {2, temClassic, ftChar, 0, ftFloat, false},
                             WidthCase {2, temNone, ftInt16, Null, ftDate, false},
                             WidthCase {2, temClassic, ftChar, 0, ftBoolean, true},
                             // A LongInt with its flag byte (5 bytes) as a DateTime, an Int64, a
                             // Guid or a Float; a Date still fits. (Level 4 keeps to types whose
                             // column record has no further fields.)
                             WidthCase {3, temNone, ftLongInt, Null, ftDateTime, false},
                             WidthCase {3, temClassic, ftLongInt, Null, ftInt64, false},
                             WidthCase {3, temNone, ftLongInt, Null, ftGuid, false},
                             WidthCase {3, temClassic, ftLongInt, Null, ftFloat, false},
                             WidthCase {3, temNone, ftChar, 0, ftDate, false},
                             WidthCase {3, temClassic, ftLongInt, Null, ftDate, true},
                             WidthCase {4, temNone, ftLongInt, Null, ftDateTime, false},
                             WidthCase {4, temBlowfish, ftLongInt, Null, ftInt64, false},
                             WidthCase {4, temRijndael, ftLongInt, Null, ftGuid, false},
                             WidthCase {4, temNone, ftChar, Null, ftLongInt, false},
                             WidthCase {4, temBlowfish, ftChar, 0, ftDate, false},
                             WidthCase {4, temNone, ftLongInt, Null, ftDate, true}),
                         CaseName);

// Level 5: the column's type is changed inside the definition block, which is
// deciphered, changed and enciphered again with the table's own cipher.
TEST(HeaderWidths5, ATypeThatDoesNotFitItsWidthIsRefused)
{
    struct Case {
        uint8_t mode;
        uint8_t claimed;
        bool opens;
    } cases[] = {{temNone, ftDateTime, false},
                 {temRijndael, ftGuid, false},
                 {temBlowfish, ftFloat, false},
                 {temNone, ftInt64, false},
                 {temRijndael, ftDate, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.claimed));
        TVlxTableHeaderData data;
        data.EncryptionMode = c.mode;
        TColumnDefinition victim;
        victim.Name = "Victim";
        victim.Type = ftLongInt;
        victim.Width = 4; // with its flag byte
        victim.TypeDetail = 2;
        victim.Flags = cfNullAllowed | cfFlagByte;
        victim.ColumnNo = 1;
        data.Columns.push_back(victim);
        data.Fixed.RecordSize = 5;
        data.Fixed.Capacity = 100;
        std::unique_ptr<TVlxEncryption> cipher;
        const std::u16string password = PasswordFor(c.mode);
        std::string bytes = VlxDataFile::WriteHeader5(data, password, cipher, "t.dat");
        ASSERT_TRUE(cipher);

        const size_t block = 4529;
        const int32_t length = Le32(bytes, 4525);
        cipher->Decrypt(&bytes[block], length);
        // Verification block, password text, language driver (empty), capacity
        // and record size, the empty key names, the column count.
        const size_t columnCount = block + 82 + 82 + 2 + 12 + 2;
        ASSERT_EQ(Le16(bytes, columnCount), 1);
        ASSERT_EQ(uint8_t(bytes[columnCount + 2]), ftLongInt);
        bytes[columnCount + 2] = char(c.claimed);
        cipher->Encrypt(&bytes[block], length);

        TVlxTableHeaderData read;
        std::unique_ptr<TVlxEncryption> readCipher;
        const int32_t code = EngineCode([&] {
            VlxDataFile::ReadHeader5(bytes, int64_t(bytes.size()), password, read, readCipher, "t.dat");
        });
        EXPECT_EQ(code, c.opens ? 0 : 134);
        if (c.opens) {
            ASSERT_EQ(read.Columns.size(), 1u);
            EXPECT_EQ(read.Columns[0].Type, c.claimed);
        }
    }
}

// The writers of both header forms refuse a definition that would not read back.
TEST(HeaderWidths5, WritersRefuseTypesThatDoNotFitTheirWidths)
{
    for (int32_t level : {2, 4, 5}) {
        SCOPED_TRACE(level);
        TVlxTableHeaderData data;
        data.Fixed.Level = level;
        TColumnDefinition column;
        column.Name = "Stamp";
        column.Type = ftDateTime;
        column.Width = 4;
        column.ColumnNo = 1;
        data.Columns.push_back(column);
        data.Fixed.RecordSize = 5;
        data.Fixed.Capacity = 100;
        std::unique_ptr<TVlxEncryption> cipher;
        const int32_t code = EngineCode([&] {
            if (level == 5)
                VlxDataFile::WriteHeader5(data, u"", cipher, "t.dat");
            else
                VlxDataFile::WriteHeader(data, u"", cipher, "t.dat");
        });
        EXPECT_EQ(code, 3);
    }
}

// Every reader and writer, handed a field narrower than its value, stays
// inside it: the buffer is exactly the field (AddressSanitizer sees any byte
// beyond), the reader answers null and the writer stores at most a null flag.
TEST(FieldBounds, NarrowFieldsAreNeverLeft)
{
    struct Access {
        const char* name;
        int32_t needs; // value bytes
        std::function<bool(const uint8_t*, int32_t, bool)> read;
        std::function<void(uint8_t*, int32_t, bool)> write;
    };
    const Access accesses[] = {
        {"Char", 1,
         [](const uint8_t* r, int32_t w, bool o) {
             char v;
             return GetFieldChar(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldChar(r, 0, w, false, 'x', 5, o); }},
        {"Int16", 2,
         [](const uint8_t* r, int32_t w, bool o) {
             int16_t v;
             return GetFieldSmallInt(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldSmallInt(r, 0, w, false, 7, 5, o); }},
        {"LongInt", 4,
         [](const uint8_t* r, int32_t w, bool o) {
             int32_t v;
             return GetFieldInteger(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldInteger(r, 0, w, false, 7, 5, o); }},
        {"Int64", 8,
         [](const uint8_t* r, int32_t w, bool o) {
             int64_t v;
             return GetFieldInt64(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldInt64(r, 0, w, false, 7, 5, o); }},
        {"Float", 8,
         [](const uint8_t* r, int32_t w, bool o) {
             double v;
             return GetFieldFloat(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldFloat(r, 0, w, false, 1.5, 5, o); }},
        {"Real48", 6,
         [](const uint8_t* r, int32_t w, bool o) {
             double v;
             return GetFieldFloat(r, 0, w, v, 1, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldFloat(r, 0, w, false, 1.5, 1, o); }},
        {"Guid", 16,
         [](const uint8_t* r, int32_t w, bool o) {
             TGUID v;
             return GetFieldGuid(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) {
             SetFieldGuid(r, 0, w, false, TGUID {1, 2, 3, {4}}, 5, o);
         }},
        {"DateTime", 8,
         [](const uint8_t* r, int32_t w, bool o) {
             TVlxTimeStamp v;
             return GetFieldTimeStamp(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) {
             SetFieldTimeStamp(r, 0, w, false, TVlxTimeStamp {1, 2}, 5, o);
         }},
        {"Byte", 1,
         [](const uint8_t* r, int32_t w, bool o) {
             uint8_t v;
             return GetFieldByte(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldByte(r, 0, w, false, 7, 5, o); }},
        {"Enum", 1,
         [](const uint8_t* r, int32_t w, bool o) {
             uint8_t v;
             return GetFieldEnum(r, 0, w, v, 5, o);
         },
         [](uint8_t* r, int32_t w, bool o) { SetFieldByte(r, 0, w, false, 2, 5, o); }},
    };
    for (const Access& a : accesses) {
        for (const bool option : {false, true}) {
            for (int32_t width = 0; width < a.needs + (option ? 1 : 0); ++width) {
                SCOPED_TRACE(std::string(a.name) + " width " + std::to_string(width)
                             + (option ? " flagged" : ""));
                auto field = std::make_unique<uint8_t[]>(size_t(width));
                std::fill_n(field.get(), width, uint8_t(0x5A));
                EXPECT_FALSE(a.read(field.get(), width, option));
                a.write(field.get(), width, option);
                if (option && width > 0) {
                    EXPECT_EQ(field[size_t(width) - 1], 0) << "stored as null";
                }
            }
        }
    }
    // Link fields carry no flag byte; the option only says that 0 is null.
    for (int32_t width = 0; width < 4; ++width) {
        auto field = std::make_unique<uint8_t[]>(size_t(width));
        int32_t value = 9;
        EXPECT_FALSE(GetFieldLink(field.get(), 0, width, value, 5, false));
        EXPECT_EQ(value, 0);
        SetFieldLink(field.get(), 0, width, false, 7, 5, false);
    }
}

} // namespace
