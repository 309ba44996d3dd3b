// Running the exchange tool for each old table (through a spy tool) on a
// copy of the old database in a private folder, reading its packets, and a
// whole import of an old single-file database that way.
#include "FakeHost.h"
#include "OldTablesImport.h"
#include "PacketText.h"
#include "SpyTool.h"

#include "ExchangeFolder.h"
#include "ExtractTable.h"
#include "InventoryStore.h"
#include "Location.h"
#include "NewIds.h"
#include "QhiTables.h"

#include <wx/filename.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The type text closes its own quote and opens another, which adds a WIDTH attribute to the
// column.
const std::vector<std::pair<std::string, std::string>> kCategory
    = {{"CategoryID", "i4"}, {"CategoryName", "string\" WIDTH=\"40"}};
const std::vector<std::pair<std::string, std::string>> kLocation
    = {{"LocationID", "i4"}, {"LocationName", "string\" WIDTH=\"40"}};
// Shared by the four link tables, whose sides differ: in ItemLocation.dat the item is on the left
// and the location on the right, while in CategoryItem.dat and ImageItem.dat the item is on the
// right.
const std::vector<std::pair<std::string, std::string>> kLink = {{"leftID", "i4"}, {"rightID", "i4"}};
// The rows for Item.dat give their values by position in this order, so a column moved here must
// move there too.
const std::vector<std::pair<std::string, std::string>> kItem = {{"ItemID", "i4"},
                                                                {"ReplacementPrice", "i4"},
                                                                {"PurchasePrice", "i4"},
                                                                {"PurchaseDate", "date"},
                                                                {"PurchaseLocation", "string"},
                                                                {"ItemName", "string"},
                                                                {"Notes", "string"},
                                                                {"Model", "string"},
                                                                {"SerialNumber", "string"}};
const std::vector<std::pair<std::string, std::string>> kPolicy
    = {{"PolicyID", "i4"}, {"CompanyName", "string"}, {"PolicyName", "string"}, {"PolicyNumber", "string"}};
const std::vector<std::pair<std::string, std::string>> kImage
    = {{"ImageID", "i4"}, {"ImagePathName", "string"}};

// In the order in which the import asks for them; the recorded calls are compared with this list
// index by index.
const char* const kTables[]
    = {"Category.dat", "Location.dat",   "ItemLocation.dat", "Item.dat",     "CategoryItem.dat",
       "Policy.dat",   "ItemPolicy.dat", "Image.dat",        "ImageItem.dat"};

// Empty packets for all nine tables, then the rows given.
void PrepareTables(SpyTool& spy)
{
    // One small inventory tied together by ids: item 9 lies in location 4, belongs to category 1
    // and has picture 3. The two policy tables have columns but no rows, so no insurance lines are
    // expected. The apostrophe in the category name tests the quoting in the SQL.
    spy.SetPacket("Category.dat", PacketText(kCategory, {{"1", "O'Brien"}}));
    spy.SetPacket("Location.dat", PacketText(kLocation, {{"4", "Attic"}}));
    spy.SetPacket("ItemLocation.dat", PacketText(kLink, {{"9", "4"}}));
    // The price 500 is in hundredths and comes out as 5.00. The empty values must not produce a
    // property line.
    spy.SetPacket("Item.dat", PacketText(kItem, {{"9", "500", "", "", "", "Lamp", "", "", ""}}));
    spy.SetPacket("CategoryItem.dat", PacketText(kLink, {{"1", "9"}}));
    spy.SetPacket("Policy.dat", PacketText(kPolicy, {}));
    spy.SetPacket("ItemPolicy.dat", PacketText(kLink, {}));
    spy.SetPacket("Image.dat", PacketText(kImage, {{"3", "C:\\p.jpg"}}));
    spy.SetPacket("ImageItem.dat", PacketText(kLink, {{"3", "9"}}));
}

} // namespace

