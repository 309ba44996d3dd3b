// The services object: error state, comparisons and language drivers, the
// debug log, relation sets and key descriptions, file systems.
#include "VlxServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "LanguageTestSupport.h"
#include "VlxRelationSets.h"
#include "VlxVariables.h"
#include "WinPaths.h"
#include "kxOSFileSystem.h"

namespace fs = std::filesystem;

namespace {

// The tests drive TVlxServices through its public calls and read the outcome back from its error
// state, its log files or its settings. A failing call returns a negative code and also records
// it, so many tests check the returned number, the recorded number and the formatted message. The
// driver tests point the driver folder at the test libraries first, and the log tests write into
// temporary folders and read the files back with the helpers below. The last tests need no
// services object and work on relation sets and key descriptions directly.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline takes off the line feed but leaves the carriage return, which is why the expected
    // log lines end in one.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string& path)
{
    // Read as binary so that the line ends reach the test as they were stored.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Blanks, then "dd/dd/dd dd:dd:dd" (the date and time of the C locale).
bool IsDateTime(const std::string& text)
{
    // A 9 stands for any digit; the other characters must match exactly.
    const std::string pattern = "99/99/99 99:99:99";
    const size_t start = text.find_first_not_of(' ');
    // A text of blanks alone fails, and so does one with anything after the 17 characters of the
    // pattern.
    if (start == std::string::npos || text.size() - start != pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[start + i];
        // isdigit is undefined for negative values, which a plain char above 7F can have, hence
        // the cast.
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i])
            return false;
    }
    return true;
}

} // namespace

TEST(ServicesErrorState, SetErrorRecordsTheNegatedNumberAndTheText)
{
    TVlxServices services(1);
    EXPECT_EQ(services.ErrorState(), vesNone);
    EXPECT_EQ(services.GetErrorMessage(), "");
    services.SetError(37, "x");
    EXPECT_EQ(services.ErrorNumber(), -37);
    EXPECT_EQ(services.ErrorText(), "x");
    EXPECT_EQ(services.ErrorState(), vesEngine);
    EXPECT_EQ(services.GetErrorMessage(), "File not found or access denied: \"x\"");

    // A number this large is ignored altogether: the earlier number and text both stay.
    services.SetError(9999, "ignored");
    EXPECT_EQ(services.ErrorNumber(), -37);
    EXPECT_EQ(services.ErrorText(), "x");

    services.SetError(147, u"TST");
    EXPECT_EQ(services.GetErrorMessage(), "All tables within one session must use the same language driver");
    // 300 is still recorded, but no message text belongs to it, so the message is empty.
    services.SetError(300, "beyond");
    EXPECT_EQ(services.ErrorNumber(), -300);
    EXPECT_EQ(services.GetErrorMessage(), "");

    services.ClearError();
    EXPECT_EQ(services.ErrorState(), vesNone);
    EXPECT_EQ(services.ErrorNumber(), 0);
    EXPECT_EQ(services.ErrorText(), "");
}

TEST(ServicesErrorState, SourceErrorsKeepTheFirstUnlessForced)
{
    TVlxServices services(1);
    // The services object takes ownership; the plain pointer is for looking at the recorded calls
    // and is valid only while services lives.
    auto* solver = new TRecordingSolver(1);
    services.SetSolver(std::unique_ptr<TVlxSolver>(solver));

    // The tab in the source is kept as a blank, one character for one, so position 7 still points
    // at the "+" that ends the line.
    services.SetSourceError(25, "a +", false, "x =\ta +", 7);
    EXPECT_EQ(services.ErrorState(), vesSource);
    EXPECT_EQ(services.ErrorNumber(), -25);
    EXPECT_EQ(services.SourceText(), "x = a +");
    EXPECT_EQ(services.SourcePosition(), 7);
    ASSERT_EQ(solver->Calls.size(), 1u);
    EXPECT_EQ(solver->Calls[0].Code, 25);
    EXPECT_EQ(solver->Calls[0].Text, "a +");

    // Without force a second source error changes nothing, and the solver is not told of it
    // either.
    services.SetSourceError(50, "y", false, "y", 1);
    EXPECT_EQ(services.ErrorNumber(), -25);
    EXPECT_EQ(services.SourceText(), "x = a +");
    EXPECT_EQ(services.SourcePosition(), 7);
    EXPECT_EQ(solver->Calls.size(), 1u);

    // Force replaces the number, source and position, and the solver is called again, with the 300
    // characters cut to 255.
    services.SetSourceError(50, std::string(300, 'y'), true, "y", 1);
    EXPECT_EQ(services.ErrorNumber(), -50);
    EXPECT_EQ(services.SourcePosition(), 1);
    ASSERT_EQ(solver->Calls.size(), 2u);
    EXPECT_EQ(solver->Calls[1].Text.size(), 255u);

    // An engine error recorded before stays; the source is still kept.
    services.ClearError();
    services.SetError(19, "");
    services.SetSourceError(41, "", false, "1 +", 3);
    // The two parts are handled separately: the number of the engine error stays -19, while the
    // state and the source text come from the later source error.
    EXPECT_EQ(services.ErrorNumber(), -19);
    EXPECT_EQ(services.ErrorState(), vesSource);
    EXPECT_EQ(services.SourceText(), "1 +");
}

