// The catalogue of a database, deleting tables with all their files, a
// stored column of an unknown type, and one database shared by two
// processes.
#include "LocalSessionTestSupport.h"

#include "StdioPeerProcess.h"
#include "VlxLibraryFolders.h"
#include "VlxRelationTesting.h"

#include <algorithm>
#include <filesystem>

using namespace sessiontest;

namespace {

// Leaves a folder with the two catalogue tables, still empty, and no database open. Each test
// opens its own session on it, because the tables are looked for when the database opens.
class Catalogue : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        TVlxLocalSession* maker = OpenSession(folder);
        const std::vector<TVlxFieldSpec> tables {Column("Name", ftString, 40), Column("File", ftString, 200),
                                                 Column("Password", ftString, 40)};
        const std::vector<TVlxFieldSpec> columns {
            Column("Table", ftString, 40), Column("Column", ftString, 40), Column("Type", ftString, 5)};
        ASSERT_EQ(maker->CreateTable(u"sys_UserTables", u"", true, nullptr, nullptr, nullptr, tables, 100, 5,
                                     u"", 0),
                  0)
            << Message(maker);
        ASSERT_EQ(maker->CreateTable(u"sys_UserColumns", u"", true, nullptr, nullptr, nullptr, columns, 100,
                                     5, u"", 0),
                  0)
            << Message(maker);
        maker->CloseDatabase();
    }

    // Relation names by number: element 0 is relation 1. A number without a relation gives "-", so
    // a gap left by a failed open shows up in the comparison.
    std::vector<std::string> Names(TVlxLocalSession* session)
    {
        std::vector<std::string> names;
        for (int32_t n = 1; n <= session->GetHighestRelationNo(); ++n)
            names.push_back(session->GetRelation(n) ? session->GetRelation(n)->GetRelationName() : "-");
        return names;
    }

    std::string folder;
};

class Delete : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
        CreateItems();
    }

    // Items with a memo, a blob, a link and two Relation columns, in an
    // otherwise empty folder.
    void CreateItems()
    {
        // Leftovers of an earlier delete go first, so a test can call this again and judge the
        // next delete by the files alone. The .vlxd file stays, as the session has that database
        // open.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() != ".vlxd")
                std::filesystem::remove(entry.path());
        // Columns count from 1 in this order, which makes Tags column 6 and Parts column 7; the
        // keep list of DeleteTable uses these numbers.
        const std::vector<TVlxFieldSpec> columns {
            Column("Name", ftString, 20), Column("Note", ftMemo),           Column("Photo", ftBlob),
            Column("Id", ftRecordId, 1),  Column("Up", ftLink, 0, "Items"), Column("Tags", ftRelation),
            Column("Parts", ftRelation)};
        ASSERT_EQ(
            session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0), 0)
            << Message(session);
    }

    // Sorted because a directory iterator promises no order, while the tests compare whole lists.
    // The order is by byte, so "Parts!sys_In1.ind" comes before "Parts.rel" ('!' is less than
    // '.').
    std::vector<std::string> Files()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() != ".vlxd")
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
};

} // namespace

TEST_F(Catalogue, ListedTablesOpenInRowOrderAfterTheCatalogue)
{
    TVlxLocalSession* session = OpenSession(folder);
    ASSERT_TRUE(session->HasCatalogue());
    EXPECT_EQ(Names(session), (std::vector<std::string> {"sys_UserTables", "sys_UserColumns"}));
    for (const char16_t* name : {u"Items", u"Beta"}) {
        ASSERT_EQ(
            session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, ItemColumns(), 100, 5, u"", 0),
            0)
            << Message(session);
        // The catalogue tables hold numbers 1 and 2, so a user table must get a higher one.
        EXPECT_GT(session->OpenUserTable(name, false, 15, u""), 2) << Message(session);
    }
    EXPECT_EQ(FirstColumn(*session->GetRelation(1)), (std::vector<std::string> {"Items", "Beta"}));
    EXPECT_EQ(FirstColumn(*session->GetRelation(1), 2), (std::vector<std::string> {"Items.dat", "Beta.dat"}));
    // One row per column of each table, in the order the tables were opened: three for Items, then
    // three for Beta. The type in column 3 is stored as the text of its number.
    EXPECT_EQ(FirstColumn(*session->GetRelation(2), 2),
              (std::vector<std::string> {"Name", "Qty", "Id", "Name", "Qty", "Id"}));
    EXPECT_EQ(FirstColumn(*session->GetRelation(2), 3),
              (std::vector<std::string> {"1", "16", "9", "1", "16", "9"}));
    // Opening a catalogued table again adds no row.
    ASSERT_EQ(session->CloseRelation(session->FindRelation("Beta"), true, true), 0);
    // The close above is needed to make this a real reopening; the row count of relation 1 then
    // shows that the existing row was found by the table's name.
    EXPECT_GT(session->OpenUserTable(u"Beta", false, 15, u""), 0);
    EXPECT_EQ(session->GetRelation(1)->GetRecordCount(), 2);
    session->CloseDatabase();

    TVlxLocalSession* next = OpenSession(folder);
    // Nothing asks for Items or Beta here: opening the database opens the listed tables itself,
    // and they take numbers 3 and 4 after the catalogue.
    EXPECT_EQ(Names(next), (std::vector<std::string> {"sys_UserTables", "sys_UserColumns", "Items", "Beta"}));
}

