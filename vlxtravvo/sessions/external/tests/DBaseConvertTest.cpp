// Whole tables to dBase and back at the level of a relation: the export's
// record loop (checklist bytes, progress and cancelling, numbers that do not
// fit, OEM below level 2, failures that stop it) and the import's (every
// field type into the record images of an in-memory relation, deleted rows
// skipped, bad values, cancelling, failed inserts), and a memo table taken
// out and back in.
#include "DBaseTestSupport.h"
#include "VlxCharTables.h"
#include "VlxDBaseConvert.h"
#include "VlxFields.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

using namespace exttest;

namespace {

// The records of an export as the engine's texts, row by row.
class TextRecords : public TVlxDbfRecordSource {
public:
    // A row may be shorter than the relation's column count, since GetText answers an empty text
    // for the columns it lacks. The tests use this source where no real table is wanted, so an
    // export's relation supplies the columns and this class the values.
    explicit TextRecords(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}

    int64_t RecordCount() override { return static_cast<int64_t>(rows_.size()); }
    bool First() override
    {
        current_ = 0;
        return !rows_.empty();
    }
    // Steps past the last row before answering false, so GetText must not follow a false answer:
    // it indexes rows_ without a check. The same holds for a false First on an empty source.
    bool Next() override { return ++current_ < rows_.size(); }
    int32_t GetText(int32_t column, std::string& text) override
    {
        // current_ counts from 0 and FailingRecord from 1. The default of 0 therefore matches no
        // record and switches the failure off.
        if (current_ + 1 == FailingRecord && column == FailingColumn)
            return -2;
        const std::vector<std::string>& row = rows_[current_];
        // Columns count from 1, so column 1 reads row[0]. A column of 0 would pass the size test
        // and index far outside the row.
        text = static_cast<size_t>(column) <= row.size() ? row[static_cast<size_t>(column - 1)] : "";
        return 0;
    }

    // GetText of this record (from 1) and column answers -2.
    size_t FailingRecord = 0;
    // Counts from 1, as in GetText. Record and column must both match, so the other texts of the
    // failing record are still delivered.
    int32_t FailingColumn = 0;

private:
    std::vector<std::vector<std::string>> rows_;
    // First sets this back to 0, which lets one source serve several exports in a row, as the
    // tests do.
    size_t current_ = 0;
};

// The column a new table gets for a field, as the table's creation makes it.
std::unique_ptr<TVlxColumnDef> ColumnFor(const TVlxDbfColumnSpec& spec, int32_t flags)
{
    const auto type = static_cast<int16_t>(spec.Type);
    switch (spec.Type) {
    case ftChar:
    case ftString:
        // For text the whole size word is the length; for a Float, below, its low four bits alone
        // are passed on as the number of decimals.
        return std::make_unique<TVlxStringColumnDef>(spec.Name, spec.SizeWord, flags, type);
    case ftFloat:
        return std::make_unique<TVlxNumberColumnDef>(spec.Name, spec.SizeWord & 15, flags, type);
    default:
        return std::make_unique<TVlxColumnDef>(spec.Name, flags, type);
    }
}

// Gives the tests a folder for the files and the services that collect errors. An export gets no
// services of its own, so its errors arrive here through the relation; a relation must therefore
// be built on this object for the checks on GetErrorMessage to see anything.
class DBaseConvert : public ::testing::Test {
protected:
    // An open in-memory relation with the columns, at the level.
    std::unique_ptr<TVlxMemoryRelation> Relation(std::vector<std::unique_ptr<TVlxColumnDef>> columns,
                                                 int16_t level = 3)
    {
        auto relation
            = std::make_unique<TVlxMemoryRelation>(&services, &dir.FileSystem(), dir / "Items.dat", level);
        // The relation takes over the definitions, and they have to be in place before
        // OpenRelation. Their order gives the column numbers, which count from 1.
        for (auto& column : columns)
            relation->AddColumn(std::move(column));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_EQ(relation->OpenRelation(0), 0);
        return relation;
    }

