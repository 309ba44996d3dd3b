// The export and import loops through the flat interface on real tables
// and files: filters, progress and stopping, column lists, failures that
// must never read as success, the five batch modes, record ids kept or
// renewed, and round trips through delimited text, dBase, the XML data
// packet and another engine table.
#include "FlatTestSupport.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxColumnDefs.h"
#include "VlxCursor.h"
#include "VlxExtTable.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxTable.h"
#include "XmlPacketGolden.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

using namespace flattest;

namespace {

// Binary mode keeps the CR LF pairs as they are on disk, which the byte comparisons below depend
// on. A file that cannot be opened gives an empty string, just like an empty file, so tests that
// care about the difference also call Exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An existing file of the name is replaced, and the bytes go out untranslated, so the rows must
// spell their own "\r\n". The stream closes when the function returns, so the file is complete
// before the next statement reads or imports it.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Records the progress calls; answers 1 once `stopAt` records are done.
struct TProgressLog {
    std::vector<std::pair<int32_t, int32_t>> Calls;
    // Compared for equality, so it has to be a count that a report really carries. The default -1
    // matches none, as the counts start at 0.
    int32_t StopAt = -1;

    // The returned function holds a pointer to this log, so the log must outlive the run it is
    // passed to.
    TVlxTransferProgress Callback()
    {
        return [this](int32_t done, int32_t total) -> int16_t {
            Calls.emplace_back(done, total);
            return done == StopAt ? 1 : 0;
        };
    }
};

// Each test starts with a new Items table and the handle of a cursor on it. The helpers come in
// two kinds: Add writes through the relation's default accessor and Records reads through an
// accessor of its own, while ExportText and ImportText go through the flat interface under test.
// Data is therefore prepared and checked without the loops being tested.
class Transfer : public FlatTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession("inv");
        local = VlxLocSess::GetLocalSession(session);
        // The helpers dereference this pointer unchecked. A fatal failure here leaves SetUp before
        // the table is made, and the test framework then skips the test body.
        ASSERT_NE(local, nullptr);
        cursor = MakeTable("Items");
    }

    // Cursor handles live in a table outside the fixture, so whatever a test left open is dropped
    // here and cannot reach the next test.
    void TearDown() override { VlxCursorTable::FreeAllCursors(); }

    // Items: Name String(20) (indexed by ByName), Qty LongInt, Ok Boolean, Note
    // Memo, Id RecordId; opened with every right and a cursor on it.
    int16_t MakeTable(const std::string& name, int16_t mode = 15)
    {
        const TVlxTableDescriptor descriptor = Descriptor(name);
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                                  Column("Ok", ftBoolean), Column("Note", ftMemo),
                                                  Column("Id", ftRecordId, 1)};
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // handle. The checks here and in OpenCursorOn therefore record a failure and carry on.
        EXPECT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                      columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
                  0)
            << LastError(session);
        const int16_t handle = OpenCursorOn(name, mode);
        // Only a table made with mode 15 gets its index. With another mode there is no ByName for
        // SetIndex to select.
        if (mode == 15) {
            EXPECT_EQ(VlxEng::CreateIndex(VlxEng::GetCursorRelation(handle), "ByName", "Name", 0, 100, {}), 0)
                << LastError(session);
        }
        return handle;
    }

    // Opens a relation and then a cursor on it. Closing the cursor leaves the relation open, so a
    // test that wants to reopen or delete the table closes the cursor first and then the relation,
    // which it finds by name.
    int16_t OpenCursorOn(const std::string& name, int16_t mode = 15)
    {
        // Widens byte by byte, which is right for ASCII table names only.
        const std::u16string wide(name.begin(), name.end());
        const int16_t relation = VlxEng::OpenRelation(session, wide.c_str(), u"", mode, 1, 0);
        EXPECT_GT(relation, 0) << LastError(session);
        const int16_t handle = VlxEng::OpenCursor(relation, name.c_str());
        EXPECT_GT(handle, 0) << LastError(session);
        return handle;
    }

    // No check for a missing cursor: the handle must belong to an open local cursor, also for
    // Relation and Default, which build on this.
    TVlxCursor& Cursor(int16_t handle) const { return *VlxCursorTable::GetCursor(handle); }
    TVlxRelation& Relation(int16_t handle) const { return *Cursor(handle).GetRelation(); }
    TVlxAccessor& Default(int16_t handle) const
    {
        return *local->GetAccessor(Cursor(handle).GetRelationNo());
    }

    // Appends records of (name, qty, ok, note) through the default accessor.
    void Add(int16_t handle, const std::vector<std::vector<std::u16string>>& rows)
    {
        // This is the accessor of the relation, not of the cursor, so an index or filter set on
        // the cursor plays no part in the writing.
        TVlxAccessor& accessor = Default(handle);
        for (const auto& row : rows) {
            ASSERT_EQ(accessor.NewRecord(), 0) << LastError(session);
            // Text i goes to column i + 1, and an empty text is passed with the last argument
            // true. A row may be shorter than the table: {A, 1} reads back as "A|1|False||1", with
            // the id given by the table. A failed ASSERT leaves only this helper, not the test
            // that called it.
            for (size_t i = 0; i < row.size(); ++i)
                ASSERT_EQ(accessor.SetWideText(static_cast<int32_t>(i) + 1, row[i], row[i].empty()), 0)
                    << LastError(session);
            ASSERT_EQ(accessor.Post(), 0) << LastError(session);
        }
    }

    // Record i is named "N" followed by i and has Qty i. In a new table its record id is i as
    // well, so a filter on Qty selects a known run of names and ids.
    void AddNumbered(int16_t handle, int32_t count)
    {
        std::vector<std::vector<std::u16string>> rows;
        for (int32_t i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            rows.push_back({u"N" + std::u16string(n.begin(), n.end()), std::u16string(n.begin(), n.end())});
        }
        Add(handle, rows);
    }

    // Every record in physical order as "text|text|...".
    std::vector<std::string> Records(int16_t handle)
    {
        // A separate accessor leaves the cursor's position alone and sees every record even while
        // the cursor has an index or filter active. The walk ends at the first move that does not
        // answer 0.
        TVlxAccessor accessor(&Relation(handle), "check");
        std::vector<std::string> records;
        for (int32_t moved = accessor.First(); moved == 0; moved = accessor.Next()) {
            std::string record;
            for (int32_t column = 1; column <= Relation(handle).GetColumnCount(); ++column) {
                std::u16string text;
                accessor.GetWideText(column, text);
                record += (column > 1 ? "|" : "") + WideToUtf8(text);
            }
            records.push_back(record);
        }
        return records;
    }

    // Position i of a column list stands for table column i + 1, and the value there is the
    // column's number in the external table, with 0 for none. Identity(3) is {1, 2, 3}. It is
    // static because default arguments of the helpers below call it, and a default argument has no
    // object to call it on.
    static TColumnList Identity(int32_t count)
    {
        TColumnList columns;
        for (int32_t i = 1; i <= count; ++i)
            columns.push_back(static_cast<int16_t>(i));
        return columns;
    }

    // Answers the number of records written, or a negative code. The files carry a header line,
    // which that number does not include.
    int32_t ExportText(int16_t handle, const std::string& path, const char* filter = "",
                       const TVlxTransferProgress& progress = {}, const TColumnList& columns = Identity(5))
    {
        return VlxEng::ExportToText(handle, path.c_str(), '"', ',', true, tcsAnsi, columns, filter, progress);
    }

    // Runs without a progress routine, so the tests that watch or disturb an import call
    // ImportFromText themselves. Unless keepIds is true, the table numbers the new records itself
    // whatever ids the file has.
    int32_t ImportText(int16_t handle, const std::string& path, TVlxBatchMode mode, int32_t& errors,
                       bool keepIds = false, const char* filter = "",
                       const TColumnList& columns = Identity(5))
    {
        return VlxEng::ImportFromText(handle, path.c_str(), mode, '"', ',', true, tcsAnsi, columns, filter, 0,
                                      keepIds, {}, errors);
    }

    std::string SourceText() const { return local->GetServices()->SourceText(); }
    int16_t ErrorNumber() const { return local->GetServices()->ErrorNumber(); }

    std::string folder;
    int16_t session = 0;
    // Borrowed from the session table and not freed here.
    TVlxLocalSession* local = nullptr;
    // Tests that reopen or replace the table store the new handle here.
    int16_t cursor = 0;
};

