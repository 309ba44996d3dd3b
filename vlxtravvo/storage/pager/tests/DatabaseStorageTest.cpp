/*
 * Opens databases through TVlxDatabaseStorage as a folder, as an ordinary file inside a folder and
 * as a single compound file, and checks which file system serves each. The fixture lays out a
 * folder and a container afresh for each test, and one page manager is shared by the storages a
 * test opens. Through that manager the tests observe what opening and closing leave behind: file
 * systems shared by name, and a cache limit that follows the open databases.
 */
#include <gtest/gtest.h>

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxDatabaseStorage.h"
#include "VlxPageMan.h"
#include "WinPaths.h"
#include "kxCompoundFileIntf.h"

#include <fstream>

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// the function returns.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The whole file as the database's file system reads it.
std::string ReadThrough(TkxFileSystem& fs, const std::string& name)
{
    const int32_t handle = fs.OpenFile(name, VlxPageMan::OpenMode(true, false));
    // A failed open comes back as text, so the caller's comparison fails with the error number on
    // show.
    if (handle < 0)
        return "<cannot open, error " + std::to_string(fs.GetLastError()) + ">";
    std::string text(size_t(fs.GetFileSize(handle)), '\0');
    fs.ReadAt(handle, text.data(), 0, int32_t(text.size()));
    fs.CloseFile(handle);
    return text;
}

// Both databases hold a t.dat with different bytes, so the text read tells which file system
// answered. dir is declared before the two paths because they are built from it.
class DatabaseStorage : public ::testing::Test {
protected:
    CompoundTempDir dir;
    CompoundSettingsGuard settings;
    TVlxPageManager manager;
    std::string folder = dir / "db";
    std::string container = dir / "shop.vlxd";

    void SetUp() override
    {
        std::filesystem::create_directory(folder);
        WriteFile(folder + "/t.dat", "folder bytes");
        builder::Container c;
        c.PageCount = 3;
        c.Root = {builder::File("t.dat", "container bytes", {2})};
        c.Save(container);
    }

    // Expects the message to quote the path just as it was passed in. The limit is compared with
    // zero, so no other storage may be open on the manager when this is called.
    void ExpectNotFound(const std::string& path)
    {
        TVlxDatabaseStorage db(manager);
        try {
            db.Open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const EVlxEngine& e) {
            EXPECT_EQ(e.ErrorCode(), 37);
            EXPECT_EQ(WideToUtf8(e.Description()), "File not found or access denied: \"" + path + "\"");
        }
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(manager.CacheLimit(), 0);
    }
};

TEST_F(DatabaseStorage, AFolderIsServedByAFileSystemRootedThere)
{
    TVlxDatabaseStorage db(manager);
    // Opened with a trailing slash, which the database name loses, while the directory always ends
    // in a backslash.
    db.Open(folder + "/");
    ASSERT_TRUE(db.IsOpen());
    EXPECT_FALSE(db.IsSingleFile());
    EXPECT_EQ(db.DatabaseName(), ToInternalPath(folder));
    EXPECT_EQ(db.DatabaseDirectory(), ToInternalPath(folder) + "\\");
    EXPECT_NE(dynamic_cast<TkxOSFileSystem*>(db.FileSystem()), nullptr);
    EXPECT_EQ(ReadThrough(*db.FileSystem(), "t.dat"), "folder bytes");
    EXPECT_EQ(db.OSFileSystem()->GetRootDir(), db.DatabaseDirectory());
    EXPECT_EQ(ReadThrough(*db.OSFileSystem(), "t.dat"), "folder bytes");
}

TEST_F(DatabaseStorage, AnOrdinaryFileOpensItsFolderAndSharesItsFileSystem)
{
    TVlxDatabaseStorage byFolder(manager);
    byFolder.Open(folder);
    TVlxDatabaseStorage byFile(manager);
    byFile.Open(folder + "/t.dat");
    EXPECT_FALSE(byFile.IsSingleFile());
    EXPECT_EQ(byFile.DatabaseName(), ToInternalPath(folder));
    // The database's file system is one object for both storages, found by the folder's name; the
    // OS file system beside it belongs to each storage separately.
    EXPECT_EQ(byFile.FileSystem(), byFolder.FileSystem());
    EXPECT_NE(byFile.OSFileSystem(), byFolder.OSFileSystem());
}

