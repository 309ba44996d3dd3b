/*
 * Runs the file name helpers against expected results. The tests for splitting, composing and blob
 * types are pure string work driven by literal cases, so they touch no disk. The disk tests share
 * a fixture that makes a new temporary directory before each test and empties and removes it
 * afterwards. The last test asks for the path of the running program, so it depends on the name
 * the test binary is built under.
 */
#include "VlxFileNames.h"

#include "WinFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SplitCase {
    std::string path, directory, name, extension;
};

TEST(FileNames, SplitPath)
{
    // The extension starts at the last dot behind the last separator: the dot in arch.v2 belongs
    // to the directory, and a.b.c splits into a.b and .c. A drive colon ends the directory too,
    // and a long extension is cut to the dot and 15 characters.
    const SplitCase cases[] = {
        {"C:\\data\\customer.dat", "C:\\data\\", "customer", ".dat"},
        {"customer.dat", "", "customer", ".dat"},
        {"customer", "", "customer", ""},
        {"db\\arch.v2\\table", "db\\arch.v2\\", "table", ""},
        {"/tmp/x/a.b.c", "/tmp/x/", "a.b", ".c"},
        {"d:file.txt", "d:", "file", ".txt"},
        {"n.abcdefghijklmnopqrst", "", "n", ".abcdefghijklmno"},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        std::string d, n, e;
        SplitPath(c.path, d, n, e);
        EXPECT_EQ(d, c.directory) << c.path;
        EXPECT_EQ(n, c.name) << c.path;
        EXPECT_EQ(e, c.extension) << c.path;
    }
    EXPECT_EQ(ExtractBaseName("a\\b\\report.final.txt"), "report.final");
}

TEST(FileNames, ComposeFileName)
{
    // The directory and extension of the second argument are dropped, and a missing backslash or
    // dot is added.
    EXPECT_EQ(ComposeFileName("C:\\data", "x\\orders.dat", ".ind"), "C:\\data\\orders.ind");
    EXPECT_EQ(ComposeFileName("C:\\data\\", "orders", "mmo"), "C:\\data\\orders.mmo");
    EXPECT_EQ(ComposeFileName("", "orders.dat", ".blb"), "orders.blb");
    // A closing slash already counts as a separator, so no backslash follows it.
    EXPECT_EQ(ComposeFileName("/tmp/", "t", ""), "/tmp/t");
}

TEST(FileNames, BlobTypes)
{
    // Case does not matter, and 0 stands for no known type. In dir.jpg\\file the dot belongs to
    // the directory, so that name has no extension.
    const std::pair<const char*, int> cases[] = {
        {"a.bmp", 1}, {"a.DIB", 1}, {"x\\y.pcx", 2}, {"s.Wav", 3}, {"m.wmf", 4}, {"m.EMF", 4},
        {"g.gif", 5}, {"p.jpg", 6}, {"p.jpeg", 6},   {"p.png", 0}, {"noext", 0}, {"dir.jpg\\file", 0},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(BlobTypeFromFileName(name), type) << name;
}

class FileNamesOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vlxnamesXXXXXX";
        // mkdtemp writes the final name into the array, so dir_ can take it only after this call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // rmdir needs an empty directory, so the contents go first. Calls for entries a test did
        // not make fail without effect.
        unlink((dir_ + "/a.dat").c_str());
        rmdir((dir_ + "/sub").c_str());
        rmdir(dir_.c_str());
    }
    std::string Make(const std::string& name)
    {
        // The unnamed stream closes at the end of the statement, so the byte is written and no
        // handle is left open.
        std::ofstream(dir_ + "/" + name) << "x";
        return dir_ + "/" + name;
    }
    std::string dir_;
};

TEST_F(FileNamesOnDisk, EraseFileAnswersTheIoResult)
{
    const std::string file = Make("a.dat");
    EXPECT_TRUE(IsExistingFile(file));
    chmod(file.c_str(), 0444); // read-only
    const THandle held = FileOpen(file, fmOpenRead | fmShareDenyNone);
    ASSERT_GE(held, 3);
    // 32 is the sharing violation code: the open handle blocks the erase. Once it is closed the
    // erase succeeds despite the read-only mode, and a repeat gives 2, file not found.
    EXPECT_EQ(EraseFile(file), 32);
    EXPECT_TRUE(IsExistingFile(file));
    CloseHandle(held);
    EXPECT_EQ(EraseFile(file), 0);
    EXPECT_FALSE(IsExistingFile(file));
    EXPECT_EQ(EraseFile(file), 2);
}

TEST_F(FileNamesOnDisk, DirectoriesAreNoFiles)
{
    mkdir((dir_ + "/sub").c_str(), 0700);
    EXPECT_FALSE(IsExistingFile(dir_ + "/sub"));
    EXPECT_FALSE(IsExistingFile(dir_ + "/none"));
    // a.dat is not created in this test, so the .. must be resolved without the file being there.
    const std::string expanded = ExpandShortFileName(dir_ + "/sub/../a.dat");
    EXPECT_NE(expanded.find("a.dat"), std::string::npos);
    EXPECT_EQ(expanded.find(".."), std::string::npos);
}

TEST(FileNames, ProgramPathIsThisTestProgram)
{
    EXPECT_EQ(ProgramBaseName(), "vlx_storage_tests");
    EXPECT_EQ(ProgramExtension(), "");
    ASSERT_FALSE(ProgramDirectory().empty());
    EXPECT_EQ(ProgramDirectory().front(), '/');
    EXPECT_EQ(ProgramDirectory().back(), '/');
}

} // namespace
