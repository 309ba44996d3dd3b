// The import's table path on a real old database: the old tables made by the
// engine in a single-file container (the fixture maker), exported table by
// table by the built exchange tool, read back and converted into import
// lines, and a whole import of such a database into the program's database.
#include "FakeHost.h"
#include "OldDatabaseFile.h"
#include "OldTablesImport.h"

#include "ImportCommand.h"
#include "InventoryStore.h"
#include "Location.h"
#include "NewIds.h"
#include "QhiTables.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

const wxString kTool = wxString::FromUTF8(VLXTRAVVO_PROGRAM);

// Makes the old tables, less the one named skip, into a single-file
// database at path; the description goes to a folder of its own, so that
// the database is the only file beside it.
void MakeOldTablesDatabase(const std::string& path, const std::string& skip = std::string())
{
    dbtesting::TempFolder work;
    std::vector<OldTable> tables = OldTableSet();
    std::erase_if(tables, [&](const OldTable& table) { return table.name == skip; });
    olddb::WriteDescription(work.File("tables.txt"), tables);
    olddb::MakeOldDatabase(QHI_MAKER_PROGRAM, path, work.File("tables.txt"));
}

// Points the temporary folder (where each import makes its exchange folder)
// at a folder of its own for the scope, to see what is left in it.
class TempDirScope {
public:
    TempDirScope()
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", m_folder.Path().c_str(), 1);
    }
    ~TempDirScope()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    bool Empty() const { return fs::is_empty(m_folder.Path()); }

private:
    dbtesting::TempFolder m_folder;
    std::optional<std::string> m_old;
};

std::vector<wxString> Lines(const wxArrayString& lines)
{
    return std::vector<wxString>(lines.begin(), lines.end());
}

} // namespace

TEST(RealTool, TheOldTablesOfAnEngineDatabaseBecomeTheseLines)
{
    dbtesting::TempFolder user;
    const std::string path = user.File("home.qhi");
    MakeOldTablesDatabase(path);
    const std::string bytes = ReadTextFile(path);
    // A single-file container, and it holds the rows.
    ASSERT_GT(bytes.size(), 8192u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x81\x75\xE4\x39", 4));
    EXPECT_NE(bytes.find("Garage <main>"), std::string::npos);
    UserFile file(path);
    file.MakeReadOnly();

    TempDirScope temp;
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    const Location target(2, wxS("Target"), 12, nullptr);
    ASSERT_TRUE(ConvertQhiTables(prompts, lines, wxString::FromUTF8(path), kTool, nextId, target));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Lines(lines), OldTableLines(-1, 12));
    EXPECT_EQ(nextId, -8);
    file.ExpectUntouched(bytes);
    EXPECT_TRUE(temp.Empty()) << "the exchange folder is removed";
}

TEST(RealTool, ATableTheToolCannotExportStopsTheConversionWithItsExitCode)
{
    dbtesting::TempFolder user;
    const std::string path = user.File("home.qhi");
    MakeOldTablesDatabase(path, "Policy.dat");

    TempDirScope temp;
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    const Location target(2, wxS("Target"), 12, nullptr);
    EXPECT_FALSE(ConvertQhiTables(prompts, lines, wxString::FromUTF8(path), kTool, nextId, target));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    EXPECT_EQ(prompts.messages[0].text, wxS("Exchange tool ended with error code 1 for table Policy.dat"));
    EXPECT_TRUE(temp.Empty());
}

TEST_F(OldTablesImportTest, AnOldDatabaseIsImportedThroughTheRealToolAndStored)
{
    dbtesting::TempFolder user;
    const std::string path = user.File("home.qhi");
    MakeOldTablesDatabase(path);
    const std::string bytes = ReadTextFile(path);
    UserFile file(path);
    dbtesting::TempFolder pictures;
    WriteTextFile(pictures.File("Photos/0x1.jpg"), JpegBytes(64, 32));

    TempDirScope temp;
    const int first = FirstImportId(GetLowestId(GetDatabaseConnection().database));
    FakeHost host;
    prompts.files.push_back(wxString::FromUTF8(path));
    prompts.directories.push_back(wxString::FromUTF8(pictures.Path()));
    QhiImportCommand command(host.Host(), prompts);
    wxArrayString toolFolders;
    toolFolders.Add(kTool.BeforeLast('/'));
    command.SetToolFolders(toolFolders);
    command.Run();

    const std::vector<wxString> lines = OldTableLines(first, 0);
    EXPECT_TRUE(prompts.WithCaption(wxS("Extract error")).empty());
    EXPECT_TRUE(prompts.WithCaption(wxS("Error inserting record")).empty());
    ASSERT_EQ(prompts.WithCaption(wxS("Import complete")).size(), 1u);
    EXPECT_TRUE(prompts.WithCaption(wxS("Import complete"))[0].text.StartsWith(
        wxString::Format(wxS("%zu of %zu "), lines.size(), lines.size())));
    EXPECT_EQ(host.closed, 1);
    file.ExpectUntouched(bytes);
    EXPECT_TRUE(temp.Empty()) << "the exchange folder is removed";
    ExpectOldTablesStored(first);
}
