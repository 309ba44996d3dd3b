// SIGTERM to the program as its entry starts it: at idle, during a dialog of
// its own, a message box, and a running child program.  The modal state ends
// as if cancelled, nothing of the interrupted command is stored, and the
// main window closes from the main loop with the column widths stored and
// the database detached.
#include <chrono>
#include <filesystem>
#include <csignal>
#include <thread>

#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "Application.h"
#include "ChildProgram.h"
#include "CloseRequest.h"
#include "LocationMenu.h"
#include "MainFrameFixture.h"

namespace {

// Raises SIGTERM once the first dialog that is really shown runs its loop.
class SignalInDialog : public wxModalDialogHook {
public:
    SignalInDialog()
    {
        m_timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { std::raise(SIGTERM); });
        Register();
    }
    ~SignalInDialog() override { Unregister(); }

    int entered = 0;
    int left = 0;

protected:
    int Enter(wxDialog*) override
    {
        if (entered++ == 0)
            m_timer.StartOnce(10); // fires inside the dialog's own loop
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { ++left; }

private:
    wxTimer m_timer;
};

class ProgramCloseTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        StoreInventory();
    }

    // The program's start: the main window, shown.
    void StartProgram()
    {
        ASSERT_TRUE(wxTheApp->OnInit());
        m_frame = dynamic_cast<MainFrame*>(wxTheApp->GetTopWindow());
        ASSERT_NE(m_frame, nullptr);
    }

    void TearDown() override
    {
        StopClosingOnSignals();
        std::set_terminate(nullptr);
        MainFrameTest::TearDown();
    }

    // Runs the program's main loop until the main window is gone; false
    // when a minute passed first.
    bool RunUntilClosed()
    {
        bool timedOut = false;
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            timedOut = true;
            if (wxWindow* top = wxTheApp->GetTopWindow())
                top->Destroy();
            wxEventLoopBase::GetActive()->ScheduleExit(2);
        });
        guard.StartOnce(60000);
        wxTheApp->OnRun();
        m_frame = nullptr;
        return !timedOut;
    }

    // What every close leaves: the widths stored, the database detached.
    void ExpectClosedInTheUsualOrder()
    {
        EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
        EXPECT_FALSE(GetDatabaseConnection().database->Connected());
        EXPECT_EQ(m_db->Value("select count(*) from column_widths;"), "13");
    }

    void Command(int id)
    {
        wxTheApp->CallAfter([this, id] {
            wxCommandEvent event(wxEVT_MENU, id);
            event.SetEventObject(m_frame);
            m_frame->ProcessWindowEvent(event);
        });
    }
};

TEST_F(ProgramCloseTest, AnIdleProgramClosesAtOnce)
{
    StartProgram();
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the loop has nothing to do by then
        ::kill(::getpid(), SIGTERM);
    });
    const bool closed = RunUntilClosed();
    sender.join();
    EXPECT_TRUE(closed);
    ExpectClosedInTheUsualOrder();
}

TEST_F(ProgramCloseTest, ADialogIsCancelledAndNothingOfItIsStored)
{
    StartProgram();
    SignalInDialog signal;
    Command(ID_ADD_LOCATION);
    EXPECT_TRUE(RunUntilClosed());
    EXPECT_EQ(signal.entered, 1);
    EXPECT_EQ(signal.left, 1);
    ExpectClosedInTheUsualOrder();
    // The fixture's five locations and the recycle bin.
    EXPECT_EQ(m_db->Value("select count(*) from location;"), "6");
}

TEST_F(ProgramCloseTest, AMessageBoxIsAnsweredAsCancelled)
{
    StartProgram();
    SignalInDialog signal;
    Command(ID_EMPTY_RECYCLE_BIN);
    EXPECT_TRUE(RunUntilClosed());
    EXPECT_EQ(signal.entered, 1);
    ExpectClosedInTheUsualOrder();
    EXPECT_EQ(m_db->Value("select count(*) from item where location_id = 1;"), "1");
}

TEST_F(ProgramCloseTest, NoDialogStartsAfterTheRequest)
{
    StartProgram();
    // The warning box is cancelled; the replace dialog that would follow it
    // is never shown.
    SignalInDialog signal;
    Command(ID_FIND_REPLACE);
    EXPECT_TRUE(RunUntilClosed());
    EXPECT_EQ(signal.entered, 1);
    ExpectClosedInTheUsualOrder();
}

TEST_F(ProgramCloseTest, ARunningChildProgramIsEnded)
{
    StartProgram();
    ChildRun run;
    wxTimer signal;
    signal.Bind(wxEVT_TIMER, [](wxTimerEvent&) { std::raise(SIGTERM); });
    wxTheApp->CallAfter([&] {
        signal.StartOnce(200);
        run = RunChildProgram({wxS("/bin/sleep"), wxS("60")}, wxS("Sleeping"));
    });
    EXPECT_TRUE(RunUntilClosed());
    EXPECT_EQ(run.end, ChildRun::Cancelled);
    ExpectClosedInTheUsualOrder();
}

TEST_F(ProgramCloseTest, AMessageBoxOfTheStartIsCancelledAndTheWindowClosesOnceItRuns)
{
    std::filesystem::remove(m_db->File()); // the start shows "Database Error"
    SignalInDialog signal;
    StartProgram();
    EXPECT_EQ(signal.entered, 1);
    EXPECT_EQ(signal.left, 1);
    EXPECT_TRUE(RunUntilClosed());
    EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
}

} // namespace
