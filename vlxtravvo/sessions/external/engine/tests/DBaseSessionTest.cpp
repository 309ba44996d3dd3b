// The whole-table dBase conversions on the tables of a local session: an
// engine table written byte for byte as the format asks and listed by an
// independent dBase reader with the same values, memos included; a table
// opened for the export and closed again, or left open when it was; the
// export cancelled; a dBase file made into a new table with its memos and
// without its deleted rows; and the refusals of the import.
#include "LocalSessionTestSupport.h"

#include "ExternalTestSupport.h"
#include "VlxAccessor.h"
#include "VlxDBaseSession.h"

#include <filesystem>

using namespace sessiontest;

namespace {

// Little-endian bytes of a number.
std::string LE(uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
}

std::string Descriptor(const std::string& name, char type, uint32_t offset, uint8_t length)
{
    std::string bytes = name + std::string(11 - name.size(), '\0');
    bytes += type;
    bytes += LE(offset, 4);
    bytes += static_cast<char>(length);
    bytes += std::string(15, '\0');
    return bytes;
}

class DBaseSession : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
    }

    // Items: Name String(10), Qty Int16, Ok Boolean, Born Date, Note Memo,
    // with the rows given as texts; left open, its relation number.
    int32_t MakeItems(const std::vector<std::vector<std::u16string>>& rows,
                      const std::u16string& name = u"Items")
    {
        const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 10), Column("Qty", ftInt16),
                                                  Column("Ok", ftBoolean), Column("Born", ftDate),
                                                  Column("Note", ftMemo)};
        EXPECT_EQ(session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0),
                  0)
            << Message(session);
        const int32_t n = session->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(session);
        TVlxAccessor& accessor = *session->GetAccessor(n);
        for (const auto& row : rows) {
            EXPECT_EQ(accessor.NewRecord(), 0);
            for (size_t i = 0; i < row.size(); ++i)
                EXPECT_EQ(accessor.SetWideText(static_cast<int32_t>(i) + 1, row[i], row[i].empty()), 0)
                    << Message(session);
            EXPECT_EQ(accessor.Post(), 0) << Message(session);
        }
        return n;
    }

    // Every record of an open relation as "text|text|...".
    std::vector<std::string> Records(int32_t relationNo)
    {
        TVlxAccessor accessor(session->GetRelation(relationNo), "check");
        std::vector<std::string> records;
        for (int32_t moved = accessor.First(); moved == 0; moved = accessor.Next()) {
            std::string record;
            for (int32_t column = 1; column <= session->GetRelation(relationNo)->GetColumnCount(); ++column) {
                std::u16string text;
                accessor.GetWideText(column, text);
                record += (column > 1 ? "|" : "") + WideToUtf8(text);
            }
            records.push_back(record);
        }
        return records;
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
};

const std::vector<std::vector<std::u16string>> kRows {
    {u"Apple", u"5", u"True", u"31.01.2024", u"hi"},
    {u"Pear", u"", u"", u"", u""},
    {u"Gr\u00f6\u00dfe", u"-12", u"False", u"29.02.2000", u"line 1\nline 2"},
};

