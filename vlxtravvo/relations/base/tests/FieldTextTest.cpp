// Field values to text and back through the relation, for every column type
// at the current and the old table levels, with and without null indicator.
#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One column of every type, in this order.
const std::vector<int16_t> kTypes
    = {ftChar,    ftString,   ftInt16,      ftFloat,    ftByte,  ftBoolean,  ftDate,
       ftMemo,    ftEnum,     ftRecordId,   ftLink,     ftBlob,  ftRelation, ftTime,
       ftLongInt, ftDateTime, ftWideString, ftWideMemo, ftInt64, ftGuid};

// Columns count from 1 in the order Make adds them, which is the order of kTypes, so the number is
// the index plus one: ftChar gives 1, ftInt16, third in the list, gives 3.
int32_t ColumnOf(int16_t type)
{
    for (size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i] == type)
            return static_cast<int32_t>(i) + 1;
    // 0 lies outside the numbers from 1 up, so a type missing from kTypes cannot be mistaken for a
    // column.
    return 0;
}

// Builds the column definition whose class fits the type. The name is "c" and the number of the
// type, and FailuresNameTheTextAndTheType relies on it when it expects "c2" for the Int16 column.
std::unique_ptr<TVlxColumnDef> MakeColumn(int16_t type, int32_t flags)
{
    const std::string name = "c" + std::to_string(type);
    switch (type) {
    case ftChar:
        return std::make_unique<TVlxStringColumnDef>(name, 1, flags, type);
    // Ten characters: the case "abcdefghijKL" comes back as "abcdefghij". The wide string below
    // has eight, so "abcdefghij" is cut to "abcdefgh" there.
    case ftString:
        return std::make_unique<TVlxStringColumnDef>(name, 10, flags, type);
    case ftWideString:
        return std::make_unique<TVlxStringColumnDef>(name, 8, flags, type);
    case ftFloat:
        // Two decimals, which is why "3.14159" reads back as "3.14" and "-2" as "-2.00".
        return std::make_unique<TVlxNumberColumnDef>(name, 2, flags, type);
    case ftTime:
        return std::make_unique<TVlxTimeColumnDef>(name, 4, flags, type);
    case ftEnum:
        // Ordinals count from 1 along this list: red 1, green 2, blue 3. Ordinal 0 is left for an
        // Enum without a value, so reordering the names changes what the tests expect.
        return std::make_unique<TVlxEnumColumnDef>(name, std::vector<std::string> {"red", "green", "blue"},
                                                   flags, type);
    case ftRecordId:
        return std::make_unique<TVlxRecordIdColumnDef>(name, "", flags, type);
    case ftLink:
    case ftRelation:
        return std::make_unique<TVlxAdlColumnDef>(name, "Other", flags, type);
    default:
        return std::make_unique<TVlxColumnDef>(name, flags, type);
    }
}

// A valid text for each type.
std::string Seed(int16_t type)
{
    // The seed is stored before the text under test. A refused text then has a real value it must
    // leave alone, and an empty text has a value to clear.
    switch (type) {
    case ftEnum:
        // One character is taken as the ordinal itself, so code 1 stands for "red".
        return std::string(1, '\x01');
    case ftGuid:
        return "{00000000-0000-0000-0000-000000000007}";
    case ftDate:
        return "1.1.2000";
    case ftTime:
        return "01:00";
    case ftDateTime:
        return "1.1.2000_01:00";
    case ftBoolean:
        return "Ja";
    default:
        // Memo, Blob and Relation columns get this text too. Nothing is stored for them, yet the
        // call has to return 0, or the assertion on the seed would end the test.
        return "7";
    }
}

// The relation gets the addresses of the services and of the folder's file system. Both are
// fixture members, so they outlive the relations, which are local to the test bodies.
class FieldText : public ::testing::Test {
protected:
    // Creates and opens a relation with one column for each entry of kTypes, so that ColumnOf
    // finds them. The caller owns the result.
    std::unique_ptr<TVlxMemoryRelation> Make(int16_t level, bool nullIndicator)
    {
        // The level is part of the file name, so relations of two levels can be open side by side,
        // as in OldLevelsStoreTheirOwnForms.
        auto relation = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(),
                                                             "T" + std::to_string(level) + ".dat", level);
        // NULL is accepted in both variants; only the indicator byte in the record comes and goes.
        const int32_t flags = nullIndicator ? cdfNullIndicator | cdfAcceptsNull : cdfAcceptsNull;
        for (int16_t type : kTypes) {
            auto column = MakeColumn(type, flags);
            // The size set here includes the indicator byte: 6 without it, 7 with it. It has to be
            // set before the column is moved into the relation below.
            if (type == ftFloat && level < 2) // the 6-byte real of the oldest tables
                column->SetSize(static_cast<int16_t>(6 + (nullIndicator ? 1 : 0)));
            relation->AddColumn(std::move(column));
        }
        // EXPECT and not ASSERT, because the fatal assertions of GoogleTest only compile in
        // functions returning void.
        EXPECT_EQ(relation->OpenRelation(8), 0);
        return relation;
    }

    TVlxTestFolder folder;
    TVlxServices services {1};
};

