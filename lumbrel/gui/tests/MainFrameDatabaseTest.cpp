// The Database menu's backup, restore, print and export commands of the
// main window, on a real database with the file choosers and message boxes
// answered.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/weakref.h>

#include "BackupRestore.h"
#include "Choosers.h"
#include "DialogTesting.h"
#include "ExportDialog.h"
#include "MainFrameFixture.h"
#include "PrintDialog.h"

namespace {

const wxString backupFilter = wxS("Database backup (*.fbk)|*.fbk|All files (*.*)|*.*");
const wxString restoreQuestion = wxS(
    "Current data will be overwritten with data from backup file.\n\nAre you sure you wish to restore?");
const wxString restoreDone = wxS("Database restored successfully.\n\nProgram will now close, please\nrestart "
                                 "it to load the restored database.");

// A test starts with the stored inventory in an open window and no message box raised. From then
// on m_script records the boxes and supplies answers, so a test sets the answers first, runs the
// command, and then reads boxes.
class MainFrameDatabaseTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // The working folder belongs to the whole process and choosing a file can change it, as
        // the first backup test checks. TearDown puts it back, or the next test would start in a
        // folder picked by this one.
        m_savedCwd = ::wxGetCwd();
        StoreInventory();
        Start();
        ASSERT_TRUE(m_boxes->boxes.empty());
        m_script = std::make_unique<DialogScript>();
    }

    void TearDown() override
    {
        // The script goes before the base class closes the window, so it takes no part in that
        // close.
        m_script.reset();
        MainFrameTest::TearDown();
        ::wxSetWorkingDirectory(m_savedCwd);
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        // The handler runs to its end inside this call, boxes and choosers included, so the
        // results can be checked at once. The destruction of a closed window still waits for
        // RunPending.
        m_frame->ProcessWindowEvent(event);
    }

    std::string Path(const char* name) const { return m_db->Folder() + "/" + name; }

    // Runs one statement on the window's database.
    static void Exec(const std::string& sql)
    {
        DBC::Database database = GetDatabaseConnection().database;
        DBC::Transaction transaction = DBC::TransactionFactory(database);
        transaction->Start();
        DBC::Statement statement = DBC::StatementFactory(database, transaction);
        statement->Prepare(sql);
        statement->Execute();
        transaction->Commit();
    }

    Location* Named(const wxString& name)
    {
        // Takes the first node whose label matches exactly; a name that is not in the tree gives
        // nullptr.
        for (wxTreeItemId node = Tree()->GetRootItem(); node.IsOk(); node = Tree()->GetNext(node))
            if (Tree()->GetItemText(node) == name)
                return Tree()->GetLocation(node);
        return nullptr;
    }

    // Backs up into the file through the command; true when it reported
    // success.
    bool Backup(const std::string& path)
    {
        ChooserAnswers chooser;
        chooser.Choose(wxString::FromUTF8(path));
        const size_t before = m_script->boxes.size();
        Command(ID_BACKUP);
        // Success means exactly one new box, captioned Backup. A refused replacement also adds one
        // box, but captioned Backup database, and a failure brings Database Error, so both give
        // false; a cancelled chooser adds none.
        return m_script->boxes.size() == before + 1 && m_script->boxes.back().caption == wxS("Backup");
    }

    // Restores the file through the command, answering Yes to its question.
    void Restore(const std::string& path)
    {
        ChooserAnswers chooser;
        chooser.Choose(wxString::FromUTF8(path));
        // The Yes answers the question that comes before the chooser. Boxes are not cleared, so
        // after an earlier backup its message is at index 0, the question at 1 and the outcome at
        // 2.
        m_script->boxAnswers = {wxID_YES};
        Command(ID_RESTORE);
    }

    // Runs what is pending, as the loop would: closed windows go.
    static void RunPending()
    {
        // wxWidgets deletes a closed top-level window during idle processing, so without these
        // calls a weak reference to it would still be set.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }

    std::unique_ptr<DialogScript> m_script;
    wxString m_savedCwd;
};

} // namespace

