// The import command as the main window runs it: its questions and choosers,
// the reading path by extension, the first id, the orchestration of the
// readers, and whole imports through the stub extractor and the page reader.
#include "FakeHost.h"
#include "IdbBuilder.h"
#include "ImportDbFixture.h"

#include "ImportCommand.h"
#include "ImportSupport.h"
#include "JXError.h"
#include "Location.h"
#include "NewIds.h"
#include "QhiPages.h"

#include "DbTesting.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Records how the readers were called.
struct ReaderSpy {
    // One text for each reader call: the reader's name, then what it was given. "tables -13
    // vlxtravvo 0" is the next id, the tool's file name without its folder, and the id of the
    // target location; "extractor -1 1 3" is the next id, the images argument and the target's id.
    std::vector<std::string> calls;
    // The id the table reader leaves behind in nextId. It differs from every first id used here,
    // so a following "pages -20" proves that the page reader goes on from there and does not start
    // over.
    int convertedUpTo = -20;

    // The lambdas keep a pointer to this spy, so it must outlive every command that was given
    // them.
    QhiReaders Readers()
    {
        QhiReaders readers;
        readers.convertTables = [this](ImportPrompts&, wxArrayString& lines, const wxString&,
                                       const wxString& tool, int& nextId, const Location& target) {
            calls.push_back("tables " + std::to_string(nextId) + " "
                            + fs::path(tool.utf8_string()).filename().string() + " "
                            + std::to_string(target.GetId()));
            lines.Add(wxS("*** SQL: insert into item(id,location_id) values (-1, 0)"));
            // nextId is a reference, so this value travels back to the command.
            nextId = convertedUpTo;
            return true;
        };
        readers.readPages
            = [this](ImportPrompts&, wxArrayString&, const wxString&, int& nextId, const Location&) {
                  calls.push_back("pages " + std::to_string(nextId));
                  return true;
              };
        // The next id comes by value here, unlike with the other two readers, so nothing returns
        // to the command but the lines and the result.
        readers.runExtractor = [this](ImportPrompts&, const wxString&, int nextId, int images, int target,
                                      const wxString&, wxArrayString& lines) {
            lines.Add(wxS("*** SQL: insert into item(id,location_id) values (-1, 0)"));
            calls.push_back("extractor " + std::to_string(nextId) + " " + std::to_string(images) + " "
                            + std::to_string(target));
            return true;
        };
        return readers;
    }
};

wxArrayString Folders(const std::string& folder)
{
    wxArrayString folders;
    folders.Add(wxString::FromUTF8(folder));
    return folders;
}

} // namespace

TEST(ImportCommandRules, FirstIdsAndReadingPaths)
{
    // A lowest id of zero or more gives -1; a negative one gives the id just below it, as -12
    // gives -13. INT_MIN + 1 is the last value that still has a free id below it.
    const struct {
        int lowest, first;
    } ids[] = {{5, -1}, {7, -1}, {0, -1}, {-1, -2}, {-12, -13}, {-40, -41}, {INT_MIN + 1, INT_MIN}};
    for (const auto& c : ids)
        EXPECT_EQ(FirstImportId(c.lowest), c.first) << c.lowest;
    // There is no int below INT_MIN, so an exception has to replace the overflow.
    EXPECT_THROW(FirstImportId(INT_MIN), JXError);
    // Take hands out the id it was built with and then refuses to go on, so INT_MIN itself is
    // never handed out.
    NewIds last(INT_MIN + 1);
    EXPECT_EQ(last.Take(), INT_MIN + 1);
    EXPECT_THROW(last.Take(), JXError);

    // Only the extension of the last path part decides, in any letter case: "inventory" without
    // one and "/d.idb/x", whose dot belongs to the folder, both go to the extractor.
    const struct {
        const char* path;
        QhiReadingPath reading;
    } paths[] = {{"/d/inventory.Idb", QhiReadingPath::Pages},     {"/d/home.QHI", QhiReadingPath::Tables},
                 {"/d/home.qhi", QhiReadingPath::Tables},         {"/d/inventory", QhiReadingPath::Extractor},
                 {"/d/inventory.mdf", QhiReadingPath::Extractor}, {"/d.idb/x", QhiReadingPath::Extractor}};
    for (const auto& c : paths)
        EXPECT_EQ(ReadingPathOf(wxString::FromUTF8(c.path)), c.reading) << c.path;
}