TEST(ServicesCollation, EngineCollationWithoutADriver)
{
    TVlxServices services(1);
    EXPECT_EQ(services.LanguageDriverName(), "*");
    // Flags 3 are bits 0 and 1. With bit 1 the "*" matches any rest; with bit 0 alone, in the next
    // line, it is an ordinary character.
    EXPECT_EQ(services.CompareAnsi("abc", 3, "ab*", 3, 3), 0);
    EXPECT_NE(services.CompareAnsi("abc", 3, "ab*", 3, 1), 0);
    // The literal is split because "\xDFe" would be read as one longer hexadecimal escape. Flags 0
    // ignore case, and the sharp s equals "SS".
    EXPECT_EQ(services.CompareShortStr("Stra\xDF"
                                       "e",
                                       "STRASSE", 0),
              0);
    EXPECT_LT(services.CompareWideStr(u"Alpha", u"beta", 0), 0);
    EXPECT_EQ(services.CompareWide(u"ABC", 3, u"abc", 3, 0), 0);
    EXPECT_NE(services.CompareWide(u"ABC", 3, u"abc", 3, 1), 0);
    EXPECT_EQ(TVlxServices::HighString(3), "\x7F\x7F\x7F");
    EXPECT_EQ(TVlxServices::HighWideString(2), u"\x7F\x7F");
}

TEST(ServicesLanguageDrivers, LoadedFromTheDriverFolder)
{
    DriverFolderScope folder(TestLibraryFolder());
    TVlxServices services(1);
    // Testing a driver only reports whether it fits; it does not stay loaded.
    EXPECT_EQ(services.TestLanguageDriver("TST"), 0);
    EXPECT_FALSE(services.HasLanguageDriver());
    EXPECT_EQ(services.SetLanguageDriver("TST"), 0);
    // Choosing the same driver again is no conflict.
    EXPECT_EQ(services.SetLanguageDriver("TST"), 0);
    EXPECT_TRUE(services.HasLanguageDriver());
    EXPECT_EQ(services.LanguageDriverName(), "TST");
    // The driver decides: it reverses the order.
    EXPECT_GT(services.CompareAnsi("a", 1, "b", 1, 0), 0);
    EXPECT_GT(services.CompareWideStr(u"a", u"b", 0), 0);

    // A table whose header names no driver while one is loaded.
    EXPECT_EQ(services.SetLanguageDriver(""), -147);
    EXPECT_EQ(services.GetErrorMessage(), "All tables within one session must use the same language driver");
    // "OLD" would give -138 by itself, so -147 shows that the conflict is found before the library
    // is tried.
    EXPECT_EQ(services.SetLanguageDriver("OLD"), -147);
    services.UnloadLanguageDriver();
    // "*" means that nothing is chosen yet. Unloading returns to that state, and "a" sorts before
    // "b" again.
    EXPECT_EQ(services.LanguageDriverName(), "*");
    EXPECT_LT(services.CompareAnsi("a", 1, "b", 1, 0), 0);

    // The engine's own collation chosen explicitly is fixed for the session.
    EXPECT_EQ(services.SetLanguageDriver(""), 0);
    // The empty name, unlike "*", is a choice already made, which is why "TST" is refused
    // afterwards.
    EXPECT_EQ(services.LanguageDriverName(), "");
    EXPECT_EQ(services.SetLanguageDriver("TST"), -147);
}

