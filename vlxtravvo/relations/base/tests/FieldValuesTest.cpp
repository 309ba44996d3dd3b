// Field values as engine values and in the external forms of the flat
// interface.
#include "SysUnicode.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values are the column numbers, counted from 1, so the order must match the AddColumn calls
// in SetUp one for one. A column added in the middle has to be added in both places, or the later
// names address the wrong fields.
enum Column : int32_t {
    cChar = 1,
    cText,
    cShort,
    cReal,
    cByte,
    cFlag,
    cDate,
    cMemo,
    cColor,
    cId,
    cLink,
    cBlob,
    cTime,
    cLong,
    cStamp,
    cWide,
    cBig,
    cGuid,
    cPrice, // Float with a null indicator, NULL not accepted
    cCount, // LongInt with a null indicator accepting NULL
};

// GoogleTest builds a new fixture for each test, so every test starts with its own relation and a
// new record. The tests work on the shared record directly and make further records where they
// need an untouched one.
class FieldValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        relation = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Values.dat", 4);
        // These columns accept NULL but have no indicator byte. Only Price and Count at the end
        // have one.
        const int32_t n = cdfAcceptsNull;
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Char", 1, n, ftChar));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Text", 12, n, ftString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Short", n, ftInt16));
        // Three decimals, seen in texts such as "2.500" and "1234.000".
        relation->AddColumn(std::make_unique<TVlxNumberColumnDef>("Real", 3, n, ftFloat));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Byte", n, ftByte));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Flag", n, ftBoolean));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Date", n, ftDate));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Memo", n, ftMemo));
        relation->AddColumn(std::make_unique<TVlxEnumColumnDef>(
            "Color", std::vector<std::string> {"red", "green", "blue"}, n, ftEnum));
        relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", n, ftRecordId));
        relation->AddColumn(std::make_unique<TVlxAdlColumnDef>("Link", "Other", n, ftLink));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Blob", n, ftBlob));
        relation->AddColumn(std::make_unique<TVlxTimeColumnDef>("Time", 4, n, ftTime));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Long", n, ftLongInt));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Stamp", n, ftDateTime));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Wide", 6, n, ftWideString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Big", n, ftInt64));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Guid", n, ftGuid));
        // An indicator without the flag that accepts NULL: the field reads as NULL in a new
        // record, but storing NULL is refused with -47.
        relation->AddColumn(std::make_unique<TVlxNumberColumnDef>("Price", 2, cdfNullIndicator, ftFloat));
        relation->AddColumn(
            std::make_unique<TVlxColumnDef>("Count", cdfNullIndicator | cdfAcceptsNull, ftLongInt));
        ASSERT_EQ(relation->OpenRelation(8), 0);
        record = relation->NewRecord();
    }

    // Drops the return value of the reading, so a field without a value simply gives an empty
    // text, as for Count after NULL was stored.
    std::string Text(int32_t column)
    {
        std::string text;
        relation->GetFieldAsText(record.data(), column, text);
        return text;
    }

    // Members are destroyed in reverse order, so the relation goes before the services and the
    // folder whose addresses it was given. Keep it declared after them.
    TVlxTestFolder folder;
    TVlxServices services {1};
    std::unique_ptr<TVlxMemoryRelation> relation;
    std::vector<uint8_t> record;
};

// Takes 64 bits so that numbers just past a column's range, such as 2147483648 for a LongInt,
// reach the column intact and are refused there.
TVlxVariant Int(int64_t n)
{
    TVlxVariant v;
    VlxVariant::SetInteger(v, false, n);
    return v;
}

TVlxVariant Real(double x)
{
    TVlxVariant v;
    VlxVariant::SetFloat(v, false, vtFloat, x);
    return v;
}

// Takes UTF-16, so characters outside Latin-1 can be given as well, such as the euro sign for the
// Wide column.
TVlxVariant Str(const std::u16string& text)
{
    TVlxVariant v;
    VlxVariant::SetString(v, text, false);
    return v;
}

TVlxVariant Null()
{
    TVlxVariant v;
    VlxVariant::SetNull(v);
    return v;
}