    // The fixture: Name String(10), Qty Int16, Ok Boolean, Born Date, Note Memo.
    std::unique_ptr<TVlxMemoryRelation> Fixture(int16_t level = 3)
    {
        // The expected bytes of the .dbf and .dbt depend on this order and these lengths. Offsets
        // worked out by hand in the tests, such as 194 for the first Name, change with them too.
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        columns.push_back(std::make_unique<TVlxStringColumnDef>("Name", 10, 0, ftString));
        columns.push_back(std::make_unique<TVlxColumnDef>("Qty", 0, ftInt16));
        columns.push_back(std::make_unique<TVlxColumnDef>("Ok", 0, ftBoolean));
        columns.push_back(std::make_unique<TVlxColumnDef>("Born", 0, ftDate));
        columns.push_back(std::make_unique<TVlxColumnDef>("Note", 0, ftMemo));
        return Relation(std::move(columns), level);
    }

    // A relation made from the fields of an open dBase file.
    std::unique_ptr<TVlxMemoryRelation> RelationFor(const TVlxDBaseFile& file, int32_t flags = 0)
    {
        // The columns come from the file's own fields, so column n of the relation receives field
        // n in the import. The flags go to every column alike, which is how a test chooses between
        // tables with and without null indicators.
        std::vector<std::unique_ptr<TVlxColumnDef>> columns;
        for (const TVlxDbfColumnSpec& spec : VlxDBase::DefineColumnsFromDbf(file))
            columns.push_back(ColumnFor(spec, flags));
        return Relation(std::move(columns));
    }

    TVlxTestFolder dir;
    TVlxServices services {1};
};

} // namespace

TEST_F(DBaseConvert, TheExportWritesTheChecklistBytes)
{
    auto relation = Fixture();
    TextRecords records({{"Apple", "5", "True", "31.01.2024", "hi"}});
    TVlxDbfTransfer transfer;
    // Any extension becomes ".dbf".
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "items.txt", 0, nullptr,
                                      &transfer),
              0);
    // The column count of 0 passed above means all columns; a positive count, as in the last part
    // of this test, takes that many from the front.
    EXPECT_EQ(transfer.Records, 1);
    EXPECT_EQ(transfer.Warnings, 0);
    EXPECT_FALSE(dir.Exists("items.txt"));
    EXPECT_EQ(ReadBytes(dir / "items.dbf"), ExpectedFixtureDbf());
    EXPECT_EQ(ReadBytes(dir / "items.dbt"), ExpectedFixtureDbt());

    // No records: 194 bytes, and the memo file with block 0 alone.
    TextRecords none({});
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, none, &dir.FileSystem(), dir / "empty", 0, nullptr), 0);
    const std::string empty = ReadBytes(dir / "empty.dbf");
    // 32 bytes of header and 5 descriptors of 32 make 192, then come the 0x0D that ends the header
    // and the 0x1A that ends the file.
    ASSERT_EQ(empty.size(), 194u);
    EXPECT_EQ(empty.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(empty.substr(192), "\x0D\x1A");
    // Block 0 is 512 bytes long: the number of the next free block in its first four, here 1
    // because no memo was written, and 508 zeros.
    EXPECT_EQ(ReadBytes(dir / "empty.dbt"), Le32Bytes(1) + std::string(508, '\0'));

    // The first two columns only: no memo field, version 0x03, no memo file.
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "two.dbf", 2, nullptr), 0);
    const std::string two = ReadBytes(dir / "two.dbf");
    EXPECT_EQ(two[0], '\x03');
    // The header is 32 + 2 * 32 + 1 = 97 bytes and a record 1 + 10 + 6 = 17. The explicit length
    // of 4 keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(two.substr(8, 4), std::string("\x61\x00\x11\x00", 4)); // 97 and 17
    // A blank for "not deleted", Name filled up to 10 on the right, then Qty filled up to 6 on the
    // left.
    EXPECT_EQ(two.substr(97, 17), " Apple          5");
    EXPECT_FALSE(dir.Exists("two.dbt"));
}