TEST(ExtractTable, TheToolRunsOnACopyInAPrivateFolderThatIsRemovedAfterwards)
{
    SpyTool spy;
    PrepareTables(spy);
    dbtesting::TempFolder user;
    const std::string bytes = "\x81\x75\xE4\x39 the old database";
    // Spaces, an apostrophe and quotes in the name show that the path reaches the tool as a single
    // argument, without a shell splitting it.
    UserFile file(user.File("my home's \"inventory\".qhi"), bytes);
    // The copy must not inherit this: the tool's database is expected with mode 600 further down.
    file.MakeReadOnly();
    // The 12 comes back as the parent_id of the imported location.
    const Location target(2, wxS("Target"), 12, nullptr);

    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -3;
    ASSERT_TRUE(
        ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path), spy.ProgramPath(), nextId, target));
    EXPECT_TRUE(prompts.messages.empty());
    // The location took -3 and the item -4, which leaves -5 as the next free id.
    EXPECT_EQ(nextId, -5);
    // The apostrophe is doubled wherever the category name appears. The item refers to its
    // location by the new id -3, not the old 4. The colon of the drive is written as 0x3A because
    // colons separate the parts of a picture line.
    const std::vector<wxString> expected = {
        wxS("*** SQL: insert into category(name) select 'O''Brien' from rdb$database where not exists (select 1 "
            "from category where name = 'O''Brien');"),
        wxS("*** SQL: insert into location(id,type_id,name,parent_id) values (-3, 2, 'Attic', 12)"),
        wxS("*** SQL: insert into item(id,location_id) values (-4, -3)"),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-4, 'Value', 5.00)"),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-4, 'Name', 'Lamp')"),
        wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (-4, 'Category', "
            "'O''Brien')"),
        wxS("*** IMG:-4:C0x3A\\p.jpg:"),
    };
    EXPECT_EQ(std::vector<wxString>(lines.begin(), lines.end()), expected);

    const auto calls = spy.Calls();
    ASSERT_EQ(calls.size(), 9u);
    const std::vector<std::string> folders = spy.Record("folders");
    ASSERT_EQ(folders.size(), 9u);
    // The folder's name differs from run to run, so the expected arguments are built from the one
    // the spy recorded.
    const std::string folder = folders[0];
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(wxFileName::GetTempDir().utf8_string()));
    for (size_t i = 0; i < calls.size(); ++i) {
        // The tool gets its target without the extension; the packet then appears as dump.xml in
        // the same folder.
        EXPECT_EQ(calls[i],
                  (std::vector<std::string> {spy.Program(), kTables[i], folder + "/dump",
                                             "-d" + folder + "/my home's \"inventory\".qhi", "-fmybase"}));
        // One folder, and with it one copy of the database, serves all nine tables.
        EXPECT_EQ(folders[i], folder);
    }
    // Only the owner may enter the folder, since it holds a copy of the user's inventory.
    EXPECT_EQ(spy.Record("modes"), std::vector<std::string>(9, "700"));
    EXPECT_EQ(spy.Record("earlier"), std::vector<std::string>(9, "absent")) << "each packet is deleted first";
    EXPECT_EQ(spy.Record("databases"), std::vector<std::string>(9, "yes"));
    EXPECT_EQ(spy.Record("databaseModes"), std::vector<std::string>(9, "600"))
        << "the tool may write its copy";
    EXPECT_FALSE(fs::exists(folder)) << "the exchange folder is removed";
    file.ExpectUntouched(bytes);

    // The next import has a folder of its own.
    lines.Clear();
    ASSERT_TRUE(
        ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path), spy.ProgramPath(), nextId, target));
    // The spy's records run on over both imports: entries 0 to 8 belong to the first, so 9 is the
    // first call of the second.
    const std::string second = spy.Record("folders")[9];
    EXPECT_NE(second, folder);
    EXPECT_FALSE(fs::exists(second));
}