TEST_F(MainFrameDatabaseTest, BackupWritesAFileThatGbakRestores)
{
    dbtesting::TempFolder chosenFolder;
    const std::string backup = chosenFolder.File("b.fbk");
    ChooserAnswers chooser;
    chooser.Choose(wxString::FromUTF8(backup));
    Command(ID_BACKUP);

    ASSERT_EQ(chooser.calls.size(), 1u);
    const ChooserCall& call = chooser.calls[0];
    EXPECT_EQ(call.message, wxS("Backup database"));
    EXPECT_EQ(call.defaultDir, wxString());
    EXPECT_EQ(call.defaultFile, wxString());
    EXPECT_EQ(call.defaultExtension, wxS("*.fbk"));
    EXPECT_EQ(call.wildcard, backupFilter);
    EXPECT_EQ(call.flags, 0x86);
    EXPECT_EQ(call.parent, m_frame);

    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Backup"));
    EXPECT_EQ(m_script->boxes[0].message, wxS("Backup completed successfully."));
    // The mask keeps the button and icon bits, so other style bits cannot make the comparison
    // fail.
    EXPECT_EQ(m_script->boxes[0].style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
              wxOK | wxICON_INFORMATION);
    // The chooser's folder stays the working folder.
    EXPECT_EQ(::wxGetCwd(), wxString::FromUTF8(chosenFolder.Path()));

    const std::string copy = chosenFolder.File("x.fdb");
    // Starts at a failing value, so an exit code that is never filled in cannot pass for success.
    int exitCode = -1;
    const std::string output
        = dbtesting::RunProgram({"gbak", "-c", "-user", "SYSDBA", backup, copy}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    // The five names come back as one sorted, comma-separated string. Broken lamp shows that the
    // recycle bin is backed up too.
    const std::string names = dbtesting::RunIsql(copy,
                                                 "set list on; select list(property_value, ',') as names "
                                                 "from (select property_value from item_property where "
                                                 "property_name = 'Name' order by property_value);");
    EXPECT_NE(names.find("Bicycle,Broken lamp,Hammer,Kettle,Toaster"), std::string::npos) << names;
    // Both photos belong to the Kettle. The text searched for includes the padding isql puts
    // between a column name and its value in list mode.
    const std::string photos
        = dbtesting::RunIsql(copy, "set list on; select count(*) as photos from item_image;");
    EXPECT_NE(photos.find("PHOTOS                          2"), std::string::npos) << photos;
}

TEST_F(MainFrameDatabaseTest, FailedOrCancelledBackupShowsNoSuccess)
{
    {
        ChooserAnswers chooser;
        chooser.Cancel();
        Command(ID_BACKUP);
        EXPECT_EQ(chooser.calls.size(), 1u);
        EXPECT_TRUE(m_script->boxes.empty());
    }
    // A folder where the file should go: the engine cannot write it.
    std::filesystem::create_directory(Path("taken.fbk"));
    EXPECT_FALSE(Backup(Path("taken.fbk")));
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Database Error"));
    EXPECT_TRUE(std::filesystem::is_empty(Path("taken.fbk")));
    // The program goes on with its database.
    EXPECT_TRUE(Backup(Path("b.fbk")));
}

TEST_F(MainFrameDatabaseTest, ABackupNamedWithoutExtensionGetsFbk)
{
    EXPECT_TRUE(Backup(Path("inv1")));
    EXPECT_FALSE(std::filesystem::exists(Path("inv1")));
    EXPECT_GT(std::filesystem::file_size(Path("inv1.fbk")), 0u);
    // The longer name exists now: replacing it is asked, and No keeps it.
    const auto written = std::filesystem::last_write_time(Path("inv1.fbk"));
    m_script->boxes.clear();
    m_script->boxAnswers = {wxID_NO};
    // The chooser returns inv1, but the file at risk is inv1.fbk, so the question has to name the
    // completed file.
    EXPECT_FALSE(Backup(Path("inv1")));
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Backup database"));
    EXPECT_EQ(m_script->boxes[0].message, wxS("inv1.fbk already exists.\nDo you want to replace it?"));
    // An unchanged modification time shows that the old backup was not rewritten.
    EXPECT_EQ(std::filesystem::last_write_time(Path("inv1.fbk")), written);
    // A name with an extension of its own keeps it.
    EXPECT_TRUE(Backup(Path("inv2.bak")));
    EXPECT_TRUE(std::filesystem::exists(Path("inv2.bak")));
}

TEST_F(MainFrameDatabaseTest, RestoreAsksFirstAndCancelsQuietly)
{
    ChooserAnswers chooser;
    m_script->boxAnswers = {wxID_NO};
    Command(ID_RESTORE);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Restore database"));
    EXPECT_EQ(m_script->boxes[0].message, restoreQuestion);
    EXPECT_EQ(m_script->boxes[0].style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
              wxYES_NO | wxICON_EXCLAMATION);
    EXPECT_TRUE(chooser.calls.empty());

    chooser.Cancel();
    m_script->boxAnswers = {wxID_YES};
    Command(ID_RESTORE);
    ASSERT_EQ(chooser.calls.size(), 1u);
    const ChooserCall& call = chooser.calls[0];
    EXPECT_EQ(call.message, wxS("Select backup file"));
    EXPECT_EQ(call.defaultExtension, wxString());
    EXPECT_EQ(call.wildcard, backupFilter);
    EXPECT_EQ(call.flags, 0x91);
    EXPECT_EQ(call.parent, m_frame);
    // One question from each of the two commands; the cancelled chooser adds no box.
    EXPECT_EQ(m_script->boxes.size(), 2u) << "only the question";
    EXPECT_TRUE(GetDatabaseConnection().database->Connected());
}

TEST_F(MainFrameDatabaseTest, RestoreReplacesTheDataAndClosesTheProgram)
{
    ASSERT_TRUE(Backup(Path("b.fbk")));
    // Removes one of the four items outside the recycle bin, so a restore that did nothing would
    // leave three in the list at the end, not four.
    Exec("delete from item where id in (select item_id from item_property where property_value = 'Toaster')");

    // The weak reference turns null when the window is destroyed, while m_frame would keep
    // pointing at freed memory.
    wxWeakRef<MainFrame> frame(m_frame);
    Restore(Path("b.fbk"));
    ASSERT_EQ(m_script->boxes.size(), 3u);
    EXPECT_EQ(m_script->boxes[2].caption, wxS("Restore"));
    EXPECT_EQ(m_script->boxes[2].message, restoreDone);
    EXPECT_EQ(m_script->boxes[2].style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK),
              wxOK | wxICON_INFORMATION);

    // Closed as Exit closes it, with no further question.
    RunPending();
    EXPECT_FALSE(frame);
    // The window went without CloseFrame, which normally clears this pointer.
    m_frame = nullptr;
    EXPECT_EQ(m_script->boxes.size(), 3u);
    EXPECT_FALSE(dbtesting::FileExists(RestoreTemporaryName(m_db->File())));

    // The next start shows the restored data.
    Start();
    EXPECT_EQ(List()->GetItemCount(), 4);
}