TEST(ServicesLanguageDrivers, DriversThatDoNotFit)
{
    DriverFolderScope folder(TestLibraryFolder());
    struct Case {
        const char* Name;
        int32_t Result;
    } const cases[] = {
        {"XYZ", -138}, // no such library
        {"OLD", -138}, // version 599
        {"NOW", -138}, // no CompareStrW
        {"BAD", -159}, // compares below -1
        {"../x", -138}, {"a/b", -138}, {"TEST", -138}, {"T.S", -138},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no earlier choice or error plays a part. After a
        // failure the name is still "*": nothing is half loaded.
        TVlxServices services(1);
        EXPECT_EQ(services.SetLanguageDriver(c.Name), c.Result) << c.Name;
        EXPECT_EQ(services.LanguageDriverName(), "*") << c.Name;
        EXPECT_FALSE(services.HasLanguageDriver()) << c.Name;
        EXPECT_EQ(services.ErrorNumber(), c.Result) << c.Name;
    }
    TVlxServices services(1);
    services.SetLanguageDriver("XYZ");
    EXPECT_EQ(
        services.GetErrorMessage(),
        "Language driver \"XYZ\" cannot be found, is an old version or does not match the expected format");
    // Nothing was chosen by the failed attempt, so a second driver can be tried, and its error
    // replaces the first.
    services.SetLanguageDriver("BAD");
    EXPECT_EQ(services.GetErrorMessage(), "LanguageDriver \"BAD\" not supported by operating system");
}

TEST(ServicesLanguageDrivers, NeverLoadedFromTheDatabaseFolder)
{
    TempDir database;
    // A driver that does load elsewhere is put into the database folder, while the driver folder
    // is empty. The -138 therefore shows that the driver directory of the services is not
    // searched.
    fs::copy_file(TestLibraryFolder() + "/VlxLDr60.TST", database / "VlxLDr60.TST");
    TempDir empty;
    DriverFolderScope folder(empty.Path());
    TVlxServices services(1);
    services.SetDriverDirectory(database.Path());
    EXPECT_EQ(services.SetLanguageDriver("TST"), -138);
    EXPECT_EQ(services.DriverDirectory(), database.Path());
}

TEST(ServicesDebugLog, OpensWritesAndCloses)
{
    TempDir folder;
    TVlxServices services(1);
    // The connection number is part of the log's file name, so it and the folder must be set
    // before SetLogLevel opens the file.
    services.ConnectionId = 4711;
    services.SetPrivateDirectory(folder.Path());
    EXPECT_EQ(services.SetLogLevel(2), 0);
    const std::string first = folder / "VlxLog4711_01.txt";
    ASSERT_TRUE(fs::exists(first));
    // The owner may read and write the log; group and others get no access.
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    services.SetError(37, "a.dat");
    // This error leaves no line in the log, unlike error 37 before it.
    services.SetError(19, "");
    // Level 3 is above the current level 2, so the line is dropped; the same level is written once
    // the log level is raised.
    services.WriteLog(3, "Test", "too detailed");
    // Levels above 4 are cut to 4. The file is already open, so no second opening line appears.
    services.SetLogLevel(9);
    EXPECT_EQ(services.LogLevel(), 4);
    services.WriteLog(3, "Test", "detailed");
    // Level 0 writes the closing line and closes the file; the WriteLog below then has no effect.
    EXPECT_EQ(services.SetLogLevel(0), 0);
    EXPECT_EQ(services.LogLevel(), 0);
    services.WriteLog(1, "Test", "after closing");

    const std::string text = ReadFile(first);
    // The first line feed must be the second half of a carriage return and line feed pair.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    const std::vector<std::string> lines = Lines(first);
    // Opening, error 37, the detailed line and closing. The test stops here on another count,
    // since the loop below indexes the four expected texts.
    ASSERT_EQ(lines.size(), 4u);
    const char* const expected[] = {
        " 1             Services Vellox log file opened\r",
        " 2             Error 37 File not found or access denied: \"a.dat\"\r",
        " 3                 Test detailed\r",
        " 1             Services Vellox log file closed\r",
    };
    // The date and time (right-aligned in at least 12 characters), a blank,
    // the level in 2, a blank, the category in 20, a blank, the message.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string suffix = expected[i];
        ASSERT_GT(lines[i].size(), suffix.size() + 12) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - suffix.size()), suffix);
        // The width of the stamp can vary, so it is found from the end: the line without the
        // suffix and without the one blank before it.
        const std::string stamp = lines[i].substr(0, lines[i].size() - suffix.size() - 1);
        EXPECT_TRUE(IsDateTime(stamp)) << stamp;
        EXPECT_EQ(lines[i][stamp.size()], ' ');
    }
}

