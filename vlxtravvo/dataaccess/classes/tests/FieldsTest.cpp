// The field family: how each class reads and writes its buffer through the
// dataset, converts, checks ranges and reports what it cannot do.
#include "FieldsBlob.h"
#include "FieldsDateTime.h"
#include "FieldsNumeric.h"
#include "FieldsText.h"
#include "MemoryDataSet.h"
#include "SysDateFormat.h"
#include "SysDateTime.h"
#include "TStream.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Opens an empty dataset with columns of eleven types and starts a new record, so each test begins
// in insert state with null fields it may write. The column order matters: it decides FieldNo,
// Index and the column numbers passed to Stored.
class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.SetName("Data");
        data.DefineColumns({{"Code", Db::ftString, 5},
                            {"Wide", Db::ftWideString, 4},
                            {"Small", Db::ftSmallint},
                            {"Count", Db::ftInteger},
                            {"Big", Db::ftLargeint},
                            {"Amount", Db::ftFloat},
                            {"Flag", Db::ftBoolean},
                            {"Day", Db::ftDate},
                            {"Moment", Db::ftDateTime},
                            {"Memo", Db::ftMemo},
                            {"Hour", Db::ftTime}});
        data.Open();
        data.Append();
    }
    TField* F(const char* name) { return data.FieldByName(name); }
    // Runs the action and compares the complete message. FAIL returns from this helper alone, so
    // the calling test carries on with its next check.
    void ExpectError(const std::function<void()>& action, const char* message)
    {
        try {
            action();
            FAIL() << "no error, expected: " << message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }

    TMemoryDataSet data;
};