// One text to store and what must come of it. Rows that succeed leave out the result and get 0;
// rows with nullptr carry the negative code, which is compared with both the return value and the
// error number kept by the services.
struct TextCase {
    int16_t type;
    const char* text;
    const char* expected; // the text read back, or nullptr for a failure
    int32_t result = 0;
};

TEST_F(FieldText, RoundTripsOfEveryType)
{
    // The literals with umlauts are split before the "e" because a hex escape takes every hex
    // digit that follows, and "\xdfe" would be one number too large for a char. An unreadable text
    // gives -55, except for a Boolean, which has its own code -56; a number that reads well but
    // does not fit gives -43. A fraction is rounded for an Int16 but refused for an Int64, as
    // "12.5" and "1.5" show.
    const std::vector<TextCase> cases = {
        {ftChar, "x", "x"},
        {ftString, "hello", "hello"},
        {ftString, "abcdefghijKL", "abcdefghij"}, // cut to the column
        {ftString,
         "Gr\xfc\xdf"
         "e",
         "Gr\xfc\xdf"
         "e"},
        {ftInt16, "-123", "-123"},
        {ftInt16, "12.5", "12"}, // rounded half to even
        {ftInt16, "13.5", "14"},
        {ftInt16, "-32768", "-32768"},
        {ftFloat, "3.14159", "3.14"},
        {ftFloat, "-2", "-2.00"},
        {ftByte, "255", "255"},
        {ftBoolean, "Ja", "True"},
        {ftBoolean, "true", "True"},
        {ftBoolean, "TRUE", "True"},
        {ftBoolean, "True", "True"},
        {ftBoolean, "nein", "False"},
        {ftBoolean, "False", "False"},
        {ftDate, "24.12.2023", "24.12.2023"},
        {ftDate, "24.12.2023_12:00:00.001", "25.12.2023"}, // after noon: the next day
        {ftDate, "24.12.2023_12:00:00.000", "24.12.2023"},
        {ftDate, "31.12.2023_18:00", "01.01.2024"},
        {ftMemo, "text", ""}, // nothing is stored
        {ftEnum, "green", "green"},
        {ftEnum, "\x03", "blue"},
        {ftRecordId, "42", "42"},
        {ftLink, "7", "7"},
        {ftBlob, "data", ""},
        {ftRelation, "a/b", ""},
        {ftTime, "13:45:30.250", "13:45:30.250"},
        {ftTime, "07:05", "07:05:00.000"},
        {ftLongInt, "-2147483648", "-2147483648"},
        {ftLongInt, "2147483647", "2147483647"},
        {ftDateTime, "24.12.2023_13:45:30.250", "24.12.2023_13:45:30.250"},
        {ftWideString,
         "Gr\xfc\xdf"
         "e",
         "Gr\xfc\xdf"
         "e"},
        {ftWideString, "abcdefghij", "abcdefgh"},
        {ftInt64, "-9223372036854775808", "-9223372036854775808"},
        // Whole numbers in every written form.
        {ftLongInt, "007", "7"},
        {ftLongInt, "-0", "0"},
        {ftLongInt, " 12 ", "12"},
        {ftLongInt, "+12", "12"},
        {ftLongInt, "1e3", "1000"},
        {ftInt64, "-999999999999999", "-999999999999999"},
        {ftInt64, "1234567890123456", "1234567890123456"},
        {ftGuid, "{0123abcd-4567-89ef-fedc-ba9876543210}", "{0123ABCD-4567-89EF-FEDC-BA9876543210}"},
        // Texts the type cannot read.
        {ftLongInt, "12abc", nullptr, -55},
        {ftLongInt, "-", nullptr, -55},
        {ftLongInt, "--5", nullptr, -55},
        {ftLongInt, "5-", nullptr, -55},
        {ftInt16, "x", nullptr, -55},
        {ftFloat, "1,5", nullptr, -55},
        {ftBoolean, "1", nullptr, -56},
        {ftBoolean, "yes", nullptr, -56},
        {ftDate, "someday", nullptr, -55},
        {ftTime, "noon", nullptr, -55},
        {ftEnum, "purple", nullptr, -55},
        {ftInt64, "1.5", nullptr, -55},
        {ftGuid, "{0123}", nullptr, -55},
        // Numbers beyond the column's range.
        {ftInt16, "40000", nullptr, -43},
        {ftInt16, "-32769", nullptr, -43},
        {ftByte, "256", nullptr, -43},
        {ftByte, "-1", nullptr, -43},
        {ftLongInt, "2147483648", nullptr, -43},
        {ftRecordId, "1e12", nullptr, -43},
    };
    // The same expected texts hold for each level and for both indicator settings, so differences
    // in storage, such as the 6-byte real or the OEM characters of level 1, must not show in the
    // text.
    for (int16_t level : {4, 3, 1}) {
        for (bool nullIndicator : {false, true}) {
            auto relation = Make(level, nullIndicator);
            for (const TextCase& c : cases) {
                SCOPED_TRACE(std::string("level ") + std::to_string(level) + (nullIndicator ? " null " : " ")
                             + VlxColumnDefs::TypeName(c.type) + " \"" + c.text + "\"");
                const int32_t column = ColumnOf(c.type);
                // A new record for each case, so that no case depends on what an earlier one
                // stored.
                std::vector<uint8_t> record = relation->NewRecord();
                ASSERT_EQ(relation->SetFieldText(record.data(), column, false, Seed(c.type)), 0);
                // The copy holds the entire record after seeding, so the comparison below also
                // notices a write into a neighbouring field.
                const std::vector<uint8_t> before = record;
                EXPECT_EQ(relation->SetFieldText(record.data(), column, false, c.text), c.result);
                std::string text;
                // The return value is not checked here: a memo without a reference returns false,
                // and its row still expects the empty text.
                relation->GetFieldAsText(record.data(), column, text);
                if (c.expected != nullptr) {
                    EXPECT_EQ(text, c.expected);
                    std::u16string wide;
                    relation->GetFieldAsWideText(record.data(), column, wide);
                    // The wide reading must equal the ANSI text converted, so byte 0xFC has to
                    // arrive as U+00FC and not as a raw copy of some stored form.
                    EXPECT_EQ(wide, AnsiToWide(c.expected));
                } else {
                    EXPECT_EQ(record, before); // a failure leaves the field as it was
                    EXPECT_EQ(services.ErrorNumber(), c.result);
                }
            }
        }
    }
}