TEST_F(ImportDbTest, TheCommandsQuestionsAndCancels)
{
    FakeHost host;
    ScriptedPrompts asked;
    ReaderSpy spy;
    dbtesting::TempFolder tools;
    // Only has to be found: the spy stands in for running it. The folder holds no vlxtravvo, which
    // the .qhi case below relies on.
    WriteScript(tools.File("extractor"), "exit 0\n");
    dbtesting::TempFolder old;
    for (const char* name : {"home.mdf", "home.idb", "home.qhi"})
        WriteTextFile(old.File(name), std::string(4096, '\0'));
    const auto oldFile = [&](const char* name) { return wxString::FromUTF8(old.File(name)); };
    // Each call builds a new command, so only the host, the prompts and the spy carry anything
    // from one case to the next. Their records pile up, and a case that checks them from the start
    // clears them first.
    const auto command = [&](ScriptedPrompts& prompts) {
        QhiImportCommand run(host.Host(), prompts);
        run.SetToolFolders(Folders(tools.Path()));
        run.SetReaders(spy.Readers());
        run.Run();
    };

    // The file chooser cancelled: nothing else happens.
    asked.files.push_back(wxString());
    // An empty path from the chooser stands for Cancel.
    command(asked);
    EXPECT_EQ(asked.fileChooserMessages, std::vector<wxString> {wxS("Select Quicken file")});
    EXPECT_EQ(
        asked.fileChooserWildcards,
        std::vector<wxString> {wxS("Quicken Home Inventory Database(*.mdf;*.qhi;*.idb)|*.mdf;*.qhi;*.idb|All "
                                   "files (*.*)|*.*")});
    EXPECT_TRUE(asked.messages.empty());
    EXPECT_TRUE(host.chooserCalls.empty());

    // The extractor path asks first; No ends it.
    asked.files.push_back(oldFile("home.mdf"));
    // Scripted answers are kept by caption and used up one by one. This No serves one run; the
    // later .mdf run gets past the same question without a new answer.
    asked.answers[wxS("Import data from QHI")] = {wxNO};
    command(asked);
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(
        asked.messages[0].text,
        wxS("This option should be run on computer with Quicken Home Inventory installation. In case you "
            "don't have it anymore or import does not work, please download the needed files from: ")
            + SupportWebAddress() + wxS("\n\nProceed with import?"));
    EXPECT_EQ(asked.messages[0].style, wxYES_NO | wxICON_INFORMATION);
    // The question comes before the location chooser, so No must leave that chooser unopened.
    EXPECT_TRUE(host.chooserCalls.empty());

    // The location chooser cancelled: the current selection was preselected.
    Location selected(2, wxS("Kitchen"), 3, nullptr);
    // The chooser has to receive this same object, which is why the pointers are compared below
    // and not the names.
    host.selected = &selected;
    // A null choice is a cancelled chooser: the command ends before any reader is called.
    host.chosen = nullptr;
    asked.files.push_back(oldFile("home.idb"));
    command(asked);
    ASSERT_EQ(host.chooserCalls.size(), 1u);
    EXPECT_EQ(host.chooserCalls[0].first, &selected);
    EXPECT_EQ(host.chooserCalls[0].second, wxS("Where to import data?"));
    EXPECT_TRUE(spy.calls.empty());

    // The tool is not found and the user does not locate it.
    host.chosen = &selected;
    asked.files.push_back(oldFile("home.qhi"));
    // The second reply goes to the chooser that asks for the tool; the first one was the database
    // itself.
    asked.files.push_back(wxString());
    asked.messages.clear();
    command(asked);
    EXPECT_EQ(asked.Captions(), std::vector<wxString> {wxS("Unable to find vlxtravvo")});
    EXPECT_TRUE(spy.calls.empty());

    // The extractor path: found beside, the images question, target's id.
    asked.messages.clear();
    asked.files.push_back(oldFile("home.mdf"));
    // Yes reaches the extractor as 1; the whole import further down answers No and sees 2.
    asked.answers[wxS("Load item images")] = {wxYES};
    asked.answers[wxS("Import complete")] = {wxNO};
    command(asked);
    EXPECT_EQ(asked.Captions(),
              (std::vector<wxString> {wxS("Import data from QHI"), wxS("Load item images"),
                                      wxS("Import complete")}));
    EXPECT_EQ(asked.WithCaption(wxS("Load item images"))[0].text,
              wxS("Importing item pictures can take a long time. If you plan to add higher quality images "
                  "manually, it is faster to only load other data.\n\nDo you want to load images as well?"));
    // The database holds no negative ids yet, so the first id is -1, and 3 is the id of the chosen
    // location.
    EXPECT_EQ(spy.calls, std::vector<std::string> {"extractor -1 1 3"});
    EXPECT_EQ(asked.busyTexts,
              std::vector<wxString> {wxS("Loading data from QHI. This may take a few minutes...")});
    // Each busy notice that was shown has been taken down again.
    EXPECT_EQ(asked.busyShowing, 0);
    EXPECT_EQ(host.closed, 0);
}