TEST_F(MainFrameDatabaseTest, FailedRestoreKeepsTheWindowAndTheDatabase)
{
    // The file exists and has a size but is no backup, so the restore is confirmed, the file is
    // chosen, and the failure comes from its content.
    dbtesting::WriteFile(Path("broken.fbk"), std::string(50000, '\x5a'));
    wxWeakRef<MainFrame> frame(m_frame);
    Restore(Path("broken.fbk"));
    ASSERT_EQ(m_script->boxes.size(), 2u);
    EXPECT_EQ(m_script->boxes[1].caption, wxS("Database Error"));
    RunPending();
    // Checked after the pending work has run, because a close that was merely scheduled would not
    // show earlier.
    ASSERT_TRUE(frame);
    EXPECT_FALSE(dbtesting::FileExists(RestoreTemporaryName(m_db->File())));
    // The next command still works on the old data.
    EXPECT_TRUE(Backup(Path("after.fbk")));
}

TEST_F(MainFrameDatabaseTest, PrintAndExportKeepTheirDialogsAndTakeTheListsLocation)
{
    std::vector<PrintDialog*> printDialogs;
    std::vector<wxString> reports;
    for (const char* location : {"Kitchen", "Garage"}) {
        Tree()->SelectLocation(Named(wxString::FromUTF8(location)));
        List()->SetLocation(Named(wxString::FromUTF8(location)));
        // The dialog runs inside the command, so the script is told beforehand. The report is
        // built while the dialog is up, because the same dialog serves both locations and its
        // content changes.
        m_script->Expect<PrintDialog>([&](PrintDialog& dialog) {
            printDialogs.push_back(&dialog);
            reports.push_back(dialog.BuildHtml());
            return int(wxID_CANCEL);
        });
        Command(ID_PRINT);
    }
    ASSERT_EQ(printDialogs.size(), 2u);
    // Equal pointers show that the second command reused the first dialog; the differing reports
    // below show that it took the new location.
    EXPECT_EQ(printDialogs[0], printDialogs[1]);
    EXPECT_EQ(printDialogs[0]->GetParent(), m_frame);
    EXPECT_TRUE(reports[0].Contains(wxS("Toaster")));
    EXPECT_FALSE(reports[0].Contains(wxS("Bicycle")));
    EXPECT_TRUE(reports[1].Contains(wxS("Bicycle")));
    EXPECT_FALSE(reports[1].Contains(wxS("Toaster")));

    std::vector<ExportDialog*> exportDialogs;
    for (int i = 0; i < 2; ++i) {
        m_script->Expect<ExportDialog>([&](ExportDialog& dialog) {
            exportDialogs.push_back(&dialog);
            return int(wxID_CANCEL);
        });
        Command(ID_EXPORT);
    }
    ASSERT_EQ(exportDialogs.size(), 2u);
    EXPECT_EQ(exportDialogs[0], exportDialogs[1]);
    EXPECT_EQ(exportDialogs[0]->GetParent(), m_frame);
    EXPECT_TRUE(m_script->boxes.empty());
}

// The settings store is library code only: starting and closing the program
// makes no settings folder.
TEST_F(MainFrameTest, StartAndCloseMakeNoSettingsFolder)
{
    dbtesting::TempFolder home;
    const char* savedHome = std::getenv("HOME");
    // Copied because the string getenv returns may change once setenv is called; after that
    // savedHome just tells an unset HOME from a set one.
    const std::string restoreHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    Start();
    // Closed while HOME still points at the empty folder, so a folder made on closing is caught
    // too.
    CloseFrame();
    if (savedHome)
        ::setenv("HOME", restoreHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    // rfind at position 0 returns 0 when the name begins with .lumbrel, so .lumbrel and .lumbrel-x
    // would both fail, while other entries are accepted.
    for (const auto& entry : std::filesystem::directory_iterator(home.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".lumbrel", 0), 0u) << entry.path();
}