TEST_F(DBaseSession, TheTableIsWrittenByteForByteAndReadByAnotherReader)
{
    MakeItems(kRows);
    const std::string dbf = folder + "/items.dbf";
    ASSERT_EQ(VlxDBase::TableToDbf(*session, "Items", folder + "/items.txt", 0, {}), 0) << Message(session);

    // Byte 29 marks the code page: Windows-1252.
    std::string expected = "\x83\x5A\x06\x1A" + LE(3, 4) + LE(193, 2) + LE(36, 2) + std::string(17, '\0')
        + std::string("\x03\0\0", 3);
    expected += Descriptor("NAME", 'C', 1, 10) + Descriptor("QTY", 'N', 11, 6) + Descriptor("OK", 'L', 17, 1)
        + Descriptor("BORN", 'D', 18, 8) + Descriptor("NOTE", 'M', 26, 10) + "\x0D";
    expected += " Apple          5T20240131         1";
    // A NULL Boolean is F, a NULL Int16 (a column without NULL) 0, no date
    // blanks, an empty memo a
    // block of its own.
    expected += " Pear           0F                 2";
    expected += " Gr\xF6\xDF"
                "e        -12F20000229         3";
    expected += "\x1A";
    EXPECT_EQ(exttest::ReadBytes(dbf), expected);

    const std::string memo = exttest::ReadBytes(folder + "/items.dbt");
    ASSERT_EQ(memo.size(), 4u * 512);
    EXPECT_EQ(memo.substr(0, 512), LE(4, 4) + std::string(508, '\0'));
    EXPECT_EQ(memo.substr(512, 512), "hi" + std::string(510, '\x1A'));
    EXPECT_EQ(memo.substr(1024, 512), std::string(512, '\x1A'));
    EXPECT_EQ(memo.substr(1536, 16), "line 1\r\nline 2\x1A\x1A");

    int code = 0;
    const std::string output = exttest::RunProgram(
        {exttest::DebianPython(), "-c",
         "import dbfread,json,sys\n"
         "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
         "    print(json.dumps([(v if isinstance(v, str) or v is None else str(v)) for v in r.values()]))",
         dbf},
        code);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output,
              "[\"Apple\", \"5\", \"True\", \"2024-01-31\", \"hi\"]\n"
              "[\"Pear\", \"0\", \"False\", null, \"\"]\n"
              "[\"Gr\\u00f6\\u00dfe\", \"-12\", \"False\", \"2000-02-29\", \"line 1\\r\\nline 2\"]\n");
}

TEST_F(DBaseSession, TheExportOpensTheTableItNeedsAndClosesItAgain)
{
    const int32_t open = MakeItems(kRows);
    // Open in the session: it stays open.
    ASSERT_EQ(VlxDBase::TableToDbf(*session, "Items", folder + "/a", 2, {}), 0) << Message(session);
    EXPECT_EQ(session->FindRelation("Items"), open);
    EXPECT_EQ(exttest::ReadBytes(folder + "/a.dbf")[0], '\x03') << "two columns, no memo";
    EXPECT_FALSE(exttest::Exists(folder + "/a.dbt"));

    // Not open: opened for the export and closed again.
    ASSERT_EQ(session->CloseRelation(open, true, true), 0);
    std::vector<std::pair<int64_t, int64_t>> calls;
    ASSERT_EQ(VlxDBase::TableToDbf(*session, "Items", folder + "/b.dbf", 0,
                                   [&](int64_t done, int64_t total) {
                                       calls.emplace_back(done, total);
                                       return 0;
                                   }),
              0)
        << Message(session);
    EXPECT_EQ(session->FindRelation("Items"), 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>> {{1, 3}, {2, 3}, {3, 3}, {3, 3}}));
    EXPECT_EQ(exttest::ReadBytes(folder + "/b.dbf").size(), 193u + 3 * 36 + 1);

    // A table that does not exist: the session's answer.
    EXPECT_LT(VlxDBase::TableToDbf(*session, "Missing", folder + "/c.dbf", 0, {}), 0);
    EXPECT_FALSE(exttest::Exists(folder + "/c.dbf"));

    // Cancelled: both files deleted, the table closed again.
    EXPECT_EQ(
        VlxDBase::TableToDbf(*session, "Items", folder + "/d.dbf", 0, [](int64_t, int64_t) { return 1; }),
        114);
    EXPECT_EQ(session->GetServices()->ErrorNumber(), -114);
    EXPECT_FALSE(exttest::Exists(folder + "/d.dbf"));
    EXPECT_FALSE(exttest::Exists(folder + "/d.dbt"));
    EXPECT_EQ(session->FindRelation("Items"), 0);
}

