// Array columns on the embedded engine: shapes, bounds, element conversions
// and read-modify-write.
#include "EngineFixture.h"

#include <cstring>

namespace {

using namespace enginetest;

// Stores arrays in a row, fetches them back through a second array object and compares the
// elements, for integer, text and scaled columns. An array object first needs a column description
// from Lookup; WriteFrom then fills it for binding to a statement, while ReadTo also needs an id
// fetched from a row. Described, Store and Fetched wrap these steps and share the fixture's
// attachment and its one started transaction. The refusal cases compare the exact context and
// message of the exception raised.
const char* const schema
    = "create table A (ID integer, INTS integer[1:3,0:4], VC varchar(10)[1:2] character set none,\n"
      "  CH char(5)[1:2] character set none, NUM numeric(9,2)[1:2], BIG bigint[1:2]);\n";

class ArrayTest : public EngineTest {
protected:
    // Attached without a character set: text slices carry no character set,
    // and under a UTF8 attachment the engine measures their target length in
    // characters of up to 4 bytes (a CHAR(5) element then takes 1 character).
    ArrayTest() : EngineTest(schema), db(Open(file.Path(), "")), tr(DBC::TransactionFactory(db))
    {
        tr->Start();
    }

    // The result has a description but no array id, so it can be written and stored; reading needs
    // an id from Fetched.
    DBC::Array Described(const std::string& column)
    {
        DBC::Array array = DBC::ArrayFactory(db, tr);
        array->Lookup("A", column);
        return array;
    }
    // Inserts row id with the array in column.
    void Store(int id, const std::string& column, DBC::Array& array)
    {
        // A column name cannot be a statement parameter, so it is joined into the text; the row id
        // and the array are bound.
        DBC::Statement st = DBC::StatementFactory(db, tr, "insert into A (ID, " + column + ") values (?, ?)");
        st->Set(1, int32_t(id));
        st->Set(2, array);
        st->Execute();
    }
    // An array object holding the id of column in row id.
    DBC::Array Fetched(int id, const std::string& column)
    {
        // Looks the column up first, so that after Get the object has both description and id. The
        // statement ends with this method, and callers read later through the id the array keeps.
        DBC::Array array = Described(column);
        DBC::Statement st
            = DBC::StatementFactory(db, tr, "select " + column + " from A where ID = " + std::to_string(id));
        st->Execute();
        EXPECT_TRUE(st->Fetch());
        EXPECT_FALSE(st->Get(1, array));
        return array;
    }
    // Declared before tr because tr is built from it; destruction runs in reverse, so the
    // transaction handle goes first.
    DBC::Database db;
    DBC::Transaction tr;
};

TEST_F(ArrayTest, ShapeBoundsAndIntegers)
{
    DBC::Array ints = Described("INTS");
    EXPECT_EQ(ints->ElementType(), DBC::IntegerColumn);
    EXPECT_EQ(ints->Dimensions(), 2);
    int lower = 0, upper = 0;
    // Dimensions count from 0, so 1 is the second one, 0:4. The sum below checks both bounds at
    // once: 0 * 10 + 4 = 4.
    ints->Bounds(1, &lower, &upper);
    EXPECT_EQ(lower * 10 + upper, 4);
    EXPECT_EQ(Failure([&] { ints->Bounds(2, &lower, &upper); }), "Array::Bounds / Invalid dimension.");
    EXPECT_EQ(Failure([&] { ints->Bounds(-1, &lower, &upper); }), "Array::Bounds / Invalid dimension.");
    int32_t values[15];
    for (int i = 0; i < 15; ++i)
        values[i] = i * 10;
    // The count must equal the elements of the current bounds, here 3 * 5 = 15; a smaller count is
    // refused too, not taken as a partial write.
    EXPECT_EQ(Failure([&] { ints->WriteFrom(DBC::Int32Element, values, 14); }),
              "Array::WriteFrom / Wrong count of array elements");
    ints->WriteFrom(DBC::Int32Element, values, 15);
    Store(1, "INTS", ints);

    DBC::Array read = Fetched(1, "INTS");
    int32_t back[15] = {};
    EXPECT_EQ(Failure([&] { read->ReadTo(DBC::Int32Element, back, 14); }),
              "Array::ReadTo / Wrong count of array elements");
    read->ReadTo(DBC::Int32Element, back, 15);
    EXPECT_EQ(std::memcmp(back, values, sizeof values), 0);
    // Narrows the first dimension to 2..3, leaving 2 * 5 = 10 elements. The last dimension varies
    // fastest, so part[0] is element [2,0], stored as values[5] = 50, and part[9] is [3,4],
    // values[14] = 140.
    read->SetBounds(0, 2, 3);
    int32_t part[10] = {};
    read->ReadTo(DBC::Int32Element, part, 10);
    EXPECT_EQ(part[0], 50);
    EXPECT_EQ(part[9], 140);
    // Bounds are held against the narrowed ones: 1 lies within the column's 1:3 but below the
    // current 2.
    EXPECT_EQ(Failure([&] { read->SetBounds(0, 1, 3); }),
              "Array::SetBounds / Invalid bounds. You can only narrow the bounds.");
    EXPECT_EQ(Failure([&] { read->SetBounds(0, 3, 2); }),
              "Array::SetBounds / Invalid bounds. You can only narrow the bounds.");
    int16_t shorts[10];
    // Still 10 elements, as the two refused calls left the bounds alone; the integer elements are
    // converted to 16 bits.
    read->ReadTo(DBC::Int16Element, shorts, 10);
    EXPECT_EQ(shorts[9], 140);

    // Looking the column up again forgets the id.
    read->Lookup("A", "INTS");
    EXPECT_EQ(Failure([&] { read->ReadTo(DBC::Int32Element, back, 15); }),
              "Array::ReadTo / Array Id not read from column.");
}

TEST_F(ArrayTest, TextElements)
{
    DBC::Array vc = Described("VC");
    EXPECT_EQ(vc->ElementType(), DBC::StringColumn);
    EXPECT_EQ(vc->ElementSize(), 10);
    // Each row is the element size plus a terminator, 10 + 1 bytes; the second text fills its row
    // completely.
    char texts[2][11] = {"abc", "0123456789"};
    vc->WriteFrom(DBC::StringElement, texts, 2);
    Store(1, "VC", vc);
    DBC::Array ch = Described("CH");
    char fixed[2][6] = {"ab", "xyz"};
    ch->WriteFrom(DBC::StringElement, fixed, 2);
    Store(2, "CH", ch);
    DBC::Array flags = Described("VC");
    // Booleans go into a varchar column as text; only the round trip is checked, not the text
    // itself.
    bool values[2] = {true, false};
    flags->WriteFrom(DBC::BoolElement, values, 2);
    Store(3, "VC", flags);

    char back[2][11];
    // Filled with a non-zero byte so that a terminator ReadTo failed to write would show in the
    // comparisons.
    std::memset(back, 'z', sizeof back);
    Fetched(1, "VC")->ReadTo(DBC::StringElement, back, 2);
    EXPECT_STREQ(back[0], "abc");
    EXPECT_STREQ(back[1], "0123456789");
    char fixedBack[2][6];
    Fetched(2, "CH")->ReadTo(DBC::StringElement, fixedBack, 2);
    // CHAR elements come back padded with blanks to their declared 5 characters, unlike the
    // VARCHAR ones above.
    EXPECT_STREQ(fixedBack[0], "ab   ");
    // Starts as the opposite of the expected values, so elements left unwritten fail the checks.
    bool flagsBack[2] = {false, true};
    Fetched(3, "VC")->ReadTo(DBC::BoolElement, flagsBack, 2);
    EXPECT_TRUE(flagsBack[0]);
    EXPECT_FALSE(flagsBack[1]);
}

TEST_F(ArrayTest, ScaledAndRefusedElements)
{
    DBC::Array num = Described("NUM");
    EXPECT_EQ(num->ElementScale(), -2);
    // Scale -2 stores hundredths: 12.346 becomes 1234.6 and is rounded to 1235, and -2.5 becomes
    // -250.
    double prices[2] = {12.346, -2.5};
    num->WriteFrom(DBC::DoubleElement, prices, 2);
    Store(1, "NUM", num);
    DBC::Array read = Fetched(1, "NUM");
    int32_t raw[2];
    double back[2];
    // Integer elements give the stored number without applying the scale; the double read next
    // divides by 100, giving 12.35.
    read->ReadTo(DBC::Int32Element, raw, 2);
    read->ReadTo(DBC::DoubleElement, back, 2);
    EXPECT_EQ(raw[0], 1235);
    EXPECT_EQ(raw[1], -250);
    EXPECT_EQ(back[0], 12.35);
    double huge[2] = {1e300, 1};
    EXPECT_EQ(Failure([&] { num->WriteFrom(DBC::DoubleElement, huge, 2); }),
              "Array::WriteFrom / Out of range numeric conversion !");
    char texts[2][21] = {"1", "2"};
    DBC::Array big = Described("BIG");
    // Text is not converted for a BIGINT element, although both strings hold valid numbers.
    EXPECT_EQ(Failure([&] { big->WriteFrom(DBC::StringElement, texts, 2); }),
              "Array::WriteFrom / Incompatible types (blr_int64 and ADT 3).");
    EXPECT_EQ(Failure([&] { num->WriteFrom(DBC::DateElement, texts, 2); }),
              "Array::WriteFrom / Incompatible types.");
    DBC::Array unlooked = DBC::ArrayFactory(db, tr);
    EXPECT_EQ(Failure([&] { unlooked->Dimensions(); }), "Array::Dimensions / Array description not set.");
    EXPECT_EQ(Failure([] { DBC::ArrayFactory(DBC::Database(), DBC::Transaction()); }),
              "Array::AttachDatabase / Can't attach a 0 Database object.");
}

TEST_F(ArrayTest, ReadModifyWrite)
{
    DBC::Array ints = Described("INTS");
    int32_t values[15] = {};
    ints->WriteFrom(DBC::Int32Element, values, 15);
    Store(1, "INTS", ints);
    tr->Commit();
    tr->Start();

    // A fetched array can be written again: WriteFrom replaces its elements, but the row changes
    // only when the update binds the array.
    DBC::Array array = Fetched(1, "INTS");
    int32_t current[15];
    array->ReadTo(DBC::Int32Element, current, 15);
    // The second dimension starts at 0, so [1,1] is at (1 - 1) * 5 + (1 - 0) = 1.
    current[1] = 4242; // element [1,1]
    array->WriteFrom(DBC::Int32Element, current, 15);
    DBC::Statement update = DBC::StatementFactory(db, tr, "update A set INTS = ? where ID = 1");
    update->Set(1, array);
    update->Execute();
    tr->Commit();
    // Committed and detached first, so the value RunIsql finds must have reached the database
    // file.
    db->Disconnect();
    std::string out = dbtesting::RunIsql(file.Path(), "select INTS[1,1] from A where ID = 1;");
    EXPECT_NE(out.find("4242"), std::string::npos) << out;
}

} // namespace