TEST(ExtractTable, AFailedRunIsTheFailureOfItsTable)
{
    SpyTool spy;
    PrepareTables(spy);
    dbtesting::TempFolder user;
    const UserFile file(user.File("home.qhi"), "old");
    const Location target(2, wxS("Target"), 0, nullptr);

    // A complete packet, but the tool reports a failure: nothing of it is
    // read.
    spy.SetExitCode("Location.dat", 1);
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    EXPECT_FALSE(
        ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path), spy.ProgramPath(), nextId, target));
    // One message for the whole import: the failure of a table is not reported a second time by
    // the caller.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    EXPECT_EQ(prompts.messages[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(prompts.messages[0].text, wxS("Exchange tool ended with error code 1 for table Location.dat"));
    // The category line was appended before Location.dat failed and stays.
    EXPECT_EQ(lines.size(), 1u);
    // Category.dat and Location.dat; the other seven tables are not tried after the failure.
    EXPECT_EQ(spy.Calls().size(), 2u);
    // The folder goes on the failing path as well.
    EXPECT_FALSE(fs::exists(spy.Record("folders")[0]));

    // A tool killed by a signal after writing its packet.
    spy.SetKilled("Location.dat");
    prompts.messages.clear();
    lines.Clear();
    EXPECT_FALSE(
        ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path), spy.ProgramPath(), nextId, target));
    ASSERT_EQ(prompts.messages.size(), 1u);
    // A program ended by a signal is reported with the negative signal number, here 9 for SIGKILL.
    EXPECT_EQ(prompts.messages[0].text, wxS("Exchange tool ended with error code -9 for table Location.dat"));
    EXPECT_EQ(lines.size(), 1u);

    // A tool that writes nothing.
    spy.SetExitCode("Location.dat", 0);
    // Location.dat works again, so the run gets as far as Item.dat, for which the spy now has no
    // packet to write.
    fs::remove(spy.Folder() + "/packets/Item.dat");
    prompts.messages.clear();
    lines.Clear();
    EXPECT_FALSE(
        ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path), spy.ProgramPath(), nextId, target));
    // Read after the run, because the message names the folder that this very run made.
    const std::string folder = spy.Record("folders").back();
    ASSERT_EQ(prompts.messages.size(), 1u);
    // An exit code of 0 is not enough: the packet must also exist.
    EXPECT_EQ(prompts.messages[0].text.utf8_string(),
              "File not created: " + folder + "/dump.xml for table Item.dat");
    EXPECT_FALSE(fs::exists(folder));

    // A tool that cannot be started.
    prompts.messages.clear();
    EXPECT_FALSE(ConvertQhiTables(prompts, lines, wxString::FromUTF8(file.path),
                                  wxString::FromUTF8(spy.Folder() + "/missing"), nextId, target));
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The start itself fails, which counts as exit code -1 and is met at the first table.
    EXPECT_EQ(prompts.messages[0].text, wxS("Exchange tool ended with error code -1 for table Category.dat"));

    // An old database that cannot be copied.
    prompts.messages.clear();
    const wxString missing = wxString::FromUTF8(user.File("missing.qhi"));
    EXPECT_FALSE(ConvertQhiTables(prompts, lines, missing, spy.ProgramPath(), nextId, target));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    // No table is named, as the copy is made before the first one is read.
    EXPECT_EQ(prompts.messages[0].text, wxS("Cannot open: ") + missing);
    file.ExpectUntouched("old");
}

TEST(ExtractTable, APacketThatCannotBeDeletedStopsBeforeTheToolRuns)
{
    SpyTool spy;
    spy.SetPacket("Category.dat", PacketText(kCategory, {{"1", "a"}}));
    const ExchangeFolder folder;
    // Stands for the packet of the previous table, which has the same name for every table.
    WriteTextFile(folder.DumpFile().utf8_string(), "earlier");
    ExchangeRun run;
    run.toolPath = spy.ProgramPath();
    // The run only points to the folder, so the folder must outlive it.
    run.folder = &folder;
    // No such file is made here; the path is just handed on to the spy.
    run.databaseCopy = folder.Path() + wxS("/home.qhi");
    // Takes the place of the real deletion and reports that it failed.
    run.removeFile = [](const wxString&) { return false; };
    ScriptedPrompts prompts;
    QhiRows rows;
    EXPECT_FALSE(ExtractTable(prompts, run, wxS("Category.dat"), {wxS("CategoryName")}, rows));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              wxS("Cannot delete ") + folder.DumpFile()
                  + wxS(" file.\n\nPlease delete it manually or restart the computer and "
                        "then try again."));
    // Had the tool run and written nothing, the old packet could have been taken for this table's
    // rows.
    EXPECT_TRUE(spy.Calls().empty());

    // A removal that claims success but leaves the file.
    run.removeFile = [](const wxString&) { return true; };
    prompts.messages.clear();
    // The result of the removal is not believed by itself; a file that is still there stops the
    // table too.
    EXPECT_FALSE(ExtractTable(prompts, run, wxS("Category.dat"), {wxS("CategoryName")}, rows));
    EXPECT_EQ(prompts.messages.size(), 1u);

    // The real removal: the earlier packet goes, the new one is read.
    run.removeFile = nullptr;
    // An unset function selects the built-in deletion.
    prompts.messages.clear();
    EXPECT_TRUE(ExtractTable(prompts, run, wxS("Category.dat"), {wxS("CategoryName")}, rows));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(rows, (QhiRows {QhiRow {wxS("a")}}));
    // A single entry for all three attempts: the tool ran only in the last one, and by then the
    // old packet was gone.
    EXPECT_EQ(spy.Record("earlier"), std::vector<std::string> {"absent"});

    // A packet the reader refuses: its message.
    spy.SetPacket("Location.dat", "<DATAPACKET>");
    // The tool succeeds here, so the message comes from reading the packet. It is the only one,
    // since the list was empty before this call.
    EXPECT_FALSE(ExtractTable(prompts, run, wxS("Location.dat"), {wxS("LocationName")}, rows));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              wxS("Cannot find end of FIELDS definition in xml for table Location.dat"));
}