// ---------------------------------------------------------------- export

TEST_F(Transfer, ExportWritesTheRecordsThatPassTheFilterWithProgressEverySecondRecord)
{
    AddNumbered(cursor, 250);
    TProgressLog log;
    const std::string path = folder + "/some.txt";
    // Qty runs from 1 to 250, so "Qty > 210" passes 211 to 250, which is 40 records.
    EXPECT_EQ(ExportText(cursor, path, "Qty > 210", log.Callback()), 40) << LastError(session);

    const std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "\"Name\",\"Qty\",\"Ok\",\"Note\",\"Id\"");
    // One line end for the header and one for each of the 40 records.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41);
    EXPECT_NE(text.find("\r\n\"N211\",\"211\",\"False\",,\"211\"\r\n"), std::string::npos)
        << text.substr(0, 200);
    // The last record the filter rejects. Together with N211 above it pins the boundary on both
    // sides.
    EXPECT_EQ(text.find("N210\""), std::string::npos);

    // One opening report, 125 for the records 2, 4, ... 250, and one closing report make 127. The
    // counts are of records visited, not of records written: the filter passes 40, yet the reports
    // run up to 250. The last two reports are equal because 250 is itself an even record.
    ASSERT_EQ(log.Calls.size(), 127u);
    EXPECT_EQ(log.Calls.front(), std::make_pair(0, 250));
    EXPECT_EQ(log.Calls[1], std::make_pair(2, 250));
    EXPECT_EQ(log.Calls[125], std::make_pair(250, 250));
    EXPECT_EQ(log.Calls.back(), std::make_pair(250, 250));
    EXPECT_FALSE(local->StopRequested);
}

