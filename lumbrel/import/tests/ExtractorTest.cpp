// The outside extractor and the lookup of helper programs, with a stub
// extractor written at test time that records its arguments, prints
// prepared lines and ends with a chosen exit code.
#include "ImportTestSupport.h"

#include "ChildProgram.h"
#include "Extractor.h"
#include "ImportSupport.h"

#include "DbTesting.h"

#include <wx/filefn.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A shell script posing as the extractor, driven through three files beside it: it writes its
// arguments to "argv", prints "output" and exits with the number in "exit". The last two are read
// anew at each run, so a test can change them without rewriting the script.
class StubExtractor {
public:
    StubExtractor()
    {
        // "$0" goes ahead of the arguments, one value per line, so an argument with a line break
        // would read back as two. The paths are single-quoted in the script, so the folder's path
        // must not contain a single quote.
        WriteScript(Program(),
                    "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + File("argv") + "'\ncat '"
                        + File("output") + "'\nexit $(cat '" + File("exit") + "')\n");
        // The script reads both files, so they must exist before the first run; a fresh stub
        // prints nothing and succeeds.
        SetOutput("");
        SetExitCode(0);
    }

    std::string Program() const { return m_folder.File("extractor"); }
    wxString ProgramPath() const { return wxString::FromUTF8(Program()); }
    std::string File(const std::string& name) const { return m_folder.File(name); }
    void SetOutput(const std::string& bytes) { WriteTextFile(File("output"), bytes); }
    void SetExitCode(int code) { WriteTextFile(File("exit"), std::to_string(code)); }
    // Holds the latest run only, since the script's ">" empties the file first. Element 0 is the
    // program path.
    std::vector<std::string> Argv() const { return TextLines(ReadTextFile(File("argv"))); }

private:
    dbtesting::TempFolder m_folder;
};

std::vector<wxString> Strings(const wxArrayString& lines)
{
    return std::vector<wxString>(lines.begin(), lines.end());
}

} // namespace

TEST(Extractor, RunsFromAnArgumentListAndTakesEveryPrintedLine)
{
    StubExtractor stub;
    // Three line shapes at once: the "\r" of a "\r\n" ending is dropped, an empty line stays as an
    // empty element, and the bytes C3 A9 become one character.
    stub.SetOutput("*** SQL: insert into item(id,location_id) values (-12, 7)\r\n"
                   "*** IMG:-12:C0x3A\\a.jpg:FFD8\n"
                   "\n"
                   "caf\xC3\xA9 line\n");
    dbtesting::TempFolder data;
    // A shell would split or expand this name at its spaces, quotes, "$HOME", backquotes and
    // semicolon. It must reach the stub as one unchanged argument.
    const std::string database = data.File("it's a \"db\" $HOME; `x`.mdf");
    ScriptedPrompts prompts;
    wxArrayString lines;
    // A successful run appends, so a line already in the array stays in front.
    lines.Add(wxS("kept"));
    EXPECT_TRUE(RunExtractor(prompts, stub.ProgramPath(), -12, kExtractNoImages, 7,
                             wxString::FromUTF8(database), lines));
    EXPECT_EQ(stub.Argv(), (std::vector<std::string> {stub.Program(), "-12", "2", "7", database}));
    EXPECT_EQ(Strings(lines),
              (std::vector<wxString> {wxS("kept"),
                                      wxS("*** SQL: insert into item(id,location_id) values "
                                          "(-12, 7)"),
                                      wxS("*** IMG:-12:C0x3A\\a.jpg:FFD8"), wxString(),
                                      wxString::FromUTF8("caf\xC3\xA9 line")}));
    EXPECT_TRUE(prompts.messages.empty());

    // A megabyte of output arrives whole.
    std::string big;
    // Lines of 57 to 61 bytes make about 1.2 million bytes, more than a pipe usually buffers; a
    // reader that first waited for the exit could leave the child blocked on writing.
    for (int i = 0; i < 20000; ++i)
        big += "*** SQL: insert into item(id,location_id) values (-" + std::to_string(i) + ", 7)\n";
    stub.SetOutput(big);
    // Without this the five earlier lines would stay and the count would be 20005.
    lines.Clear();
    EXPECT_TRUE(RunExtractor(prompts, stub.ProgramPath(), -1, kExtractImages, 0, wxS("/x.mdf"), lines));
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.back(), wxS("*** SQL: insert into item(id,location_id) values (-19999, 7)"));
    EXPECT_EQ(stub.Argv()[2], "1");
}

