// Values through parameter and result rows on the embedded engine: numeric
// scaling and ranges, texts, dates and blobs.
#include "EngineFixture.h"

#include <cmath>

namespace {

using namespace enginetest;

// Sends values through statement parameters into a real database file and reads them back from
// result rows, checking conversion, range limits and error texts. The fixture creates a file from
// this schema, opens it and starts a transaction. Most tests then use Roundtrip, which always
// works on the row with ID 100. The row with ID 1 has only ID and BIG set, so it supplies the NULL
// columns and a number too large for 32 bits. Failure turns an exception into "context / message"
// for comparison. A second fixture covers copied rows, keys and long names.
const char* const schema
    = "create table C (ID integer, PRICE numeric(9,2), SMALL smallint, INTV integer, BIG bigint,\n"
      "  DBL double precision, FL float, FIXED char(5) character set none, VAR5 varchar(5) character set none,\n"
      "  RAW varchar(10) character set none, NAME varchar(20), D date, TM time, TS timestamp,\n"
      "  PHOTO blob sub_type 0, NOTE blob sub_type 1, NN integer default 0 not null);\n"
      "create generator G;\n"
      "insert into C (ID, BIG) values (1, 3000000000);\n";

class RowTest : public EngineTest {
protected:
    RowTest() : EngineTest(schema), db(Open(file.Path())), tr(DBC::TransactionFactory(db)) { tr->Start(); }