// The four formats run through one loop, so each is held to the same answer, 0 records, and the
// same reports. What the files contain differs by format and is checked after the loop.
TEST_F(Transfer, ExportOfAnEmptyTableGivesAFileWithItsHeaderInEveryFormat)
{
    const TColumnList columns = Identity(5);
    struct Case {
        const char* Name;
        std::function<int32_t(const std::string&, const TVlxTransferProgress&)> Run;
        std::string File;
    };
    const std::vector<Case> cases {
        {"text",
         [&](const std::string& path, const TVlxTransferProgress& progress) {
             return ExportText(cursor, path, "", progress);
         },
         "empty.txt"},
        {"xml",
         [&](const std::string& path, const TVlxTransferProgress& progress) {
             return VlxEng::ExportToXml(cursor, path.c_str(), columns, "", progress);
         },
         "empty.xml"},
        {"dbase",
         [&](const std::string& path, const TVlxTransferProgress& progress) {
             return VlxEng::ExportToDBase(cursor, path.c_str(), tcsAnsi, columns, "", progress);
         },
         "empty.dbf"},
        {"engine",
         [&](const std::string& path, const TVlxTransferProgress& progress) {
             return VlxEng::ExportToVlx(cursor, path.c_str(), columns, "", progress);
         },
         "empty.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgressLog log;
        const std::string path = folder + "/" + c.File;
        EXPECT_EQ(c.Run(path, log.Callback()), 0) << LastError(session);
        EXPECT_TRUE(Exists(path));
        // With no records between them, just the opening and the closing report remain, both with
        // a total of 0.
        EXPECT_EQ(log.Calls, (std::vector<std::pair<int32_t, int32_t>> {{0, 0}, {0, 0}}));
    }
    EXPECT_EQ(ReadFile(folder + "/empty.txt"), "\"Name\",\"Qty\",\"Ok\",\"Note\",\"Id\"\r\n");
    const std::string dbf = ReadFile(folder + "/empty.dbf");
    // A dBase file starts with a 32-byte header followed by 32 bytes for each field. Five fields
    // give 32 * 6 = 192 bytes, and the two more are the 0x0D that ends the field list and the 0x1A
    // that ends the file.
    ASSERT_EQ(dbf.size(), 32u * 6 + 2);
    EXPECT_EQ(dbf[0], '\x83');
    EXPECT_EQ(dbf.substr(dbf.size() - 2), "\x0D\x1A");
    EXPECT_NE(ReadFile(folder + "/empty.xml").find("  <ROWDATA>\r\n  </ROWDATA>\r\n"), std::string::npos);
}

TEST_F(Transfer, TheExportWalksTheCursorsViewInItsOrder)
{
    // Added out of order on purpose: physical order would give C before B, so the expected file
    // shows that the index is followed. The cursor's filter leaves B, C and D, and the export's
    // own filter then drops D.
    Add(cursor, {{u"C", u"3"}, {u"A", u"1"}, {u"D", u"4"}, {u"B", u"2"}});
    ASSERT_EQ(VlxEng::SetIndex(cursor, "ByName"), 0) << LastError(session);
    ASSERT_EQ(VlxEng::SetFilter(cursor, u"Qty >= 2", 0), 0) << LastError(session);
    ASSERT_EQ(VlxEng::ActivateFilter(cursor, 1), 0) << LastError(session);
    const std::string path = folder + "/view.txt";
    // The export's own filter narrows the cursor's further.
    EXPECT_EQ(ExportText(cursor, path, "Qty < 4", {}, {1, 2}), 2) << LastError(session);
    EXPECT_EQ(ReadFile(path), "\"Name\",\"Qty\"\r\n\"B\",\"2\"\r\n\"C\",\"3\"\r\n");
}

// A stop is not a failure: the answer is the number of records written, not a negative code, and
// the file is kept. What tells it from a complete run is the error number -114.
TEST_F(Transfer, AnAnswerOfOneStopsTheExportWithTheRecordsWrittenSoFar)
{
    AddNumbered(cursor, 1000);
    TProgressLog log;
    log.StopAt = 10;
    const std::string path = folder + "/stopped.txt";
    EXPECT_EQ(ExportText(cursor, path, "", log.Callback()), 10);
    EXPECT_EQ(ErrorNumber(), -114);
    const std::string text = ReadFile(path);
    // The header and ten records: the record at which the routine answered 1 is still in the file.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    // The request must not outlive its run, or the next export in this session would begin already
    // stopped.
    EXPECT_FALSE(local->StopRequested);

    // The answer to the opening report is not consulted.
    log = {};
    log.StopAt = 0;
    EXPECT_EQ(ExportText(cursor, folder + "/all.txt", "", log.Callback()), 1000);
}

TEST_F(Transfer, ExportFailuresAreReportedAsFailures)
{
    AddNumbered(cursor, 3);
    // One byte larger than the length passed to GetLastError, which leaves room for the
    // terminating zero.
    char message[256] = {};
    int16_t number = 0;

    // A filter naming a column the table does not have: the compiler's
    // message; no file is made.
    EXPECT_EQ(ExportText(cursor, folder + "/bad.txt", "Missing > 1"), -204);
    VlxEng::GetLastError(session, &number, message, 255);
    EXPECT_LT(number, 0);
    EXPECT_NE(std::string(message).find("Missing"), std::string::npos) << message;
    EXPECT_FALSE(Exists(folder + "/bad.txt"));

    // A file that cannot be written: refused with the reason.
    const std::string path = folder + "/no/such/folder/x.txt";
    EXPECT_EQ(ExportText(cursor, path), -204);
    EXPECT_EQ(ErrorNumber(), -153);
    VlxEng::GetLastError(session, &number, message, 255);
    EXPECT_NE(std::string(message).find("there is no folder \"" + folder + "/no/such/folder\" to write \"" + path),
              std::string::npos)
        << message;
    EXPECT_EQ(SourceText(), "Erfolgreich exportiert: 0");

    // An engine table that exists already is never replaced.
    EXPECT_EQ(VlxEng::ExportToVlx(cursor, (folder + "/Items").c_str(), Identity(5), "", {}), -204);
    EXPECT_EQ(Records(cursor).size(), 3u);

    // A handle that is no local cursor.
    EXPECT_EQ(ExportText(0, folder + "/y.txt"), -101);
    EXPECT_EQ(ExportText(255, folder + "/y.txt"), -101);
}

// A nonzero entry does two things: it declares a column in the file, and it names the file column
// that receives the value. The two can disagree, as they do here.
TEST_F(Transfer, ColumnListEntriesOutsideTheExternalColumnsAreLeftOut)
{
    Add(cursor, {{u"A", u"1"}, {u"B", u"2"}});
    // Name to column 1; Qty not exported; Ok to a column the file lacks;
    // Note and Id declared, Id mapped past them.
    const TColumnList columns {1, 0, 7, 2, 40};
    const std::string path = folder + "/columns.txt";
    EXPECT_EQ(ExportText(cursor, path, "", {}, columns), 2) << LastError(session);
    EXPECT_EQ(ReadFile(path), "\"Name\",\"Ok\",\"Note\",\"Id\"\r\n\"A\",,,\r\n\"B\",,,\r\n");
}

TEST_F(Transfer, AMemoThatCannotBeReadEndsTheExportBeforeItsRecord)
{
    const std::u16string longNote(3000, u'x');
    Add(cursor, {{u"A", u"1", u"True", u"short"}, {u"B", u"2", u"False", longNote}, {u"C", u"3"}});
    // Cursor and relation are both closed before the memo file is cut, so that the table is opened
    // anew on the shortened file.
    ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
    ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Items")), 0);
    // The memo file cut short: the second record's memo runs past its end.
    const std::string memoFile = folder + "/Items.mmo";
    // The first memo, "short", holds no x, so the first run of 100 of them is the beginning of the
    // second record's memo. Keeping 100 bytes from there leaves the first memo whole and the
    // second with 100 of its 3000 characters.
    const size_t cut = ReadFile(memoFile).find(std::string(100, 'x'));
    ASSERT_NE(cut, std::string::npos);
    std::filesystem::resize_file(memoFile, cut + 100);

    cursor = OpenCursorOn("Items");
    const std::string path = folder + "/cut.txt";
    EXPECT_EQ(ExportText(cursor, path), -204);
    // The first record was already done when the second failed. The count in the text is how far
    // the run came, although no file remains.
    EXPECT_EQ(SourceText(), "Erfolgreich exportiert: 1");
    // The failed export leaves no file.
    EXPECT_FALSE(Exists(path));

    // An earlier file of the name stays as it was.
    WriteFile(path, "earlier");
    EXPECT_EQ(ExportText(cursor, path), -204);
    EXPECT_EQ(ReadFile(path), "earlier");
}

// The table has one column of each of fifteen types. Its first record fills most of them and its
// second sets none, so the packet shows both how a value is written and how a missing one is.
TEST_F(Transfer, TheFixtureIsExportedAsTheHandWrittenDataPacket)
{
    const TVlxTableDescriptor descriptor = Descriptor("Fixture");
    const uint8_t nullable = cdfNullIndicator | cdfAcceptsNull;
    std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftInt16),
                                        Column("Price", ftFloat, 1),  Column("Ok", ftBoolean),
                                        Column("Born", ftDate),       Column("At", ftTime, 3),
                                        Column("Stamp", ftDateTime),  Column("Note", ftMemo),
                                        Column("Pic", ftBlob),        Column("Ref", ftLink),
                                        Column("Rel", ftRelation),    Column("Id", ftRecordId, 1),
                                        Column("Big", ftInt64),       Column("Kind", ftEnum, 0, "Red,Green"),
                                        Column("G", ftGuid)};
    // The second record is posted without any value, so these columns are made to accept null. The
    // String and Enum columns keep the flags that Column gave them.
    for (TVlxFieldSpec& column : columns)
        if (column.Type != ftString && column.Type != ftEnum)
            column.Flags = nullable;
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                  columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    const int16_t fixture = OpenCursorOn("Fixture");
    TVlxAccessor& accessor = Default(fixture);
    // Pairs of column number and text. Columns 9 to 12 (Pic, Ref, Rel and Id) are not set.
    const std::vector<std::pair<int32_t, std::u16string>> values {
        {1, u"A \"q\" & <b>"},
        {2, u"5"},
        {3, u"3.5"},
        {4, u"True"},
        {5, u"31.01.2024"},
        {6, u"14:05:09.007"},
        {7, u"31.01.2024_14:05:09.007"},
        {8, u"l1\r\nl2"},
        {13, u"-9000000000"},
        {14, u"Red"},
        {15, u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"}};
    ASSERT_EQ(accessor.NewRecord(), 0);
    for (const auto& [column, text] : values)
        ASSERT_EQ(accessor.SetWideText(column, text, false), 0) << column << " " << LastError(session);
    ASSERT_EQ(accessor.Post(), 0) << LastError(session);
    ASSERT_EQ(accessor.NewRecord(), 0);
    ASSERT_EQ(accessor.Post(), 0) << LastError(session);
    const std::string path = folder + "/dump";
    TColumnList all;
    for (int16_t i = 1; i <= 15; ++i)
        all.push_back(i);
    // The export adds the extension itself: the path ends in "dump" and the file is read back as
    // "dump.xml".
    EXPECT_EQ(VlxEng::ExportToXml(fixture, path.c_str(), all, "", {}), 2) << LastError(session);
    EXPECT_EQ(ReadFile(path + ".xml"), exttest::Golden());
}

TEST_F(Transfer, ADBaseNumberThatDoesNotFitIsStarredAndReportedAfterTheExport)
{
    const TVlxTableDescriptor descriptor = Descriptor("Prices");
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 10), Column("Price", ftFloat, 2)};
    ASSERT_EQ(
        VlxEng::CreateTable(session, &descriptor, u"", 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
        0)
        << LastError(session);
    const int16_t prices = OpenCursorOn("Prices");
    Add(prices, {{u"small", u"3.25"}, {u"huge", u"12345678901234567890"}});
    const std::string path = folder + "/prices.dbf";
    // Both records count as exported although one value did not fit, so a caller learns of the
    // loss only from the error number set beside the positive answer.
    EXPECT_EQ(VlxEng::ExportToDBase(prices, path.c_str(), tcsAnsi, {1, 2}, "", {}), 2) << LastError(session);
    EXPECT_EQ(ErrorNumber(), -153);
    // The field and the count are the message's argument.
    EXPECT_NE(local->GetServices()->ErrorText().find("PRICE"), std::string::npos)
        << local->GetServices()->ErrorText();
    const std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("small     "), std::string::npos);
    // Name is ten characters wide: "huge" and six blanks fill it, and the stars begin right where
    // the Price field does.
    EXPECT_NE(bytes.find("huge      ***"), std::string::npos);
    EXPECT_EQ(bytes.find("1234567890"), std::string::npos) << "never other digits";
}

