// Field values of every engine data type through the engine dataset: set
// through the fields, posted, read back by a fresh dataset and by the
// storage's vlxstore tool; nulls, enumerations, time precisions, date-times
// outside the calendar, wide strings, memos, blobs and wide memos through
// blob streams.
#include "DataSetTestSupport.h"

#include "StoreToolRun.h"
#include "SysDateTime.h"

#include <cmath>
#include <fstream>

using namespace dstest;

namespace {

// Fixture for the value tests: it gives each test a new table Every with a column for each engine
// type tested here. The tests write through the dataset's fields, or past them with engine calls
// on the same cursor, and then read back through a dataset or through the storage tool. FillEvery,
// ExpectEvery and the dump lines of the round-trip test describe the same record, so a changed
// value has to be changed in all three.
class DataSetValues : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        CreateTable(database, "Every",
                    {Column("S", ftString, 10), Column("I16", ftInt16), Column("F", ftFloat, 2),
                     Column("B", ftByte), Column("Ok", ftBoolean), Column("D", ftDate), Column("M", ftMemo),
                     Column("E", ftEnum, 0, "Paris,Rome"), Column("Id", ftRecordId, 1), Column("Bl", ftBlob),
                     Column("T", ftTime, 3), Column("L", ftLongInt), Column("Dt", ftDateTime),
                     Column("W", ftWideString, 10), Column("Wm", ftWideMemo), Column("I64", ftInt64),
                     Column("G", ftGuid), Column("Tm", ftTime, 2), Column("Tz", ftTime, 4)});
    }

    // Runs the storage tool on the table's .dat file and returns what it printed. The check is an
    // EXPECT because an ASSERT cannot return from a function with a result; after a failure the
    // caller still gets the output.
    std::string Dump(const std::string& table)
    {
        std::string output;
        EXPECT_EQ(RunStoreTool({"dump", database.Location(), table + ".dat"}, output), 0) << output;
        return output;
    }

    // Searches for a plain substring. Callers pass a line with its leading blanks and its line
    // end, so that a longer value beginning the same way does not match.
    static void Contains(const std::string& dump, const std::string& text)
    {
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    }
};

// The literal is split because a hex escape takes every hex digit that follows: the e would
// otherwise become part of \xDF. The text is 5 bytes here and 7 in UTF-8.
const std::string kGroesse = "Gr\xF6\xDF"
                             "e"; // "Größe" in Windows-1252
// Holds zero bytes and 255, so handling the value as zero-terminated text would cut it short.
const TBytes kBlob {0, 1, 2, 255, 'x'};
// Omega and the snowman below are not in Windows-1252, so a detour through narrow text would lose
// them.
const std::u16string kWide = u"\u03A9mega";
const std::u16string kWideMemo = u"wide \u2603 memo";
const std::string kGuid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

TDateTime Stamp()
{
    // A date-time counts days with the time as a fraction, so date and time are simply added. The
    // 7 milliseconds make a loss of the last digits visible.
    return EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 7);
}

// The dataset must be in insert or edit mode, otherwise the first assignment raises. Id is left
// out because a record id field refuses to be set.
void FillEvery(TDataSet& every)
{
    every.FieldByName("S")->SetAsString(kGroesse);
    every.FieldByName("I16")->SetAsInteger(-1234);
    every.FieldByName("F")->SetAsFloat(3.25);
    // 200 does not fit a signed byte, so a sign error would show as a negative number.
    every.FieldByName("B")->SetAsInteger(200);
    every.FieldByName("Ok")->SetAsBoolean(true);
    every.FieldByName("D")->SetAsDateTime(EncodeDate(2024, 2, 29));
    every.FieldByName("M")->SetAsString("line 1\r\nline 2");
    every.FieldByName("E")->SetAsString("Rome");
    static_cast<TBlobField*>(every.FieldByName("Bl"))->SetAsBytes(kBlob);
    every.FieldByName("T")->SetAsDateTime(EncodeTime(12, 34, 56, 0));
    every.FieldByName("L")->SetAsInteger(-2000000000);
    every.FieldByName("Dt")->SetAsDateTime(Stamp());
    every.FieldByName("W")->SetAsWideString(kWide);
    every.FieldByName("Wm")->SetAsWideString(kWideMemo);
    // Needs more than 32 bits; a path through a 32-bit integer would change it.
    every.FieldByName("I64")->SetAsLargeInt(9000000000000);
    every.FieldByName("G")->SetAsString(kGuid);
}

