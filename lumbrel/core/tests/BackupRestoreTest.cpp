// Backup and restore through the embedded engine's service manager, checked
// with gbak and isql-fb as independent tools.
#include "StoreFixture.h"

#include "BackupRestore.h"
#include "ConnectionSettings.h"
#include "JXError.h"

#include <wx/filefn.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RandomBytes(size_t size)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

} // namespace

// Each test starts attached, with one item, the desk 100 in the office 10. Tests change these rows
// after a backup, so the row counts tell restored data from the data that was there before.
class BackupRestore : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Exec("insert into location (id, type_id, name, parent_id) values (10, 1, 'Office', 0)");
        Exec("insert into item (id, location_id) values (100, 10)");
        Exec("insert into item_property values (100, 'Name', 'Desk')");
    }

    std::string BackupPath(const char* name = "b.fbk") const { return m_files->Folder() + "/" + name; }
    // The path where a restore builds its copy before renaming it over the database file; tests
    // look here for leftovers.
    std::string Temporary() const { return RestoreTemporaryName(m_files->File()); }

    // Makes a backup holding the office with its desk only.
    std::string BackupOfDesk()
    {
        const std::string path = BackupPath();
        BackupDatabase(GetDatabaseConnection(), wxString::FromUTF8(path));
        return path;
    }
};

TEST_F(BackupRestore, BackupIsAFileThatGbakRestoresWithTheSameRows)
{
    // The backup chooser asks before overwriting a file; the backup then
    // replaces it whole.
    dbtesting::WriteFile(BackupPath(), RandomBytes(300000));
    const std::string backup = BackupOfDesk();
    ASSERT_TRUE(Db()->Connected()) << "a backup leaves the database attached";
    EXPECT_EQ(Rows("item"), 1);

    // gbak -c creates a new database, so the copy goes into a folder of its own where no such file
    // exists yet.
    dbtesting::TempFolder other;
    const std::string copy = other.File("x.fdb");
    int exitCode = -1;
    const std::string output
        = dbtesting::RunProgram({"gbak", "-c", "-user", "SYSDBA", backup, copy}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    const std::string rows = dbtesting::RunIsql(
        copy,
        "set list on; select l.name || '/' || p.property_value as v from item i join location l on "
        "l.id = i.location_id join item_property p on p.item_id = i.id and p.property_name = 'Name';");
    // The text "Office/Desk" appears only if the location, the item and its property all came
    // through with the ids that join them.
    EXPECT_NE(rows.find("Office/Desk"), std::string::npos) << rows;
    EXPECT_NE(ReadBytes(backup), ReadBytes(m_files->File())) << "a backup is not a copy of the file";
}

TEST_F(BackupRestore, FailedBackupRaisesADatabaseErrorAndKeepsTheDatabase)
{
    // The parent folder does not exist, so the backup file cannot be created.
    const std::string unwritable = m_files->Folder() + "/missing-folder/b.fbk";
    EXPECT_THROW(BackupDatabase(GetDatabaseConnection(), wxString::FromUTF8(unwritable)), DBC::Exception);
    EXPECT_FALSE(dbtesting::FileExists(unwritable));
    ASSERT_TRUE(Db()->Connected());
    EXPECT_EQ(Rows("item"), 1);
}

TEST_F(BackupRestore, RestoreReplacesTheDataAndLeavesTheDatabaseDetached)
{
    const std::string backup = BackupOfDesk();
    // From here the live data differs from the backup: two items and a table instead of one desk.
    // The checks after the restore can therefore pass only on the restored rows.
    Exec("insert into item (id, location_id) values (101, 10)");
    Exec("update item_property set property_value = 'Table' where item_id = 100");
    // A stale temporary file must neither stop the restore nor survive it.
    dbtesting::WriteFile(Temporary(), "left over from an earlier attempt");

    RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));

    // After a successful restore the caller has to attach again; after a failed one, as the next
    // test shows, the old database is attached.
    EXPECT_FALSE(Db()->Connected());
    EXPECT_FALSE(dbtesting::FileExists(Temporary()));
    Attach();
    EXPECT_EQ(Rows("item"), 1);
    EXPECT_EQ(Number("select count(*) from item_property where property_value = 'Desk'"), 1);
    // Read after Attach, which also upgrades the schema, so this is the version of the opened file
    // and not proof of what the backup held.
    EXPECT_EQ(Number("select max(database_version) from current_version"), 10);
}