// Takes the second way to a dBase file, setting the fields of a TDBaseTable by hand, and demands
// the same bytes as RelationToDbf. A change in the layout on one of the two ways shows up here.
TEST_F(DBaseConvert, TheExternalTableTakesItsFieldsFromTheRelation)
{
    auto relation = Fixture();
    TDBaseTable table(&dir.FileSystem());
    table.SetFileName(dir / "items");
    table.CopyStructure(*relation, 0);
    // Structure and write mode are both set before Open, as the folder holds no such file yet from
    // which the fields could be read.
    table.Writing = 1;
    table.Open();
    table.Append();
    const std::vector<std::u16string> values = {u"Apple", u"5", u"True", u"31.01.2024", u"hi"};
    // Fields count from 0 here, unlike the columns of GetText, which count from 1.
    for (size_t c = 0; c < values.size(); ++c)
        table.SetFieldText(static_cast<int32_t>(c), values[c]);
    table.Post();
    // The files are compared after Post has ended the record and Close has ended the work on the
    // files.
    table.Close();
    EXPECT_EQ(ReadBytes(dir / "items.dbf"), ExpectedFixtureDbf());
    EXPECT_EQ(ReadBytes(dir / "items.dbt"), ExpectedFixtureDbt());

    // Lengths from the column definitions: a String(300) is capped at 254,
    // a Float of precision 15 and 3 decimals is N15.3, a WideString(20) C20.
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(std::make_unique<TVlxStringColumnDef>("Long", 300, 0, ftString));
    columns.push_back(std::make_unique<TVlxNumberColumnDef>("Price", 3, 0, ftFloat));
    columns.push_back(std::make_unique<TVlxStringColumnDef>("Wide", 20, cdfNullIndicator, ftWideString));
    // The literal is split because "e" is a hexadecimal digit and would otherwise belong to the
    // \xDF escape. The field name spells out the two special letters as OE and SS, drops the
    // hyphen and is in capitals: GROESSEA.
    columns.push_back(std::make_unique<TVlxColumnDef>("Gr\xF6\xDF" "e-A", 0, ftLongInt));
    auto others = Relation(std::move(columns));
    TVlxDBaseFile file;
    ASSERT_EQ(VlxDBase::DefineDbfFromRelation(file, *others, 0), 0);
    ASSERT_EQ(file.FieldCount(), 4);
    const std::vector<std::string> names = {"LONG", "PRICE", "WIDE", "GROESSEA"};
    const std::vector<char> types = {'C', 'N', 'C', 'N'};
    // An integer's length has room for its longest value with the sign: -2147483648 takes 11
    // characters, as -32768 takes the 6 of an Int16. The null indicator of Wide adds nothing to
    // its 20.
    const std::vector<int32_t> lengths = {254, 15, 20, 11};
    const std::vector<int32_t> decimals = {0, 3, 0, 0};
    for (int32_t i = 1; i <= 4; ++i) {
        const TVlxDBaseField& field = file.Fields[size_t(i - 1)];
        EXPECT_EQ(field.Name(), names[size_t(i - 1)]);
        EXPECT_EQ(field.Type(), types[size_t(i - 1)]);
        EXPECT_EQ(field.Length(), lengths[size_t(i - 1)]);
        EXPECT_EQ(field.Decimals(), decimals[size_t(i - 1)]);
    }
    // The leading 1 is the deletion mark in front of the fields; the sum is 301.
    EXPECT_EQ(file.RecordSize(), 1 + 254 + 15 + 20 + 11);
}