TEST_F(FieldValues, ValuesOfEveryTypeReadBackAsStored)
{
    TVlxVariant date;
    // 29 February exists only because 2024 is a leap year, so a wrong day count would show up as
    // another date.
    VlxVariant::SetDate(date, VlxDate::DateToDayNumber(VlxDate::EncodeDate(2024, 2, 29)));
    TVlxVariant time;
    // 3723004 ms are 3600000 + 120000 + 3000 + 4, that is 01:02:03.004.
    VlxVariant::SetTime(time, VlxDate::MilliSecondsToTime(3723004));
    TVlxVariant stamp;
    // 86399999 is the last millisecond of a day, here also the last of a year; any rounding up
    // would carry into 2000.
    VlxVariant::SetTimeStamp(stamp, VlxDate::MakeTimeStamp(VlxDate::EncodeDate(1999, 12, 31), 86399999));
    struct Case {
        int32_t column;
        TVlxVariant value;
        const char* text;
    };
    // Several rows store into a column by way of another kind of value, so conversion is tested
    // along with storage. The text column gives ANSI characters: the euro sign arrives as byte
    // 0x80. An Enum takes either a name or an ordinal from 1, so 2 is "green". 41.5 becomes 42.
    const std::vector<Case> cases = {
        {cChar, Str(u"q"), "q"},
        {cText, Str(u"Gr\u00fc\u00dfe"),
         "Gr\xfc\xdf"
         "e"},
        {cShort, Int(-32768), "-32768"},
        {cReal, Real(2.5), "2.500"},
        {cReal, Int(3), "3.000"},   // an integer into a real
        {cShort, Real(41.5), "42"}, // a real into an integer, rounded
        {cByte, Int(255), "255"},
        {cFlag, Int(1), "True"},
        {cDate, date, "29.02.2024"},
        {cColor, Str(u"blue"), "blue"},
        {cColor, Int(2), "green"},
        {cId, Int(99), "99"},
        {cLink, Int(12), "12"},
        {cTime, time, "01:02:03.004"},
        {cLong, Str(u"123"), "123"}, // a text into a number
        {cStamp, stamp, "31.12.1999_23:59:59.999"},
        {cWide, Str(u"\u20ac1"),
         "\x80"
         "1"},
        {cBig, Int(INT64_MIN), "-9223372036854775808"},
        {cGuid, Str(u"{0123ABCD-4567-89EF-FEDC-BA9876543210}"), "{0123ABCD-4567-89EF-FEDC-BA9876543210}"},
        {cText, Int(17), "17"}, // a number into a text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(relation->GetColumnName(c.column) + " " + c.text);
        ASSERT_EQ(relation->SetFieldValue(record.data(), c.column, c.value), 0);
        EXPECT_EQ(Text(c.column), c.text);
        TVlxVariant back;
        // The value read may be of another kind than the one stored: a GUID comes back as a string
        // and a Boolean as an integer. Storing it again must still give the same text.
        relation->GetFieldValue(record.data(), c.column, back);
        ASSERT_EQ(relation->SetFieldValue(record.data(), c.column, back), 0); // the read value stores again
        EXPECT_EQ(Text(c.column), c.text);
    }

    TVlxVariant value;
    relation->GetFieldValue(record.data(), cDate, value);
    EXPECT_EQ(value.Tag, vtDate);
    relation->GetFieldValue(record.data(), cGuid, value);
    EXPECT_EQ(value.Tag, vtString);
    relation->GetFieldValue(record.data(), cText, value);
    EXPECT_EQ(value.Tag, vtString);
    relation->GetFieldValue(record.data(), cFlag, value);
    EXPECT_EQ(value.Tag, vtInteger);

    // The shared record was filled by the cases above, so absence needs a record of its own.
    std::vector<uint8_t> empty = relation->NewRecord();
    for (int32_t column : {cDate, cStamp, cPrice, cCount}) {
        relation->GetFieldValue(empty.data(), column, value);
        EXPECT_TRUE(VlxVariant::IsNull(value)) << column; // a zero date and absent values read as NULL
    }
}