// Expects the values of FillEvery in the current record, whether it is still being inserted,
// already posted or read by another dataset.
void ExpectEvery(TDataSet& every)
{
    EXPECT_EQ(every.FieldByName("S")->AsString(), kGroesse);
    EXPECT_EQ(every.FieldByName("I16")->AsInteger(), -1234);
    EXPECT_DOUBLE_EQ(every.FieldByName("F")->AsFloat(), 3.25);
    EXPECT_EQ(every.FieldByName("B")->AsInteger(), 200);
    EXPECT_TRUE(every.FieldByName("Ok")->AsBoolean());
    EXPECT_EQ(every.FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(every.FieldByName("M")->AsString(), "line 1\r\nline 2");
    EXPECT_EQ(every.FieldByName("E")->AsString(), "Rome");
    EXPECT_EQ(static_cast<TBlobField*>(every.FieldByName("Bl"))->AsBytes(), kBlob);
    // The tolerance of 1e-9 days is about 0.09 milliseconds: it absorbs the rounding of the
    // fraction, yet a value wrong by one millisecond fails.
    EXPECT_NEAR(every.FieldByName("T")->AsDateTime(), EncodeTime(12, 34, 56, 0), 1e-9);
    EXPECT_EQ(every.FieldByName("L")->AsInteger(), -2000000000);
    EXPECT_NEAR(every.FieldByName("Dt")->AsDateTime(), Stamp(), 1e-9);
    EXPECT_EQ(every.FieldByName("W")->AsWideString(), kWide);
    EXPECT_EQ(every.FieldByName("Wm")->AsWideString(), kWideMemo);
    EXPECT_EQ(every.FieldByName("Wm")->AsVariant().VarType(), varOleStr);
    EXPECT_EQ(every.FieldByName("I64")->AsLargeInt(), 9000000000000);
    EXPECT_EQ(every.FieldByName("G")->AsString(), kGuid);
    // Holds only for the first record of the table. The id is expected before Post too, so it has
    // to be there while the record is being inserted.
    EXPECT_EQ(every.FieldByName("Id")->AsInteger(), 1);
}

} // namespace