TEST_F(ImportDbTest, ASingleFileDatabaseIsReadOnlyThroughItsTables)
{
    FakeHost host;
    ReaderSpy spy;
    dbtesting::TempFolder folder;
    WriteScript(folder.File("vlxtravvo"), "exit 0\n");
    // The leading four bytes set this file apart from the two zero-filled ones below, and the
    // choice of reader must follow them.
    WriteTextFile(folder.File("container.qhi"), std::string("\x81\x75\xE4\x39", 4) + std::string(100, '\0'));
    WriteTextFile(folder.File("paged.qhi"), std::string(2048, '\0'));
    WriteTextFile(folder.File("paged.idb"), std::string(2048, '\0'));
    // The lowest id in use becomes -12, so each run below has to start at -13.
    Exec("insert into item (id, location_id) values (-12, 0)");
    const auto command = [&](const std::string& file) {
        ScriptedPrompts prompts;
        prompts.files.push_back(wxString::FromUTF8(folder.File(file)));
        prompts.answers[wxS("Import complete")] = {wxNO};
        QhiImportCommand run(host.Host(), prompts);
        run.SetToolFolders(Folders(folder.Path()));
        run.SetReaders(spy.Readers());
        run.Run();
        EXPECT_EQ(prompts.busyShowing, 0);
    };
    command("container.qhi");
    // A single-file database is read through its tables alone; the page reader must not be tried
    // on it.
    EXPECT_EQ(spy.calls, std::vector<std::string> {"tables -13 vlxtravvo 0"});
    spy.calls.clear();
    command("paged.qhi");
    // Converting the tables was not enough for this file, so the pages are read too, starting at
    // the id the table reader left and not at -13 again.
    EXPECT_EQ(spy.calls, (std::vector<std::string> {"tables -13 vlxtravvo 0", "pages -20"}));
    spy.calls.clear();
    command("paged.idb");
    // With the .idb extension and no single-file start, the tables are not tried at all.
    EXPECT_EQ(spy.calls, std::vector<std::string> {"pages -13"});
    // Named like a paged file, but a single-file database.
    spy.calls.clear();
    // By its extension this copy would go to the page reader; the content has to win.
    fs::copy_file(folder.File("container.qhi"), folder.File("container.IDB"));
    command("container.IDB");
    EXPECT_EQ(spy.calls, std::vector<std::string> {"tables -13 vlxtravvo 0"});
    EXPECT_TRUE(IsSingleFileDatabase(wxString::FromUTF8(folder.File("container.qhi"))));
    // A file that cannot be read counts as not single-file and raises nothing.
    EXPECT_FALSE(IsSingleFileDatabase(wxString::FromUTF8(folder.File("missing.qhi"))));
}