// A backup that is no backup, or one cut short, must never cost the data
// that is there.
TEST_F(BackupRestore, FailedRestoreKeepsTheOldDatabaseAttached)
{
    // The bytes are taken before the second item is added. The backup thus holds one item and the
    // live database two, and a count of two below means that the old data is still in place.
    const std::string good = ReadBytes(BackupOfDesk());
    Exec("insert into item (id, location_id) values (101, 10)");
    const struct {
        const char* name;
        std::string bytes;
        // Also selects the expected exception: DBC::Exception when the engine refuses the file,
        // JXError when the restore stops early with a partial copy.
        bool engineRefuses; // otherwise the restore ends early and leaves a partial copy
    } cases[] = {
        {"random bytes", RandomBytes(40000), true},
        {"empty file", std::string(), true},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"last bytes missing", good.substr(0, good.size() - 100), false},
    };
    // The rounds share one connection and one path, so each failed restore must leave the
    // connection usable for the next.
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        const std::string path = BackupPath("broken.fbk");
        dbtesting::WriteFile(path, broken.bytes);
        if (broken.engineRefuses)
            EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(path)), DBC::Exception);
        else
            EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(path)), JXError);
        // An assertion, since the queries after it need the attachment.
        ASSERT_TRUE(Db()->Connected());
        EXPECT_EQ(Rows("item"), 2);
        // Shows that the database can still be written, not just read; the delete brings the count
        // back to two for the next round.
        Exec("insert into item (id, location_id) values (102, 10)");
        Exec("delete from item where id = 102");
        EXPECT_FALSE(dbtesting::FileExists(Temporary()));
    }
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(BackupPath("missing.fbk"))),
                 DBC::Exception);
    EXPECT_TRUE(Db()->Connected());
}

// The engine asks for the next part of a backup that ends early on standard
// input; a program started from a terminal would hang there.  Here standard
// input holds a line that the restore must leave unread.
TEST_F(BackupRestore, IncompleteBackupLeavesStandardInputAlone)
{
    const std::string good = ReadBytes(BackupOfDesk());
    const std::string path = BackupPath("cut.fbk");
    dbtesting::WriteFile(path, good.substr(0, good.size() / 2));

    // Close-on-exec keeps both pipe ends out of programs started meanwhile; dup2 clears that flag
    // on the copy that becomes standard input.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string line = "/tmp/next-part.fbk\n";
    // The short line fits into the pipe's buffer, so writing it before anyone reads does not
    // block. Closing the write end afterwards makes a read behind the line return end of file
    // instead of waiting.
    ASSERT_EQ(::write(pipeEnds[1], line.data(), line.size()), ssize_t(line.size()));
    ::close(pipeEnds[1]);
    // Kept so that the real standard input can be put back before the checks.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(pipeEnds[0], STDIN_FILENO);
    ::close(pipeEnds[0]);

    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(path)), JXError);
    char buffer[64] = {};
    // Reads the descriptor directly. Had the restore read from standard input, even through a
    // stdio buffer, the line would be missing or cut here.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    // Clears an end-of-file or error mark that stdin may have picked up while it was the pipe, so
    // later reads are not affected.
    std::clearerr(stdin);
    // A failed read gives -1, which is compared as an empty string and fails the test without a
    // huge length.
    EXPECT_EQ(std::string(buffer, got > 0 ? size_t(got) : 0), line);
    EXPECT_TRUE(Db()->Connected());
}

