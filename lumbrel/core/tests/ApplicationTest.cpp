/*
 * Tests the start-up, the main loop and the fatal error handler on the application object made by
 * the test entry. A MessageBoxRecorder takes the place of the user, and its onBox callback can
 * queue the next step with CallAfter, which runs once a loop handles pending events. The handler
 * tests end their process, so they run as death tests in a child.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "Application.h"
#include "JXError.h"
#include "MessageBoxRecorder.h"
#include "TestDatabase.h"

// The start-up is tested here with a plain window; the main window's own
// start is tested with the window.
wxFrame* CreateMainFrame()
{
    return new wxFrame(nullptr, wxID_ANY, wxS("main window"));
}

namespace {

Application& App()
{
    // The cast holds because the test entry installs an Application as the wxApp instance.
    return *static_cast<Application*>(wxTheApp);
}

} // namespace

TEST(ApplicationLoop, ReportsEachEscapedExceptionAndRunsANewLoop)
{
    MessageBoxRecorder recorder;
    int handled = 0;
    // The first box queues the second exception and the second box queues the exit, so a result of
    // 5 means that the loop was started again after both reports.
    recorder.onBox = [&](size_t count) {
        if (count == 1)
            wxTheApp->CallAfter([] { throw std::runtime_error("second failure"); });
        else
            wxTheApp->CallAfter([&] {
                ++handled; // a plain event still runs in the new loop
                wxEventLoopBase::GetActive()->ScheduleExit(5);
            });
    };
    wxTheApp->CallAfter([] { throw JXError(wxString::FromUTF8("first failure: caf\xC3\xA9")); });
    EXPECT_EQ(App().OnRun(), 5);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].caption, wxS("Error"));
    EXPECT_EQ(recorder.boxes[0].message, wxString::FromUTF8("first failure: caf\xC3\xA9"));
    EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    EXPECT_EQ(recorder.boxes[1].caption, wxS("Error"));
    EXPECT_EQ(recorder.boxes[1].message, wxS("second failure"));
    EXPECT_EQ(handled, 1);
}

TEST(ApplicationStart, ShowsTheMainWindowCentredAt800By550)
{
    TestDatabase db;
    MessageBoxRecorder recorder;
    // wxEntryStart does not call OnInit, so the test does.
    ASSERT_TRUE(App().OnInit());
    EXPECT_TRUE(recorder.boxes.empty());
    wxWindow* top = wxTheApp->GetTopWindow();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsShown());
    EXPECT_EQ(top->GetSize(), wxSize(800, 550));
    const wxRect screen = wxDisplay(top).GetGeometry();
    const wxPoint position = top->GetPosition();
    // On a screen 1366 wide the left edge is expected at (1366 - 800) / 2 = 283, give or take one
    // pixel for rounding.
    EXPECT_NEAR(position.x, screen.x + (screen.width - 800) / 2, 1);
    EXPECT_NEAR(position.y, screen.y + (screen.height - 550) / 2, 1);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_JPEG), nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_TIFF), nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_ANI), nullptr);
    // A closed frame is only scheduled for deletion; handling the pending events carries it out.
    top->Close(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
    std::set_terminate(nullptr);
}

TEST(FatalErrorHandlerDeathTest, NoEndsTheProcessWithCodeOne)
{
    EXPECT_EXIT(
        {
            MessageBoxRecorder recorder(wxID_NO);
            recorder.onBox = [&](size_t) {
                // A failed expectation in the child would not reach the parent, so a wrong text
                // ends the child with 3 instead of the expected 1.
                if (recorder.boxes[0].caption != wxS("Fatal error")
                    || !recorder.boxes[0].message.StartsWith(
                        wxS("A fatal error has occured. If you know how to\n"))
                    || !recorder.boxes[0].message.EndsWith(wxS("Do you wish to try?\n")))
                    std::_Exit(3);
            };
            std::set_terminate(FatalErrorHandler);
            std::terminate();
        },
        testing::ExitedWithCode(1), "");
}

TEST(FatalErrorHandlerDeathTest, YesRunsANewLoopAndExitsWithItsResult)
{
    EXPECT_EXIT(
        {
            MessageBoxRecorder recorder(wxID_YES);
            recorder.onBox
                = [](size_t) { wxTheApp->CallAfter([] { wxEventLoopBase::GetActive()->ScheduleExit(7); }); };
            FatalErrorHandler();
        },
        testing::ExitedWithCode(7), "");
}