TEST_F(ImportDbTest, AnExtractorImportIsStoredAndTheProgramCloses)
{
    // The lowest id sits in the location table while there are no items, so the first id has to
    // take locations into account: -12 leads to -13.
    Exec("insert into location (id, type_id, name, parent_id) values (-12, 2, 'Old', 0)");
    dbtesting::TempFolder folder;
    // The stub writes its own path and arguments to a file, one per line, then prints four
    // statements. $1 is the first id and $3 the target, so with -13 and 7 the location becomes -13
    // under 7 and the item becomes -14. The two 0x27 sequences decode to a doubled apostrophe,
    // which SQL stores as one. The closing delete is there to be refused.
    WriteScript(
        folder.File("extractor"),
        "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder.File("argv")
            + "'\n"
              "echo \"*** SQL: insert into location(id,type_id,name,parent_id) values ($1, 2, 'Attic', $3)\"\n"
              "echo \"*** SQL: insert into item(id,location_id) values ($(($1 - 1)), $1)\"\n"
              "echo \"*** SQL: insert into item_property(item_id,property_name,property_value) values "
              "($(($1 - 1)), 'Name', 'O0x270x27Neil')\"\n"
              "echo '*** SQL: delete from location'\n");
    WriteTextFile(folder.File("home.mdf"), "old");
    FakeHost host;
    Location target(2, wxS("Garage"), 7, nullptr);
    host.chosen = &target;
    ScriptedPrompts prompts;
    prompts.files.push_back(wxString::FromUTF8(folder.File("home.mdf")));
    prompts.answers[wxS("Load item images")] = {wxNO};
    // SetReaders is not called, so the command's own extractor reader starts the script.
    QhiImportCommand command(host.Host(), prompts);
    command.SetToolFolders(Folders(folder.Path()));
    command.Run();

    // The order of the arguments is fixed: first id, images (2 for No), target id, database file.
    EXPECT_EQ(
        TextLines(ReadTextFile(folder.File("argv"))),
        (std::vector<std::string> {folder.File("extractor"), "-13", "2", "7", folder.File("home.mdf")}));
    const auto refused = prompts.WithCaption(wxS("Error inserting record"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(
        refused[0].text.StartsWith(wxS("Statement not allowed in import: *** SQL: delete from location")));
    // The refused line counts in the total but not among the processed ones.
    EXPECT_TRUE(prompts.WithCaption(wxS("Import complete"))[0].text.StartsWith(wxS("3 of 4 ")));
    EXPECT_EQ(host.closed, 1);
    // Old, Attic and the one location the database starts with: the delete did not run.
    EXPECT_EQ(IsqlValue("select count(*) from location;"), "3");
    EXPECT_EQ(IsqlValue("select name || '/' || parent_id from location where id = -13;"), "Attic/7");
    EXPECT_EQ(IsqlValue("select location_id from item where id = -14;"), "-13");
    EXPECT_EQ(IsqlValue("select property_value from item_property where item_id = -14;"), "O'Neil");
}

TEST_F(ImportDbTest, APagedFileIsImportedAndDeclinedOrStored)
{
    dbtesting::TempFolder folder;
    // Three records make six lines: one each for the location, the category and the item, and one
    // for each of the item's properties, Name, Category and Value. Number(0, 1) points to category
    // 1 and Number(1, 9) to location 9.
    idb::Builder builder;
    builder.Add(idb::Location(9, "Attic"))
        .Add(idb::Category(1, " Tools "))
        .Add(idb::Item(4, idb::Fields().Number(0, 1).Number(1, 9).Text(9, "O'Neil").Amount(5, 12.5)));
    WriteTextFile(folder.File("home.idb"), builder.Build());
    FakeHost host;
    // Runs the whole command anew on the same file and returns the text of its final question.
    const auto command = [&](int finalAnswer) {
        ScriptedPrompts prompts;
        prompts.files.push_back(wxString::FromUTF8(folder.File("home.idb")));
        prompts.answers[wxS("Import complete")] = {finalAnswer};
        QhiImportCommand(host.Host(), prompts).Run();
        return prompts.WithCaption(wxS("Import complete"))[0].text;
    };
    EXPECT_TRUE(command(wxNO).StartsWith(wxS("6 of 6 ")));
    EXPECT_EQ(host.closed, 0);
    // Declining undoes all six lines, although they had already been run.
    EXPECT_EQ(IsqlValue("select count(*) from item;"), "0");

    EXPECT_TRUE(command(wxYES).StartsWith(wxS("6 of 6 ")));
    EXPECT_EQ(host.closed, 1);
    // The declined run used up no ids: the location is -1 and the item -2.
    EXPECT_EQ(IsqlValue("select location_id from item where id = -2;"), "-1");
    // The inner select sorts the properties, so the joined text has a fixed order; the cast turns
    // the blob that list returns into plain text.
    EXPECT_EQ(IsqlValue("select cast(list(property_name || '=' || property_value, '|') as varchar(200)) from "
                        "(select * from item_property where item_id = -2 order by property_name);"),
              "Category=Tools|Name=O'Neil|Value=12.50");
    // The blanks around the category name are trimmed before it is stored.
    EXPECT_EQ(IsqlValue("select count(*) from category where name = 'Tools';"), "1");
}

// What is not a regular file is refused before anything runs, and a file
// that yields no records says so instead of importing nothing.
TEST_F(ImportDbTest, NoFileAndNoRecordsAreSaid)
{
    dbtesting::TempFolder folder;
    // A folder with a fitting extension, so only the check for a regular file can stop it.
    fs::create_directory(folder.File("x.IDB"));
    WriteTextFile(folder.File("empty.idb"), std::string(4096, '\0'));
    FakeHost host;
    for (const std::string name : {"x.IDB", "empty.idb"}) {
        ScriptedPrompts prompts;
        const wxString path = wxString::FromUTF8(folder.File(name));
        prompts.files.push_back(path);
        QhiImportCommand(host.Host(), prompts).Run();
        // One box and no more: neither case may get as far as the final question.
        ASSERT_EQ(prompts.messages.size(), 1u) << name;
        if (name == "x.IDB") {
            EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
            EXPECT_EQ(prompts.messages[0].text, wxS("Cannot open: ") + path);
        } else {
            EXPECT_EQ(prompts.messages[0].caption, wxS("Import data from QHI"));
            EXPECT_EQ(prompts.messages[0].text, wxS("No records were found in: ") + path);
        }
    }
    EXPECT_EQ(host.closed, 0);
    // The page reader refuses a folder by itself as well.
    ScriptedPrompts prompts;
    // Calling the importer directly goes past the command's check, so this refusal is the
    // importer's own.
    QhiImporter importer(prompts);
    EXPECT_FALSE(importer.Load(wxString::FromUTF8(folder.File("x.IDB"))));
}

TEST_F(ImportDbTest, AFailureThatEndsTheCommandIsReported)
{
    FakeHost host;
    ScriptedPrompts prompts;
    dbtesting::TempFolder folder;
    WriteTextFile(folder.File("home.idb"), std::string(4096, '\0'));
    prompts.files.push_back(wxString::FromUTF8(folder.File("home.idb")));
    // The other two readers stay empty, which is enough because an .idb file without the
    // single-file start needs the page reader alone.
    QhiReaders readers;
    readers.readPages = [](ImportPrompts&, wxArrayString&, const wxString&, int&, const Location&) -> bool {
        throw JXError(wxS("reading failed"));
    };
    QhiImportCommand command(host.Host(), prompts);
    command.SetReaders(readers);
    command.Run();
    // The exception does not leave Run: its text is shown in a box, and no final question follows.
    EXPECT_EQ(prompts.Captions(), std::vector<wxString> {wxS("<exception>")});
    EXPECT_EQ(prompts.messages[0].text, wxS("reading failed"));
    // The busy notice has to come down on the way out through the exception too.
    EXPECT_EQ(prompts.busyShowing, 0);
}