TEST_F(DatabaseStorage, ACompoundFileIsASingleFileDatabase)
{
    TVlxDatabaseStorage db(manager);
    // Set before Open, which passes it on to the container's file system, as checked below.
    db.ReadOnly = true;
    db.Open(container);
    ASSERT_TRUE(db.IsSingleFile());
    EXPECT_EQ(db.DatabaseName(), ToInternalPath(container));
    EXPECT_EQ(db.DatabaseDirectory(), ToInternalPath(dir / ""));
    auto* compound = dynamic_cast<TkxCompoundFileIntf*>(db.FileSystem());
    // Asserted rather than expected, because the pointer is dereferenced right after.
    ASSERT_NE(compound, nullptr);
    EXPECT_NE(compound->Container(), nullptr);
    EXPECT_TRUE(compound->ReadOnly);
    EXPECT_FALSE(compound->Exclusive);
    EXPECT_EQ(ReadThrough(*compound, "t.dat"), "container bytes");
    // The folder that holds the container, for the files of the language.
    WriteFile(dir / "beside.txt", "beside");
    EXPECT_EQ(ReadThrough(*db.OSFileSystem(), "beside.txt"), "beside");
}

TEST_F(DatabaseStorage, MissingOrUnattachableDatabasesAreError37)
{
    ExpectNotFound(dir / "nothing.vlxd");
    ExpectNotFound(dir / "nothing/");
    ExpectNotFound("");
    // A container of a version this engine does not read: the open is undone.
    builder::Container future;
    future.Version = 2;
    // Replaces the valid container that SetUp saved under the same path.
    future.Save(container);
    ExpectNotFound(container);
    // A null result shows that the failed open left no file system registered under the name.
    EXPECT_EQ(manager.AcquireFileSystem(ToInternalPath(container)), nullptr);
}

TEST_F(DatabaseStorage, OpensOfOneDatabaseShareItsFileSystemUntilTheLastCloses)
{
    for (const std::string& path : {folder, container}) {
        SCOPED_TRACE(path);
        TVlxDatabaseStorage first(manager);
        TVlxDatabaseStorage second(manager);
        first.Open(path);
        second.Open(path);
        ASSERT_EQ(first.FileSystem(), second.FileSystem());
        // Copied while the storage is open, for the lookup after both have closed.
        const std::string name = first.DatabaseName();
        first.Close();
        EXPECT_FALSE(first.IsOpen());
        // Matches both "folder bytes" and "container bytes", so one check serves both kinds of
        // database.
        EXPECT_NE(ReadThrough(*second.FileSystem(), "t.dat").find(" bytes"), std::string::npos);
        second.Close();
        EXPECT_EQ(manager.AcquireFileSystem(name), nullptr);
    }
}

TEST_F(DatabaseStorage, TheCacheLimitRisesWhileOpenAndFallsAgain)
{
    // Held by pointer so that it can be destroyed while the second storage is still open.
    auto first = std::make_unique<TVlxDatabaseStorage>(manager);
    first->Open(folder);
    // The amount a storage adds when CacheSizeKB is left alone: 40960 KB, in bytes.
    EXPECT_EQ(manager.CacheLimit(), 40960 * 1024);
    TVlxDatabaseStorage second(manager);
    second.CacheSizeKB = 100;
    second.Open(container);
    EXPECT_EQ(manager.CacheLimit(), (40960 + 100) * 1024);
    second.Open(folder); // reopening closes first
    // The 100 KB were taken off and added again; without the close in between, the limit would
    // stand at 40960 + 200 KB.
    EXPECT_EQ(manager.CacheLimit(), (40960 + 100) * 1024);
    first.reset(); // the destructor closes
    EXPECT_EQ(manager.CacheLimit(), 100 * 1024);
    second.Close();
    // Closing a closed storage is allowed and leaves the limit at zero.
    second.Close();
    EXPECT_EQ(manager.CacheLimit(), 0);
}

} // namespace