TEST_F(DBaseConvert, TheExportReportsProgressAndCanBeCancelled)
{
    auto relation = Fixture();
    std::vector<std::vector<std::string>> rows;
    // Each row carries a memo text, so the export has a .dbt to fill and the cancelled run has two
    // files to remove.
    for (int i = 1; i <= 45; ++i)
        rows.push_back({"n" + std::to_string(i), std::to_string(i), "", "", "memo"});
    TextRecords records(rows);

    // 45 records: a report before every second one, then (45, 45).
    std::vector<std::pair<int64_t, int64_t>> calls;
    auto record = [&calls](int64_t done, int64_t total) {
        calls.emplace_back(done, total);
        return 0;
    };
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "p.dbf", 0, record), 0);
    // The reports at 2, 4 and so on up to 44 are 22 calls, and the closing one is the 23rd. That
    // puts 44 at index 21.
    ASSERT_EQ(calls.size(), 23u);
    EXPECT_EQ(calls.front(), std::make_pair(int64_t(2), int64_t(45)));
    EXPECT_EQ(calls[21], std::make_pair(int64_t(44), int64_t(45)));
    EXPECT_EQ(calls.back(), std::make_pair(int64_t(45), int64_t(45)));
    EXPECT_EQ(ReadDbfRows(dir / "p.dbf").size(), 45u);

    // An answer of 1 at record 10 cancels: error 114, both files gone.
    auto cancel = [](int64_t done, int64_t) { return done == 10 ? 1 : 0; };
    TVlxDbfTransfer transfer;
    EXPECT_EQ(
        VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "c.dbf", 0, cancel, &transfer),
        114);
    EXPECT_EQ(services.GetErrorMessage(), "Operation canceled");
    // Nine records had been passed when the callback answered 1, yet the count is 0, in keeping
    // with the deleted files. A source that fails, in FailuresStopTheExport, leaves both the file
    // and the count of its records.
    EXPECT_EQ(transfer.Records, 0);
    EXPECT_FALSE(dir.Exists("c.dbf"));
    EXPECT_FALSE(dir.Exists("c.dbt"));
}

TEST_F(DBaseConvert, NumbersThatDoNotFitAreStarredAndReported)
{
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(std::make_unique<TVlxNumberColumnDef>("Price", 2, 0, ftFloat)); // N15.2
    columns.push_back(std::make_unique<TVlxColumnDef>("Qty", 0, ftInt16));            // N6
    columns.push_back(std::make_unique<TVlxColumnDef>("Ok", 0, ftBoolean));
    auto relation = Relation(std::move(columns));
    // The comma in "3,5" is read as a decimal sign. With two decimals the second price needs 18
    // characters and the field has 15; -32768 just fills its 6, while 1234567 needs 7.
    TextRecords records({{"3,5", "12", ""}, {"123456789012345.5", "-32768", "Nein"}, {"1", "1234567", "x"}});
    TVlxDbfTransfer transfer;
    ASSERT_EQ(
        VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "n.dbf", 0, nullptr, &transfer),
        0);
    EXPECT_EQ(transfer.Records, 3);
    EXPECT_EQ(transfer.Warnings, 2);
    // The export still answers 0: a number that does not fit is a warning, and the negative error
    // number stays behind in the services. The later of the two warnings has replaced the one for
    // PRICE in record 2.
    EXPECT_EQ(services.ErrorNumber(), -81);
    EXPECT_EQ(services.ErrorText(), "QTY, record 3");

    const std::string bytes = ReadBytes(dir / "n.dbf");
    // The header and three field descriptors are 4 * 32 bytes, followed by the 0x0D, so the first
    // record starts at 129.
    const size_t first = 32 * 4 + 1;
    const size_t size = 1 + 15 + 6 + 1;
    // A NULL Boolean is F; "Nein" is F; anything else T.
    EXPECT_EQ(bytes.substr(first, size), std::string(" ") + "           3.50" + "    12" + "F");
    EXPECT_EQ(bytes.substr(first + size, size), std::string(" ") + "***************" + "-32768" + "F");
    EXPECT_EQ(bytes.substr(first + 2 * size, size), std::string(" ") + "           1.00" + "******" + "T");
}

TEST_F(DBaseConvert, TablesBelowLevelTwoAreWrittenInOem)
{
    auto relation = Fixture(1);
    const std::string name = "M\xFC"
                             "ller"; // "Müller" in the ANSI code page
    TextRecords records({{name, "1", "T", "", name}});
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "o.dbf", 0, nullptr), 0);
    std::string oem = name;
    AnsiToOemStr(oem);
    // Makes sure that the conversion changes this name at all. Otherwise the checks below would
    // also pass for a file written in ANSI.
    ASSERT_NE(oem, name);
    const std::string bytes = ReadBytes(dir / "o.dbf");
    // The header ends at 193 and the deletion mark takes that byte, so Name starts at 194; six
    // letters leave four blanks.
    EXPECT_EQ(bytes.substr(194, 10), oem + "    ");
    // The first memo lies in block 1, at byte 512, and a 0x1A follows its text.
    EXPECT_EQ(ReadBytes(dir / "o.dbt").substr(512, 7), oem + "\x1A");
}