// Both files are needed. With only sys_UserTables.dat left, the session reports no catalogue and
// does not keep that one table open either, hence the highest number 0.
TEST_F(Catalogue, OneCatalogueFileAloneIsNoCatalogue)
{
    std::filesystem::remove(folder + "/sys_UserColumns.dat");
    TVlxLocalSession* session = OpenSession(folder);
    EXPECT_FALSE(session->HasCatalogue());
    EXPECT_EQ(session->GetHighestRelationNo(), 0);
}

TEST_F(Catalogue, AListedTableThatCannotOpenIsSkipped)
{
    TVlxLocalSession* session = OpenSession(folder);
    // Gone is listed before Items on purpose: the failure comes on the first row, so the test
    // shows that the rows after it are still opened.
    for (const char16_t* name : {u"Gone", u"Items"}) {
        ASSERT_EQ(
            session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, ItemColumns(), 100, 5, u"", 0),
            0);
        ASSERT_GT(session->OpenUserTable(name, false, 15, u""), 0);
    }
    session->CloseDatabase();
    std::filesystem::remove(folder + "/Gone.dat");
    TVlxLocalSession* next = OpenSession(folder);
    // Items takes number 3, the one Gone would have had; a skipped table leaves no "-" in the
    // list.
    EXPECT_EQ(Names(next), (std::vector<std::string> {"sys_UserTables", "sys_UserColumns", "Items"}));
}

TEST_F(Delete, ModeOneTakesEveryFileAndTheRelationTablesModeZeroKeepsThem)
{
    const std::vector<std::string> created = Files();
    // Looks for single names instead of comparing the whole list, so further files, such as the
    // second index of each relation table, do not matter here.
    for (const char* file : {"Items.dat", "Items.mmo", "Items.blb", "Items!sys_Inr.ind", "Items!sys_In1.ind",
                             "Tags.rel", "Tags!sys_In1.ind", "Parts.rel"})
        EXPECT_NE(std::find(created.begin(), created.end(), file), created.end()) << file;

    // Mode 0 removes the .dat, .mmo, .blb and index files of Items but leaves both relation tables
    // with their indexes, although the keep list is empty.
    ASSERT_EQ(session->DeleteTable(u"Items", u"", {}, 0), 0) << Message(session);
    EXPECT_EQ(Files(),
              (std::vector<std::string> {"Parts!sys_In1.ind", "Parts!sys_In2.ind", "Parts.rel",
                                         "Tags!sys_In1.ind", "Tags!sys_In2.ind", "Tags.rel"}));
    EXPECT_EQ(session->GetHighestRelationNo(), 0);

    // Clears away the relation tables that mode 0 left; otherwise the empty folder expected below
    // could not be credited to mode 1.
    CreateItems();
    ASSERT_EQ(session->DeleteTable(u"Items", u"", {}, 1), 0) << Message(session);
    EXPECT_TRUE(Files().empty());

    // Other modes keep the relation tables of the columns in the keep list.
    CreateItems();
    // Column 7 is Parts, so its table and two indexes stay, while those of Tags, column 6, go with
    // Items.
    ASSERT_EQ(session->DeleteTable(u"Items", u"", {7}, 2), 0) << Message(session);
    EXPECT_EQ(Files(), (std::vector<std::string> {"Parts!sys_In1.ind", "Parts!sys_In2.ind", "Parts.rel"}));
}

TEST_F(Delete, ATableStillInUseIsNotDeleted)
{
    const int32_t n = session->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    // The listener stands for a user of the open relation. While it is attached, DeleteTable must
    // refuse with -175 and leave each file in place, which the two file lists compare.
    TVlxRecordingListener cursor;
    session->GetRelation(n)->AddListener(&cursor);
    const std::vector<std::string> before = Files();
    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), -175);
    EXPECT_EQ(Message(session), "The table \"Items\" is still accessed by this session");
    EXPECT_EQ(Files(), before);
    // Must come before the next delete, which is the same call as the refused one: the listener is
    // the only thing that changes between failure and success.
    session->GetRelation(n)->RemoveListener(&cursor);

    // An open table that is not exclusive is closed and deleted.
    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), 0) << Message(session);
    EXPECT_FALSE(Exists(folder + "/Items.dat"));
    EXPECT_EQ(session->FindRelation("Items"), 0);
}