    // Stores value into column of a new row (ID 100) and selects it back.
    template <class T> DBC::Statement Roundtrip(const std::string& column, const T& value)
    {
        // Removes the row of an earlier call, so that a test can call this repeatedly and the
        // select still finds just one row.
        DBC::Statement del = DBC::StatementFactory(db, tr, "delete from C where ID = 100");
        del->Execute();
        DBC::Statement insert
            = DBC::StatementFactory(db, tr, "insert into C (ID, " + column + ") values (100, ?)");
        insert->Set(1, value);
        insert->Execute();
        DBC::Statement select = DBC::StatementFactory(db, tr, "select " + column + " from C where ID = 100");
        select->Execute();
        // A fatal ASSERT is not possible in a function that returns a value, so this check only
        // records the failure.
        EXPECT_TRUE(select->Fetch());
        return select;
    }
    // Prepares an insert without running it, for tests that only look at how a parameter takes its
    // value.
    DBC::Statement Parameter(const std::string& column)
    {
        return DBC::StatementFactory(db, tr, "insert into C (ID, " + column + ") values (100, ?)");
    }
    std::string Isql(const std::string& sql)
    {
        // isql is a separate program and sees committed data only. Disconnecting also lets go of
        // the file while it runs.
        tr->Commit();
        db->Disconnect();
        std::string out = dbtesting::RunIsql(file.Path(), sql);
        db->Connect();
        // The old transaction belonged to the closed connection, so a new one is made and started
        // for whatever the test does next.
        tr = DBC::TransactionFactory(db);
        tr->Start();
        return out;
    }
    // Must stay before tr: members are built in the order of their declaration, and tr is created
    // from db.
    DBC::Database db;
    DBC::Transaction tr;
};

TEST_F(RowTest, ScaledNumbers)
{
    // A numeric(9,2) column holds the value times 100 as an integer, so 1.5 is stored as 150.
    // Reading into an integer gives that raw number, while double and float are scaled back.
    DBC::Statement st = Roundtrip("PRICE", 1.5);
    int32_t asInt = 0;
    double asDouble = 0;
    float asFloat = 0;
    st->Get(1, asInt);
    st->Get(1, asDouble);
    st->Get(1, asFloat);
    EXPECT_EQ(asInt, 150);
    EXPECT_EQ(asDouble, 1.5);
    EXPECT_EQ(asFloat, 1.5f);
    EXPECT_NE(Isql("select PRICE from C where ID = 100;").find("1.50"), std::string::npos);
    // -0.125 becomes -12.5 and is stored as -12. Halves go up towards the larger number, which is
    // why 2.5 gives 3 and -2.5 gives -2 below.
    Roundtrip("PRICE", -0.125)->Get(1, asInt);
    EXPECT_EQ(asInt, -12);
    // An integer is taken as the raw stored number, not as whole units: 1234 reads back as 12.34.
    Roundtrip("PRICE", int32_t(1234))->Get(1, asDouble);
    EXPECT_EQ(asDouble, 12.34);
    Roundtrip("INTV", 2.5)->Get(1, asInt);
    EXPECT_EQ(asInt, 3);
    Roundtrip("INTV", -2.5)->Get(1, asInt);
    EXPECT_EQ(asInt, -2);
    Roundtrip("DBL", 0.1)->Get(1, asDouble);
    EXPECT_EQ(asDouble, 0.1);
}

TEST_F(RowTest, RangesAndWrongTypes)
{
    // Each case needs a fresh insert with one parameter, so the indexes 0 and 2 lie just outside
    // the range. The value for PRICE would fit 32 bits by itself, but times 100 it is 3000000000
    // and does not. DBL and FL take only their own floating type.
    struct Case {
        const char* column;
        std::function<void(DBC::Statement&)> set;
        std::string failure;
    } cases[] = {
        {"SMALL", [](DBC::Statement& s) { s->Set(1, int32_t(70000)); },
         "RowImpl::SetValue / Out of range numeric conversion !"},
        {"INTV", [](DBC::Statement& s) { s->Set(1, 1e300); },
         "RowImpl::SetValue / Out of range numeric conversion !"},
        {"INTV", [](DBC::Statement& s) { s->Set(1, std::nan("")); },
         "RowImpl::SetValue / Out of range numeric conversion !"},
        {"PRICE", [](DBC::Statement& s) { s->Set(1, 3e7); },
         "RowImpl::SetValue / Out of range numeric conversion !"},
        {"DBL", [](DBC::Statement& s) { s->Set(1, 1.5f); }, "RowImpl::SetValue / Incompatible types."},
        {"FL", [](DBC::Statement& s) { s->Set(1, 1.5); }, "RowImpl::SetValue / Incompatible types."},
        {"INTV", [](DBC::Statement& s) { s->Set(1, std::string("7")); },
         "RowImpl::SetValue / Incompatible types."},
        {"PHOTO", [](DBC::Statement& s) { s->Set(1, DBC::Blob()); },
         "Row::Set[Blob] / Unexpected null pointer detected."},
        {"INTV", [](DBC::Statement& s) { s->Set(0, int32_t(1)); },
         "RowImpl::SetValue / Variable index out of range."},
        {"INTV", [](DBC::Statement& s) { s->Set(2, int32_t(1)); },
         "RowImpl::SetValue / Variable index out of range."},
    };
    for (const Case& c : cases) {
        DBC::Statement st = Parameter(c.column);
        EXPECT_EQ(Failure([&] { c.set(st); }), c.failure) << c.column;
        // A refused value leaves the parameter unassigned.
        EXPECT_EQ(Failure([&] { st->Execute(); }), "Statement::Execute / All parameters must be specified.");
    }
    DBC::Statement st = Parameter("DBL");
    try {
        // The table above already checks that this throws; here only the type line at the end
        // matters.
        st->Set(1, 1.5f);
    } catch (const DBC::WrongType& e) {
        std::string text = e.what();
        // 19 is the length of the expected line with its newline.
        EXPECT_EQ(text.substr(text.size() - 19), "DOUBLE  and  float\n");
    }
    // The lowest smallint is still in range, so this must not throw.
    Parameter("SMALL")->Set(1, int32_t(-32768));
}

TEST_F(RowTest, BigintResultsReadAsInt32)
{
    // The engine returns count(*) as a bigint. Reading it as int32_t is allowed as long as the
    // value fits, and the same goes for the generator below.
    DBC::Statement count = DBC::StatementFactory(db, tr, "select count(*) from C");
    count->Execute();
    ASSERT_TRUE(count->Fetch());
    EXPECT_EQ(count->ColumnType(1), DBC::BigintColumn);
    int32_t n = 0;
    count->Get(1, n);
    EXPECT_EQ(n, 1);
    DBC::Statement gen = DBC::StatementFactory(db, tr, "select gen_id(G, 1) from rdb$database");
    gen->Execute();
    ASSERT_TRUE(gen->Fetch());
    gen->Get(1, n);
    EXPECT_EQ(n, 1);
    DBC::Statement big = DBC::StatementFactory(db, tr, "select BIG from C where ID = 1");
    big->Execute();
    ASSERT_TRUE(big->Fetch());
    // 3000000000 is above 2147483647, so the same kind of read now fails because of the value, not
    // the type.
    EXPECT_EQ(Failure([&] { big->Get(1, n); }), "RowImpl::GetValue / Out of range numeric conversion !");
    int64_t wide = 0;
    big->Get(1, wide);
    EXPECT_EQ(wide, 3000000000LL);
    // The starting value 5 shows that a refused read does not write to its target.
    int16_t narrow = 5;
    EXPECT_EQ(Failure([&] { big->Get(1, narrow); }), "RowImpl::GetValue / Out of range numeric conversion !");
    EXPECT_EQ(narrow, 5);
}

TEST_F(RowTest, TextsKeepTheirBytes)
{
    DBC::Statement fixed = Roundtrip("FIXED", std::string("abc"));
    EXPECT_EQ(fixed->ColumnSize(1), 5);
    std::string text;
    fixed->Get(1, text);
    // A char(5) column is padded with blanks by the engine, and the row does not strip them.
    EXPECT_EQ(text, "abc  ");
    // Five characters and the terminating null byte.
    char buffer[6];
    fixed->Get(1, buffer);
    EXPECT_STREQ(buffer, "abc  ");

    DBC::Statement var = Roundtrip("VAR5", std::string("0123456789"));
    EXPECT_EQ(var->ColumnSize(1), 5);
    var->Get(1, text);
    // A text longer than the column is cut to the column size without an error.
    EXPECT_EQ(text, "01234");
    char small[4];
    // length goes in as the room in the buffer and comes back as the number of bytes copied. All
    // four bytes are used for text, so there is no terminator and the check has to pass the
    // length.
    int length = 4;
    var->Get(1, small, length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(small, 4), "0123");

    // The length 5 is given because the literal would otherwise end at its first null byte. The
    // row must carry the text by length too.
    std::string withNul("a\0b\0c", 5);
    Roundtrip("RAW", withNul)->Get(1, text);
    EXPECT_EQ(text, withNul);
    Roundtrip("NAME", std::string("Küche"))->Get(1, text);
    EXPECT_EQ(text, "Küche");
    bool flag = false;
    Roundtrip("FIXED", true)->Get(1, flag);
    EXPECT_TRUE(flag);
    // flag is still true from the read before, so false proves that the column was really
    // converted.
    Roundtrip("VAR5", std::string("no"))->Get(1, flag);
    EXPECT_FALSE(flag);
}

TEST_F(RowTest, NullsLeaveTargetsUntouched)
{
    // NN is the only column here that is not NULL, because its default 0 was filled in on insert.
    DBC::Statement st = DBC::StatementFactory(db, tr, "select PRICE, NAME, D, FIXED, NN from C where ID = 1");
    st->Execute();
    ASSERT_TRUE(st->Fetch());
    int32_t n = 77;
    std::string s = "keep";
    DBC::Date d(2001, 2, 3);
    float f = 2.5f;
    // Get returns true when the column is NULL, so a caller has to look at the result before using
    // the target.
    EXPECT_TRUE(st->Get(1, n));
    EXPECT_TRUE(st->Get(2, s));
    EXPECT_TRUE(st->Get("D", d));
    EXPECT_TRUE(st->Get(4, f)); // no type check for a NULL column
    EXPECT_TRUE(st->IsNull(1));
    EXPECT_FALSE(st->IsNull("NN"));
    EXPECT_EQ(n, 77);
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(d.Year(), 2001);
    EXPECT_EQ(f, 2.5f);
    // The column has a value this time, so the type check applies and an integer cannot be read as
    // text.
    EXPECT_EQ(Failure([&] { st->Get(5, s); }), "RowImpl::GetValue / Incompatible types.");
    // The column is NULL, but the target pointer is checked first and still raises an error.
    EXPECT_EQ(Failure([&] { st->Get(1, static_cast<int32_t*>(nullptr)); }),
              "Statement::Get / Null pointer detected");
}

TEST_F(RowTest, DatesAndTimes)
{
    DBC::Date date;
    Roundtrip("D", DBC::Date(2015, 10, 17))->Get(1, date);
    EXPECT_EQ(date.GetDate(), 42293);
    DBC::Time time;
    // The fourth argument counts ten-thousandths of a second, the finest step the engine stores.
    Roundtrip("TM", DBC::Time(13, 14, 15, 1617))->Get(1, time);
    EXPECT_EQ(time.TenThousandths(), 1617);
    DBC::Timestamp ts;
    Roundtrip("TS", DBC::Timestamp(1999, 12, 31, 23, 59, 58, 0))->Get(1, ts);
    // Checks year and second in one number: 1999 * 100 + 58 = 199958.
    EXPECT_EQ(ts.Year() * 100 + ts.Second(), 199958);
    // The calls above have replaced the row, so the date must be stored again before isql can show
    // it.
    Roundtrip("D", DBC::Date(2015, 10, 17));
    EXPECT_NE(Isql("select D from C where ID = 100;").find("2015-10-17"), std::string::npos);
}

TEST_F(RowTest, BlobsThroughRows)
{
    // At 204800 bytes the blob is larger than one segment can be, so it has to be written and read
    // in several pieces.
    std::string photo(200 * 1024, '\0');
    for (size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
    // The term i * 31 alone repeats every 256 bytes. Adding i / 977 shifts the pattern along the
    // way, so that swapped or repeated pieces show up.
    DBC::Blob blob = DBC::BlobFactory(db, tr);
    // The content is saved before the blob is bound, because the row holds only the blob's id and
    // not its bytes.
    blob->Save(photo);
    DBC::Statement insert = DBC::StatementFactory(db, tr, "insert into C (ID, PHOTO, NOTE) values (7, ?, ?)");
    insert->Set(1, blob);
    // A blob column also takes a string directly, without a blob object made by the caller.
    insert->Set(2, std::string("a text note"));
    insert->Execute();
    // Reading in a new transaction shows that the data was really stored.
    tr->Commit();
    tr->Start();

    DBC::Statement select = DBC::StatementFactory(db, tr, "select PHOTO, NOTE from C where ID = 7");
    select->Execute();
    ASSERT_TRUE(select->Fetch());
    // The reader is made from the statement's own database and transaction, so that the id it
    // receives is valid there.
    DBC::Blob reader = DBC::BlobFactory(select->DatabasePtr(), select->TransactionPtr());
    // False means not NULL. The call ties the reader to the stored blob, and only Load fetches the
    // bytes.
    EXPECT_FALSE(select->Get(1, reader));
    std::string back;
    reader->Load(back);
    // A plain comparison keeps a failure from printing both 200 KB strings.
    EXPECT_TRUE(back == photo);
    std::string note;
    EXPECT_FALSE(select->Get(2, note));
    EXPECT_EQ(note, "a text note");
    DBC::Blob empty;
    EXPECT_EQ(Failure([&] { select->Get(1, empty); }), "Row::Get / Unexpected null pointer detected.");

    // A blob id has a meaning only in the database that issued it, so binding a blob from another
    // file must be refused.
    dbtesting::TestDatabase otherFile;
    DBC::Database other = Open(otherFile.Path());
    DBC::Transaction otherTr = DBC::TransactionFactory(other);
    otherTr->Start();
    DBC::Blob foreign = DBC::BlobFactory(other, otherTr);
    foreign->Save("x");
    EXPECT_EQ(Failure([&] { insert->Set(1, foreign); }),
              "Row::Set[Blob] / IBlob and Row attached to different databases");
}

} // namespace

namespace {

using namespace enginetest;

// Has a table of its own because the name test needs a column name of the engine's full length.
// Despite its wording the name has 31 characters, not 32.
class RowCopyTest : public EngineTest {
protected:
    RowCopyTest()
        : EngineTest("create table LONGNAMES (A_COLUMN_NAME_OF_THIRTY_TWO_BYT integer, B integer);\n"
                     "insert into LONGNAMES values (5, 6);\n"),
          db(Open(file.Path())), tr(DBC::TransactionFactory(db))
    {
        tr->Start();
    }
    DBC::Database db;
    DBC::Transaction tr;
};

TEST_F(RowCopyTest, KeysClonesAndLongNames)
{
    DBC::Statement st = DBC::StatementFactory(
        db, tr, "select rdb$db_key, A_COLUMN_NAME_OF_THIRTY_TWO_BYT, B from LONGNAMES");
    st->Execute();
    DBC::Row row;
    ASSERT_TRUE(st->Fetch(row));
    DBC::DBKey key;
    EXPECT_FALSE(row->Get(1, key));
    // Only the length is checked, as the key itself depends on where the engine placed the row.
    EXPECT_EQ(std::string(key.GetString()).size(), 13u);

    // A clone owns its buffers: changing it leaves the source alone.
    DBC::Row clone(row->Clone());
    // Set is called on the implementation class, so the interface pointer has to be cast first.
    auto* impl = dynamic_cast<dbc_internals::RowImpl*>(clone.Pointer());
    impl->Set(3, int32_t(99));
    int32_t fromClone = 0, fromRow = 0;
    clone->Get(3, fromClone);
    row->Get(3, fromRow);
    EXPECT_EQ(fromClone, 99);
    EXPECT_EQ(fromRow, 6);
    EXPECT_TRUE(clone->Updated());
    // The change mark is kept for each column: 3 was set and 2 was not.
    EXPECT_TRUE(clone->ColumnUpdated(3));
    EXPECT_FALSE(clone->ColumnUpdated(2));
    // The clone has its own values but stays attached to the same database object as its source.
    EXPECT_EQ(clone->DatabasePtr().Pointer(), db.Pointer());

    // The engine's longest name (31 bytes) is returned whole and found.
    const std::string full = "A_COLUMN_NAME_OF_THIRTY_TWO_BYT";
    ASSERT_EQ(full.size(), 31u);
    // Columns count from 1 and the key comes first, so the long name is number 2.
    EXPECT_EQ(row->ColumnNum(full), 2);
    EXPECT_STREQ(row->ColumnName(2), full.c_str());
    // The select has three columns, so 4 is the first index past the end.
    EXPECT_EQ(Failure([&] { row->ColumnType(4); }), "Row::ColumnType / Variable index out of range.");
}

} // namespace