TEST_F(FieldText, FailuresNameTheTextAndTheType)
{
    auto relation = Make(4, false);
    std::vector<uint8_t> record = relation->NewRecord();
    EXPECT_EQ(relation->SetFieldText(record.data(), ColumnOf(ftLongInt), false, "12abc"), -55);
    // The error text joins the refused input and the type name, so the user sees both what was
    // read and what it should have become.
    EXPECT_EQ(services.ErrorText(), "12abc -> LongInt");
    // A Boolean names the words it takes.
    EXPECT_EQ(relation->SetFieldText(record.data(), ColumnOf(ftBoolean), false, "yes"), -56);
    EXPECT_EQ(services.GetErrorMessage(), "\"True\" or \"False\" expected");
    EXPECT_EQ(relation->SetFieldText(record.data(), ColumnOf(ftInt16), false, "40000"), -43);
    // A range error names the column instead of the text; "c2" is the name MakeColumn gave the
    // Int16 column.
    EXPECT_EQ(services.ErrorText(), "c2");
    EXPECT_EQ(services.GetErrorMessage(), "The value is outside the allowed range");
}

TEST_F(FieldText, NoTextIsNoValue)
{
    // Both settings must accept the empty text with result 0. Only the one with an indicator also
    // fixes what is read afterwards.
    for (bool nullIndicator : {false, true}) {
        auto relation = Make(4, nullIndicator);
        std::vector<uint8_t> record = relation->NewRecord();
        for (int16_t type :
             {ftInt16, ftFloat, ftDate, ftTime, ftDateTime, ftLongInt, ftInt64, ftGuid, ftBoolean}) {
            const int32_t column = ColumnOf(type);
            // Without this value a NULL read below could simply be the state of a new record and
            // would prove nothing about the empty text.
            ASSERT_EQ(relation->SetFieldText(record.data(), column, false, Seed(type)), 0);
            EXPECT_EQ(relation->SetFieldText(record.data(), column, false, ""), 0);
            TVlxVariant value;
            relation->GetFieldValue(record.data(), column, value);
            std::string text;
            relation->GetFieldAsText(record.data(), column, text);
            // The indicator can mark absence for each of the listed types, so value and text are
            // both checked. Without it the outcome depends on the type and is left open here.
            if (nullIndicator) {
                EXPECT_TRUE(VlxVariant::IsNull(value)) << type;
                EXPECT_EQ(text, "") << type;
            }
        }
        // Texts stay texts; an Enum gets ordinal 0.
        EXPECT_EQ(relation->SetFieldText(record.data(), ColumnOf(ftString), false, ""), 0);
        // Starts as "x" so that a call which leaves the text alone would be noticed.
        std::string text = "x";
        EXPECT_TRUE(relation->GetFieldAsText(record.data(), ColumnOf(ftString), text)); // a value, empty
        EXPECT_EQ(text, "");
        EXPECT_EQ(relation->SetFieldText(record.data(), ColumnOf(ftEnum), false, ""), 0);
        // 9 is no ordinal of this Enum, so the 0 expected below must come from the record.
        uint8_t ordinal = 9;
        relation->GetByte(record.data(), ColumnOf(ftEnum), ordinal);
        EXPECT_EQ(ordinal, 0);
    }
}