// ---------------------------------------------------------------- import

// The caller's progress routine throws at the first or the last report of
// an export, or at the last report of an import (the reports between fail
// the run with its message): the exception reaches the caller, and the
// run's read or write lock goes all the same. The next run works.
TEST_F(Transfer, AProgressRoutineThatThrowsAtEitherEndOfARunKeepsNoLock)
{
    AddNumbered(cursor, 30);
    const std::string exported = folder + "/out.txt";
    const std::string imported = folder + "/in.txt";
    WriteFile(imported, "Name,Qty,Ok,Note,Id\r\nB,20,True,b,77\r\nC,30,,c,78\r\n");
    TVlxRelation& items = Relation(cursor);
    TProgressLog counted;
    ASSERT_EQ(ExportText(cursor, exported, "", counted.Callback()), 30) << LastError(session);
    // Counted in a run that completes, so that the case for the last report need not assume how
    // often a run of 30 records reports. The count holds only while the table has 30 records,
    // which is why the export cases come before the import case.
    const auto reports = static_cast<int32_t>(counted.Calls.size());

    struct Case {
        const char* name;
        bool import;
        int32_t failAt; // the report that throws, from 1
    };
    for (const Case& c :
         {Case {"export, first report", false, 1}, Case {"export, last report", false, reports},
          Case {"import, last report", true, 4}}) {
        SCOPED_TRACE(c.name);
        int32_t calls = 0;
        const TVlxTransferProgress failing = [&](int32_t, int32_t) -> int16_t {
            if (++calls == c.failAt)
                throw std::runtime_error("stopped");
            return 0;
        };
        int32_t errors = 0;
        EXPECT_THROW(c.import ? VlxEng::ImportFromText(cursor, imported.c_str(), tbmAppend, '"', ',', true,
                                                       tcsAnsi, Identity(5), "", 0, false, failing, errors)
                              : ExportText(cursor, exported, "", failing),
                     std::runtime_error);
        // After the throw the routine must not be called again, for instance while the run cleans
        // up.
        EXPECT_EQ(calls, c.failAt);
        EXPECT_EQ(items.GetReadLockCount(), 0) << "the run kept its read";
        EXPECT_EQ(items.GetWriteLockCount(), 0) << "the run kept its write lock";
    }
    // The 30 records and the two imported ones. The exception came at the import's closing report,
    // when both rows had been posted, and they stay.
    EXPECT_EQ(ExportText(cursor, exported), 32) << LastError(session);
}