TEST_F(FieldValues, RefusedValuesLeaveTheFieldAsItWas)
{
    // The fields get values that differ from those of a new record, so that a refused store which
    // cleared them would change the bytes compared below. Price needs one in particular, because
    // its case stores NULL.
    ASSERT_EQ(relation->SetFieldValue(record.data(), cShort, Int(5)), 0);
    ASSERT_EQ(relation->SetFieldValue(record.data(), cByte, Int(6)), 0);
    ASSERT_EQ(relation->SetFieldValue(record.data(), cLong, Int(7)), 0);
    ASSERT_EQ(relation->SetFieldValue(record.data(), cPrice, Real(8)), 0);
    const std::vector<uint8_t> before = record;
    struct Case {
        int32_t column;
        TVlxVariant value;
        int32_t result;
        const char* message;
    };
    // The integers lie just past the limits where possible: -32769 and 256 are one step outside
    // Int16 and Byte, 2147483648 and -2147483649 one step outside LongInt. Engine values have
    // codes of their own: "12abc" gives -44 here but -55 through SetFieldText, and an unknown Enum
    // name gives -50 instead of -55. Rows with nullptr leave the message unchecked.
    const std::vector<Case> cases = {
        {cShort, Int(40000), -43, "The value is outside the allowed range"},
        {cShort, Int(-32769), -43, "The value is outside the allowed range"},
        {cByte, Int(256), -43, "The value is outside the allowed range"},
        {cLong, Int(2147483648LL), -43, "The value is outside the allowed range"},
        {cLong, Int(-2147483649LL), -43, "The value is outside the allowed range"},
        {cLong, Real(1e10), -43, "The value is outside the allowed range"},
        {cPrice, Null(), -47, "\"Price\" does not accept NULL values"},
        {cColor, Str(u"purple"), -50, nullptr},
        {cLong, Str(u"12abc"), -44, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(relation->GetColumnName(c.column));
        EXPECT_EQ(relation->SetFieldValue(record.data(), c.column, c.value), c.result);
        // Compares the entire record, so damage to a neighbouring field is noticed too.
        EXPECT_EQ(record, before);
        EXPECT_EQ(services.ErrorNumber(), c.result);
        if (c.message) {
            EXPECT_EQ(services.GetErrorMessage(), c.message);
        }
    }
    // This is the error text left by the last case, a string stored into a LongInt. A row added
    // after it would change what is found here.
    EXPECT_EQ(services.ErrorText(), "String->Integer");

    // NULL where the column accepts it.
    ASSERT_EQ(relation->SetFieldValue(record.data(), cCount, Int(3)), 0);
    EXPECT_EQ(relation->SetFieldValue(record.data(), cCount, Null()), 0);
    EXPECT_EQ(Text(cCount), "");
    // Memos and blobs are written through their own routines.
    EXPECT_EQ(relation->SetFieldValue(record.data(), cMemo, Str(u"x")), 0);
    // The store above reported success, yet the reference is still 0: for a memo, SetFieldValue
    // returns 0 without writing anything.
    EXPECT_EQ(relation->GetBlobRef(record.data(), cMemo), 0);
}

TEST_F(FieldValues, TypeRules)
{
    // Which column types can take values of another table's columns.
    const std::vector<int16_t> texts = {ftChar, ftString, ftMemo, ftWideString, ftWideMemo};
    // The integer types are interchangeable even where the target is narrower, such as Byte from
    // Int64. The rule looks at types alone; whether a particular number fits is decided when it is
    // copied, as CopiesFromAnotherRelation shows with -43.
    const std::vector<int16_t> integers = {ftInt16, ftByte, ftEnum, ftRecordId, ftLink, ftLongInt, ftInt64};
    for (int16_t target : texts) {
        for (int16_t source : texts)
            EXPECT_TRUE(TVlxRelation::AreTypesCompatible(target, source)) << target << " " << source;
        EXPECT_FALSE(TVlxRelation::AreTypesCompatible(target, ftLongInt));
    }
    for (int16_t target : integers) {
        for (int16_t source : integers)
            EXPECT_TRUE(TVlxRelation::AreTypesCompatible(target, source)) << target << " " << source;
        // The target comes first in the call, and the rule is not symmetric: a Float takes an
        // integer, but an integer type does not take a Float.
        EXPECT_FALSE(TVlxRelation::AreTypesCompatible(target, ftFloat));
        EXPECT_FALSE(TVlxRelation::AreTypesCompatible(target, ftString));
    }
    for (int16_t source : {ftInt16, ftFloat, ftByte, ftRecordId, ftLink, ftLongInt, ftInt64})
        EXPECT_TRUE(TVlxRelation::AreTypesCompatible(ftFloat, source)) << source;
    // An Enum counts as an integer among the integer types, but its ordinal is not accepted as a
    // Float.
    EXPECT_FALSE(TVlxRelation::AreTypesCompatible(ftFloat, ftEnum));
    // Each of these types matches itself and does not take a LongInt.
    for (int16_t own : {ftBoolean, ftDate, ftBlob, ftTime, ftDateTime, ftGuid}) {
        EXPECT_TRUE(TVlxRelation::AreTypesCompatible(own, own));
        EXPECT_FALSE(TVlxRelation::AreTypesCompatible(own, ftLongInt));
    }
    // A Relation column has no compatible source, not even another Relation column.
    EXPECT_FALSE(TVlxRelation::AreTypesCompatible(ftRelation, ftRelation));

    // This rule sets the column type against the kind of an engine value. It is stricter than
    // SetFieldValue: a String does not take an integer here, although the integer 17 is stored
    // into Text as "17" in ValuesOfEveryTypeReadBackAsStored.
    EXPECT_TRUE(relation->CanAssignType(ftEnum, vtString));
    EXPECT_TRUE(relation->CanAssignType(ftLink, vtString));
    EXPECT_TRUE(relation->CanAssignType(ftRelation, vtString));
    EXPECT_TRUE(relation->CanAssignType(ftLongInt, vtInteger));
    EXPECT_TRUE(relation->CanAssignType(ftFloat, vtInteger));
    EXPECT_TRUE(relation->CanAssignType(ftString, vtString));
    EXPECT_FALSE(relation->CanAssignType(ftString, vtInteger));
    EXPECT_FALSE(relation->CanAssignType(ftDate, vtString));
}

TEST_F(FieldValues, CopiesFromAnotherRelation)
{
    // The source has other columns at other positions, so a copy must use the source's column
    // definition for reading and the own column number for writing.
    auto source = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Source.dat", 4);
    source->AddColumn(std::make_unique<TVlxColumnDef>("Count", 0, ftLongInt)); // no null indicator
    source->AddColumn(std::make_unique<TVlxColumnDef>("Short", 0, ftInt16));
    source->AddColumn(std::make_unique<TVlxStringColumnDef>("Text", 12, 0, ftString));
    ASSERT_EQ(source->OpenRelation(8), 0);
    std::vector<uint8_t> row = source->NewRecord();
    source->SetInt32(row.data(), 1, 77);
    source->SetInt16(row.data(), 2, 1234);
    source->SetString(row.data(), 3, "copied");

    EXPECT_EQ(relation->CopyFieldFrom(row.data(), *source->GetColumnDef(1), cCount, record.data(), 4), 0);
    EXPECT_EQ(Text(cCount), "77"); // the same value bytes; present since the source has no indicator
    // An Int16 into a Float cannot be a copy of bytes; 1234 is converted and then shown with the
    // three decimals of Real.
    EXPECT_EQ(relation->CopyFieldFrom(row.data(), *source->GetColumnDef(2), cReal, record.data(), 4), 0);
    EXPECT_EQ(Text(cReal), "1234.000"); // through a value
    EXPECT_EQ(relation->CopyFieldFrom(row.data(), *source->GetColumnDef(3), cText, record.data(), 4), 0);
    EXPECT_EQ(Text(cText), "copied");
    // The types are compatible, but 1234 does not fit into a Byte, so the copy itself is refused.
    EXPECT_EQ(relation->CopyFieldFrom(row.data(), *source->GetColumnDef(2), cByte, record.data(), 4), -43);
}

// ---------------------------------------------------------------- external forms

TEST_F(FieldValues, GuidAsCountedWideText)
{
    ASSERT_EQ(relation->SetFieldText(record.data(), cGuid, false, "{0123ABCD-4567-89EF-FEDC-BA9876543210}"),
              0);
    const std::vector<uint8_t> before = record;
    // The form needs 2 bytes for the count and 38 * 2 for the characters, 78 in all. The two bytes
    // left over show whether anything is written past the end.
    uint8_t out[80];
    std::memset(out, 0xEE, sizeof out);
    bool present = false;
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cGuid, present, sizeof out, out, 5), 0);
    EXPECT_TRUE(present);
    // The count is in characters, not bytes, and takes the first 16 bits with the low byte first.
    EXPECT_EQ(kxLE::GetU16(out), 38);
    std::u16string text;
    for (int i = 0; i < 38; ++i)
        text += static_cast<char16_t>(kxLE::GetU16(out + 2 + 2 * i));
    EXPECT_EQ(text, u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(out[78], 0xEE);
    // Reading a field must not change the record.
    EXPECT_EQ(record, before);

    // Cut to what a smaller buffer holds; nothing written beyond it.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cGuid, present, 12, out, 5), 0);
    // Of 12 bytes, 2 go to the count and the other 10 hold 5 characters. They end at byte 11, so
    // byte 12 must still have the fill value.
    EXPECT_EQ(kxLE::GetU16(out), 5);
    EXPECT_EQ(out[12], 0xEE);

    std::vector<uint8_t> other = relation->NewRecord();
    // The buffer still holds the shortened text from above. Only its leading count says how long
    // it is, since SetFieldAsType is given no buffer length.
    ASSERT_EQ(relation->SetFieldAsType(other.data(), cGuid, false, out, 5), -14); // 5 characters are no GUID
    // Read again in full length, because the buffer was shortened on purpose; the complete text
    // must then store.
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cGuid, present, sizeof out, out, 5), 0);
    ASSERT_EQ(relation->SetFieldAsType(other.data(), cGuid, false, out, 5), 0);
    std::string back;
    relation->GetFieldAsText(other.data(), cGuid, back);
    EXPECT_EQ(back, "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
}