TEST_F(BackupRestore, RestoreWithoutAnAttachedDatabaseCreatesTheFile)
{
    const std::string backup = BackupOfDesk();
    Detach();
    // Both rounds begin and end detached, so the file can be damaged or removed without the
    // program holding it open.
    for (bool fileThere : {true, false}) {
        SCOPED_TRACE(fileThere ? "a damaged file at the path" : "no file at the path");
        if (fileThere)
            dbtesting::WriteFile(m_files->File(), "not a database");
        else
            std::filesystem::remove(m_files->File());
        RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup));
        Attach();
        EXPECT_EQ(Rows("item"), 1);
        Detach();
    }
    // Returns to the attached state that SetUp left, which TearDown then undoes.
    Attach();
}

TEST_F(BackupRestore, FailedRenameIsReportedAndTheCopyRemoved)
{
    const std::string backup = BackupOfDesk();
    Detach();
    // A folder where the file should be: the copy cannot be renamed over it.
    std::filesystem::remove(m_files->File());
    std::filesystem::create_directory(m_files->File());
    // The inner folder makes the obstacle non-empty and shows afterwards that the failed restore
    // did not clear it away.
    std::filesystem::create_directory(m_files->File() + "/inside");
    EXPECT_THROW(RestoreDatabase(GetDatabaseConnection(), wxString::FromUTF8(backup)), JXError);
    EXPECT_FALSE(dbtesting::FileExists(Temporary()));
    EXPECT_TRUE(std::filesystem::is_directory(m_files->File() + "/inside"));
    std::filesystem::remove_all(m_files->File());
    // Puts a valid database back so that Attach succeeds; it is the shipped file again, without
    // the rows added in SetUp.
    std::filesystem::copy_file(LUMBREL_BASE_DATABASE, m_files->File());
    Attach();
}

// Without LUMBREL_DIRECTORY the database is "lumbrel.fdb" in the folder that
// was current at start; a file dialog may have changed the working folder
// since, and keeps its own afterwards.
TEST_F(BackupRestore, RelativeDatabaseNameResolvesAgainstTheStartFolder)
{
    Detach();
    DatabaseConnection& connection = GetDatabaseConnection();
    const wxString savedStart = connection.startDirectory;
    const wxString savedCwd = ::wxGetCwd();
    const char* savedDirectory = std::getenv("LUMBREL_DIRECTORY");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid. It is
    // not null here because the fixture's TestDatabase has set the variable.
    const std::string directory = savedDirectory;
    ::unsetenv("LUMBREL_DIRECTORY");
    dbtesting::TempFolder dialogFolder;

    // The start folder and the working folder agree while attaching and part only afterwards, as
    // when a file dialog changes folder in a running program.
    connection.startDirectory = wxString::FromUTF8(m_files->Folder());
    ::wxSetWorkingDirectory(connection.startDirectory);
    Attach();
    ::wxSetWorkingDirectory(wxString::FromUTF8(dialogFolder.Path()));
    const std::string backup = dialogFolder.File("b.fbk");
    BackupDatabase(connection, wxString::FromUTF8(backup));
    EXPECT_EQ(::wxGetCwd(), wxString::FromUTF8(dialogFolder.Path()));
    // Empties the table so that the one item counted at the end must come from the restore.
    Exec("delete from item");

    RestoreDatabase(connection, wxString::FromUTF8(backup));
    EXPECT_EQ(::wxGetCwd(), wxString::FromUTF8(dialogFolder.Path()));
    // A database or temporary copy in the dialog's folder would mean that the relative name was
    // resolved against the working folder.
    EXPECT_FALSE(dbtesting::FileExists(dialogFolder.File("lumbrel.fdb")));
    EXPECT_FALSE(dbtesting::FileExists(dialogFolder.File("lumbrel.fdb.restoring")));

    ::wxSetWorkingDirectory(connection.startDirectory);
    Attach();
    EXPECT_EQ(Rows("item"), 1);

    ::setenv("LUMBREL_DIRECTORY", directory.c_str(), 1);
    connection.startDirectory = savedStart;
    ::wxSetWorkingDirectory(savedCwd);
    // Confirms that the variable is back in force and the name again leads to the fixture's file.
    EXPECT_EQ(GetDatabaseFileName(), m_files->File());
}