TEST_F(DBaseConvert, FailuresStopTheExport)
{
    auto relation = Fixture();
    TextRecords records({{"a", "1", "", "", ""}, {"b", "2", "", "", ""}, {"c", "3", "", "", ""}});

    // A text that cannot be read: that record is not written, the ones
    // before it stay, and the answer is the source's error.
    records.FailingRecord = 2;
    // Column 5 is the last one, so four texts of the record have been read when the error comes.
    // The record must still not appear in the file in part.
    records.FailingColumn = 5;
    TVlxDbfTransfer transfer;
    EXPECT_EQ(
        VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "r.dbf", 0, nullptr, &transfer),
        2);
    // The source's -2 comes back from the export as 2, with its sign turned.
    EXPECT_EQ(transfer.Records, 1);
    const TextRows rows = ReadDbfRows(dir / "r.dbf");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"a");

    // A file that cannot be created: error 3 with its name.
    records.FailingRecord = 0;
    const std::string missing = dir / "no/such/folder/x.dbf";
    EXPECT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), missing, 0, nullptr), 3);
    EXPECT_EQ(services.GetErrorMessage(), "Error while writing to file \"" + missing + "\"");

    // A Float text that is no number: error 46 with the text.
    std::vector<std::unique_ptr<TVlxColumnDef>> columns;
    columns.push_back(std::make_unique<TVlxNumberColumnDef>("Price", 2, 0, ftFloat));
    auto prices = Relation(std::move(columns));
    TextRecords bad({{"1.5"}, {"abc"}});
    EXPECT_EQ(VlxDBase::RelationToDbf(*prices, bad, &dir.FileSystem(), dir / "f.dbf", 0, nullptr), 46);
    EXPECT_EQ(services.GetErrorMessage(), "\"abc\" is not a valid number");
    // Unlike a number too long for its field, a text that cannot be converted stops the export.
    // The record before it, with 1.5, stays in the file.
    EXPECT_EQ(ReadDbfRows(dir / "f.dbf").size(), 1u);
}