TEST_F(FieldText, EnumOrdinalsGivenAsCharacters)
{
    auto relation = Make(4, false);
    std::vector<uint8_t> record = relation->NewRecord();
    const int32_t column = ColumnOf(ftEnum);
    uint8_t ordinal = 0;
    // The byte is stored as 255 although the Enum has three names: a single character is not
    // checked against the list. The failure only shows when the ordinal is read as text.
    ASSERT_EQ(relation->SetFieldText(record.data(), column, false, std::string(1, '\xff')), 0);
    relation->GetByte(record.data(), column, ordinal);
    EXPECT_EQ(ordinal, 255);
    std::string text = "x";
    EXPECT_FALSE(relation->GetFieldAsText(record.data(), column, text)); // no value has ordinal 255
    // The string holds one zero character and is not empty, so it goes in as ordinal 0 given as a
    // character.
    ASSERT_EQ(relation->SetFieldText(record.data(), column, false, std::string(1, '\0')), 0);
    relation->GetByte(record.data(), column, ordinal);
    EXPECT_EQ(ordinal, 0);
    EXPECT_EQ(relation->GetEnumText(column, 2), "green");
    // An ordinal past the last name gives an empty text; with three names, 4 is the first such
    // ordinal.
    EXPECT_EQ(relation->GetEnumText(column, 4), "");
}

TEST_F(FieldText, OldLevelsStoreTheirOwnForms)
{
    auto old = Make(1, false);
    auto current = Make(4, false);
    std::vector<uint8_t> a = old->NewRecord();
    std::vector<uint8_t> b = current->NewRecord();
    const int32_t text = ColumnOf(ftString);
    ASSERT_EQ(old->SetFieldText(a.data(), text, false, "\xfc"), 0);
    ASSERT_EQ(current->SetFieldText(b.data(), text, false, "\xfc"), 0);
    // The characters begin one byte into the field, hence the offset plus 1. The same input byte
    // 0xFC is stored as 0x81 here and unchanged at level 4.
    EXPECT_EQ(a[old->GetColumnOffset(text) + 1], 0x81); // the OEM character set below level 2
    EXPECT_EQ(b[current->GetColumnOffset(text) + 1], 0xFC);
    const int32_t real = ColumnOf(ftFloat);
    EXPECT_EQ(old->GetColumnSize(real), 6); // the 6-byte real
    EXPECT_EQ(current->GetColumnSize(real), 8);
    ASSERT_EQ(old->SetFieldText(a.data(), real, false, "1.5"), 0);
    uint8_t expected[6];
    // 1.5 is exact in binary, so both real forms hold it without rounding and the bytes can be
    // compared directly.
    VlxFields::DoubleToReal48(1.5, expected);
    EXPECT_EQ(std::memcmp(a.data() + old->GetColumnOffset(real), expected, 6), 0);
}