TEST_F(Delete, AMissingIndexOrMemoFileDoesNotStopTheDelete)
{
    // The memo file and one index vanish behind the session's back. The delete must still answer 0
    // and take the remaining files, relation tables included.
    std::filesystem::remove(folder + "/Items.mmo");
    std::filesystem::remove(folder + "/Items!sys_In1.ind");
    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), 0) << Message(session);
    EXPECT_TRUE(Files().empty());
}

TEST_F(Delete, CatalogueRowStaysWhenTheCloseFailsAndGoesWithTheTable)
{
    // These column names differ from those of the Catalogue fixture, yet the catalogue is
    // recognised and filled below, so it does not depend on them.
    const std::vector<TVlxFieldSpec> three {Column("A", ftString, 40), Column("B", ftString, 200),
                                            Column("C", ftString, 40)};
    for (const char16_t* name : {u"sys_UserTables", u"sys_UserColumns"})
        ASSERT_EQ(session->CreateTable(name, u"", true, nullptr, nullptr, nullptr, three, 100, 5, u"", 0), 0);
    // The session was opened before the catalogue tables existed; only a reopened database finds
    // them.
    session->CloseDatabase();
    ASSERT_EQ(session->OpenDatabase(), 0);
    ASSERT_TRUE(session->HasCatalogue());
    // Items was created before there was a catalogue, so its row can only come from this call.
    const int32_t n = session->OpenUserTable(u"Items", false, 15, u"");
    ASSERT_GT(n, 0) << Message(session);
    EXPECT_EQ(FirstColumn(*session->GetRelation(1)), std::vector<std::string> {"Items"});

    TVlxRecordingListener cursor;
    session->GetRelation(n)->AddListener(&cursor);
    // The refused delete must leave the row too: a table that still exists on disk has to stay
    // listed, or the next opening of the database would miss it.
    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), -175);
    EXPECT_EQ(FirstColumn(*session->GetRelation(1)), std::vector<std::string> {"Items"});
    session->GetRelation(n)->RemoveListener(&cursor);

    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), 0) << Message(session);
    EXPECT_TRUE(FirstColumn(*session->GetRelation(1)).empty());
    // The rows of the table's columns must go along with its own row, so both catalogue tables end
    // up empty.
    EXPECT_TRUE(FirstColumn(*session->GetRelation(2)).empty());
}

TEST_F(Delete, TheSessionsLanguageDriverComesBackOnEveryPath)
{
    // This setting belongs to no session, so it is put back to empty at the end of the test for
    // those that run after it.
    VlxLibraryFolders::SetDriverFolder(VLX_TEST_DRIVERS);
    TVlxServices* services = session->GetServices();
    ASSERT_EQ(services->SetLanguageDriver("TST"), 0) << services->GetErrorMessage();
    // The reopen fails: there is no such table.
    EXPECT_LT(session->DeleteTable(u"Nothing", u"", {}, 1), 0);
    // Name and loaded state are checked separately, since a restored name alone would not show
    // that the driver is loaded again.
    EXPECT_EQ(services->LanguageDriverName(), "TST");
    EXPECT_TRUE(services->HasLanguageDriver());
    // It succeeds: the table names no driver.
    EXPECT_EQ(session->DeleteTable(u"Items", u"", {}, 1), 0) << Message(session);
    EXPECT_EQ(services->LanguageDriverName(), "TST");
    EXPECT_TRUE(services->HasLanguageDriver());
    services->UnloadLanguageDriver();
    VlxLibraryFolders::SetDriverFolder("");
}

TEST_F(Delete, TableExistsAndUniqueNames)
{
    // A bare name means a .dat file: "Items" finds Items.dat, but "Tags" finds nothing, because
    // only Tags.rel exists. A name with its own extension or a full path is taken as given.
    EXPECT_TRUE(session->TableExists(u"Items"));
    EXPECT_TRUE(session->TableExists(u"Tags.rel"));
    EXPECT_FALSE(session->TableExists(u"Tags"));
    EXPECT_TRUE(session->TableExists(Utf8ToWide(folder + "/Items")));
    // Items.dat lies in the folder, yet the name comes back unchanged: unique means not used by an
    // open relation. Once Items is open, the same call has to extend the name.
    EXPECT_EQ(session->MakeUniqueTableName(u"Items"), u"Items");
    ASSERT_GT(session->OpenTable(u"Items", u"", false, false, true, 15), 0);
    const std::u16string unique = session->MakeUniqueTableName(u"Items");
    EXPECT_NE(unique, u"Items");
    EXPECT_EQ(unique.substr(0, 5), u"Items");
    EXPECT_EQ(session->FindRelation(WideToUtf8(unique)), 0);
}