TEST_F(DBaseConvert, TheImportFillsEveryColumnTypeAndSkipsDeletedRows)
{
    const std::vector<DbfField> fields
        = {{"CH", 'C', 1},        {"NAME", 'C', 12}, {"SMALL", 'N', 2}, {"MID", 'N', 4},  {"BIG", 'N', 8},
           {"PRICE", 'F', 10, 2}, {"OK", 'L', 1},    {"BORN", 'D', 8},  {"NOTE", 'M', 10}};
    std::vector<int> blocks;
    // BuildDbt3 has to run before the rows are built, because it fills in the block numbers that
    // MemoRef writes into them.
    dir.Write("t.dbt", BuildDbt3({"first\rline", "gone"}, blocks));
    dir.Write("t.dbf",
              BuildDbf(0x83, fields,
                       {Row(' ', fields,
                            {"x", "Apple", "7", "-123", "-1000000", "1234.56", "J", "20240229",
                             MemoRef(blocks[0])}),
                        Row('*', fields, {"y", "Deleted", "1", "1", "1", "1", "T", "", MemoRef(blocks[1])}),
                        Row(' ', fields, {"", "", "", "", "", "", "N", "", ""})}));

    TVlxDBaseFile file;
    // ".DBF" is added, and the file is found whatever its letter case.
    EXPECT_EQ(VlxDBase::ImportFileName(dir / "t"), dir / "t.DBF");
    ASSERT_EQ(
        VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), VlxDBase::ImportFileName(dir / "t"), file),
        0);

    // Both passes read the same open file, so each import has to start again at its first record.
    // The second pass repeats the checks for columns with a null indicator.
    for (const int32_t flags : {0, int32_t(cdfNullIndicator)}) {
        SCOPED_TRACE(flags);
        auto relation = RelationFor(file, flags);
        TVlxDbfTransfer transfer;
        ASSERT_EQ(VlxDBase::ImportDbfRecords(*relation, file, nullptr, &transfer), 0);
        EXPECT_EQ(transfer.Records, 2);
        ASSERT_EQ(relation->GetRecordCount(), 2);

        const uint8_t* r = relation->RawRecord(1).data();
        // Offset and size are taken from the definitions and not written out, so the same checks
        // serve both record layouts.
        auto def = [&](int c) { return relation->GetColumnDef(c); };
        auto at = [&](int c) { return def(c)->GetOffset(); };
        auto size = [&](int c) { return def(c)->GetSize(); };
        const bool flag = flags != 0;
        char ch = 0;
        std::string s;
        uint8_t b = 0;
        int16_t i16 = 0;
        int32_t i32 = 0;
        double f = 0;
        EXPECT_TRUE(GetFieldChar(r, at(1), size(1), ch, 3, flag));
        EXPECT_EQ(ch, 'x');
        EXPECT_TRUE(GetFieldString(r, at(2), size(2), s, 3, flag));
        EXPECT_EQ(s, "Apple");
        EXPECT_TRUE(GetFieldByte(r, at(3), size(3), b, 3, flag));
        EXPECT_EQ(b, 7);
        EXPECT_TRUE(GetFieldSmallInt(r, at(4), size(4), i16, 3, flag));
        EXPECT_EQ(i16, -123);
        EXPECT_TRUE(GetFieldInteger(r, at(5), size(5), i32, 3, flag));
        EXPECT_EQ(i32, -1000000);
        EXPECT_TRUE(GetFieldFloat(r, at(6), size(6), f, 3, flag));
        EXPECT_DOUBLE_EQ(f, 1234.56);
        EXPECT_TRUE(GetFieldByte(r, at(7), size(7), b, 3, flag));
        EXPECT_EQ(b, 1);
        EXPECT_TRUE(GetFieldInteger(r, at(8), size(8), i32, 3, flag));
        // A date is packed as year * 512 + month * 32 + day, five bits for the day and four for
        // the month: 29.02.2024 is 1036288 + 64 + 29 = 1036381.
        EXPECT_EQ(i32, 2024 * 512 + 2 * 32 + 29);
        std::string memo;
        // The record itself holds just a 32-bit number for the memo, and ReadMemo fetches the text
        // by it. The single carriage return of the file has become a full line break.
        ASSERT_EQ(relation->ReadMemo(9, kxLE::GetI32(r + at(9)), memo, 1, -1), 0);
        EXPECT_EQ(memo, "first\r\nline");

        // The blank row: no string, no date, no memo, false.
        const uint8_t* blank = relation->RawRecord(2).data();
        // The getter answers false for NULL. An empty text field is NULL when the column has a
        // null indicator and an ordinary empty string when it has none.
        EXPECT_EQ(GetFieldString(blank, at(2), size(2), s, 3, flag), !flag);
        EXPECT_EQ(s, "");
        // The field holds an "N" and is not blank, so this is a real false and not NULL in both
        // passes.
        EXPECT_TRUE(GetFieldByte(blank, at(7), size(7), b, 3, flag));
        EXPECT_EQ(b, 0);
        GetFieldInteger(blank, at(8), size(8), i32, 3, flag);
        EXPECT_EQ(i32, 0);
        EXPECT_EQ(kxLE::GetI32(blank + at(9)), 0);
    }
    VlxDBase::CloseDbf(file);
}