TEST_F(DataSetValues, EveryTypeRoundTripsThroughTheTable)
{
    // Secure flushing writes each change through at once: the storage tool,
    // another process, reads it below without waiting for the idle flush.
    database.SetFlushMode(tfmSecure);
    TTableDataSet& writer = NewDataSet("Every");
    writer.Open();
    // The field types differ from the engine's in places: a wide memo appears as a blob field, and
    // a byte as a Smallint.
    EXPECT_EQ(writer.FieldByName("W")->DataType(), Db::ftWideString);
    EXPECT_EQ(writer.FieldByName("Wm")->DataType(), Db::ftBlob);
    EXPECT_EQ(writer.FieldByName("G")->DataType(), Db::ftGuid);
    EXPECT_EQ(writer.FieldByName("I64")->DataType(), Db::ftLargeint);
    EXPECT_EQ(writer.FieldByName("B")->DataType(), Db::ftSmallint);
    writer.Append();
    FillEvery(writer);
    // Checked before and after Post, so a value lost by the assignment can be told from one lost
    // by writing the record.
    ExpectEvery(writer);
    writer.Post();
    ExpectEvery(writer);
    writer.Close();

    TTableDataSet& reader = NewDataSet("Every");
    reader.Open();
    ASSERT_EQ(reader.RecordCount(), 1);
    ExpectEvery(reader);

    // What the table holds, as the storage's own tool reads it (texts in
    // UTF-8, a blob with its type word first).
    const std::string dump = Dump("Every");
    // The blob's 7 bytes are a type word of two zero bytes and the 5 bytes of kBlob. An
    // enumeration is stored by position counted from 1, so Rome in "Paris,Rome" is 2.
    for (const char* line : {"  S = \"Gr\xC3\xB6\xC3\x9F"
                             "e\"\n",
                             "  I16 = -1234\n", "  F = 3.25\n", "  B = 200\n", "  Ok = true\n",
                             "  D = 2024-02-29\n", "  M = \"line 1\\r\\nline 2\"\n", "  E = 2 (Rome)\n",
                             "  Id = 1\n", "  Bl = 7 bytes: 00 00 00 01 02 FF 78\n", "  T = 12:34:56.000\n",
                             "  L = -2000000000\n", "  Dt = 2001-02-03 04:05:06.007\n",
                             "  W = \"\xCE\xA9mega\"\n", "  Wm = \"wide \xE2\x98\x83 memo\"\n",
                             "  I64 = 9000000000000\n", "  G = {01234567-89AB-CDEF-0123-456789ABCDEF}\n"})
        Contains(dump, line);
}

TEST_F(DataSetValues, RefusedValues)
{
    TTableDataSet& every = NewDataSet("Every");
    every.Open();
    EXPECT_EQ(FailureOf([&] { every.FieldByName("S")->SetAsString("x"); }),
              "Dataset not in edit or insert mode");
    every.Append();
    EXPECT_EQ(FailureOf([&] { every.FieldByName("E")->SetAsString("Madrid"); }),
              "'Madrid' is not a valid enumeration value for this field");
    EXPECT_EQ(FailureOf([&] { every.FieldByName("Id")->SetAsInteger(7); }), "Field 'Id' cannot be modified");
    // Only the refusal is checked here, not its text.
    EXPECT_EQ(FailureOf([&] { every.FieldByName("G")->SetAsString("{not a guid}"); }).empty(), false);
    // An empty wide text is a value, not null.
    every.FieldByName("W")->SetAsString("");
    EXPECT_FALSE(every.FieldByName("W")->IsNull());
    EXPECT_EQ(every.FieldByName("W")->AsWideString(), u"");
    // Unlike an unknown name, an empty text is accepted by the enumeration and reads back empty.
    every.FieldByName("E")->SetAsString("");
    EXPECT_EQ(every.FieldByName("E")->AsString(), "");
    every.Cancel();
}

TEST_F(DataSetValues, TimesRoundedByPrecision)
{
    CreateTable(database, "Times",
                {Column("T2", ftTime, 2), Column("T3", ftTime, 3), Column("T4", ftTime, 4)});
    TTableDataSet& times = NewDataSet("Times");
    times.Open();
    struct Case {
        TDateTime value;
        TDateTime t2, t3, t4;
    };
    // T2 keeps minutes, T3 seconds and T4 milliseconds. In the second row 29.499 seconds are less
    // than half a minute, so T2 falls to 12:34:00, and 0.499 is less than half a second, so T3
    // stays at second 29. In the first row both carry over to 12:35:00.
    const Case cases[] = {
        {EncodeTime(12, 34, 59, 999), EncodeTime(12, 35, 0, 0), EncodeTime(12, 35, 0, 0),
         EncodeTime(12, 34, 59, 999)},
        {EncodeTime(12, 34, 29, 499), EncodeTime(12, 34, 0, 0), EncodeTime(12, 34, 29, 0),
         EncodeTime(12, 34, 29, 499)},
        // Never rounded into the next day.
        {EncodeTime(23, 59, 59, 999), EncodeTime(23, 59, 0, 0), EncodeTime(23, 59, 59, 0),
         EncodeTime(23, 59, 59, 999)},
    };
    for (const Case& c : cases) {
        times.Append();
        for (const char* name : {"T2", "T3", "T4"})
            times.FieldByName(name)->SetAsDateTime(c.value);
        times.Post();
        EXPECT_NEAR(times.FieldByName("T2")->AsDateTime(), c.t2, 1e-9);
        EXPECT_NEAR(times.FieldByName("T3")->AsDateTime(), c.t3, 1e-9);
        EXPECT_NEAR(times.FieldByName("T4")->AsDateTime(), c.t4, 1e-9);
    }
    // Any other precision is refused on every write.
    TTableDataSet& every = NewDataSet("Every");
    every.Open();
    // Changes the definition held by the open dataset, not the table's column; the next write must
    // already go by it.
    every.FieldDefsVlx().FindByName("T")->SetPrecision(5);
    every.Append();
    EXPECT_EQ(FailureOf([&] { every.FieldByName("T")->SetAsDateTime(EncodeTime(1, 2, 3, 4)); }),
              "This precision is not allowed for a Vellox time field");
    every.Cancel();
}