TEST_F(FieldText, MemosAndBlobsReadThroughTheirReferences)
{
    auto relation = Make(4, false);
    std::vector<uint8_t> record = relation->NewRecord();
    const int32_t memo = ColumnOf(ftMemo);
    const int32_t blob = ColumnOf(ftBlob);
    const int32_t wide = ColumnOf(ftWideMemo);
    std::string text;
    // Without a reference the two ways of reading differ: the field has no text and returns false,
    // while ReadMemoField succeeds with an empty one.
    EXPECT_FALSE(relation->GetFieldAsText(record.data(), memo, text));
    EXPECT_EQ(relation->ReadMemoField(record.data(), memo, 1, 10, text), 0);
    EXPECT_EQ(text, "");
    ASSERT_EQ(relation->WriteMemo(record.data(), memo, "a memo text"), 0);
    // The length 6 is passed because the zero byte would otherwise end the string after one
    // character. The first two bytes, 07 00, come back below as blob type 7, and they count
    // towards the size of 6.
    ASSERT_EQ(relation->WriteBlob(record.data(), blob, std::string("\x07\x00rest", 6)), 0);
    ASSERT_EQ(relation->WriteWideMemo(record.data(), wide, u"wide"), 0);
    EXPECT_TRUE(relation->GetFieldAsText(record.data(), memo, text));
    // The text of a memo or blob field is only a marker that something is there; the content comes
    // from the Read routines.
    EXPECT_EQ(text, "Memo");
    EXPECT_TRUE(relation->GetFieldAsText(record.data(), blob, text));
    EXPECT_EQ(text, "Blob");
    // Positions count from 1: in "a memo text" the third character is the "m", and four characters
    // from there give "memo".
    EXPECT_EQ(relation->ReadMemoField(record.data(), memo, 3, 4, text), 0);
    EXPECT_EQ(text, "memo");
    EXPECT_EQ(relation->GetMemoFieldLength(record.data(), memo), 11);
    EXPECT_EQ(relation->GetBlobFieldSize(record.data(), blob), 6);
    EXPECT_EQ(relation->GetBlobFieldType(record.data(), blob), 7);
    std::u16string wideText;
    EXPECT_EQ(relation->ReadWideMemoField(record.data(), wide, wideText), 0);
    EXPECT_EQ(wideText, u"wide");
}

TEST_F(FieldText, RecordIds)
{
    auto relation = Make(4, true);
    std::vector<uint8_t> record = relation->NewRecord();
    int32_t id = 0;
    ASSERT_EQ(relation->SetRecordId(record.data(), 17), 0);
    EXPECT_EQ(relation->GetRecordId(record.data(), id), 4);
    EXPECT_EQ(id, 17);
    // Storing 0 is no error. The relation was made with null indicators so that the id can be
    // stored as absent.
    ASSERT_EQ(relation->SetRecordId(record.data(), 0), 0);
    TVlxVariant value;
    relation->GetFieldValue(record.data(), ColumnOf(ftRecordId), value);
    EXPECT_TRUE(VlxVariant::IsNull(value)); // ids below 1 are stored as NULL
    ASSERT_EQ(relation->SetRecordId(record.data(), 5), 0);
    ASSERT_GT(relation->Append(record), 0);
    EXPECT_EQ(relation->GetRecordIdOfRecord(1), 5);
    // Only one record was appended. The error code comes back in place of the id, and since ids
    // start at 1, a negative result can be told apart by its sign.
    EXPECT_EQ(relation->GetRecordIdOfRecord(2), -19);

    auto plain = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Plain.dat", 4);
    plain->AddColumn(std::make_unique<TVlxColumnDef>("n", 0, ftLongInt));
    ASSERT_EQ(plain->OpenRelation(8), 0);
    std::vector<uint8_t> other = plain->NewRecord();
    EXPECT_EQ(plain->GetRecordId(other.data(), id), -1);
    // The variable still held 17 from the first reading, so this shows that the output is
    // overwritten even when there is no id column.
    EXPECT_EQ(id, INT32_MIN);
    EXPECT_EQ(plain->SetRecordId(other.data(), 3), -1);
    // This table has no record 1 either, but the missing column is what gets reported.
    EXPECT_EQ(plain->GetRecordIdOfRecord(1), -64);
    EXPECT_EQ(services.GetErrorMessage(), "Table has no record id column");
}

} // namespace