TEST_F(DBaseConvert, TheImportStopsAtABadValueKeepingTheRowsBefore)
{
    const std::vector<DbfField> fields = {{"SMALL", 'N', 2}, {"BORN", 'D', 8}};
    dir.Write("b.dbf",
              BuildDbf(0x03, fields,
                       {Row(' ', fields, {"1", "20240101"}), Row(' ', fields, {"2", ""}),
                        Row(' ', fields, {"-5", ""}), Row(' ', fields, {"4", ""})}));
    dir.Write("d.dbf", BuildDbf(0x03, fields, {Row(' ', fields, {"1", "2024ab01"})}));
    // 2023 is no leap year: the eight digits are readable but name no existing day, which gives
    // the range error 81. Letters among the digits give 137 instead.
    dir.Write("e.dbf", BuildDbf(0x03, fields, {Row(' ', fields, {"1", "20230229"})}));

    struct Case {
        const char* file;
        int32_t result;
        int64_t kept;
        const char* message;
    };
    // In b.dbf the blank date of the second row is accepted, the third row stops the import, and
    // the good fourth row is not reached; hence two rows are kept.
    const Case cases[] = {
        // -5 does not fit the Byte column of an N2 field: never its low byte.
        {"b.dbf", 81, 2, "The value exceeds the allowed range"},
        {"d.dbf", 137, 0, "\"2024ab01\" is not a valid date"},
        {"e.dbf", 81, 0, "The value exceeds the allowed range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TVlxDBaseFile file;
        ASSERT_EQ(VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), dir / c.file, file), 0);
        auto relation = RelationFor(file);
        TVlxDbfTransfer transfer;
        EXPECT_EQ(VlxDBase::ImportDbfRecords(*relation, file, nullptr, &transfer), c.result);
        EXPECT_EQ(transfer.Records, c.kept);
        EXPECT_EQ(relation->GetRecordCount(), c.kept);
        EXPECT_EQ(services.GetErrorMessage(), c.message);
    }
    // The services keep the last error, so this text belongs to e.dbf. Another case added behind
    // it would change the expected text.
    EXPECT_EQ(services.ErrorText(), "BORN, record 1");
}

TEST_F(DBaseConvert, TheImportReportsProgressCancelsAndFailures)
{
    const std::vector<DbfField> fields = {{"N", 'N', 5}};
    std::vector<std::string> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back(Row(' ', fields, {std::to_string(i)}));
    dir.Write("p.dbf", BuildDbf(0x03, fields, rows));
    TVlxDBaseFile file;
    ASSERT_EQ(VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), dir / "p.dbf", file), 0);

    // 60 records: a report before every third, no final one.
    auto relation = RelationFor(file);
    std::vector<int64_t> done;
    auto record = [&done](int64_t k, int64_t total) {
        EXPECT_EQ(total, 60);
        done.push_back(k);
        return 0;
    };
    ASSERT_EQ(VlxDBase::ImportDbfRecords(*relation, file, record), 0);
    // The reports come at 3, 6 and so on up to 60, which makes 20. The one for 60 is the regular
    // report before the last record.
    ASSERT_EQ(done.size(), 20u);
    EXPECT_EQ(done.front(), 3);
    EXPECT_EQ(done.back(), 60);
    EXPECT_EQ(relation->GetRecordCount(), 60);

    // Cancelled before record 30: 29 records in the table, which the caller
    // then deletes.
    auto cancelled = RelationFor(file);
    // 30 has to be a multiple of 3, as the callback sees no other record numbers here; with 31 the
    // import would run to its end.
    auto cancel = [](int64_t k, int64_t) { return k == 30 ? 1 : 0; };
    EXPECT_EQ(VlxDBase::ImportDbfRecords(*cancelled, file, cancel), 114);
    EXPECT_EQ(cancelled->GetRecordCount(), 29);
    EXPECT_EQ(services.GetErrorMessage(), "Operation canceled");

    // An insert the table refuses: error 3 with the table's name.
    auto refusing = RelationFor(file);
    refusing->SetTableName("Target");
    // Makes the relation refuse the insert. The import answers 3, its own error for a failed
    // write, and does not pass this number on.
    refusing->AccessResult = -34;
    EXPECT_EQ(VlxDBase::ImportDbfRecords(*refusing, file, nullptr), 3);
    EXPECT_EQ(services.GetErrorMessage(), "Error while writing to file \"Target\"");
    VlxDBase::CloseDbf(file);
}

