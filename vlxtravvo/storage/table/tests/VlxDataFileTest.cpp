// The data file class over real files: round trips at every level, records
// and their numbers, passwords and ciphers, AddColumn's errors.
#include "DataFileSupport.h"

#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxTableHeader14.h"
#include "kxByteOrder.h"

#include <fstream>
#include <iterator>
#include <limits>

namespace {

// Holds the arguments of one AddColumn call, in the order AddAll passes them, plus the lowest
// table level at which the column is added. Depending on type and flags, text carries a default, a
// range as "low;high" or a comma-separated enum list.
struct ColumnSpec {
    std::string name;
    uint8_t type;
    int32_t size;
    uint32_t flags;
    std::string link;
    std::u16string text;
    int32_t minLevel;
};

// One column of every type a level allows, with a default, a range and an
// enum list.
std::vector<ColumnSpec> AllColumns()
{
    // ID is the one column declared without this flag.
    const uint32_t n = cfNullAllowed;
    // The order matters to the round trip test, which expects ID as column 10 and Owner as column
    // 11 at every level. Columns that need level 3 therefore stand at the end, where leaving them
    // out does not renumber the others. A new column for all levels has to go after "At" or those
    // numbers must change too.
    return {
        {"Initial", ftChar, 0, n, "", u"", 1},
        {"Gr\xF6\xDF"
         "e",
         ftString, 20, n, "", u"", 1},
        {"Qty", ftInt16, 0, n | cfHasDefault, "", u"7", 1},
        {"Price", ftFloat, 2, n | cfHasRange, "", u"1.5;99", 1},
        {"Small", ftByte, 0, n, "", u"", 1},
        {"Done", ftBoolean, 0, n, "", u"", 1},
        {"Day", ftDate, 0, n, "", u"", 1},
        {"Notes", ftMemo, 0, n, "", u"", 1},
        {"Colour", ftEnum, 0, n | cfHasDefault, "", u"red,green,blue", 1},
        {"ID", ftRecordId, 5, 0, "", u"", 1},
        {"Owner", ftLink, 0, n, "C:\\data\\people.dat", u"", 1},
        {"Photo", ftBlob, 0, n, "", u"", 1},
        {"Rel", ftRelation, 0, n, "orders", u"", 1},
        {"At", ftTime, 0, n, "", u"", 1},
        {"Count", ftLongInt, 0, n, "", u"", 3},
        {"Stamp", ftDateTime, 0, n, "", u"", 3},
        {"Title", ftWideString, 12, n, "", u"", 3},
        {"Text", ftWideMemo, 0, n, "", u"", 3},
        {"Big", ftInt64, 0, n, "", u"", 3},
        {"Key", ftGuid, 0, n, "", u"", 3},
    };
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A failed assertion
// therefore ends only this helper; the calling test runs on with the columns added so far.
void AddAll(TVlxDataFile1& file)
{
    for (const auto& c : AllColumns()) {
        // At level 2, for example, the first fourteen columns are added and the six with minLevel
        // 3 are passed over.
        if (c.minLevel > file.Level)
            continue;
        ASSERT_EQ(file.AddColumn(c.name, c.type, c.size, c.flags, c.link, c.text), 0) << c.name;
    }
}

// Builds a record image in which only two fields are set, Qty to the seed and the string column to
// "row " and the seed. The rest stays zero, ID included, so records with different seeds differ
// and can be told apart after reopening.
std::string RecordWith(TVlxDataFile1& file, int32_t seed)
{
    std::string record(file.RecordSize, '\0');
    TColumnDefinition qty, name;
    const int32_t qtyNo = file.FindColumn("Qty");
    // The name is ANSI text. Its literal is split before the "e" because a hex escape takes every
    // hex digit that follows it, and "\xDFe" would be read as one oversized character.
    const int32_t nameNo = file.FindColumn("Gr\xF6\xDF"
                                           "e");
    file.GetColumnDefinition(qtyNo, qty);
    file.GetColumnDefinition(nameNo, name);
    // Width holds the field's size in bytes less one, hence the + 1. The last argument says
    // whether the field has a flag byte, which depends on level and column, so it is taken from
    // the definition and not assumed.
    SetFieldSmallInt(record.data(), file.ColumnOffset(qtyNo), qty.Width + 1, false,
                     static_cast<int16_t>(seed), file.Level, (qty.Flags & cfFlagByte) != 0);
    SetFieldString(record.data(), file.ColumnOffset(nameNo), name.Width + 1, false,
                   "row " + std::to_string(seed), file.Level, (name.Flags & cfFlagByte) != 0);
    return record;
}

} // namespace

// The parameter is the table level the file is created with.
class DataFileRoundTrip : public DataFileTest, public testing::WithParamInterface<int32_t> {};

// Creates a table with all that its level can hold, keeps a copy of the definitions and records,
// then reopens the file through a new object and compares. Expectations that differ by level are
// spelled out with conditions on level, so a change to the format of one level shows up here.
TEST_P(DataFileRoundTrip, CreateCloseReopenKeepsDefinitionsAndRecords)
{
    const int32_t level = GetParam();
    // Both lists are passed to CreateFile at every level but are filled only from level 4 on;
    // below that they are empty.
    TVlxNamedDefs keys, foreign;
    TTableDefinition written;
    std::vector<std::string> records;
    {
        auto file = NewFile("items.dat", level);
        AddAll(*file);
        // Level 1 gets seven index names, the others three. The loop names them Index1 upwards, so
        // the last name read back shows whether the whole list survived.
        const int32_t names = level == 1 ? 7 : 3;
        for (int32_t i = 1; i <= names; ++i)
            file->IndexNames.Add("Index" + std::to_string(i));
        if (level >= 4) {
            keys.Add(new TVlxCandidateKeyDef("pk", std::string("ID"), true));
            foreign.Add(new TVlxForeignKeyDef("fk", "Owner", "people", "ID", tiaCascade, tiaSetNull));
            file->AddConstraint("positive", u"Qty > 0");
        }
        file->LanguageDriver = "ANS";
        file->SetKeyColumnNames("ID,Initial");
        ASSERT_EQ(file->CreateFile(&keys, &foreign), 0);
        // Taken after CreateFile, so that the comparison uses the definitions as the created file
        // has them. The copy outlives the file object, which ends with this block.
        written = file->Columns();
        for (int32_t i = 1; i <= 3; ++i) {
            records.push_back(RecordWith(*file, i));
            // On success AppendRecord returns the number of the new record, counted from 1, not 0
            // as most other calls here do.
            ASSERT_EQ(file->AppendRecord(records.back().data()), i);
        }
        // ID was added with size 5, and for a record ID column that argument is the first value of
        // the counter. Appending does not draw from it: the three records carry a zero ID and
        // nothing called AssignAutoIncValue, so 5 is still next.
        EXPECT_EQ(file->GetNextAutoInc(), 5);
        ASSERT_EQ(file->Flush(), 0);
        file->Close();
    }
    // Only level 1 leaves this second file beside the table.
    EXPECT_EQ(fs->FileExists("items.cin"), level == 1);

    TVlxNamedDefs keysRead, foreignRead;
    // The object starts at level 4 whatever the file has. Open must replace that with the level
    // found in the header, which the check of Level below proves for the other four levels.
    auto file = NewFile("items.dat", 4);
    file->Open(false, false, &keysRead, &foreignRead);
    EXPECT_EQ(file->Level, level);
    EXPECT_EQ(file->GetRecordCount(), 3);
    EXPECT_EQ(file->GetKeyColumnNames(), "ID,Initial");
    if (level == 5) {
        // The header of a level 5 file fills whole blocks of 8192 bytes.
        EXPECT_EQ(file->HeaderSize() % 8192, 0);
    }
    EXPECT_EQ(file->GetColumnCount(), static_cast<int32_t>(written.size()));
    ASSERT_EQ(file->Columns().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const auto& a = written[i];
        const auto& b = file->Columns()[i];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Type, a.Type) << a.Name;
        EXPECT_EQ(b.Width, a.Width) << a.Name;
        // Level 4 marks its flags as needing no conversion.
        EXPECT_EQ(b.Flags, level == 4 ? (a.Flags | cfConverted) : a.Flags) << a.Name;
        EXPECT_EQ(b.LinkTable, a.LinkTable) << a.Name;
        EXPECT_EQ(b.DefaultText, a.DefaultText) << a.Name;
        EXPECT_EQ(b.EnumValues, a.EnumValues) << a.Name;
        // Level-4 records keep the detail of Float, Enum and Time columns only.
        const bool detailStored = level < 4 || a.Type == ftFloat || a.Type == ftEnum || a.Type == ftTime;
        if (detailStored) {
            EXPECT_EQ(b.TypeDetail, a.TypeDetail) << a.Name;
        }
    }
    EXPECT_EQ(file->Columns()[1].Name,
              "Gr\xF6\xDF"
              "e");
    // FindColumn and AutoIncColumn count columns from 1, while Columns() is indexed from 0. Owner
    // is thus column 11 but element 10.
    EXPECT_EQ(file->FindColumn("Owner"), 11);
    // The link was given as "C:\data\people.dat"; only the table's own name is kept, without
    // directory or extension.
    EXPECT_EQ(file->Columns()[10].LinkTable, "people");
    EXPECT_EQ(file->AutoIncColumn(), 10);
    EXPECT_EQ(file->GetNextAutoInc(), 5);
    EXPECT_TRUE(file->HasMemo && file->HasBlob && file->HasRecordId);
    // Below level 3 the driver name set before CreateFile is not stored and reads back empty.
    EXPECT_EQ(file->LanguageDriver, level >= 3 ? "ANS" : "");
    // Level 5 keeps no ranges.
    ASSERT_EQ(file->Ranges().size(), level < 5 ? 1u : 0u);
    if (level < 5) {
        // Price was added with the text "1.5;99", which AddColumn splits at the semicolon into the
        // two limits.
        EXPECT_DOUBLE_EQ(file->Ranges()[0].Minimum, 1.5);
        EXPECT_DOUBLE_EQ(file->Ranges()[0].Maximum, 99);
    }
    ASSERT_EQ(file->IndexNames.Count(), level == 1 ? 7 : 3);
    EXPECT_EQ(file->IndexNames[file->IndexNames.Count() - 1], level == 1 ? "Index7" : "Index3");
    for (int32_t n = 1; n <= 3; ++n) {
        std::string record(file->RecordSize, '\0');
        ASSERT_EQ(file->ReadRecord(n, record.data()), 0);
        // Compares the whole image, so the untouched zero bytes of the other fields must come back
        // as well. Record n is element n - 1.
        EXPECT_EQ(record, records[static_cast<size_t>(n - 1)]);
    }
    // Open fills the two lists passed to it with the definitions from the file, and Constraints of
    // the file object with the checks. Index 0 is enough since one of each was written.
    if (level >= 4) {
        ASSERT_EQ(keysRead.GetCount(), 1);
        auto* key = keysRead.ItemAs<TVlxCandidateKeyDef>(0);
        EXPECT_TRUE(key->Primary);
        EXPECT_EQ(key->GetColumnsWide(), u"ID");
        ASSERT_EQ(foreignRead.GetCount(), 1);
        auto* fk = foreignRead.ItemAs<TVlxForeignKeyDef>(0);
        EXPECT_EQ(fk->ParentTable, "people");
        EXPECT_EQ(fk->GetColumnsWide(), u"Owner");
        EXPECT_EQ(fk->GetParentColumnsWide(), u"ID");
        EXPECT_EQ(fk->UpdateAction, tiaCascade);
        EXPECT_EQ(fk->DeleteAction, tiaSetNull);
        ASSERT_EQ(file->Constraints.size(), 1u);
        EXPECT_EQ(file->Constraints[0].Expression, u"Qty > 0");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DataFileRoundTrip, testing::Values(1, 2, 3, 4, 5));

// Follows the record numbers while a table grows, shrinks and is emptied. Numbers start at 1, and
// -19 is the answer whenever there is no record in the direction asked for.
TEST_F(DataFileTest, RecordNumbersAppendAndDelete)
{
    auto file = NewFile("t.dat");
    ASSERT_EQ(file->AddColumn("N", ftLongInt, 0, 0, "", u""), 0);
    ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
    // In an empty table both ends report -19, so a caller cannot take the result for a record
    // number without checking its sign.
    EXPECT_EQ(file->FirstRecordNo(), -19);
    EXPECT_EQ(file->LastRecordNo(), -19);
    std::string record(file->RecordSize, '\0');
    for (int32_t i = 1; i <= 10; ++i)
        ASSERT_EQ(file->AppendRecord(record.data()), i);
    EXPECT_EQ(file->AppendRecord(record.data()), 11);
    EXPECT_EQ(file->FirstRecordNo(), 1);
    EXPECT_EQ(file->NextRecordNo(10), 11);
    EXPECT_EQ(file->NextRecordNo(11), -19);
    EXPECT_EQ(file->PriorRecordNo(1), -19);
    EXPECT_EQ(file->PriorRecordNo(11), 10);
    EXPECT_EQ(file->LastRecordNo(), 11);
    // Zero lies below the first record number. Writing to it gives -3 and reading gives -2, so the
    // two failures can be told apart.
    EXPECT_EQ(file->WriteRecord(0, record.data()), -3);
    EXPECT_EQ(file->ReadRecord(0, record.data()), -2);
    EXPECT_EQ(file->DeleteLastRecord(), 0);
    EXPECT_EQ(file->GetRecordCount(), 10);
    // Deleting the last record shortens the file as well as the count: eleven records were
    // appended, and the size is that of the header and ten.
    EXPECT_EQ(file->GetFileSize(), file->HeaderSize() + 10 * file->RecordSize);
    ASSERT_EQ(file->Flush(), 0);
    file->Close();
    EXPECT_FALSE(file->IsOpen());
    // Close also drops the column definitions. The Open below loads them again from the header, so
    // the same object can be used for another round.
    EXPECT_EQ(file->GetColumnCount(), 0);

    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->GetRecordCount(), 10);
    EXPECT_EQ(file->EmptyTable(), 0);
    EXPECT_EQ(file->FirstRecordNo(), -19);
}

