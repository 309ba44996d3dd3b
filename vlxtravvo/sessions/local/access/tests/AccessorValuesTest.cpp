// Column values through the accessor: every column type written and read
// back as text, as a value, in a typed form and as raw bytes; memo and blob
// values and their cache (limits, type words, pending values, chunks); and
// columns copied from another accessor.
#include "AccessorTestSupport.h"

#include "VlxColumnDefs.h"

#include <cstring>

using namespace accessortest;

namespace {

// Carries column values through accessors in each of their forms: text, variants, typed buffers,
// raw bytes, and memo or blob strings. The fixture fills People with five records, and StoreValues
// gives one of them a memo and a blob through an accessor of its own, so that a test's own
// accessor has to fetch them from the table. A write is always an open record (NewRecord or Edit),
// then setters, then Post; only the column copy stores its record with WriteNewRecord. Reads need
// SetRecordNo first, and large values stay pending in the writing accessor until Post or Cancel.
class AccessorValues : public PeopleTest {
protected:
    void SetUp() override
    {
        // The base opens the session, the table and the sqlite3 copy, and Fill writes to all of
        // them, so it has to run first.
        PeopleTest::SetUp();
        Fill(5);
    }

    // Gives record n a memo and a blob value through an accessor.
    void StoreValues(int32_t recordNo, const std::string& memo, const std::string& blob)
    {
        // Setters work on the record opened by Edit, and Post stores it. The writer ends with this
        // call, so no later read can be answered from its pending values.
        TVlxAccessor writer(people, "writer");
        ASSERT_EQ(writer.SetRecordNo(recordNo), 0);
        ASSERT_EQ(writer.Edit(), 0) << Message(session);
        ASSERT_EQ(writer.SetMemoString(kNote, memo), 0);
        ASSERT_EQ(writer.SetBlobString(kPic, blob), 0);
        ASSERT_EQ(writer.Post(), 0) << Message(session);
    }
};

TEST_F(AccessorValues, EveryTypeRoundTrips)
{
    // The third argument gives a text its length and the float its decimals: F has 2, which is why
    // its text below is "2.50" and not "2.5".
    const std::vector<TVlxFieldSpec> columns {
        Column("C", ftChar),         Column("S", ftString, 10), Column("I16", ftInt16),
        Column("F", ftFloat, 2),     Column("B", ftByte),       Column("Ok", ftBoolean),
        Column("D", ftDate),         Column("M", ftMemo),       Column("E", ftEnum, 0, "Paris,New York ^"),
        Column("Id", ftRecordId, 1), Column("Bl", ftBlob),      Column("T", ftTime, 3),
        Column("L", ftLongInt),      Column("Dt", ftDateTime),  Column("W", ftWideString, 10),
        Column("Wm", ftWideMemo),    Column("I64", ftInt64),    Column("G", ftGuid)};
    ASSERT_EQ(session->CreateTable(u"All", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0), 0)
        << Message(session);
    const int32_t n = session->OpenTable(u"All", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    TVlxRelation* all = session->GetRelation(n);

    // Texts in, texts out: the engine's field texts.
    const std::vector<std::pair<std::string, std::string>> texts {
        {"C", "x"},
        {"S", "hello"},
        {"I16", "-123"},
        {"F", "2.50"},
        {"B", "200"},
        {"Ok", "True"},
        {"D", "24.12.2020"},
        {"M", "a memo text"},
        {"E", "Paris"},
        {"T", "12:34:56.789"},
        {"L", "123456"},
        {"Dt", "24.12.2020_12:34:56.789"},
        {"W", "wide"},
        {"Wm", "a wide memo"},
        {"I64", "-9000000000"},
        {"G", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"}};
    // Writing and reading go through two accessors, so the texts compared below come from the
    // stored record and not from the writer's own buffer.
    TVlxAccessor writer(all, "writer");
    ASSERT_EQ(writer.NewRecord(), 0) << Message(session);
    for (const auto& [name, text] : texts)
        ASSERT_EQ(writer.SetText(all->FindColumn(name), text, false), 0) << name << ": " << Message(session);
    // The length 8 is given because the literal holds a zero byte; without it the string would end
    // after the first byte.
    ASSERT_EQ(writer.SetBlobString(all->FindColumn("Bl"), std::string("\x07\x00pixels", 8)), 0);
    ASSERT_EQ(writer.Post(), 0) << Message(session);

    TVlxAccessor reader(all, "reader");
    ASSERT_EQ(reader.SetRecordNo(1), 0);
    for (const auto& [name, text] : texts) {
        std::string read;
        // GetText returns 1 for a column that has a value; an empty memo gives 0, as a later test
        // shows.
        EXPECT_EQ(reader.GetText(all->FindColumn(name), read), 1) << name;
        EXPECT_EQ(read, text) << name;
    }
    // The first two bytes, 07 00, are the type word with its low byte first: 0x0007.
    EXPECT_EQ(reader.GetBlobTypeWord(all->FindColumn("Bl")), 7);

    // Values, typed forms and raw bytes carry a record into a second one.
    ASSERT_EQ(writer.NewRecord(), 0);
    // Record 2 is made from variants. Memo and blob columns take part here, so all the texts can
    // be compared in it; the record id is left out, as it is in the list of texts.
    for (int32_t column = 1; column <= all->GetColumnCount(); ++column) {
        if (all->GetColumnType(column) == ftRecordId)
            continue;
        TVlxVariant value;
        ASSERT_EQ(reader.GetVariant(column, value), 0) << column;
        ASSERT_EQ(writer.SetVariant(column, value), 0)
            << all->GetColumnName(column) << ": " << Message(session);
    }
    ASSERT_EQ(writer.Post(), 0) << Message(session);
    ASSERT_EQ(writer.NewRecord(), 0);
    // Record 3 is made from raw field bytes. Memo and blob columns are passed over, which is why
    // the comparison below skips the memos of this record.
    for (int32_t column = 1; column <= all->GetColumnCount(); ++column) {
        const int32_t type = all->GetColumnType(column);
        if (type == ftRecordId || type == ftMemo || type == ftBlob || type == ftWideMemo)
            continue;
        std::string bytes;
        bool present = false;
        ASSERT_EQ(reader.GetFieldBytes(column, bytes, present), 0) << column;
        EXPECT_TRUE(present) << column;
        // The last argument is the reverse of present: a field that has a value is written with
        // false.
        ASSERT_EQ(writer.SetFieldBytes(column, bytes, !present), 0) << column;
    }
    ASSERT_EQ(writer.Post(), 0) << Message(session);
    TVlxAccessor second(all, "second");
    for (int32_t recordNo : {2, 3}) {
        ASSERT_EQ(second.SetRecordNo(recordNo), 0);
        for (const auto& [name, text] : texts) {
            const int32_t column = all->FindColumn(name);
            const int32_t type = all->GetColumnType(column);
            // Only the two memo types need naming here, since the blob column has no entry among
            // the texts.
            if (recordNo == 3 && (type == ftMemo || type == ftWideMemo))
                continue;
            std::string read;
            second.GetText(column, read);
            EXPECT_EQ(read, text) << name << " of record " << recordNo;
        }
    }

    // Typed forms: an integer, a double, a zero-terminated text kept within
    // the buffer given.
    int32_t integer = 0;
    bool present = false;
    // The second argument chooses the form: 1 fills an integer, 2 a double and 3 a zero-terminated
    // text. The size passed has to be that of the buffer.
    ASSERT_EQ(reader.GetFieldAsType(all->FindColumn("L"), 1, &integer, sizeof integer, present), 0);
    EXPECT_EQ(integer, 123456);
    double real = 0;
    ASSERT_EQ(reader.GetFieldAsType(all->FindColumn("F"), 2, &real, sizeof real, present), 0);
    EXPECT_DOUBLE_EQ(real, 2.5);
    // The array has four bytes but only three are offered. "hello" does not fit, and the fourth
    // "#" would be overwritten if the size were ignored.
    char text[4] = {'#', '#', '#', '#'};
    reader.GetFieldAsType(all->FindColumn("S"), 3, text, 3, present);
    EXPECT_EQ(text[3], '#') << "nothing written beyond the buffer";
}

TEST_F(AccessorValues, MemoAndBlobValuesAndTheirLimits)
{
    // The blob literal is split after \x01 because a hex escape takes every hex digit that
    // follows, and "abcdef" would become part of it. The length 10 is two bytes of type word and
    // eight of content.
    StoreValues(1, "0123456789",
                std::string("\x02\x01"
                            "abcdefgh",
                            10));
    StoreValues(2, "", std::string("\x05", 1));
    TVlxAccessor accessor(people, "test");
    ASSERT_EQ(accessor.SetRecordNo(1), 0);

    // The old content shows that a limit of 0 empties the text and still counts as success.
    std::string text = "old";
    EXPECT_EQ(accessor.GetMemoString(kNote, text, 0), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(accessor.GetMemoString(kNote, text, 5), 0);
    EXPECT_EQ(text, "01234");
    // A limit of -1 reads the whole value. GetBlobString includes the type word, so ten bytes come
    // back.
    EXPECT_EQ(accessor.GetBlobString(kPic, text, -1), 0);
    EXPECT_EQ(text,
              std::string("\x02\x01"
                          "abcdefgh",
                          10));
    // The limit counts from the type word on, so 1 gives only its first byte.
    EXPECT_EQ(accessor.GetBlobString(kPic, text, 1), 0);
    EXPECT_EQ(text, "\x02");
    EXPECT_EQ(accessor.GetMemoString(kPic, text, -1), 0) << "a blob's bytes after its type word";
    EXPECT_EQ(text, "abcdefgh");
    // Bytes 02 01 read low byte first give 0x0102. The size on the next line counts the type word
    // too: 2 + 8 = 10.
    EXPECT_EQ(accessor.GetBlobTypeWord(kPic), 0x0102);
    EXPECT_EQ(accessor.GetBlobSize(kPic), 10);

    // Chunks never copy more than the value holds.
    int32_t typeWord = 0;
    ASSERT_EQ(accessor.LoadBlob(kNote, typeWord), 10);
    char chunk[64];
    std::memset(chunk, '#', sizeof chunk);
    // From offset 6 of ten bytes only 4 are left, although 50 are asked for. The fifth byte of the
    // buffer is still "#", so nothing was written after them.
    EXPECT_EQ(accessor.ReadBlobChunk(6, 50, chunk), 4);
    EXPECT_EQ(std::string(chunk, 5), "6789#");
    // An offset equal to the length is the end of the value and gives 0 bytes, not an error.
    EXPECT_EQ(accessor.ReadBlobChunk(10, 5, chunk), 0);
    // Ends what LoadBlob began; the column number falls back to 0, which stands for no loaded
    // column.
    accessor.EndBlobAccess();
    EXPECT_EQ(accessor.GetBlobColumn(), 0);

    // A blob of one byte is empty with type word 0; its value is null.
    ASSERT_EQ(accessor.SetRecordNo(2), 0);
    EXPECT_EQ(accessor.LoadBlob(kPic, typeWord), 0);
    EXPECT_EQ(typeWord, 0);
    TVlxVariant value;
    ASSERT_EQ(accessor.GetVariant(kPic, value), 0);
    EXPECT_TRUE(VlxVariant::IsNull(value));
    EXPECT_EQ(accessor.GetText(kNote, text), 0) << "an empty memo";

    // A column of another type.
    EXPECT_EQ(accessor.LoadBlob(kAge, typeWord), -168);
    EXPECT_EQ(Message(session), "Blob field expected");
    EXPECT_TRUE(accessor.GetBlobData().empty()) << "reads leave nothing cached";
}

TEST_F(AccessorValues, PendingValuesBelongToTheRecordBeingWritten)
{
    StoreValues(3, "stored",
                std::string("\x01\x00"
                            "xy",
                            4));
    TVlxAccessor accessor(people, "test");
    ASSERT_EQ(accessor.SetRecordNo(3), 0);
    ASSERT_EQ(accessor.Edit(), 0) << Message(session);
    // Edit alone caches nothing; a value becomes pending only when it is set.
    EXPECT_FALSE(accessor.IsBlobCached(kNote));
    ASSERT_EQ(accessor.SetMemoString(kNote, "changed"), 0);
    EXPECT_TRUE(accessor.IsBlobCached(kNote));
    // The size is that of the pending text, "changed" with 7 bytes, and not of "stored" with 6.
    EXPECT_EQ(accessor.GetBlobSize(kNote), 7);
    std::string text;
    ASSERT_EQ(accessor.GetMemoString(kNote, text, -1), 0);
    EXPECT_EQ(text, "changed");
    // Another record read meanwhile shows its own value, and the pending
    // one stays.
    ASSERT_EQ(accessor.SetRecordNo(1), 0);
    ASSERT_EQ(accessor.GetMemoString(kNote, text, -1), 0);
    EXPECT_EQ(text, "");
    ASSERT_EQ(accessor.SetRecordNo(3), 0);
    ASSERT_EQ(accessor.GetMemoString(kNote, text, -1), 0);
    EXPECT_EQ(text, "changed");
    // Cancel drops the pending memo, so the next read goes back to the table.
    accessor.Cancel();
    ASSERT_EQ(accessor.GetMemoString(kNote, text, -1), 0);
    EXPECT_EQ(text, "stored");

    // A wide memo reads as 8-bit text.
    const std::vector<TVlxFieldSpec> columns {Column("Wm", ftWideMemo)};
    ASSERT_EQ(session->CreateTable(u"Wide", u"", true, nullptr, nullptr, nullptr, columns, 10, 5, u"", 0), 0);
    TVlxRelation* wide = session->GetRelation(session->OpenTable(u"Wide", u"", false, false, true, 15));
    ASSERT_NE(wide, nullptr);
    TVlxAccessor wideAccessor(wide, "wide");
    ASSERT_EQ(wideAccessor.NewRecord(), 0);
    ASSERT_EQ(wideAccessor.SetWideMemoString(1, u"caf\u00e9"), 0);
    // The size is in bytes: four UTF-16 units of two bytes each make 8.
    EXPECT_EQ(wideAccessor.GetBlobSize(1), 8);
    ASSERT_EQ(wideAccessor.Post(), 0) << Message(session);
    ASSERT_EQ(wideAccessor.GetText(1, text), 1);
    // The accented letter comes back as the single byte E9, not as a UTF-8 pair.
    EXPECT_EQ(text, "caf\xe9");
    std::u16string wideText;
    // The limit of a wide memo counts characters: 2 gives "ca", which is four bytes of the stored
    // value.
    ASSERT_EQ(wideAccessor.GetWideMemoString(1, wideText, 2), 0);
    EXPECT_EQ(wideText, u"ca");
}

TEST_F(AccessorValues, ColumnsAreCopiedFromAnotherAccessor)
{
    std::vector<TVlxFieldSpec> columns {Column("Who", ftString, 12), Column("Years", ftLongInt),
                                        Column("Twice", ftLongInt), Column("Text", ftMemo)};
    // The formula and its flag belong to the column specification, so both must be in place before
    // CreateTable reads it.
    std::strcpy(columns[2].Calculation, "@Years*2");
    columns[2].Flags = cdfCalculated;
    ASSERT_EQ(session->CreateTable(u"Copy", u"", true, nullptr, nullptr, nullptr, columns, 10, 5, u"", 0), 0)
        << Message(session);
    const int32_t copyNo = session->OpenTable(u"Copy", u"", false, false, true, 15);
    ASSERT_GT(copyNo, 0) << Message(session);
    TVlxRelation* copy = session->GetRelation(copyNo);
    StoreValues(4, "a note", std::string());

    TVlxAccessor source(people, "source");
    ASSERT_EQ(source.SetRecordNo(4), 0);
    TVlxAccessor target(copy, "target");
    // Word 0 is the number of pairs, the source columns follow from word 1, and the target columns
    // start at kMaxColumnPairs + 1. All zeros is a valid map without pairs.
    std::vector<uint16_t> map(VlxAccessor::kColumnMapWords, 0);

    // No pairs: the calculations still run.
    target.ClearRecord(false);
    // Only Years is set; Twice becomes 21 * 2 = 42 when AssignColumns runs.
    ASSERT_EQ(target.SetText(2, "21", false), 0);
    ASSERT_EQ(target.AssignColumns(source, map.data()), 0) << Message(session);
    std::string text;
    target.GetText(3, text);
    EXPECT_EQ(text, "42");

    // Name, age and memo by pairs; the calculated column follows.
    map[0] = 3;
    // Source columns 1, 2 and 5 go to target columns 1, 2 and 4. Target column 3 is calculated and
    // therefore has no pair.
    map[1] = kName, map[2] = kAge, map[3] = kNote;
    map[VlxAccessor::kMaxColumnPairs + 1] = 1, map[VlxAccessor::kMaxColumnPairs + 2] = 2,
                                       map[VlxAccessor::kMaxColumnPairs + 3] = 4;
    target.ClearRecord(false);
    ASSERT_EQ(target.AssignColumns(source, map.data()), 0) << Message(session);
    // Stores the filled buffer as a new record without NewRecord and Post; Copy was empty, so it
    // gets number 1.
    ASSERT_EQ(target.WriteNewRecord(), 0) << Message(session);
    EXPECT_EQ(target.GetRecordNo(), 1);
    target.GetText(1, text);
    EXPECT_EQ(text, Name(source));
    target.GetText(3, text);
    // Fill gives record 4 the age 4 * 7919 % 61 = 17, so Twice is 34.
    EXPECT_EQ(text, std::to_string(2 * Age(source)));
    target.GetText(4, text);
    EXPECT_EQ(text, "a note");

    // A count beyond the map is refused before anything is read.
    map[0] = 1001;
    EXPECT_EQ(target.AssignColumns(source, map.data()), -49);
}

} // namespace