TEST_F(DBaseConvert, OpeningAFileToImport)
{
    TVlxDBaseFile file;
    const std::string missing = dir / "missing.DBF";
    EXPECT_EQ(VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), missing, file), 1);
    EXPECT_EQ(services.GetErrorMessage(), "Cannot open file \"" + missing + "\"");

    // The file is well formed apart from its version byte, so the version alone decides the
    // answer.
    dir.Write("v.dbf", BuildDbf(0x30, {{"A", 'C', 3}}, {}));
    EXPECT_EQ(VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), dir / "v.dbf", file), 129);
    EXPECT_EQ(services.GetErrorMessage(), "The version of the dBase file is unknown");

    // A header whose fields do not fill the record is refused like a file
    // that cannot be opened.
    std::string bad = BuildDbf(0x03, {{"A", 'C', 3}}, {" abc"});
    // Byte 10 is the low byte of the record size. One deletion mark and three characters make 4,
    // so 5 leaves a byte that belongs to no field.
    bad[10] = 5;
    dir.Write("h.dbf", bad);
    EXPECT_EQ(VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), dir / "h.dbf", file), 1);
}

TEST_F(DBaseConvert, AMemoTableGoesOutAndBackInWithItsMemos)
{
    auto relation = Fixture();
    // Longer than a block of 512 bytes, so the memo runs on into a second block and has to be put
    // together again on the way back.
    const std::string long600(600, 'm');
    TextRecords records({{"Apple", "5", "True", "31.01.2024", "two\r\nlines"},
                         {"Pear", "-7", "False", "", ""},
                         {"Plum", "0", "", "01.12.1999", long600}});
    // Written as "x.dbf" and "x.dbt"; the import asks for "x.DBF" and the
    // reader for "x.DBT".
    ASSERT_EQ(VlxDBase::RelationToDbf(*relation, records, &dir.FileSystem(), dir / "x", 0, nullptr), 0);
    TVlxDBaseFile file;
    ASSERT_EQ(
        VlxDBase::OpenDbfForImport(&services, &dir.FileSystem(), VlxDBase::ImportFileName(dir / "x"), file),
        0);
    auto back = RelationFor(file);
    ASSERT_EQ(VlxDBase::ImportDbfRecords(*back, file, nullptr), 0);
    VlxDBase::CloseDbf(file);
    ASSERT_EQ(back->GetRecordCount(), 3);

    // N6 comes back as LongInt, L as Boolean, D as Date, M as Memo.
    const std::vector<int32_t> types = {ftString, ftLongInt, ftBoolean, ftDate, ftMemo};
    for (int32_t c = 1; c <= 5; ++c)
        EXPECT_EQ(back->GetColumnType(c), types[size_t(c - 1)]);
    const std::vector<std::string> names = {"Apple", "Pear", "Plum"};
    const std::vector<int32_t> quantities = {5, -7, 0};
    // The file has no separate mark for NULL in a Boolean: "False" and the empty text of the third
    // row both come back as 0.
    const std::vector<uint8_t> oks = {1, 0, 0};
    const std::vector<int32_t> dates = {2024 * 512 + 32 + 31, 0, 1999 * 512 + 12 * 32 + 1};
    const std::vector<std::string> memos = {"two\r\nlines", "", long600};
    for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const size_t i = static_cast<size_t>(k - 1);
        const uint8_t* r = back->RawRecord(k).data();
        EXPECT_EQ(back->GetString(r, 1), names[i]);
        EXPECT_EQ(back->GetInt32(r, 2), quantities[i]);
        // 9 is neither true nor false, so a call that left the variable untouched would be
        // noticed.
        uint8_t ok = 9;
        GetFieldByte(r, back->GetColumnOffset(3), back->GetColumnSize(3), ok, 3, false);
        EXPECT_EQ(ok, oks[i]);
        EXPECT_EQ(back->GetInt32(r, 4), dates[i]);
        std::string memo;
        // The second row has no memo, and reading it must still answer 0 and give an empty text.
        ASSERT_EQ(back->ReadMemo(5, kxLE::GetI32(r + back->GetColumnOffset(5)), memo, 1, -1), 0);
        EXPECT_EQ(memo, memos[i]);
    }
}