TEST_F(DataSetValues, DateTimeBeforeTheFirstYearHasNoValue)
{
    TTableDataSet& every = NewDataSet("Every");
    every.Open();
    // Year 0 of the engine's calendar, written past the dataset.
    const int32_t cursor = every.CursorHandle();
    // The engine's order is fixed here: start the record, fetch its buffer, change the copy, put
    // it back, post. Without PutRecordBuffer the stamp would stay in the local vector.
    ASSERT_EQ(VlxEng::NewRecord(cursor), 0);
    std::vector<uint8_t> record(static_cast<size_t>(VlxEng::GetRecordSize(cursor)));
    VlxEng::GetRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size()));
    TVlxFieldDef* def = every.FieldDefsVlx().FindByName("Dt");
    SetFieldTimeStamp(record.data(), def->RecordOffset, def->RecordSize, false, TVlxTimeStamp {33, 0}, 5,
                      (def->ColumnFlags & 8) != 0);
    VlxEng::PutRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size()));
    ASSERT_EQ(VlxEng::PostNewRecord(cursor), 0);
    // The record was posted on the cursor directly, so the dataset has to read its records anew.
    every.Refresh();
    every.First();
    // Starts at -1 so that the 0 expected below proves GetData clears the value even when it
    // returns false.
    double msecs = -1;
    EXPECT_FALSE(every.FieldByName("Dt")->GetData(&msecs));
    EXPECT_EQ(msecs, 0);
    EXPECT_TRUE(every.FieldByName("Dt")->IsNull());
}

TEST_F(DataSetValues, BlobStreams)
{
    TTableDataSet& every = NewDataSet("Every");
    every.Open();
    every.Append();
    auto* blob = static_cast<TBlobField*>(every.FieldByName("Bl"));
    {
        // The inner block ends the stream's life before the record is posted.
        std::unique_ptr<TStream> stream = every.CreateBlobStream(blob, bmWrite);
        stream->WriteBuffer("abcdef", 6);
        // 6 bytes written and 2 of the type word make 8.
        EXPECT_EQ(stream->GetSize(), 8) << "the type word counts while writing";
        // Never before the start of the value.
        EXPECT_EQ(stream->Seek(-10, soCurrent), 0);
        EXPECT_EQ(stream->Seek(-10, soBeginning), 0);
        EXPECT_EQ(stream->Seek(-20, soEnd), 0);
        stream->WriteBuffer("ABCDEF", 6);
    }
    EXPECT_TRUE(blob->Modified());
    every.Post();
    {
        std::unique_ptr<TStream> stream = every.CreateBlobStream(blob, bmRead);
        EXPECT_EQ(stream->GetSize(), 6) << "reading skips the type word";
        char bytes[8] = {};
        EXPECT_EQ(stream->Seek(-10, soCurrent), 0);
        // Asking for more than is left gives what there is: 6 of 8 bytes here. Further down, 2
        // before the end of 6 is position 4, and 2 bytes remain.
        EXPECT_EQ(stream->Read(bytes, 8), 6);
        EXPECT_EQ(std::string(bytes, 6), "ABCDEF");
        EXPECT_EQ(stream->Seek(-2, soEnd), 4);
        EXPECT_EQ(stream->Read(bytes, 8), 2);
    }
    EXPECT_EQ(FailureOf([&] { every.CreateBlobStream(blob, bmWrite); }),
              "Dataset not in edit or insert mode");

    // An odd number of bytes in a wide memo fails at post.
    every.Edit();
    // The stream is a temporary and is gone at the end of the statement; the odd length is
    // accepted until Post.
    every.CreateBlobStream(every.FieldByName("Wm"), bmWrite)->WriteBuffer("abc", 3);
    EXPECT_EQ(FailureOf([&] { every.Post(); }),
              "Wide memo \"Wm\" is invalid, must have even number of bytes.");
    every.Cancel();
    EXPECT_EQ(every.FieldByName("Wm")->AsString(), "");
}