TEST_F(FieldsTest, DefaultFieldsHaveTheClassOfTheirType)
{
    EXPECT_NE(dynamic_cast<TStringField*>(F("Code")), nullptr);
    EXPECT_NE(dynamic_cast<TWideStringField*>(F("Wide")), nullptr);
    EXPECT_NE(dynamic_cast<TSmallintField*>(F("Small")), nullptr);
    EXPECT_NE(dynamic_cast<TLargeintField*>(F("Big")), nullptr);
    EXPECT_NE(dynamic_cast<TFloatField*>(F("Amount")), nullptr);
    EXPECT_NE(dynamic_cast<TBooleanField*>(F("Flag")), nullptr);
    EXPECT_NE(dynamic_cast<TDateField*>(F("Day")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(F("Memo")), nullptr);
    // Size counts characters and DataSize bytes with the terminating zero: 5 + 1 is 6 for Code,
    // and (4 + 1) * 2 is 10 for Wide.
    EXPECT_EQ(F("Code")->Size(), 5);
    EXPECT_EQ(F("Code")->DataSize(), 6);
    EXPECT_EQ(F("Wide")->DataSize(), 10);
    EXPECT_EQ(F("Moment")->DataSize(), 8);
    EXPECT_EQ(F("Day")->DataSize(), 4);
    EXPECT_EQ(F("Memo")->Offset(), 0) << "the first blob field";
    // FieldNo counts columns from one and Index counts fields from zero, so Hour, the eleventh,
    // has number 11, and Flag, the seventh, has index 6.
    EXPECT_EQ(F("Hour")->FieldNo(), 11);
    EXPECT_EQ(F("Flag")->Index(), 6);
    // A type without a field class gives a null pointer, which callers have to check for.
    EXPECT_EQ(DefaultFieldClass(Db::ftCursor), nullptr);
    EXPECT_STREQ(FieldTypeName(Db::ftWideString), "WideString");
}

TEST_F(FieldsTest, ValuesRoundTripThroughTheRecord)
{
    F("Code")->SetAsString("ABCDEFG");
    // Five characters for a field of four: the "!" is lost, as the reading below shows.
    F("Wide")->SetAsWideString(u"\u00e9t\u00e9s!");
    F("Small")->SetAsInteger(-32768);
    F("Count")->SetAsString("  42");
    F("Big")->SetAsLargeInt(int64_t(1) << 40);
    F("Amount")->SetAsFloat(1234.5);
    F("Flag")->SetAsString("t");
    F("Day")->SetAsString("07.03.2005");
    F("Moment")->SetAsDateTime(EncodeDate(2005, 3, 7) + EncodeTime(12, 34, 56, 789));
    F("Hour")->SetAsString("12:34:56.789");
    F("Memo")->SetAsString("line one\r\nline two");
    data.Post();

    // What the record holds: native buffers.
    EXPECT_EQ(data.Stored(0, 0).AsString(), "ABCDE") << "cut to the size";
    // A date is kept as the whole day number of its time stamp, not as a TDateTime.
    EXPECT_EQ(data.Stored(0, 7).AsInteger(), DateTimeToTimeStamp(EncodeDate(2005, 3, 7)).Date);
    // A date with time is kept as a count of milliseconds in a double, which is what preserves the
    // .789.
    EXPECT_DOUBLE_EQ(
        data.Stored(0, 8).AsDouble(),
        TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(2005, 3, 7) + EncodeTime(12, 34, 56, 789))));
    EXPECT_EQ(data.Stored(0, 9).AsString(), "line one\r\nline two");

    // And read back.
    EXPECT_EQ(F("Code")->AsString(), "ABCDE");
    EXPECT_EQ(F("Wide")->AsWideString(), u"\u00e9t\u00e9s");
    // The same text read as 8-bit: each accented letter becomes the one byte E9 of Windows-1252.
    EXPECT_EQ(F("Wide")->AsString(), "\xe9t\xe9s");
    EXPECT_EQ(F("Small")->AsInteger(), -32768);
    EXPECT_EQ(F("Count")->AsVariant().AsInteger(), 42);
    EXPECT_EQ(F("Big")->AsString(), "1099511627776");
    EXPECT_EQ(F("Amount")->AsString(), "1234.5");
    EXPECT_TRUE(F("Flag")->AsBoolean());
    // Written as "t", which is accepted as the beginning of True, and read back as the full word.
    EXPECT_EQ(F("Flag")->AsString(), "True");
    EXPECT_EQ(F("Day")->AsString(), "07.03.2005");
    EXPECT_DOUBLE_EQ(F("Day")->AsDateTime(), EncodeDate(2005, 3, 7));
    // The default text stops at seconds; the line below shows that the milliseconds are still in
    // the value.
    EXPECT_EQ(F("Moment")->AsString(), "07.03.2005 12:34:56");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", F("Moment")->AsDateTime()), "12:34:56.789");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", F("Hour")->AsDateTime()), "12:34:56.789");
    EXPECT_EQ(F("Memo")->AsString(), "line one\r\nline two");
    EXPECT_FALSE(F("Memo")->IsNull());
    EXPECT_EQ(F("Memo")->AsVariant().AsString(), "line one\r\nline two");
}

TEST_F(FieldsTest, NullsAndEmptyTexts)
{
    for (const char* name : {"Code", "Wide", "Count", "Amount", "Flag", "Day", "Memo"})
        EXPECT_TRUE(F(name)->IsNull()) << name;
    // A null reads as 0, an empty text or false, so IsNull or a null variant is needed to tell it
    // from a real value.
    EXPECT_EQ(F("Count")->AsInteger(), 0);
    EXPECT_EQ(F("Count")->AsString(), "");
    EXPECT_TRUE(F("Count")->AsVariant().IsNull());
    EXPECT_FALSE(F("Flag")->AsBoolean());

    F("Code")->SetAsString("");
    EXPECT_FALSE(F("Code")->IsNull()) << "an empty text is a string field's value";
    F("Wide")->SetAsWideString(u"");
    EXPECT_TRUE(F("Wide")->IsNull()) << "and null for a wide string field";
    F("Count")->SetAsInteger(3);
    // For a number field a blank text means no value, so the 3 written before is cleared.
    F("Count")->SetAsString(" ");
    EXPECT_TRUE(F("Count")->IsNull());
    F("Amount")->SetAsVariant(Variant::Null());
    EXPECT_TRUE(F("Amount")->IsNull());
    F("Memo")->SetAsString("x");
    EXPECT_TRUE(static_cast<TBlobField*>(F("Memo"))->Modified());
    F("Memo")->Clear();
    EXPECT_TRUE(F("Memo")->IsNull());
}