TEST(ExchangeFolder, ACopyNamedLikeThePacketGoesOneFolderDown)
{
    dbtesting::TempFolder user;
    // The user's database bears the very name of the tool's packet. Side by side in one folder,
    // the deletion before each table would remove the copy, or the tool would write over it.
    WriteTextFile(user.File("dump.xml"), "db");
    std::string path;
    {
        // Lives in a block of its own so that its destructor has run before the checks below; the
        // path is kept outside for them.
        const ExchangeFolder folder;
        path = folder.Path().utf8_string();
        const wxString copy = folder.CopyIn(wxString::FromUTF8(user.File("dump.xml")));
        EXPECT_NE(copy, folder.DumpFile());
        EXPECT_EQ(ReadTextFile(copy.utf8_string()), "db");
        EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms::owner_all);
        // Removing the folder must delete this link and not what lies behind it, the user's own
        // folder.
        fs::create_directory_symlink(user.Path(), path + "/link");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(user.File("dump.xml"))) << "links inside are not followed";
}

TEST(ExtractTable, TheWritersPacketsOfTheNineTablesGiveTheirLines)
{
    SpyTool spy;
    PrepareOldTables(spy);
    dbtesting::TempFolder user;
    // A few bytes are enough, because the rows come from the packets the spy was given and not
    // from this file.
    WriteTextFile(user.File("home.qhi"), "\x81\x75\xE4\x39");
    const Location target(2, wxS("Target"), 12, nullptr);
    ScriptedPrompts prompts;
    wxArrayString lines;
    int nextId = -1;
    ASSERT_TRUE(ConvertQhiTables(prompts, lines, wxString::FromUTF8(user.File("home.qhi")), spy.ProgramPath(),
                                 nextId, target));
    EXPECT_TRUE(prompts.messages.empty());
    // The expected lines are built for a first new id of -1 below location 12.
    EXPECT_EQ(std::vector<wxString>(lines.begin(), lines.end()), OldTableLines(-1, 12));
    // Seven ids were used, -1 to -7.
    EXPECT_EQ(nextId, -8);
}

TEST_F(OldTablesImportTest, AnOldSingleFileDatabaseIsImportedThroughTheToolAndStored)
{
    SpyTool spy;
    PrepareOldTables(spy);
    dbtesting::TempFolder user;
    // The length is given because the content has NULs: 4 + 16380 = 16384 bytes in all.
    const std::string bytes = std::string("\x81\x75\xE4\x39", 4) + std::string(16380, '\0');
    UserFile file(user.File("home.qhi"), bytes);
    file.MakeReadOnly();
    dbtesting::TempFolder pictures;
    WriteTextFile(pictures.File("Photos/0x1.jpg"), JpegBytes(64, 32));

    // Taken before the import runs, since the stored records change the lowest id in the database.
    const int first = FirstImportId(GetLowestId(GetDatabaseConnection().database));
    FakeHost host;
    // Answers waiting for the command's questions: first the old database, then the folder with
    // the pictures.
    prompts.files.push_back(wxString::FromUTF8(file.path));
    prompts.directories.push_back(wxString::FromUTF8(pictures.Path()));
    QhiImportCommand command(host.Host(), prompts);
    wxArrayString toolFolders;
    // The command is told only where to look, so it has to find the tool in this folder by itself.
    toolFolders.Add(spy.ProgramPath().BeforeLast('/'));
    command.SetToolFolders(toolFolders);
    command.Run();

    // Only the tables were read (no page reader on a single-file database),
    // every line ran, and the commit closed the program.
    const std::vector<wxString> lines = OldTableLines(first, 0);
    EXPECT_EQ(spy.Calls().size(), 9u);
    EXPECT_TRUE(prompts.WithCaption(wxS("Error inserting record")).empty());
    ASSERT_EQ(prompts.WithCaption(wxS("Import complete")).size(), 1u);
    // Both numbers are the full count of lines, which means that none was skipped or failed.
    EXPECT_TRUE(prompts.WithCaption(wxS("Import complete"))[0].text.StartsWith(
        wxString::Format(wxS("%zu of %zu "), lines.size(), lines.size())));
    // Twelve characters reach just past the number, so the check does not depend on the rest of
    // the wording.
    EXPECT_EQ(prompts.WithCaption(wxS("Load external images"))[0].text.Left(12), wxS("There are 2 "));
    EXPECT_EQ(host.closed, 1);
    file.ExpectUntouched(bytes);
    EXPECT_EQ(spy.Record("databaseModes"), std::vector<std::string>(9, "600"));
    EXPECT_FALSE(fs::exists(spy.Record("folders")[0]));

    // The lines alone do not prove the import; this looks at what the database holds afterwards,
    // counted from the same first id.
    ExpectOldTablesStored(first);
}