TEST_F(FieldValues, BlobWithoutReference)
{
    char out[16];
    // Starts as true so that the false expected below must have been set by the call.
    bool present = true;
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cBlob, present, sizeof out, out, 3), 0);
    // An empty blob field is still a successful reading with result 0. Only the spelling of the
    // marker and the flag tell it from a filled one: "(Blob)" without a reference, "(BLOB)" with
    // one.
    EXPECT_STREQ(out, "(Blob)");
    EXPECT_FALSE(present);
    ASSERT_EQ(relation->WriteBlob(record.data(), cBlob, "data"), 0);
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cBlob, present, sizeof out, out, 3), 0);
    EXPECT_STREQ(out, "(BLOB)");
    EXPECT_TRUE(present);
}

TEST_F(FieldValues, FormsOfEachType)
{
    ASSERT_EQ(relation->SetFieldText(record.data(), cChar, false, "Z"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cText, false, "abcdef"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cShort, false, "-7"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cReal, false, "2.25"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cFlag, false, "True"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cDate, false, "2.1.1900"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cColor, false, "green"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cId, false, "31"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cTime, false, "18:00:00.000"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cStamp, false, "3.1.1900_06:30:15.000"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cWide, false, "wide"), 0);
    // Chosen to exceed 32 bits, so that the integer form and the text form give different numbers
    // below.
    ASSERT_EQ(relation->SetFieldText(record.data(), cBig, false, "-5000000000"), 0);

    bool present = false;
    // Form 1 writes a 32-bit integer. The start value -999 is no expected result, so a call that
    // writes nothing is noticed.
    auto asInt = [&](int32_t column) {
        int32_t n = -999;
        EXPECT_EQ(relation->GetFieldAsType(record.data(), column, present, 4, &n, 1), 0) << column;
        return n;
    };
    // Form 2 writes an 8-byte double, with the same start value as a check.
    auto asDouble = [&](int32_t column) {
        double x = -999;
        EXPECT_EQ(relation->GetFieldAsType(record.data(), column, present, 8, &x, 2), 0) << column;
        return x;
    };
    // Form 3 is a text ending in a zero byte; form 4 has its length in the first byte and no
    // terminator to rely on. The length byte is read as unsigned because char may be signed. The
    // default length equals the array, so callers may only pass less.
    auto asText = [&](int32_t column, int32_t form, int32_t length = 64) {
        char out[64] = {};
        EXPECT_EQ(relation->GetFieldAsType(record.data(), column, present, length, out, form), 0) << column;
        return form == 4 ? std::string(out + 1, static_cast<uint8_t>(out[0])) : std::string(out);
    };
    // A Char gives its character code as a number.
    EXPECT_EQ(asInt(cChar), 'Z');
    EXPECT_EQ(asInt(cShort), -7);
    EXPECT_EQ(asInt(cFlag), 1);
    // As an integer a date keeps its encoded form, while as a double it becomes a day count; the
    // two numbers are not interchangeable.
    EXPECT_EQ(asInt(cDate), VlxDate::EncodeDate(1900, 1, 2));
    EXPECT_EQ(asInt(cColor), 2);
    EXPECT_EQ(asInt(cTime), 18 * 3600000);
    // Only the low 32 bits are returned and no range error is raised: -5000000000 comes out as
    // -705032704.
    EXPECT_EQ(asInt(cBig), static_cast<int32_t>(static_cast<uint32_t>(-5000000000LL)));
    EXPECT_DOUBLE_EQ(asDouble(cReal), 2.25);
    EXPECT_DOUBLE_EQ(asDouble(cDate), 3.0); // days since 30.12.1899
    // A time as a double is the fraction of a day: 18 of 24 hours make 0.75.
    EXPECT_DOUBLE_EQ(asDouble(cTime), 0.75);
    // 3.1.1900 is day 4, and 06:30:15 are 23415 of 86400 seconds, about 0.271. The sum is compared
    // with a tolerance because that fraction is not exact in binary.
    EXPECT_NEAR(asDouble(cStamp), 4.0 + (6.5 * 3600 + 15) / 86400, 1e-9);
    EXPECT_DOUBLE_EQ(asDouble(cId), 31);
    EXPECT_EQ(asText(cText, 3), "abcdef");
    EXPECT_EQ(asText(cText, 3, 4), "abc"); // cut to the buffer
    EXPECT_EQ(asText(cText, 4, 3), "ab");
    // The two text forms differ for a Float: form 3 writes 15 decimals, form 4 the number of
    // decimals of the column.
    EXPECT_EQ(asText(cReal, 3), "2.250000000000000");
    EXPECT_EQ(asText(cReal, 4), "2.250");
    EXPECT_EQ(asText(cFlag, 3), "True");
    EXPECT_EQ(asText(cDate, 4), "02.01.1900");
    EXPECT_EQ(asText(cColor, 3), "green");
    EXPECT_EQ(asText(cId, 4), "31");
    EXPECT_EQ(asText(cTime, 3), "18:00:00.000");
    // This form stops at the minutes, so the 15 seconds stored above are dropped.
    // FormsStoreWhatTheyRead leaves out the text forms of this column for that reason.
    EXPECT_EQ(asText(cStamp, 3), "03.01.1900_06:30");
    EXPECT_EQ(asText(cWide, 3), "wide");
    EXPECT_EQ(asText(cBig, 4), "-5000000000");

    char16_t wide[8];
    std::memset(wide, 0x55, sizeof wide);
    // The length 8 is in bytes and covers half of the array. A wide string comes with a terminator
    // in this form, while a GUID comes with a count in front.
    ASSERT_EQ(relation->GetFieldAsType(record.data(), cWide, present, 8, wide, 5), 0);
    EXPECT_EQ(std::u16string(wide), u"wi"); // (8 / 2 - 2) characters and the terminator
    // Two characters and the terminator fill elements 0 to 2; element 3 keeps the fill pattern
    // although it still lies within the 8 bytes.
    EXPECT_EQ(wide[3], 0x5555);

    // Forms a type does not have, and buffers too small for a fixed form.
    char out[16];
    // Form 3 is refused for a record id although form 4 works for the same column, as tested
    // above.
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cId, present, sizeof out, out, 3), -14);
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cText, present, sizeof out, out, 1), -14);
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cGuid, present, sizeof out, out, 2), -14);
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cShort, present, sizeof out, out, 9), -14);
    // In this line and the next the buffer has only 4 bytes. Numbers are not cut the way texts
    // are: a form that does not fit is refused with the same code as a form the type lacks.
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cBig, present, 4, out, 6), -14);
    EXPECT_EQ(relation->GetFieldAsType(record.data(), cReal, present, 4, out, 2), -14);
    // The message belongs to the last call, the Float read into 4 bytes, and therefore names that
    // column.
    EXPECT_EQ(services.GetErrorMessage(), "\"Real\" is not a data field");
}