// Update, delete and append-or-update find their record by the key of the cursor's index order.
// Without one no row finds a record: an update then applies nothing, and append-or-update appends
// every row.
TEST_F(Transfer, ImportAppliesTheRowsInEachBatchMode)
{
    Add(cursor, {{u"A", u"1"}, {u"B", u"2"}});
    const std::string path = folder + "/rows.txt";
    // The second row's note has a line break inside its quotes, so these four lines are a header
    // and two rows. B is in the table and C is not, which is what tells the modes apart. The ids
    // 77 and 78 must not turn up, as the ids are not kept here.
    WriteFile(path, "Name,Qty,Ok,Note,Id\r\nB,20,True,b,77\r\nC,30,,\"c1\r\nc2\",78\r\n");

    struct Case {
        const char* Name;
        TVlxBatchMode Mode;
        bool IndexOrder;
        int32_t Applied;
        std::vector<std::string> Records;
    };
    // Applied counts the rows that had an effect. Deleting by key applies 1 because C finds no
    // record. The copy empties the table first, and its ids start at 1 again.
    const std::vector<Case> cases {
        {"append",
         tbmAppend,
         false,
         2,
         {"A|1|False||1", "B|2|False||2", "B|20|True|b|3", "C|30|False|c1\r\nc2|4"}},
        {"update by key", tbmUpdate, true, 1, {"A|1|False||1", "B|20|True|b|2"}},
        {"update without an index order", tbmUpdate, false, 0, {"A|1|False||1", "B|2|False||2"}},
        {"append or update by key",
         tbmAppendUpdate,
         true,
         2,
         {"A|1|False||1", "B|20|True|b|2", "C|30|False|c1\r\nc2|3"}},
        {"append or update in physical order",
         tbmAppendUpdate,
         false,
         2,
         {"A|1|False||1", "B|2|False||2", "B|20|True|b|3", "C|30|False|c1\r\nc2|4"}},
        {"copy", tbmCopy, false, 2, {"B|20|True|b|1", "C|30|False|c1\r\nc2|2"}},
        {"delete by key", tbmDelete, true, 1, {"A|1|False||1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The table is deleted and made anew for each case, so that its ids begin at 1 and the
        // expected records can name them. The cursor and the relation have to be closed before the
        // table can go.
        ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
        ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Items")), 0);
        ASSERT_EQ(VlxEng::DeleteTable(session, u"Items", u""), 0) << LastError(session);
        cursor = MakeTable("Items");
        Add(cursor, {{u"A", u"1"}, {u"B", u"2"}});
        if (c.IndexOrder) {
            ASSERT_EQ(VlxEng::SetIndex(cursor, "ByName"), 0) << LastError(session);
        }
        // Starts at -1 so that the 0 checked below must have been written by the import.
        int32_t errors = -1;
        EXPECT_EQ(ImportText(cursor, path, c.Mode, errors), c.Applied) << LastError(session);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(Records(cursor), c.Records);
        EXPECT_EQ(VlxEng::GetRecordCount(cursor), static_cast<int32_t>(c.Records.size()));
    }
}

TEST_F(Transfer, RecordIdsAreKeptOnlyWhenAskedAndTheCounterFollowsThem)
{
    const std::string path = folder + "/ids.txt";
    WriteFile(path, "Name,Qty,Ok,Note,Id\r\nA,1,,,40\r\nB,2,,,41\r\n");
    int32_t errors = 0;
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors, false), 2) << LastError(session);
    EXPECT_EQ(Records(cursor), (std::vector<std::string> {"A|1|False||1", "B|2|False||2"}));

    // A second table is needed because the counter of Items has already moved on.
    ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
    ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Items")), 0);
    cursor = MakeTable("Kept");
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors, true), 2) << LastError(session);
    // This record takes its id from the counter: the highest kept id is 41, so it gets 42.
    Add(cursor, {{u"C", u"3"}});
    EXPECT_EQ(Records(cursor),
              (std::vector<std::string> {"A|1|False||40", "B|2|False||41", "C|3|False||42"}));
}