TEST(ServicesDebugLog, KeepsFiveGenerations)
{
    TempDir folder;
    TVlxServices services(1);
    services.ConnectionId = 4711;
    services.SetPrivateDirectory(folder.Path());
    // Each opening moves the older files up by one number. After cycles 0 to 5 the newest, 5, is
    // in file 01 and cycle 1 in file 05; cycle 0 has dropped out.
    for (int cycle = 0; cycle < 6; ++cycle) {
        ASSERT_EQ(services.SetLogLevel(1), 0);
        services.WriteLog(1, "Test", "cycle " + std::to_string(cycle));
        services.SetLogLevel(0);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string> {"VlxLog4711_01.txt", "VlxLog4711_02.txt", "VlxLog4711_03.txt",
                                         "VlxLog4711_04.txt", "VlxLog4711_05.txt"}));
    EXPECT_NE(ReadFile(folder / "VlxLog4711_01.txt").find("cycle 5"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "VlxLog4711_05.txt").find("cycle 1"), std::string::npos);
}

TEST(ServicesDebugLog, UnwritableFolderAndPlantedLinks)
{
    TempDir folder;
    TVlxServices services(1);
    services.ConnectionId = 8;
    services.SetPrivateDirectory(folder / "missing");
    // When the file cannot be created the level stays 0, so logging remains off.
    EXPECT_EQ(services.SetLogLevel(1), -3);
    EXPECT_EQ(services.LogLevel(), 0);
    // The message shows the file with "/" between its folders.
    std::string logFile = services.LogFileName(1);
    std::replace(logFile.begin(), logFile.end(), '\\', '/');
    EXPECT_EQ(services.GetErrorMessage(), "Error while writing to file \"" + logFile + "\"");

    // A link planted at the log's name is moved away, never written through.
    const std::string victim = folder / "victim.txt";
    std::ofstream(victim) << "keep";
    services.SetPrivateDirectory(folder.Path());
    fs::create_symlink(victim, folder / "VlxLog8_01.txt");
    // Covers the last generation too, where the old file has to make room when the others move up.
    fs::create_symlink(victim, folder / "VlxLog8_05.txt");
    ASSERT_EQ(services.SetLogLevel(1), 0);
    services.SetLogLevel(0);
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "VlxLog8_01.txt"));
    // The link itself was renamed from 01 to 02, and a regular file was created in its place.
    EXPECT_TRUE(fs::is_symlink(folder / "VlxLog8_02.txt"));
}

TEST(ServicesDebugLog, DefaultPrivateFolderIsTheUsersOwn)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    TempDir folder;
    setenv("TMPDIR", folder.Path().c_str(), 1);
    {
        // Built only after TMPDIR is set, so that the default folder is taken from the new value.
        TVlxServices services(1);
        EXPECT_EQ(services.PrivateDirectory(), ToInternalPath(folder.Path()) + "\\");
    }
    // TMPDIR names a folder that does not exist, so the default falls back to one under /tmp that
    // carries the user's number.
    setenv("TMPDIR", (folder / "not-there").c_str(), 1);
    {
        TVlxServices services(1);
        EXPECT_EQ(services.PrivateDirectory(), "\\tmp\\vlx-" + std::to_string(getuid()) + "\\");
    }
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(ServicesFileSystems, ChosenByPath)
{
    TVlxServices services(1);
    TkxOSFileSystem database, directory;
    services.SetDatabaseFileSystem(&database);
    services.SetDirectoryFileSystem(&directory);
    // A path that names a folder goes to the directory's file system; the bare root and the empty
    // path go to the database's.
    EXPECT_EQ(services.FileSystemForPath("sub\\"), &directory);
    EXPECT_EQ(services.FileSystemForPath("\\"), &database);
    EXPECT_EQ(services.FileSystemForPath(""), &database);
    services.SetOSFileSystem(std::make_unique<TkxOSFileSystem>());
    EXPECT_NE(services.OSFileSystem(), nullptr);
    services.SetTransactionState(2);
    EXPECT_EQ(services.GetTransactionState(), 2);
}