TEST_F(DataSetValues, LinkedFileBlobs)
{
    // The temporary file stream closes at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(database.Location() + "/picture.bin", std::ios::binary) << "PICTURE";
    TTableDataSet& every = NewDataSet("Every");
    every.Open();
    const int32_t cursor = every.CursorHandle();
    const int32_t column = every.FieldByName("Bl")->FieldNo();
    for (const std::string name : {"picture.bin", "missing.bin"}) {
        // A linked file is stored as type word 1, a length word and the file name, low bytes
        // first: for picture.bin 01 00 0B 00 and 11 characters. The explicit length 2 keeps the
        // zero byte, which would otherwise end the literal.
        std::string value = std::string("\x01\x00", 2) + static_cast<char>(name.size()) + '\0' + name;
        ASSERT_EQ(VlxEng::NewRecord(cursor), 0);
        // The blob belongs to the record being inserted, so it is put between NewRecord and
        // PostNewRecord.
        ASSERT_EQ(VlxEng::PutBlob(cursor, column, value.data(), static_cast<int32_t>(value.size())), 0);
        ASSERT_EQ(VlxEng::PostNewRecord(cursor), 0);
    }
    every.Refresh();
    every.First();
    EXPECT_EQ(every.FieldByName("Bl")->AsString(), "PICTURE");
    every.Next();
    EXPECT_EQ(every.FieldByName("Bl")->AsString(), "") << "a missing file reads as an empty value";
}

TEST_F(DataSetValues, MemosOfEveryBufferOfTheWindow)
{
    TTableDataSet& every = NewDataSet("Every");
    TDataSource source;
    source.SetDataSet(&every);
    TWindowLink link(source, 3);
    every.Open();
    for (const char* text : {"first", "second", "third", "fourth"}) {
        every.Append();
        every.FieldByName("M")->SetAsString(text);
        every.Post();
    }
    every.First();
    std::vector<std::string> memos;
    while (!every.Eof()) {
        memos.push_back(every.FieldByName("M")->AsString());
        every.Next();
    }
    EXPECT_EQ(memos, (std::vector<std::string> {"first", "second", "third", "fourth"}));
    // Each buffer of the window reads its own record's memo.
    every.Last();
    // After Last the window of three holds the second to the fourth record. Walking it from the
    // bottom replaces memos[0], which was "first", with "second", and memos[2], which was "third",
    // with "fourth"; a memo shared between buffers would show here.
    for (int32_t i = link.RecordCount() - 1; i >= 0; --i) {
        link.SetActiveRecord(i);
        memos[static_cast<size_t>(i)] = every.FieldByName("M")->AsString();
    }
    EXPECT_EQ(memos[0], "second");
    EXPECT_EQ(memos[2], "fourth");
}