// Through an import that keeps the file's ids the table's id counter stays
// above every id the table holds, also after it was set back between two
// rows; at the end it follows the highest id.
TEST_F(Transfer, TheIdCounterStaysAboveTheKeptIdsThroughoutTheImport)
{
    const std::string path = folder + "/ids.txt";
    std::string rows = "Name,Qty,Ok,Note,Id\r\n";
    int32_t count = 0;
    // Ids in steps of 3 from 40 make 1320 rows, the last with id 40 + 3 * 1319 = 3997. The record
    // added after the import must therefore get 3998.
    for (int32_t id = 40; id < 4000; id += 3, ++count)
        rows += "R," + std::to_string(count) + ",,," + std::to_string(id) + "\r\n";
    WriteFile(path, rows);
    auto* table = dynamic_cast<TVlxTable*>(&Relation(cursor));
    ASSERT_NE(table, nullptr);
    int32_t reports = 0;
    int32_t below = 0;
    const TVlxTransferProgress progress = [&](int32_t, int32_t) -> int16_t {
        // The check comes before the reset below, so the report that sets the counter back does
        // not count against the import. The next report does, and by then the counter must be
        // above the highest id again.
        if (table->GetNextAutoInc() <= table->HighestRecordId())
            ++below;
        if (++reports == 700)
            table->SetNextAutoInc(1);
        return 0;
    };
    int32_t errors = 0;
    EXPECT_EQ(VlxEng::ImportFromText(cursor, path.c_str(), tbmAppend, '"', ',', true, tcsAnsi, Identity(5), "", 0,
                                     true, progress, errors),
              count)
        << LastError(session);
    EXPECT_EQ(below, 0);
    Add(cursor, {{u"Z", u"0"}});
    EXPECT_EQ(Records(cursor).back(), "Z|0|False||3998");
}

// However the ids come, an id the table holds already stops the import at
// its row: one the file repeats, one below the ids the file appended, one
// the table held before, and one another accessor wrote in the middle of
// the run.
TEST_F(Transfer, AKeptRecordIdInUseStopsTheImportAtItsRow)
{
    const std::string path = folder + "/ids.txt";
    struct TCase {
        const char* Name;
        std::vector<std::u16string> Held; // names of records there before
        const char* Ids;                  // the file's ids, one row each
        int32_t WrittenBetween;           // an id written after row 1, or 0
        const char* Refused;
        size_t Records;
    };
    // Records is what remains after the refusal. In the third case A, B and C hold 1 to 3, and 5
    // and 6 are appended before 2 is refused: five. In the last one 40 is imported, the other
    // accessor adds 43, and 41 follows before the file's own 43 is refused: three.
    const std::vector<TCase> cases {
        {"the file repeats its last id", {}, "40 41 41", 0, "record id 41", 2},
        {"the file goes back to an id it wrote", {}, "40 41 42 40", 0, "record id 40", 3},
        {"the table held the id", {u"A", u"B", u"C"}, "5 6 2", 0, "record id 2", 5},
        {"another accessor wrote the id meanwhile", {}, "40 41 43", 43, "record id 43", 3},
    };
    int32_t tableNo = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
        // A new name for each case gives a new id counter without deleting the table before it, so
        // closing the cursor is enough.
        cursor = MakeTable("Ids" + std::to_string(++tableNo));
        for (const std::u16string& name : c.Held)
            Add(cursor, {{name}});
        std::string rows = "Name,Id\r\n";
        std::istringstream ids(c.Ids);
        for (std::string id; ids >> id;)
            rows += "R" + id + "," + id + "\r\n";
        WriteFile(path, rows);

        // The other accessor writes its record at the report after row 1.
        TVlxAccessor other(&Relation(cursor), "other");
        int32_t reports = 0;
        const TVlxTransferProgress progress = [&](int32_t, int32_t) -> int16_t {
            // Report 1 is the opening one, so report 2 follows row 1.
            if (++reports == 2 && c.WrittenBetween > 0) {
                EXPECT_EQ(other.NewRecord(), 0) << LastError(session);
                EXPECT_EQ(other.SetWideText(1, u"W", false), 0) << LastError(session);
                const std::string id = std::to_string(c.WrittenBetween);
                EXPECT_EQ(other.SetWideText(5, std::u16string(id.begin(), id.end()), false), 0)
                    << LastError(session);
                EXPECT_EQ(other.Post(), 0) << LastError(session);
            }
            return 0;
        };
        int32_t errors = 0;
        // The file has just two columns: Name is read from its first and Id from its second, and
        // the three columns between are not read.
        const TColumnList columns {1, 0, 0, 0, 2};
        EXPECT_EQ(VlxEng::ImportFromText(cursor, path.c_str(), tbmAppend, '"', ',', true, tcsAnsi, columns, "", 0,
                                         true, progress, errors),
                  -205);
        EXPECT_NE(LastError(session).find(c.Refused), std::string::npos) << LastError(session);
        EXPECT_EQ(Records(cursor).size(), c.Records);
    }
}

