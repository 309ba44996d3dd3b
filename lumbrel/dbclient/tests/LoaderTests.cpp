// The loader's search order and its failures.  Each scenario runs a probe
// program in a fresh process, because a process loads the library once.
#include "DbTesting.h"
#include "dbc_internals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// Checks which client library gets loaded and what is reported when none will do. The candidate
// list is tested as a plain function. The search itself runs in the probe, whose printed line
// names the library that won, as in "loaded full 60", or carries the exception text. The remaining
// tests call the loader inside the test process, where gds is shared, and inspect the built
// binaries with nm and ldd.
const std::string fakeRoot = DBC_FAKE_ROOT;
const std::string probe = fakeRoot + "/probe/dbc_loader_probe";

std::string Probe(const std::vector<std::string>& args)
{
    std::vector<std::string> argv {probe};
    // The program path has to be element 0, so the caller's arguments go after it. In the tests
    // below the first is the search path and the second, if given, the number of attempts.
    argv.insert(argv.end(), args.begin(), args.end());
    return dbtesting::RunProgram(argv);
}

TEST(LoaderSearchPaths, CandidatesFromTheListSkipEmptyEntriesAndAddOneSlash)
{
    using dbc_internals::SearchPathCandidates;
    // An empty entry that was kept would turn into a path at the root of the file system.
    EXPECT_TRUE(SearchPathCandidates("").empty());
    EXPECT_TRUE(SearchPathCandidates(";").empty());
    EXPECT_TRUE(SearchPathCandidates(";;").empty());
    EXPECT_EQ(SearchPathCandidates("dirA;dirB/"),
              (std::vector<std::string> {"dirA/libfbclient.so.2", "dirB/libfbclient.so.2"}));
    EXPECT_EQ(SearchPathCandidates(";/x;;"), (std::vector<std::string> {"/x/libfbclient.so.2"}));
}

TEST(Loader, SearchPathWinsOverEverythingElse)
{
    // The first folder does not exist, so the loader has to move on to the second entry.
    EXPECT_EQ(Probe({"/nonexistent;" + fakeRoot + "/fake_full"}), "loaded full 60\n");
}

TEST(Loader, LibraryBesideTheProgramWinsOverTheSystemOne)
{
    // Needs a probe of its own, because the loader looks in the folder of the running program.
    std::string output = dbtesting::RunProgram({fakeRoot + "/fake_beside/dbc_loader_probe_beside"});
    EXPECT_EQ(output, "loaded beside 60\n");
}

TEST(Loader, SystemLibraryIsFoundByPlainName)
{
    EXPECT_EQ(Probe({}), "loaded system 60\n");
}

TEST(Loader, MissingEntryPointIsNamedAndTheNextCallSearchesAgain)
{
    const std::string text
        = "*** DBC::LogicException ***\nContext: GDS:gds()\nMessage: Entry-point isc_dsql_sql_info not found\n\n";
    // Two attempts give the same text twice: a failed load is not remembered as done, and the
    // second call reports the missing name again.
    EXPECT_EQ(Probe({fakeRoot + "/fake_missing", "2"}), text + text);
}

TEST(Loader, LibraryWithoutEntryPointsFailsAtTheFirstName)
{
    // The name in the message is the first one the loader looks up, so changing the lookup order
    // changes this text.
    EXPECT_EQ(Probe({fakeRoot + "/fake_empty"}),
              "*** DBC::LogicException ***\nContext: GDS:gds()\n"
              "Message: Entry-point isc_create_database not found\n\n");
}

TEST(Loader, NoLoadableLibrary)
{
    // Hide the installed library in a private mount namespace.
    char real[PATH_MAX];
    // Resolves symbolic links, so that the mount below covers the real file and not just one name
    // for it.
    if (realpath("/usr/lib/x86_64-linux-gnu/libfbclient.so.2", real) == nullptr)
        GTEST_SKIP() << "no installed client library to hide";
    int exitCode = 0;
    // The mount is visible only inside the new namespace, so the installed library stays usable
    // for other processes. With exec the probe replaces the shell, and exitCode is then the
    // probe's own.
    std::string output = dbtesting::RunProgram(
        {"unshare", "-m", "sh", "-c",
         std::string("mount --bind /dev/null '") + real + "' && exec '" + probe + "'"},
        &exitCode);
    // A nonzero exit counts as missing rights for the mount. The probe must therefore exit with 0
    // even after printing an exception, or the comparison below would be skipped.
    if (exitCode != 0)
        GTEST_SKIP() << "cannot make a private mount namespace here: " << output;
    EXPECT_EQ(output,
              "*** DBC::LogicException ***\nContext: GDS::Call()\n"
              "Message: Can't find or load FBCLIENT.DLL or GDS32.DLL\n\n");
}

TEST(Loader, RealLibraryReportsVersion60)
{
    // This call loads the library, so it has to come before the look at ready.
    EXPECT_EQ(DBC::GDSVersion(), 60);
    EXPECT_TRUE(dbc_internals::gds.ready);
}

TEST(Loader, CheckVersionAcceptsEveryBuildOf252Only)
{
    // The lowest byte is the build and is ignored: 0x00 and 0xFF both pass, while the nearest
    // values outside the range, 0x020501FF and 0x02050300, fail.
    EXPECT_TRUE(DBC::CheckVersion(0x02050200));
    EXPECT_TRUE(DBC::CheckVersion(0x020502FF));
    EXPECT_FALSE(DBC::CheckVersion(0x020501FF));
    EXPECT_FALSE(DBC::CheckVersion(0x02050300));
}

} // namespace

namespace {

TEST(Loader, ProgramsAreNotLinkedAgainstTheClientLibrary)
{
    std::string folder = dbc_internals::ExecutableFolder();
    std::string exe = folder + "/lumbrel_dbclient_tests";
    // Sanitized test builds make the client a shared library of its own:
    // the loader's names are then that library's.
    std::string undefined = dbtesting::RunProgram({"nm", "-D", "--undefined-only", exe});
    std::string library = folder + "/liblumbrel_dbclient.so";
    if (access(library.c_str(), F_OK) == 0)
        undefined += dbtesting::RunProgram({"nm", "-D", "--undefined-only", library});
    // Finding dlopen proves that nm really listed symbols; with empty output the next check would
    // pass without testing anything.
    EXPECT_NE(undefined.find("dlopen"), std::string::npos) << undefined;
    EXPECT_EQ(undefined.find("isc_"), std::string::npos);
    // ldd also follows indirect dependencies, which the symbol list does not show.
    EXPECT_EQ(dbtesting::RunProgram({"ldd", exe}).find("libfbclient"), std::string::npos);
}

} // namespace