TEST(ServicesParts, OwnedOnCreation)
{
    TVlxServices services(7);
    EXPECT_EQ(services.SessionNumber(), 7);
    // A new store already holds its initial variables, and this one has the first index.
    EXPECT_EQ(services.Variables().FindVariable("T-Eingabe"), 1);
    EXPECT_EQ(services.Coder(), nullptr);
    EXPECT_EQ(services.Solver(), nullptr);
    EXPECT_EQ(services.BlobBlockSize, 512);
    EXPECT_EQ(services.IndexPageSize, 4096);
    EXPECT_EQ(services.SeparatorChar, ',');
    EXPECT_EQ(services.CompareFlags, 1);
    EXPECT_EQ(services.ReadRecords, 1);
}

TEST(RelationSets, MembersAndOperations)
{
    using namespace VlxServices;
    TVlxRelationSet set {};
    RelSetInclude(set, 3);
    // Members outside 0 to 255 are ignored when included and reported as absent when asked for, as
    // are negative ones.
    RelSetInclude(set, 300);
    EXPECT_TRUE(RelSetContains(set, 3));
    EXPECT_FALSE(RelSetContains(set, 300));
    EXPECT_FALSE(RelSetContains(set, -1));
    // The source and the target may be the same set.
    RelSetIncludeTo(set, 255, set);
    EXPECT_TRUE(RelSetContains(set, 255));
    RelSetExclude(set, 255);
    EXPECT_FALSE(RelSetContains(set, 255));

    TVlxRelationSet full;
    // A full set holds 1 to 254. The members 0 and 255 stay out, so 255 had to be removed above
    // for set to be a subset.
    RelSetFill(full);
    EXPECT_FALSE(RelSetContains(full, 0));
    EXPECT_FALSE(RelSetContains(full, 255));
    EXPECT_TRUE(RelSetContains(full, 1));
    EXPECT_TRUE(RelSetContains(full, 254));
    EXPECT_TRUE(RelSetIsSubset(set, full));
    EXPECT_FALSE(RelSetIsSubset(full, set));

    // The complement is taken within 1 to 254, so 0 and 255 are absent from it although set lacks
    // them too.
    const TVlxRelationSet complement = RelSetComplement(set);
    EXPECT_FALSE(RelSetContains(complement, 3));
    EXPECT_TRUE(RelSetContains(complement, 4));
    EXPECT_FALSE(RelSetContains(complement, 0));
    EXPECT_FALSE(RelSetContains(complement, 255));

    TVlxRelationSet both = RelSetOf(9);
    // The target is also an operand here, and its member 9 must survive.
    RelSetUnion(both, set, both);
    EXPECT_TRUE(RelSetContains(both, 9) && RelSetContains(both, 3));
    RelSetAdd(both, RelSetOf(200));
    EXPECT_TRUE(RelSetContains(both, 200));
    EXPECT_FALSE(RelSetIsEmpty(both));
    RelSetClear(both);
    EXPECT_TRUE(RelSetIsEmpty(both));
}

TEST(KeyDescriptions, ShortFormIntoLongForm)
{
    TVlxHeaderKeyDescription shortKey;
    // Different fillers tell copied bytes from untouched ones: 7 must arrive, and no 9 may remain
    // in the checked places.
    shortKey.fill(7);
    TVlxKeyDescription key;
    key.fill(9);
    // The 50 bytes of the short form go to positions 0 to 49, and the rest, up to 1279, is set to
    // zero.
    VlxServices::ExpandKeyFields10(shortKey, key);
    EXPECT_EQ(key[49], 7);
    EXPECT_EQ(key[50], 0);
    EXPECT_EQ(key[1279], 0);
    VlxServices::ClearKeyFields10(shortKey);
    EXPECT_EQ(shortKey[0], 0);
    VlxServices::ClearKeyFields(key);
    EXPECT_EQ(key[0], 0);
}