TEST_F(FieldsTest, FloatsAndDatesIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to; the
    // copy is used to restore the locale at the end.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // The German locale writes a decimal comma, so C library conversions that follow the locale
    // would stop at the point and read 0.
    F("Amount")->SetAsString("0.5");
    EXPECT_EQ(F("Amount")->AsString(), "0.5");
    F("Amount")->SetAsVariant(Variant("2.25"));
    EXPECT_DOUBLE_EQ(F("Amount")->AsFloat(), 2.25);
    F("Day")->SetAsString("1.2.2003");
    EXPECT_EQ(F("Day")->AsString(), "01.02.2003");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(FieldsTest, RangesConversionsAndAccessErrors)
{
    ExpectError([&] { F("Small")->SetAsInteger(40000); },
                "40000 is not a valid value for field 'Small'. The allowed range is -32768 to 32767");
    // 2 to the 33rd is 8589934592, too large for 32 bits; it must be refused rather than cut down
    // to its low half.
    ExpectError(
        [&] { F("Count")->SetAsLargeInt(int64_t(1) << 33); },
        "8589934592 is not a valid value for field 'Count'. The allowed range is -2147483648 to 2147483647");
    ExpectError([&] { F("Count")->SetAsString("12a"); }, "'12a' is not a valid integer value");
    ExpectError([&] { F("Flag")->SetAsString("maybe"); },
                "'maybe' is not a valid boolean value for field 'Flag'");
    ExpectError([&] { F("Count")->AsBoolean(); }, "Cannot access field 'Count' as type Boolean");
    ExpectError([&] { F("Day")->SetAsString("30.02.2005"); }, "'30.02.2005' is not a valid date");
    // The large value is legal for this field; it is reading it as a 32-bit integer that fails.
    F("Big")->SetAsLargeInt(int64_t(1) << 40);
    ExpectError(
        [&] { F("Big")->AsInteger(); },
        "1099511627776 is not a valid value for field 'Big'. The allowed range is -2147483648 to 2147483647");
    F("Amount")->SetAsFloat(2.5);
    EXPECT_EQ(F("Amount")->AsInteger(), 2) << "half to even";
    // 7.5 goes up to 8, the even neighbour, just as 2.5 went down to 2. Here the rounding happens
    // on writing, above it happened on reading.
    F("Count")->SetAsFloat(7.5);
    EXPECT_EQ(F("Count")->AsInteger(), 8);
    // Any beginning of False will do, in any case tried here: "fa" is enough.
    F("Flag")->SetAsString("fa");
    EXPECT_FALSE(F("Flag")->AsBoolean());
    F("Big")->SetAsVariant(Variant(int64_t(-5)));
    EXPECT_EQ(F("Big")->AsLargeInt(), -5);

    // Writing outside edit and insert is refused by the dataset.
    data.Cancel();
    ExpectError([&] { F("Count")->SetAsInteger(1); }, "Data: Dataset not in edit or insert mode");
    ExpectError([&] { F("Memo")->SetAsString("x"); }, "Data: Dataset not in edit or insert mode");
}

TEST_F(FieldsTest, ValidateSeesTheNewValueAndCanRefuseIt)
{
    std::vector<int32_t> seen;
    // Set before the handlers are attached, so 1 is missing from seen and not counted as a change.
    F("Count")->SetAsInteger(1);
    F("Count")->OnValidate = [&](TField* f) {
        // During OnValidate the field reads as the value about to be written. Throwing here leaves
        // the old value in the record and keeps OnChange from running: -1 is seen, but 5 stays and
        // changes is 1.
        seen.push_back(f->AsInteger());
        if (f->AsInteger() < 0)
            throw EDatabaseError("negative");
    };
    int changes = 0;
    F("Count")->OnChange = [&](TField*) { ++changes; };
    F("Count")->SetAsInteger(5);
    EXPECT_THROW(F("Count")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(seen, (std::vector<int32_t> {5, -1}));
    EXPECT_EQ(F("Count")->AsInteger(), 5) << "a refused value is not written";
    EXPECT_EQ(changes, 1);
}

TEST_F(FieldsTest, BlobStreamsAndBytes)
{
    auto* memo = static_cast<TBlobField*>(F("Memo"));
    TMemoryStream in;
    // The length is given outright because the data starts with a zero byte, which would end it as
    // a C string.
    in.WriteBuffer("\x00\x01\x02", 3);
    // The stream is not rewound after the write, and all three bytes are still expected in the
    // field.
    memo->LoadFromStream(in);
    EXPECT_EQ(memo->AsBytes(), (TBytes {0, 1, 2}));
    TMemoryStream out;
    memo->SaveToStream(out);
    EXPECT_EQ(out.AsString(), std::string("\x00\x01\x02", 3));
    memo->SetAsBytes({'o', 'k'});
    EXPECT_EQ(memo->AsString(), "ok");
}

TEST(Fields, BindingChecksNamesAndTypes)
{
    TMemoryDataSet data;
    data.SetName("T");
    data.DefineColumns({{"Age", Db::ftInteger}, {"Id", Db::ftAutoInc}});
    // A text field on an integer column can be attached while the dataset is closed; the mismatch
    // shows when Open binds the field to its column.
    auto* age = new TStringField(&data);
    age->SetFieldName("Age");
    age->SetDataSet(&data);
    try {
        data.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "T: Type mismatch for field 'Age', expecting: String actual: Integer");
    }
    EXPECT_FALSE(data.Active());
    // The mismatched field has to go, or the later Open would fail on it again.
    delete age;
    auto* id = new TIntegerField(&data);
    id->SetFieldName("Id");
    id->SetDataSet(&data); // an integer field may stand for an auto-increment column
    auto* twice = new TIntegerField(&data);
    // Names are compared without regard to case, so "id" clashes with "Id". The refused field
    // stays outside the dataset and does not hinder the Open below.
    twice->SetFieldName("id");
    EXPECT_THROW(twice->SetDataSet(&data), EDatabaseError); // "Duplicate field name 'id'"
    data.Open();
    // The number is the column's place in the table, so it is 2 although this is the dataset's
    // single field.
    EXPECT_EQ(id->FieldNo(), 2);
    EXPECT_THROW(id->SetSize(4), EDatabaseError); // the dataset is open
    EXPECT_THROW(id->SetDataSet(nullptr), EDatabaseError);
    data.Close();
    delete twice;
    // A field removed from an open dataset closes it.
    data.Open();
    // The field was the last one, so the count drops to zero along with the closing.
    delete id;
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(data.FieldCount(), 0);

    // A field without a dataset can be named and sized, but reading its value raises an error that
    // names the field.
    TStringField loose(nullptr);
    loose.SetFieldName("Loose");
    try {
        loose.AsString();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'Loose' has no dataset");
    }
    EXPECT_THROW(loose.SetSize(kMaxStringSize + 1), EDatabaseError);
    TGuidField guid(nullptr);
    // The size is set on construction, and no other is accepted afterwards.
    EXPECT_EQ(guid.Size(), 38);
    EXPECT_THROW(guid.SetSize(20), EDatabaseError);
}

} // namespace