TEST(Extractor, AFailedRunShowsItsCodeAndUsesNoLine)
{
    StubExtractor stub;
    // The printed line is valid, so only the exit code can keep it out of the array.
    stub.SetOutput("*** SQL: insert into item(id,location_id) values (-1, 7)\n");
    stub.SetExitCode(3);
    ScriptedPrompts prompts;
    wxArrayString lines;
    EXPECT_FALSE(RunExtractor(prompts, stub.ProgramPath(), -1, kExtractNoImages, 7, wxS("/x.mdf"), lines));
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    EXPECT_EQ(prompts.messages[0].style, wxYES_NO | wxICON_ERROR);
    EXPECT_EQ(prompts.messages[0].text,
              wxS("Extractor program cannot be started. Error code: 3\n\nYou probably need to install "
                  "supporting system libraries. For more details and download please visit:\n\n")
                  + SupportWebAddress() + wxS("\n\nWould you like to go to the website now?"));
    // No answer was scripted for the box, and the stub prompts then act as if Yes was pressed, so
    // the page is opened.
    EXPECT_EQ(prompts.browsed,
              std::vector<wxString> {SupportWebAddress() + wxS("/qhi/index.php?error=extractor")});

    // A program that cannot be executed.
    fs::permissions(stub.Program(), fs::perms::owner_read);
    // Only the messages are cleared; "browsed" keeps its one entry, so a size still at 1 below
    // proves that No opens nothing.
    prompts.messages.clear();
    prompts.answers[wxS("Extract error")] = {wxNO};
    EXPECT_FALSE(RunExtractor(prompts, stub.ProgramPath(), -1, kExtractNoImages, 7, wxS("/x.mdf"), lines));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(
        prompts.messages[0].text.StartsWith(wxS("Extractor program cannot be started. Error code: -1\n")))
        << prompts.messages[0].text;
    EXPECT_EQ(prompts.browsed.size(), 1u);

    // Output that is not text.
    fs::permissions(stub.Program(), fs::perms::owner_all);
    // The code is still 3 from above; with 0 the undecodable output is the only reason left to
    // fail.
    stub.SetExitCode(0);
    // In UTF-8 the byte E9 must be followed by two continuation bytes, but here a line end
    // follows.
    stub.SetOutput("caf\xE9\n");
    prompts.messages.clear();
    EXPECT_FALSE(RunExtractor(prompts, stub.ProgramPath(), -1, kExtractNoImages, 7, wxS("/x.mdf"), lines));
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
}

TEST(ToolLookup, BesideTheProgramThenTheWorkingFolderThenTheUsersChoice)
{
    dbtesting::TempFolder first, second, elsewhere;
    // The first folder stays empty, so the lookup has to pass over it; "elsewhere" is never listed
    // and can be reached only through the file chooser.
    WriteScript(second.File("extractor"), "exit 0\n");
    WriteScript(elsewhere.File("extractor"), "exit 0\n");
    wxArrayString folders;
    folders.Add(wxString::FromUTF8(first.Path()));
    folders.Add(wxString::FromUTF8(second.Path()));
    ScriptedPrompts prompts;
    EXPECT_EQ(FindToolProgram(prompts, wxS("extractor"), folders),
              wxString::FromUTF8(second.File("extractor")));
    EXPECT_TRUE(prompts.messages.empty());

    // A relative folder (the working folder) gives an absolute path.
    const wxString previous = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(second.Path())));
    wxArrayString working;
    working.Add(wxS("."));
    EXPECT_EQ(FindToolProgram(prompts, wxS("extractor"), working),
              wxString::FromUTF8(second.File("extractor")));
    // The working folder belongs to the whole process, so it is put back before the later checks.
    // The check above is an EXPECT, so its failure does not skip this line.
    wxSetWorkingDirectory(previous);

    // Nowhere: the user is told and may locate it.
    folders.RemoveAt(1);
    // The chosen file is called "extractor" although "vlxtravvo" is wanted: the user's choice is
    // returned as it is, without comparing names.
    prompts.files.push_back(wxString::FromUTF8(elsewhere.File("extractor")));
    EXPECT_EQ(FindToolProgram(prompts, wxS("vlxtravvo"), folders),
              wxString::FromUTF8(elsewhere.File("extractor")));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Unable to find vlxtravvo"));
    EXPECT_EQ(prompts.messages[0].style, wxOK | wxICON_INFORMATION);
    EXPECT_EQ(
        prompts.messages[0].text,
        wxS("Lumbrel Manager needs to run vlxtravvo to load the QHI data. This file should be found "
            "alongside lumbrel.exe file in installation directory.\n\nPlease try to locate the vlxtravvo "
            "manually using the dialog that follows..."));
    EXPECT_EQ(prompts.fileChooserMessages, std::vector<wxString> {wxS("Please locate vlxtravvo")});
    EXPECT_EQ(
        prompts.fileChooserWildcards,
        std::vector<wxString> {wxS("Lumbrel Manager Extractor(vlxtravvo)|vlxtravvo|All files (*.*)|*.*")});

    // An empty path stands for a cancelled chooser and comes back as an empty result.
    prompts.files.push_back(wxString());
    EXPECT_EQ(FindToolProgram(prompts, wxS("vlxtravvo"), folders), wxString());

    // The default folders: the test program's own folder, then the working
    // folder.
    const wxArrayString defaults = DefaultToolFolders();
    ASSERT_EQ(defaults.size(), 2u);
    // The file name is that of the test executable, so renaming the executable means changing it
    // here too.
    EXPECT_TRUE(wxFileExists(defaults[0] + wxS("/lumbrel_import_tests"))) << defaults[0];
    EXPECT_EQ(defaults[1], wxGetCwd());
}
