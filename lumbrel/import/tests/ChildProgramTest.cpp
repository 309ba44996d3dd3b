// The wait for a helper program: its exit code and output, a program that
// hangs stopped at the time limit or by Cancel, each with its message, and
// the exchange folders that a killed program left removed at the next start.
#include "ImportTestSupport.h"

#include "ChildProgram.h"
#include "ExchangeFolder.h"
#include "ExtractTable.h"

#include "DbTesting.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Restores the time limit that the test shortened.
class TimeLimit {
public:
    explicit TimeLimit(std::chrono::milliseconds limit) : m_old(ChildProgramTimeLimit())
    {
        SetChildProgramTimeLimit(limit);
    }
    ~TimeLimit() { SetChildProgramTimeLimit(m_old); }

private:
    std::chrono::milliseconds m_old;
};

// Presses Cancel in the waiting window once it is up.
void CancelTheWaitSoon()
{
    wxTheApp->CallAfter([] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* wait = dynamic_cast<wxDialog*>(window);
            if (wait && wait->IsShown() && wait->GetTitle() == wxS("Please wait")) {
                wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
                press.SetEventObject(wait->FindWindow(wxID_CANCEL));
                wait->FindWindow(wxID_CANCEL)->ProcessWindowEvent(press);
                return;
            }
        }
        ADD_FAILURE() << "no waiting window";
    });
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

TEST(ChildProgram, ExitCodeAndOutputOfAProgramThatEnds)
{
    std::string output;
    // More than a pipe holds: it is read while the program runs.
    ChildRun run = RunChildProgram({wxS("/bin/sh"), wxS("-c"), wxS("head -c 300000 /dev/zero; printf end; exit 3")},
                                   wxS("Writing"), &output);
    EXPECT_EQ(run.end, ChildRun::Exited);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(output.size(), 300003u);
    EXPECT_EQ(output.substr(300000), "end");
    run = RunChildProgram({wxS("/nonexistent/program")}, wxS("Nothing"));
    EXPECT_EQ(run.end, ChildRun::Exited);
    EXPECT_EQ(run.exitCode, -1);
}

// A program can end before its wait is set up (even inside the start):
// its end and output still count, and nothing of it is used after it went.
TEST(ChildProgram, AProgramThatEndsAtOnceIsWaitedForLikeAnyOther)
{
    for (int round = 0; round < 40; ++round) {
        std::string output;
        const ChildRun run = RunChildProgram({wxS("/bin/sh"), wxS("-c"), wxS("printf x; exit 4")}, wxS("Ending"),
                                             round % 2 == 0 ? &output : nullptr);
        EXPECT_EQ(run.end, ChildRun::Exited) << round;
        EXPECT_EQ(run.exitCode, 4) << round;
        if (round % 2 == 0) {
            EXPECT_EQ(output, "x") << round;
        }
    }
}

TEST(ChildProgram, AHungProgramIsStoppedAtTheTimeLimit)
{
    TimeLimit limit(std::chrono::milliseconds(300));
    const ChildRun run = RunChildProgram({wxS("/bin/sleep"), wxS("infinity")}, wxS("Sleeping"));
    EXPECT_EQ(run.end, ChildRun::TimedOut);
    EXPECT_EQ(ChildRunFailureText(run, wxS("Sleeping")),
              wxS("Sleeping: the program did not end within the time limit of 1 s and was stopped."));
}