TEST_F(FieldValues, FormsStoreWhatTheyRead)
{
    std::vector<uint8_t> copy = relation->NewRecord();
    ASSERT_EQ(relation->SetFieldText(record.data(), cText, false, "round trip"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cShort, false, "-300"), 0);
    // -0.125 is exact in binary and in three decimals, so neither the double nor the text form can
    // lose anything.
    ASSERT_EQ(relation->SetFieldText(record.data(), cReal, false, "-0.125"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cDate, false, "29.2.2000"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cColor, false, "blue"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cTime, false, "23:59:59.999"), 0);
    // The time is exactly noon, so the double form ends in .5 and comes back without rounding.
    ASSERT_EQ(relation->SetFieldText(record.data(), cStamp, false, "1.3.2000_12:00:00.000"), 0);
    ASSERT_EQ(relation->SetFieldText(record.data(), cWide, false, "w\xe4rts"), 0);
    // The largest Int64. Its low 32 bits are all ones, so form 1 would read as -1; this is why
    // that form is left out below.
    ASSERT_EQ(relation->SetFieldText(record.data(), cBig, false, "9223372036854775807"), 0);
    for (int32_t column : {cText, cShort, cReal, cDate, cColor, cTime, cStamp, cWide, cBig}) {
        for (int32_t form : {0, 1, 2, 3, 4, 5}) {
            uint8_t buffer[300] = {};
            bool present = false;
            // A form the type does not have is refused by the reading and passed over, so the loop
            // covers the forms each column offers without a table of them. FormsOfEachType names
            // the expected ones.
            if (relation->GetFieldAsType(record.data(), column, present, sizeof buffer, buffer, form) != 0)
                continue;
            if ((column == cStamp && (form == 3 || form == 4)) || (column == cBig && form == 1))
                continue; // the text form holds minutes only, the integer form 32 bits
            // The target starts as a new record, so equal texts mean that the value travelled
            // through the buffer.
            std::vector<uint8_t> target = relation->NewRecord();
            ASSERT_EQ(relation->SetFieldAsType(target.data(), column, false, buffer, form), 0)
                << relation->GetColumnName(column) << " form " << form;
            std::string a, b;
            relation->GetFieldAsText(record.data(), column, a);
            relation->GetFieldAsText(target.data(), column, b);
            EXPECT_EQ(a, b) << relation->GetColumnName(column) << " form " << form;
        }
    }
    // Texts that do not read as the type, numbers beyond it, NULL.
    EXPECT_EQ(relation->SetFieldAsType(copy.data(), cShort, false, "12abc", 3), -14);
    // Texts refused in an external form give -14, whatever the type, where SetFieldText answers
    // -55 for the same words.
    EXPECT_EQ(relation->SetFieldAsType(copy.data(), cColor, false, "purple", 3), -14);
    // 70000 is too large for an Int16, whose limit is 32767, but fits a LongInt. The same buffer
    // therefore serves for a range error, for a type without this form, and for a store that
    // succeeds.
    const int32_t big = 70000;
    EXPECT_EQ(relation->SetFieldAsType(copy.data(), cShort, false, &big, 1), -43);
    EXPECT_EQ(relation->SetFieldAsType(copy.data(), cMemo, false, &big, 1), -14);
    ASSERT_EQ(relation->SetFieldAsType(copy.data(), cCount, false, &big, 1), 0);
    // The LongInt takes four bytes, so its indicator is the byte at offset 4: 1 means a value is
    // present, 0 means NULL.
    EXPECT_EQ(copy[relation->GetColumnOffset(cCount) + 4], 1); // the indicator after the value
    // With the NULL argument set, a null pointer is accepted as the buffer. Count allows NULL, so
    // the call succeeds and the indicator goes back to 0.
    ASSERT_EQ(relation->SetFieldAsType(copy.data(), cCount, true, nullptr, 1), 0);
    EXPECT_EQ(copy[relation->GetColumnOffset(cCount) + 4], 0);
}

} // namespace