// ---------------------------------------------------------------- unknown column types

TEST_F(Delete, AStoredColumnOfAnUnknownTypeFailsUnlessTolerant)
{
    const std::vector<TVlxFieldSpec> columns {Column("A", ftString, 10), Column("Quantity", ftLongInt),
                                              Column("C", ftString, 10)};
    ASSERT_EQ(session->CreateTable(u"Odd", u"", true, nullptr, nullptr, nullptr, columns, 100, 5, u"", 0), 0);
    int32_t n = session->OpenTable(u"Odd", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    TVlxRelation* odd = session->GetRelation(n);
    // The text in the third column is the probe: it can be read back later only if the width of
    // the column before it is still known.
    ASSERT_EQ(AppendTexts(*odd, {"x", "", "z"}), 1);
    // The table must be closed before its file is changed from outside, so that the session
    // neither holds it nor writes over the change.
    ASSERT_EQ(session->CloseRelation(n, true, true), 0);

    // The column record of "Quantity" gets type 15.
    std::string bytes = ReadFile(folder + "/Odd.dat");
    // Three leading bytes and eight letters of two bytes make 19. The length is given because the
    // text contains zero bytes, at the first of which a plain C string would end.
    const std::string record("\x10\x08\0Q\0u\0a\0n\0t\0i\0t\0y\0", 19);
    const size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // Only the type byte changes, from 16 to 15; the file keeps its length, so everything after it
    // stays where it was.
    bytes[at] = 15;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next open.
    std::ofstream(folder + "/Odd.dat", std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(session->OpenTable(u"Odd", u"", false, false, true, 15), -144);
    EXPECT_EQ(Message(session), "Unknown field type 15");
    // The failed open must not leave a half-opened relation behind under a number.
    EXPECT_EQ(session->GetHighestRelationNo(), 0);

    // The fourth argument is the only difference from the refused call above; it makes the open
    // tolerant.
    n = session->OpenTable(u"Odd", u"", false, true, true, 15);
    ASSERT_GT(n, 0) << Message(session);
    odd = session->GetRelation(n);
    ASSERT_EQ(odd->GetColumnCount(), 3);
    EXPECT_EQ(odd->GetColumnType(2), 15);
    EXPECT_EQ(odd->GetColumnSize(2), 4) << "the stored width";
    EXPECT_EQ(FirstColumn(*odd, 3), std::vector<std::string> {"z"}) << "the later column keeps its place";
}

// ---------------------------------------------------------------- two processes

TEST_F(Delete, TwoProcessesShareOneDirectoryDatabase)
{
    // Real waits here: the other process gives its lock back through its
    // own unlock thread.
    TVlxLockFile::TableLockTries = 2000;
    TVlxLockFile::PauseBase = 5;
    ASSERT_EQ(
        session->CreateTable(u"Shared", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 100, 5, u"", 0),
        0);
    const int32_t n = session->OpenTable(u"Shared", u"", false, false, true, 15);
    ASSERT_GT(n, 0);
    TVlxRelation* shared = session->GetRelation(n);
    ASSERT_EQ(AppendTexts(*shared, {"first"}), 1);

    // A second program with its own session, driven by one command and one answer at a time, so
    // the steps of the two processes run in a fixed order.
    StdioPeerProcess peer(VLX_SESSION_PEER);
    EXPECT_EQ(peer.Ask("open " + folder), "0");
    EXPECT_GT(std::stoi(peer.Ask("table Shared")), 0);
    EXPECT_EQ(peer.Ask("names"), "first");
    // Record numbers run on across the processes: this side appended 1, the peer gets 2, and this
    // side gets 3 below. A stale count on either side would give a number twice.
    EXPECT_EQ(peer.Ask("append second"), "2");
    // The relation has stayed open here since before the peer's append, so the new record must be
    // noticed without reopening.
    EXPECT_EQ(FirstColumn(*shared), (std::vector<std::string> {"first", "second"}));
    EXPECT_EQ(AppendTexts(*shared, {"third"}), 3);
    EXPECT_EQ(peer.Ask("names"), "first,second,third");
    // Counts both processes while each has the table open, and falls back to 1 once the peer has
    // closed.
    EXPECT_EQ(shared->GetUserCount(), 2);
    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
    EXPECT_EQ(shared->GetUserCount(), 1);
    ASSERT_EQ(session->CloseRelation(n, true, true), 0);
    // This side was the last user, so its close must leave no .net file behind.
    EXPECT_FALSE(Exists(folder + "/Shared.net"));
}