TEST_F(DBaseSession, ADBaseFileBecomesANewTableWithItsMemosWithoutItsDeletedRows)
{
    MakeItems(kRows);
    ASSERT_EQ(VlxDBase::TableToDbf(*session, "Items", folder + "/out", 0, {}), 0) << Message(session);
    // The second record flagged deleted.
    std::string bytes = exttest::ReadBytes(folder + "/out.dbf");
    bytes[193 + 36] = '*';
    exttest::WriteBytes(folder + "/out.dbf", bytes);

    // ".DBF" is added and found whatever the letter case, and so is the memo.
    ASSERT_EQ(VlxDBase::DbfToTable(*session, folder + "/out", "Back", 3, {}), 0) << Message(session);
    const int32_t back = session->OpenTable(u"Back", u"", false, false, true, 15);
    ASSERT_GT(back, 0) << Message(session);
    TVlxRelation& relation = *session->GetRelation(back);
    EXPECT_EQ(relation.GetLevel(), 3);
    const std::vector<std::pair<std::string, int32_t>> columns {
        {"NAME", ftString}, {"QTY", ftLongInt}, {"OK", ftBoolean}, {"BORN", ftDate}, {"NOTE", ftMemo}};
    ASSERT_EQ(relation.GetColumnCount(), 5);
    for (int32_t c = 1; c <= 5; ++c) {
        EXPECT_EQ(relation.GetColumnName(c), columns[static_cast<size_t>(c - 1)].first);
        EXPECT_EQ(relation.GetColumnType(c), columns[static_cast<size_t>(c - 1)].second);
    }
    EXPECT_EQ(Records(back),
              (std::vector<std::string> {"Apple|5|True|31.01.2024|hi",
                                         "Gr\u00f6\u00dfe|-12|False|29.02.2000|line 1\r\nline 2"}));
}

TEST_F(DBaseSession, TheImportRefusesWhatItCannotMake)
{
    ASSERT_EQ(session->CloseRelation(MakeItems(kRows), true, true), 0);
    ASSERT_EQ(VlxDBase::TableToDbf(*session, "Items", folder + "/good.dbf", 0, {}), 0) << Message(session);
    const std::string good = exttest::ReadBytes(folder + "/good.dbf");
    const std::string items = exttest::ReadBytes(folder + "/Items.dat");

    struct Case {
        const char* Name;
        std::string Bytes; // written as case.dbf; empty: no file
        std::string Table;
        int32_t Result;
        std::string Message;
    };
    std::string version = good;
    version[0] = '\x30';
    std::string unknownType = good;
    unknownType[32 + 11] = 'X';
    std::string badSize = good;
    badSize[10] = 37;
    const std::vector<Case> cases {
        {"an existing table", good, "Items", 72, "Table file \"Items.dat\" already exists"},
        {"a version byte not accepted", version, "T1", 129, "The version of the dBase file is unknown"},
        {"an unknown field type", unknownType, "T2", 144, "Unknown field type in table: X"},
        {"a record size the fields do not fill", badSize, "T3", 1, ""},
        {"no file", "", "T4", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = folder + "/case.dbf";
        std::filesystem::remove(file);
        if (!c.Bytes.empty())
            exttest::WriteBytes(file, c.Bytes);
        EXPECT_EQ(VlxDBase::DbfToTable(*session, file, c.Table, 3, {}), c.Result);
        if (!c.Message.empty()) {
            EXPECT_EQ(Message(session), c.Message);
        }
        if (c.Table != "Items") {
            EXPECT_FALSE(exttest::Exists(folder + "/" + c.Table + ".dat"));
        }
    }
    EXPECT_EQ(exttest::ReadBytes(folder + "/Items.dat"), items);

    // Cancelled: the new table is deleted again.
    EXPECT_EQ(
        VlxDBase::DbfToTable(*session, folder + "/good.dbf", "Gone", 3, [](int64_t, int64_t) { return 1; }),
        114);
    EXPECT_EQ(session->GetServices()->ErrorNumber(), -114);
    EXPECT_FALSE(exttest::Exists(folder + "/Gone.dat"));
}

} // namespace