// An update that keeps the file's record ids gives a record another id only
// when no other record holds it.
TEST_F(Transfer, AnUpdateKeepsARecordIdOnlyWhenNoOtherRecordHoldsIt)
{
    const std::string path = folder + "/ids.txt";
    struct TCase {
        const char* Id;
        int32_t Result;
        std::vector<std::string> Records;
    };
    // B holds id 2. Asking for 1 meets A and refuses the whole row, so B keeps its Qty as well.
    // Asking for 2 is B's own id and no conflict. Asking for 9 is free, and B moves to it.
    const std::vector<TCase> cases {
        {"1", -205, {"A|1|False||1", "B|2|False||2"}},
        {"2", 1, {"A|1|False||1", "B|20|False||2"}},
        {"9", 1, {"A|1|False||1", "B|20|False||9"}},
    };
    int32_t tableNo = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
        cursor = MakeTable("Upd" + std::to_string(++tableNo));
        Add(cursor, {{u"A", u"1"}, {u"B", u"2"}});
        // An update looks its record up by the index key. Without this order the row would find no
        // B and nothing would be applied.
        ASSERT_EQ(VlxEng::SetIndex(cursor, "ByName"), 0) << LastError(session);
        WriteFile(path, std::string("Name,Qty,Ok,Note,Id\r\nB,20,,,") + c.Id + "\r\n");
        int32_t errors = 0;
        EXPECT_EQ(ImportText(cursor, path, tbmUpdate, errors, true), c.Result) << LastError(session);
        if (c.Result < 0) {
            EXPECT_NE(LastError(session).find("record id 1"), std::string::npos) << LastError(session);
        }
        EXPECT_EQ(Records(cursor), c.Records);
    }
}

// The rows before the bad one are not rolled back, and the row after it is not imported, although
// it is a good one.
TEST_F(Transfer, AnImportStopsAtTheFirstBadValueAndKeepsTheRowsBefore)
{
    const std::string path = folder + "/bad.txt";
    // "nein" is accepted and read as False, while "maybe" is neither true nor false. The file has
    // three columns and the list names five: Note and Id point past the file and are left alone.
    WriteFile(path, "Name,Qty,Ok\r\nA,1,True\r\nB,2,nein\r\nC,3,maybe\r\nD,4,True\r\n");
    int32_t errors = 0;
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors), -205);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Records(cursor), (std::vector<std::string> {"A|1|True||1", "B|2|False||2"}));
    EXPECT_EQ(SourceText(), "Erfolgreich importiert: 2, Feld: maybe");
    EXPECT_LT(ErrorNumber(), 0);

    // An integer outside its column's range is just as bad.
    WriteFile(path, "Name,Qty\r\nE,99999999999\r\n");
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors), -205);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Records(cursor).size(), 2u);
}

// The refusals come at different points: missing write rights, a source that is not there, and a
// handle that is no cursor. After each the table must still hold its one record.
TEST_F(Transfer, ImportRefusalsTouchNothing)
{
    Add(cursor, {{u"A", u"1"}});
    const std::string path = folder + "/rows.txt";
    WriteFile(path, "Name,Qty\r\nB,2\r\n");
    int32_t errors = 0;

    // A table opened without write rights.
    ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
    ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Items")), 0);
    cursor = OpenCursorOn("Items", 0);
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors), -30);
    EXPECT_EQ(ErrorNumber(), -34);
    EXPECT_EQ(ReadFile(path), "Name,Qty\r\nB,2\r\n");
    EXPECT_EQ(Records(cursor).size(), 1u);

    // A file that does not exist, an engine table that does not exist.
    ASSERT_EQ(VlxEng::CloseCursor(cursor), 0);
    ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Items")), 0);
    // Opened again with every right, so that the refusals below come from the missing source and
    // not from the rights.
    cursor = OpenCursorOn("Items");
    EXPECT_EQ(ImportText(cursor, folder + "/missing.txt", tbmAppend, errors), -205);
    EXPECT_EQ(ErrorNumber(), -1);
    EXPECT_EQ(VlxEng::ImportFromVlx(cursor, (folder + "/Missing").c_str(), "", 0, tbmAppend, Identity(5), "",
                                    0, false, {}, errors),
              -205);
    EXPECT_EQ(ErrorNumber(), -1);
    EXPECT_EQ(Records(cursor).size(), 1u);
    EXPECT_EQ(ImportText(0, path, tbmAppend, errors), -101);
}

// The filter is judged against the record as the row has filled it, not against the records in the
// table, which is empty at the start. Of the quantities 1, 5, 2 and 9 only 5 and 9 pass, and the
// answer counts those two.
TEST_F(Transfer, ImportFilterSeesTheNewRecord)
{
    const std::string path = folder + "/rows.txt";
    WriteFile(path, "Name,Qty\r\nA,1\r\nB,5\r\nC,2\r\nD,9\r\n");
    int32_t errors = 0;
    EXPECT_EQ(ImportText(cursor, path, tbmAppend, errors, false, "Qty > 2"), 2) << LastError(session);
    std::vector<std::string> records = Records(cursor);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].substr(0, 4), "B|5|");
    EXPECT_EQ(records[1].substr(0, 4), "D|9|");
}