TEST_F(DataFileTest, CreateRefusesExistingFilesAndModesTheLevelLacks)
{
    // A single byte stands in for a file that is not a table. CreateFile must answer -72 and leave
    // the byte as it was, whatever the existing file contains.
    Write("old.dat", "x");
    auto file = NewFile("old.dat");
    ASSERT_EQ(file->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
    EXPECT_EQ(file->CreateFile(nullptr, nullptr), -72);
    EXPECT_EQ(Bytes("old.dat"), "x");

    auto low = NewFile("low.dat", 3);
    ASSERT_EQ(low->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
    // Blowfish is not available at level 3, so the combination gives -117 and no file is left
    // behind.
    low->EncryptionMode = temBlowfish;
    low->Password = u"pw";
    EXPECT_EQ(low->CreateFile(nullptr, nullptr), -117);
    EXPECT_FALSE(fs->FileExists("low.dat"));

    // A password that does not fit its mode: the new file is deleted again.
    auto classic = NewFile("classic.dat", 3);
    ASSERT_EQ(classic->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
    classic->EncryptionMode = temClassic;
    // The classic mode wants a password made of a name, a semicolon and a number, as in
    // "Access;1234". This one has no semicolon and is refused with -186.
    classic->Password = u"no code";
    EXPECT_EQ(classic->CreateFile(nullptr, nullptr), -186);
    EXPECT_FALSE(classic->IsOpen());
    EXPECT_FALSE(fs->FileExists("classic.dat"));
}

TEST_F(DataFileTest, FailedOpenLeavesTheFileClosed)
{
    auto file = NewFile("missing.dat");
    // Open reports failure by throwing, unlike CreateFile, which returns a negative code.
    // EngineCode turns the exception into its positive error code.
    EXPECT_EQ(EngineCode([&] { file->Open(false, false, nullptr, nullptr); }), 37);
    EXPECT_FALSE(file->IsOpen());

    Write("empty.dat", "");
    auto empty = NewFile("empty.dat");
    // A file without any bytes has no header to read and gives 134, the code the header reader
    // also uses for data that is cut short.
    EXPECT_EQ(EngineCode([&] { empty->Open(false, false, nullptr, nullptr); }), 134);
    EXPECT_FALSE(empty->IsOpen());
    EXPECT_TRUE(empty->Columns().empty());
}

// Covers the whole life of the counter: assigning a value, raising it from a record, taking a
// value back, storing it, and its behaviour at the top of the int32 range and in a table without
// such a column.
TEST_F(DataFileTest, AutoIncrementCounterLivesInTheHeader)
{
    {
        auto file = NewFile("a.dat", 3);
        ASSERT_EQ(file->AddColumn("ID", ftRecordId, 1, 0, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Name", ftString, 10, 0, "", u""), 0);
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        std::string record(file->RecordSize, '\0');
        // The counter starts at 1, the size given to AddColumn. Assigning puts 1 into the record
        // and moves the counter to 2.
        file->AssignAutoIncValue(record.data());
        int32_t value = 0;
        EXPECT_EQ(file->GetAutoIncField(record.data(), value), 4);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(file->GetNextAutoInc(), 2);
        file->SetAutoIncField(record.data(), 40);
        // The record now holds 40, above the counter's 2, so the counter moves to one past it, 41.
        file->UpdateAutoIncCounter(record.data());
        EXPECT_EQ(file->GetNextAutoInc(), 41);
        // The released 40 is the value just below the counter, so the counter steps back from 41
        // and 40 can be given out again.
        file->ReleaseAutoIncValue(40);
        EXPECT_EQ(file->GetNextAutoInc(), 40);
        ASSERT_EQ(file->Flush(), 0);
    }
    auto file = NewFile("a.dat");
    file->Open(true, false, nullptr, nullptr);
    // The first object is gone by now, so 40 can only come from the header that Flush wrote.
    EXPECT_EQ(file->GetNextAutoInc(), 40);

    // The highest value is never handed out; a record's own highest value
    // is kept and leaves the counter there.
    {
        constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
        auto full = NewFile("c.dat", 3);
        ASSERT_EQ(full->AddColumn("ID", ftRecordId, 1, 0, "", u""), 0);
        ASSERT_EQ(full->CreateFile(nullptr, nullptr), 0);
        std::string record(full->RecordSize, '\0');
        // One below the top is the last value that can be assigned. Once it is given out, the
        // counter stands at 2147483647 and has no room to move further.
        full->SetNextAutoInc(kHighest - 1);
        EXPECT_TRUE(full->AssignAutoIncValue(record.data()));
        int32_t value = 0;
        full->GetAutoIncField(record.data(), value);
        EXPECT_EQ(value, kHighest - 1);
        EXPECT_EQ(full->GetNextAutoInc(), kHighest);
        std::string fresh(full->RecordSize, '\0');
        // A false result means no value was given; the field of the fresh record still reads 0
        // below. Callers have to check the result before they store the record.
        EXPECT_FALSE(full->AssignAutoIncValue(fresh.data()));
        EXPECT_EQ(full->GetAutoIncField(fresh.data(), value), 4);
        EXPECT_EQ(value, 0);
        full->SetAutoIncField(record.data(), kHighest);
        // The record already carries a value, so assigning succeeds without touching the counter.
        // The two calls after it must neither push the counter past the top, where int32 would
        // overflow, nor pull it back.
        EXPECT_TRUE(full->AssignAutoIncValue(record.data()));
        full->UpdateAutoIncCounter(record.data());
        full->ReleaseAutoIncValue(kHighest);
        EXPECT_EQ(full->GetNextAutoInc(), kHighest);
    }

    auto plain = NewFile("b.dat");
    ASSERT_EQ(plain->AddColumn("Name", ftString, 10, 0, "", u""), 0);
    std::string record(plain->RecordSize, '\0');
    int32_t value = 0;
    // Without an auto-increment column both field calls return -1, and the value is set to the
    // lowest int32 instead of keeping its earlier 0. The file is never created: RecordSize is
    // known as soon as the columns are added.
    EXPECT_EQ(plain->GetAutoIncField(record.data(), value), -1);
    EXPECT_EQ(static_cast<uint32_t>(value), 0x80000000u);
    EXPECT_EQ(plain->SetAutoIncField(record.data(), 1), -1);
}

TEST_F(DataFileTest, FlushFailureIsReportedAsError3)
{
    {
        auto file = NewFile("r.dat", 3);
        ASSERT_EQ(file->AddColumn("ID", ftRecordId, 1, 0, "", u""), 0);
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        ASSERT_EQ(file->Flush(), 0);
    }
    auto file = NewFile("r.dat");
    file->Open(true, false, nullptr, nullptr);
    // Changes the header of a file opened with the first argument true. Flush has to write that
    // change and cannot, which is how the test provokes the error.
    file->SetNextAutoInc(9);
    EXPECT_EQ(file->Flush(), -3);
    // Besides the return value, the failure reaches the callback given to the data file. It gets
    // the positive code and the file name as wide text.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, 3);
    EXPECT_EQ(messages[0].second, u"r.dat");
    // Drops the change that could not be written before the file object goes out of scope.
    file->DiscardChanges();
}

// ---------------------------------------------------------------------------
// Passwords and ciphers

struct PasswordCase {
    int32_t level;
    uint8_t mode;
    // The table is created with this password.
    std::u16string password;
    std::u16string opens; // another password that opens the table
    std::u16string refused;
    bool enciphered; // records differ on disk
};

class DataFilePasswords : public DataFileTest, public testing::WithParamInterface<PasswordCase> {};

// Writes one record under the given mode, looks at its bytes on disk, then opens the table with
// both accepted passwords and with one that must fail with 38.
TEST_P(DataFilePasswords, OpenOnlyWithTheRightPassword)
{
    const PasswordCase& c = GetParam();
    std::string clear;
    int64_t recordAt = 0;
    {
        auto file = NewFile("p.dat", c.level);
        ASSERT_EQ(file->AddColumn("Name", ftString, 30, 0, "", u""), 0);
        file->EncryptionMode = c.mode;
        file->Password = c.password;
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        clear.assign(file->RecordSize, '\0');
        SetFieldString(clear.data(), 0, file->RecordSize, false, "a secret value", c.level, false);
        // AppendRecord takes a writable buffer, so it gets a copy. The check after the call makes
        // sure that enciphering for the disk does not show in the caller's record.
        std::string record = clear;
        ASSERT_EQ(file->AppendRecord(record.data()), 1);
        EXPECT_EQ(record, clear);
        ASSERT_EQ(file->Flush(), 0);
        // The first record begins right after the header, so the header size is its offset in the
        // raw file.
        recordAt = file->HeaderSize();
    }
    const std::string disk = Bytes("p.dat").substr(static_cast<size_t>(recordAt), clear.size());
    // The comparison works in both directions: modes that encipher must change the bytes, while
    // the protection mode must leave the record readable on disk.
    EXPECT_EQ(disk != clear, c.enciphered);
    for (const auto& password : {c.password, c.opens}) {
        auto file = NewFile("p.dat");
        file->Password = password;
        file->Open(true, false, nullptr, nullptr);
        std::string record(file->RecordSize, '\0');
        ASSERT_EQ(file->ReadRecord(1, record.data()), 0);
        EXPECT_EQ(record, clear);
    }
    auto file = NewFile("p.dat");
    file->Password = c.refused;
    EXPECT_EQ(EngineCode([&] { file->Open(true, false, nullptr, nullptr); }), 38);
    EXPECT_FALSE(file->IsOpen());
}

// The accepted and refused passwords mark where case counts. Protection at level 3 takes "sECRET"
// for "Secret", but levels 4 and 5 refuse "secret". Classic at level 2 ignores the case of the
// name, and the number is compared too, since "Access;1235" does not open a table made with
// "Access;1234".
INSTANTIATE_TEST_SUITE_P(
    Modes, DataFilePasswords,
    testing::Values(PasswordCase {4, temProtection, u"Secret", u"Secret", u"secret", false},
                    PasswordCase {3, temProtection, u"Secret", u"sECRET", u"Secrets", false},
                    PasswordCase {2, temClassic, u"Access;1234", u"ACCESS;1234", u"Other;1234", true},
                    PasswordCase {4, temClassic, u"Access;1234", u"Access;1234", u"Access;1235", true},
                    PasswordCase {4, temFast, u"pw", u"pw", u"PW", true},
                    PasswordCase {4, temBlowfish, u"pw", u"pw", u"px", true},
                    PasswordCase {4, temRijndael, u"pw", u"pw", u"", true},
                    PasswordCase {5, temProtection, u"Secret", u"Secret", u"secret", false},
                    PasswordCase {5, temRijndael, u"pw", u"pw", u"px", true}));

// Records read together, across pages and enciphered one by one, are the
// records read on their own.
class DataFileRuns : public DataFileTest, public testing::WithParamInterface<uint8_t> {};

// Collects the plain records in one string while appending, then reads runs of them with
// ReadRecords and compares each run with the matching slice, and some of its records with
// ReadRecord.
TEST_P(DataFileRuns, RecordsReadTogetherAreEachRecordReadOnItsOwn)
{
    auto file = NewFile("r.dat", 4);
    ASSERT_EQ(file->AddColumn("Name", ftString, 30, 0, "", u""), 0);
    file->EncryptionMode = GetParam();
    file->Password = u"pw";
    ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
    const auto size = static_cast<size_t>(file->RecordSize);
    constexpr int32_t kRecords = 400; // some 12 KiB: four pages
    std::string written;
    for (int32_t n = 1; n <= kRecords; ++n) {
        std::string record(size, '\0');
        SetFieldString(record.data(), 0, file->RecordSize, false, "record " + std::to_string(n), 4, false);
        written += record;
        ASSERT_EQ(file->AppendRecord(record.data()), n);
    }
    ASSERT_EQ(file->Flush(), 0);
    for (const auto& [first, count] : std::vector<std::pair<int32_t, int32_t>> {
             {1, kRecords}, {1, 1}, {130, 7}, {131, 270}, {kRecords, 1}, {5, 0}}) {
        // A record takes 31 bytes, a length byte and 30 characters. For the run {130, 7} the
        // buffer is 217 bytes and is compared with the slice of written that starts at 31 * 129 =
        // 3999. The pair {5, 0} asks for nothing and must still succeed.
        std::string run(size * size_t(count), '\0');
        ASSERT_EQ(file->ReadRecords(first, count, run.data()), 0) << first << "+" << count;
        EXPECT_TRUE(run == written.substr(size * size_t(first - 1), run.size())) << first << "+" << count;
        // Checks every fiftieth record of the run, which for all 400 makes eight single reads.
        for (int32_t k = 0; k < count; k += 50) {
            std::string one(size, '\0');
            ASSERT_EQ(file->ReadRecord(first + k, one.data()), 0);
            EXPECT_EQ(one, run.substr(size * size_t(k), size)) << "record " << first + k;
        }
    }
    std::string none(size, '\0');
    EXPECT_EQ(file->ReadRecords(0, 1, none.data()), -2);
}

// Names each test after the number of its mode. std::to_string prints the uint8_t as a number, not
// as a character.
INSTANTIATE_TEST_SUITE_P(Modes, DataFileRuns, testing::Values(temNone, temFast, temBlowfish),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

TEST_F(DataFileTest, ClassicModeAtLevel4IsStoredAsTheFastMode)
{
    auto file = NewFile("c.dat");
    ASSERT_EQ(file->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
    file->EncryptionMode = temClassic;
    file->Password = u"x;1";
    // CreateFile changes EncryptionMode of the object itself. Code that remembers the mode it
    // asked for must read it again afterwards.
    ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
    EXPECT_EQ(file->EncryptionMode, temFast);
}

// ---------------------------------------------------------------------------
// AddColumn

struct AddColumnCase {
    // Shown with a failing check to tell which case it was. The code below is positive, as the
    // callback reports it; AddColumn returns its negative.
    const char* what;
    int32_t level;
    std::string name;
    uint8_t type;
    int32_t size;
    uint32_t flags;
    std::u16string text;
    int32_t code;
};

class DataFileAddColumn : public DataFileTest, public testing::WithParamInterface<AddColumnCase> {};

TEST_P(DataFileAddColumn, RefusesAndReportsWithoutAdding)
{
    const AddColumnCase& c = GetParam();
    auto file = NewFile("t.dat", c.level);
    // Gives the table a column count and record size that must stay unchanged by the refused call,
    // and a name for the duplicate case to collide with.
    ASSERT_EQ(file->AddColumn("First", ftInt16, 0, 0, "", u""), 0);
    const uint16_t size = file->RecordSize;
    EXPECT_EQ(file->AddColumn(c.name, c.type, c.size, c.flags, "", c.text), -c.code) << c.what;
    EXPECT_EQ(file->GetColumnCount(), 1) << c.what;
    EXPECT_EQ(file->RecordSize, size);
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].first, c.code);
    EXPECT_EQ(messages[0].second, AnsiToWide(c.name));
}

// Several cases sit right at a limit. A String of 32766 is refused for its length with 117, while
// 32765 passes that check and fails on the record size with 59. The duplicate "FIRST" differs from
// "First" only in case. A default at level 3 needs cfHasDefault. A range needs both a semicolon
// and two numbers.
INSTANTIATE_TEST_SUITE_P(
    Errors, DataFileAddColumn,
    testing::Values(AddColumnCase {"unknown type", 4, "A", 14, 0, 0, u"", 144},
                    AddColumnCase {"long String below level 4", 3, "A", ftString, 256, 0, u"", 117},
                    AddColumnCase {"too long String", 4, "A", ftString, 32766, 0, u"", 117},
                    AddColumnCase {"too long WideString", 4, "A", ftWideString, 16383, 0, u"", 117},
                    AddColumnCase {"empty String", 4, "A", ftString, 0, 0, u"", 143},
                    AddColumnCase {"LongInt at level 2", 2, "A", ftLongInt, 0, 0, u"", 117},
                    AddColumnCase {"default without flag", 3, "A", ftInt16, 0, 0, u"5", 117},
                    AddColumnCase {"default on a Memo", 4, "A", ftMemo, 0, cfHasDefault, u"x", 117},
                    AddColumnCase {"space below level 4", 3, "A B", ftInt16, 0, 0, u"", 173},
                    AddColumnCase {"digit first below level 4", 3, "1A", ftInt16, 0, 0, u"", 173},
                    AddColumnCase {"control character", 4, "A\tB", ftInt16, 0, 0, u"", 173},
                    AddColumnCase {"duplicate", 4, "FIRST", ftInt16, 0, 0, u"", 71},
                    AddColumnCase {"bad range", 4, "A", ftFloat, 2, cfHasRange, u"1;x", 70},
                    AddColumnCase {"range without separator", 4, "A", ftFloat, 2, cfHasRange, u"12", 70},
                    AddColumnCase {"record of 32768 bytes", 4, "A", ftString, 32765, 0, u"", 59}));

TEST_F(DataFileTest, AddColumnLimitsAndFieldWidths)
{
    auto file = NewFile("t.dat", 4);
    // Above 255 characters the length no longer fits one byte and takes two. The display length in
    // TypeDetail stops at 40, whereas ColumnMaxLength takes length and flag bytes off the width
    // again and returns the full 256.
    ASSERT_EQ(file->AddColumn("S", ftString, 256, cfNullAllowed, "", u""), 0);
    TColumnDefinition s;
    file->GetColumnDefinition(1, s);
    EXPECT_EQ(s.Width + 1, 256 + 2 + 1); // 16-bit length and the flag byte
    EXPECT_EQ(s.TypeDetail, 40);
    EXPECT_EQ(VlxDataFile::ColumnMaxLength(s), 256);
    for (int32_t i = 1; i <= 9; ++i)
        ASSERT_EQ(file->AddColumn("L" + std::to_string(i), ftLink, 0, 0, "x", u""), 0);
    // Nine link columns are allowed in a table; the tenth is refused.
    EXPECT_EQ(file->AddColumn("L10", ftLink, 0, 0, "x", u""), -73);
    // Sixteen names are too many for an enum column.
    EXPECT_EQ(file->AddColumn("E", ftEnum, 0, 0, "", u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p"), -117);
    EXPECT_EQ(messages.size(), 1u); // the enum list is refused without a report

    // Columns beyond the 255th are found, offset and numbered by position.
    auto many = NewFile("m.dat", 4);
    for (int32_t i = 1; i <= 1000; ++i) {
        // Column 500 takes four bytes, 700 two and the rest one, so a wrong position also gives a
        // wrong offset. The default of column 700 goes in without cfHasDefault, which level 4
        // accepts and level 3 refuses.
        const uint8_t type = i == 500 ? ftRecordId : i == 700 ? ftInt16 : ftByte;
        ASSERT_EQ(
            many->AddColumn("C" + std::to_string(i), type, i == 500 ? 1 : 0, 0, "", i == 700 ? u"7" : u""),
            0);
    }
    EXPECT_EQ(many->AddColumn("C1001", ftByte, 0, 0, "", u""), -59);
    // For the limit of 1000 columns the report carries no column name.
    EXPECT_EQ(messages.back(), std::make_pair(59, std::u16string()));
    ASSERT_EQ(many->CreateFile(nullptr, nullptr), 0);
    ASSERT_EQ(many->Flush(), 0);
    many->Close();
    many->Open(true, false, nullptr, nullptr);
    EXPECT_EQ(many->FindColumn("C700"), 700);
    // Before column 700 lie 499 one-byte columns, the four bytes of the ID and the 199 columns
    // from 501 to 699, which makes 702.
    EXPECT_EQ(many->ColumnOffset(700), 499 + 4 + 199);
    EXPECT_EQ(many->AutoIncColumn(), 500);
    EXPECT_EQ(many->Columns()[699].DefaultText, u"7");
    EXPECT_EQ(many->MappedColumn(1000), 1000);
}

TEST(DataFileSizes, ValueSizesAndLengths)
{
    // A Float takes 6 bytes at level 1 and 8 from level 2 on, so the level belongs to every size
    // question.
    EXPECT_EQ(VlxDataFile::ColumnValueSize(ftFloat, 1), 6);
    EXPECT_EQ(VlxDataFile::ColumnValueSize(ftFloat, 2), 8);
    EXPECT_EQ(VlxDataFile::ColumnValueSize(ftGuid, 4), 16);
    EXPECT_EQ(VlxDataFile::ColumnValueSize(ftWideString, 4), 512);
    EXPECT_EQ(VlxDataFile::ColumnValueSize(ftRelation, 4), 0);
    TColumnDefinition wide;
    wide.Type = ftWideString;
    // Twelve characters of two bytes, a two-byte length and the flag byte, less one because Width
    // is stored that way: 26. ColumnMaxLength must undo all of it to get back to 12.
    wide.Width = 2 * 12 + 2 + 1 - 1;
    wide.Flags = cfFlagByte;
    EXPECT_EQ(VlxDataFile::ColumnMaxLength(wide), 12);
    // A space and an underscore hash alike here, so the two spellings of a name match.
    EXPECT_EQ(VlxDataFile::NameHash("A B", 3), VlxDataFile::NameHash("A_B", 4));
}

TEST_F(DataFileTest, OpenRefusedByAnotherHandleIsError115)
{
    {
        auto file = NewFile("held.dat");
        ASSERT_EQ(file->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        ASSERT_EQ(file->Flush(), 0);
    }
    // Takes the file with an exclusive share mode, so the data file's own attempt to open it has
    // to fail until this handle is closed.
    const int32_t handle = fs->OpenFile("held.dat", fmOpenReadWrite | fmShareExclusive);
    ASSERT_GE(handle, 1);
    auto file = NewFile("held.dat");
    EXPECT_EQ(EngineCode([&] { file->Open(false, false, nullptr, nullptr); }), 115);
    EXPECT_FALSE(file->IsOpen());
    fs->CloseFile(handle);
    // The same object is used again: a refused Open must leave it in a state from which a later
    // one succeeds.
    file->Open(false, false, nullptr, nullptr);
    EXPECT_TRUE(file->IsOpen());
}

// Appending writes the header's record count once, when the file is
// flushed or its header read, not with every record.
TEST_F(DataFileTest, AppendedRecordsAreCountedInTheHeaderWhenFlushed)
{
    auto file = NewFile("count.dat");
    ASSERT_EQ(file->AddColumn("A", ftLongInt, 0, 0, "", u""), 0);
    ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
    ASSERT_EQ(file->Flush(), 0);
    // The file as the disk holds it (the data file keeps it open alone).
    auto onDisk = [&] {
        // Reads the real file through a separate stream, past the page cache, so that only bytes
        // that were written count.
        std::ifstream in(dir.Path() + "/count.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto countOnDisk = [&] {
        const std::string bytes = onDisk();
        // The record count is a little-endian 32-bit value at byte 10, so at least 14 bytes are
        // needed. A shorter file gives -1, which no count can match.
        return bytes.size() < 14 ? -1 : kxLE::GetI32(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
    };
    EXPECT_EQ(countOnDisk(), 0);
    std::string record(file->RecordSize, '\0');
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(file->AppendRecord(record.data()), i);
    EXPECT_EQ(file->GetRecordCount(), 3);
    ASSERT_EQ(file->Flush(), 0);
    EXPECT_EQ(countOnDisk(), 3);

    // Reading the header (the index names) brings the count in first.
    ASSERT_EQ(file->AppendRecord(record.data()), 4);
    // The header on disk still says 3 at this point. If it were read without writing the pending
    // count first, the fourth record would be lost from the count.
    file->ReadIndexNames();
    EXPECT_EQ(file->GetRecordCount(), 4);
    ASSERT_EQ(file->DeleteLastRecord(), 0);
    ASSERT_EQ(file->Flush(), 0);
    EXPECT_EQ(countOnDisk(), 3);
    file->Close();
    file->Open(false, false, nullptr, nullptr);
    EXPECT_EQ(file->GetRecordCount(), 3);
}

TEST_F(DataFileTest, RefreshReadsTheRecordCountAgain)
{
    auto writer = NewFile("shared.dat");
    ASSERT_EQ(writer->AddColumn("A", ftInt16, 0, 0, "", u""), 0);
    ASSERT_EQ(writer->CreateFile(nullptr, nullptr), 0);
    std::string record(writer->RecordSize, '\0');
    ASSERT_EQ(writer->AppendRecord(record.data()), 1);
    ASSERT_EQ(writer->Flush(), 0);

    // A second client on the same page manager and file system plays another user of the table.
    // Its file name is set before the move, since the data file owns the client afterwards.
    auto client = std::make_unique<TVlxClientStorage>(manager, fs.get(), 2);
    client->FileName = "shared.dat";
    TVlxDataFile1 reader(std::move(client), &DataFileTest::Record, this);
    reader.Open(false, false, nullptr, nullptr);
    EXPECT_EQ(reader.GetRecordCount(), 1);
    ASSERT_EQ(writer->AppendRecord(record.data()), 2);
    ASSERT_EQ(writer->AppendRecord(record.data()), 3);
    ASSERT_EQ(writer->Flush(), 0);
    // The writer has flushed 3, yet the reader goes on with the count it read at Open. Only
    // Refresh brings the new one in.
    EXPECT_EQ(reader.GetRecordCount(), 1);
    reader.Refresh();
    EXPECT_EQ(reader.GetRecordCount(), 3);
}

// Reading the records in their order keeps one page of the file in the
// cache, not every page read; a page changed meanwhile stays until it is
// written, and every record reads back as it was written.
TEST_F(DataFileTest, ReadingInOrderReusesOnePage)
{
    const int32_t count = 4000;
    {
        // The table is written through a page manager of its own, so none of its pages are in the
        // fixture's cache when the reading is measured.
        TVlxPageManager writing;
        writing.IncreaseCacheLimit(8192);
        auto client = std::make_unique<TVlxClientStorage>(writing, fs.get(), 1);
        client->FileName = "long.dat";
        TVlxDataFile1 file(std::move(client), &DataFileTest::Record, this);
        file.Level = 4;
        ASSERT_EQ(file.AddColumn("N", ftLongInt, 0, 0, "", u""), 0);
        ASSERT_EQ(file.AddColumn("Text", ftString, 200, 0, "", u""), 0);
        ASSERT_EQ(file.CreateFile(nullptr, nullptr), 0);
        std::string record(file.RecordSize, 'x');
        for (int32_t i = 1; i <= count; ++i) {
            // Column N lies at offset 0, so the record number goes into the first four bytes and
            // identifies each record when it is read back.
            std::memcpy(record.data(), &i, sizeof i);
            ASSERT_EQ(file.AppendRecord(record.data()), i);
        }
        ASSERT_EQ(file.Flush(), 0);
        file.Close();
    }
    auto file = NewFile("long.dat");
    file->Open(false, false, nullptr, nullptr);
    std::string record(file->RecordSize, '\0');
    // A changed record in the middle: its page is dirty and must stay.
    ASSERT_EQ(file->ReadRecord(2000, record.data()), 0);
    // Byte 10 lies within the Text field, behind the number and the length byte, so the check of
    // the number still holds for this record.
    record[10] = 'y';
    ASSERT_EQ(file->WriteRecord(2000, record.data()), 0);
    // Measured after the write, so the changed page is already counted. With 205 bytes a record
    // the file holds 820,000 bytes of records, and an eighth of it allows the cache to grow by
    // little more than 102,500 bytes.
    const int64_t before = manager.CacheSize();
    // The second pass jumps from the last record back to the first and must find the changed
    // record still in place.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i <= count; ++i) {
            ASSERT_EQ(file->ReadRecord(i, record.data()), 0);
            int32_t n = 0;
            std::memcpy(&n, record.data(), sizeof n);
            ASSERT_EQ(n, i);
            ASSERT_EQ(record[10], i == 2000 ? 'y' : 'x') << i;
        }
    }
    // A few tiles at most, of a file of more than 800 KB.
    EXPECT_LE(manager.CacheSize() - before, file->GetFileSize() / 8);
    ASSERT_EQ(file->Flush(), 0);
    file->Close();
}