TEST(ChildProgram, CancelStopsTheProgramAndEverythingItStarted)
{
    dbtesting::TempFolder folder;
    const std::string ready = folder.File("ready");
    const std::string go = folder.File("go");
    const std::string marker = folder.File("still-running");
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // Orphans of the program come to this process, so that it can tell how
    // the grandchild ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const int readyFd = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readyFd, 0);
    // A writer of the test's own, so that the read waits for the grandchild's
    // line instead of finding the end of an unopened pipe.
    const int keepFd = ::open(ready.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keepFd, 0);
    ::fcntl(readyFd, F_SETFL, 0);

    // The program starts a child of its own, which says it runs (its pid)
    // and then waits for the test's word before it would write the marker.
    // Cancel is pressed only once the grandchild runs.
    pid_t grandchildPid = -1;
    wxTheApp->CallAfter([&] {
        char line[32] = {};
        if (::read(readyFd, line, sizeof line - 1) > 0)
            grandchildPid = static_cast<pid_t>(std::atol(line));
        else
            ADD_FAILURE() << "the grandchild did not start";
        CancelTheWaitSoon();
    });
    const std::string grandchild = "echo $$ > '" + ready + "'; read word < '" + go + "'; touch '" + marker + "'";
    // The program itself waits for the same word, so nothing but the
    // cancel can end it before the test lets it.
    const ChildRun run = RunChildProgram({wxS("/bin/sh"), wxS("-c"),
                                          wxString::FromUTF8("sh -c \"" + grandchild + "\" & read word < '" + go + "'")},
                                         wxS("Sleeping"));
    EXPECT_EQ(run.end, ChildRun::Cancelled);
    EXPECT_EQ(ChildRunFailureText(run, wxS("Sleeping")), wxS("Sleeping: cancelled; the program was stopped."));

    // The grandchild was ended with it.  Were it (or the program) still
    // waiting, the word would let it write the marker and end normally.
    const int goFd = ::open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (goFd >= 0)
        ::close(goFd);
    ASSERT_GT(grandchildPid, 0);
    int status = 0;
    // It is this process's own once the program went (unless the program
    // collected it first, when it was gone before the program).
    if (::waitpid(grandchildPid, &status, 0) == grandchildPid) {
        EXPECT_TRUE(WIFSIGNALED(status)) << "the grandchild ended by itself";
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(keepFd);
    ::close(readyFd);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ChildProgram, AnExchangeToolThatHangsEndsTheTableWithItsMessage)
{
    dbtesting::TempFolder folder;
    WriteScript(folder.File("vlxtravvo"), "exec sleep infinity\n");
    TimeLimit limit(std::chrono::milliseconds(300));
    const ExchangeFolder exchange;
    ExchangeRun run;
    run.toolPath = wxString::FromUTF8(folder.File("vlxtravvo"));
    run.databaseCopy = exchange.Path() + wxS("/home.qhi");
    run.folder = &exchange;
    ScriptedPrompts prompts;
    QhiRows rows;
    EXPECT_FALSE(ExtractTable(prompts, run, wxS("Category.dat"), {wxS("Name")}, rows));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, wxS("Extract error"));
    EXPECT_EQ(prompts.messages[0].text,
              wxS("Exporting the table Category.dat with the exchange tool: the program did not end within the time limit of 1 "
                  "s and was stopped."));
}

TEST(ExchangeFolder, FoldersOfEndedProgramsAreRemovedAndNoOthers)
{
    dbtesting::TempFolder temp;
    const auto made = [&](const std::string& name) {
        const fs::path path = fs::path(temp.Path()) / name;
        fs::create_directories(path / "database");
        WriteTextFile((path / "database" / "home.qhi").string(), "old data");
        return path;
    };
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    const fs::path left = made("lumbrel-import-" + dead + "-aB3dE9");
    const fs::path running = made("lumbrel-import-" + alive + "-Zy8xW7");
    const fs::path foreign = made("lumbrel-import-" + dead + "-Qq1Qq1");
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0); // another user's
    const fs::path unlike = made("lumbrel-import-" + dead + "-toolong");
    const fs::path other = made("other-" + dead + "-aB3dE9");
    fs::create_directory_symlink(left, fs::path(temp.Path()) / ("lumbrel-import-" + dead + "-LnK123"));

    EXPECT_EQ(RemoveLeftoverExchangeFolders(wxString::FromUTF8(temp.Path())), 1);
    EXPECT_FALSE(fs::exists(left));
    for (const fs::path& kept : {running, foreign, unlike, other})
        EXPECT_TRUE(fs::exists(kept / "database" / "home.qhi")) << kept;
    EXPECT_TRUE(fs::is_symlink(fs::path(temp.Path()) / ("lumbrel-import-" + dead + "-LnK123")));

    // The folders this program makes are named so.
    const ExchangeFolder exchange;
    EXPECT_TRUE(wxFileName(exchange.Path()).GetFullName().StartsWith(wxS("lumbrel-import-") + wxString(alive)
                                                                       + wxS("-")));
}