// A calculated column whose evaluation fails for a row: the failure is the
// row's and the column's, not the file's.
TEST_F(Transfer, AFailingCalculationNamesTheRowAndTheColumn)
{
    const TVlxTableDescriptor descriptor = Descriptor("Calc");
    std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Qty", ftLongInt),
                                        Column("Big", ftInt64)};
    // The factor is the largest 64-bit integer, so Qty 1 just fits and Qty 2 overflows. Row 2
    // fails on its calculation alone, its text being perfectly readable.
    VlxEngRecords::SetText(columns[2].Calculation, "Qty * 9223372036854775807");
    columns[2].Flags = cdfCalculated;
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                  columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    const int16_t calc = OpenCursorOn("Calc");
    const std::string path = folder + "/out.txt";
    WriteFile(path, "Name,Qty\r\nA,1\r\nB,2\r\nC,1\r\n");
    int32_t errors = 0;
    // The list covers Name and Qty only, because Big is calculated and not read from the file.
    EXPECT_EQ(ImportText(calc, path, tbmAppend, errors, false, "", Identity(2)), -205);
    EXPECT_EQ(errors, 1);
    const std::string message = LastError(session);
    EXPECT_NE(message.find("row 2, calculated field Big: "), std::string::npos) << message;
    EXPECT_NE(message.find("outside the allowed range"), std::string::npos) << message;
    EXPECT_EQ(message.find("out.txt"), std::string::npos) << message;
    // Row 1 stays, with the largest value the column can hold, and row 3 is not reached although
    // it would fit.
    EXPECT_EQ(Records(calc), (std::vector<std::string> {"A|1|9223372036854775807"}));
}

// An external table whose rows fail to read after the second one.
class TFailingTable : public TFileTable {
public:
    // Supplies the column names and the first row from memory, so no file is needed.
    void Open() override
    {
        names_ = {"Name", "Qty"};
        row_ = {"A", "1"};
    }
    void Close() override {}
    void First() override { row_ = {"A", "1"}; }
    void Next() override
    {
        // The first call moves to row B and the second throws, so exactly two rows can be read.
        if (++rowNo_ >= 2)
            throw ETable("the disk went away", 2);
        row_ = {"B", "2"};
    }
    // Does not report an end, so the exception is what ends the import, not a table that simply
    // ran out of rows.
    bool Eof() override { return false; }
    int64_t GetRowCount() override { return 10; }
    int64_t GetRowNo() override { return rowNo_; }

private:
    // First does not set this back, so an object serves one pass over the rows.
    int64_t rowNo_ = 0;
};

TEST_F(Transfer, ARowThatCannotBeReadEndsTheImport)
{
    TFailingTable table;
    table.SetFileName("failing.txt");
    int32_t errors = 0;
    EXPECT_EQ(VlxEng::ImportFromTable(cursor, table, tbmAppend, Identity(5), "", 0, false, {}, errors), -205);
    EXPECT_EQ(ErrorNumber(), -2);
    EXPECT_EQ(Records(cursor).size(), 2u);
}

// ---------------------------------------------------------------- round trips

TEST_F(Transfer, RecordsRoundTripThroughEveryFormat)
{
    // Values that are hard to carry: quotes, a comma, line breaks and an umlaut in the first
    // record, an empty note in the second, an empty quantity in the third. The last note has 604
    // characters, more than one 512-byte block of a dBase III memo file.
    Add(cursor,
        {{u"Apple \"x\", y", u"5", u"True", u"l1\r\nl2\r\n\u00e4"},
         {u"B\u00f6", u"-7", u"False", u""},
         {u"C", u"", u"True", u"600 " + std::u16string(600, u'm')}});
    // Read before any export and compared whole, record ids included, which is why the imports
    // below keep the file's ids.
    const std::vector<std::string> expected = Records(cursor);
    const TColumnList columns = Identity(5);

    struct Case {
        const char* Name;
        std::function<int32_t()> Export;
        std::function<int32_t(int16_t, int32_t&)> Import;
    };
    const std::string text = folder + "/trip.txt";
    // Given without an extension. The export adds ".DBF", and the import has to name the file in
    // full.
    const std::string dbf = folder + "/trip";
    const std::string copy = folder + "/Trip";
    const std::vector<Case> cases {
        {"text", [&] { return ExportText(cursor, text); },
         [&](int16_t target, int32_t& errors) { return ImportText(target, text, tbmAppend, errors, true); }},
        {"dbase", [&] { return VlxEng::ExportToDBase(cursor, dbf.c_str(), tcsOem, columns, "", {}); },
         [&](int16_t target, int32_t& errors) {
             return VlxEng::ImportFromDBase(target, (dbf + ".DBF").c_str(), tbmAppend, tcsOem, columns, "", 0,
                                            true, {}, errors);
         }},
        {"engine", [&] { return VlxEng::ExportToVlx(cursor, copy.c_str(), columns, "", {}); },
         [&](int16_t target, int32_t& errors) {
             return VlxEng::ImportFromVlx(target, copy.c_str(), "", 0, tbmAppend, columns, "", 0, true, {},
                                          errors);
         }},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(c.Export(), 3) << LastError(session);
        // A new, empty table for each format, so that the kept ids 1 to 3 cannot meet records that
        // hold them already.
        const int16_t target = MakeTable("Target" + std::to_string(++n));
        int32_t errors = -1;
        EXPECT_EQ(c.Import(target, errors), 3) << LastError(session);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(Records(target), expected);
    }
    // The engine copy keeps the structure and the level.
    EXPECT_TRUE(Exists(copy + ".dat"));
}

} // namespace
