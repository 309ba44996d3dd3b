// Test entry: the tests run inside a real application object of the program,
// on the display given by the environment (Xvfb under `make test`).
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Application.h"

// GTK, GLib and D-Bus keep allocations until the process ends; leak reports
// from them say nothing about this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

// Fails the running test on any wxWidgets assertion.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " in " << func << " at " << file << ":" << line << ": "
                  << msg;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs neither a display nor wxWidgets
    // Messages of a failed start go to standard error instead of a log
    // window that would never be shown.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // On a busy machine the shared virtual display now and then refuses a
    // connection; a failed start cleans up after itself, so it is tried again
    // with a new application object before the binary gives up.
    bool started = false;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
        wxApp::SetInstance(new Application);
        started = wxEntryStart(argc, argv);
        if (!started)
            std::fprintf(stderr, "cannot start wxWidgets (is there a display?), attempt %d of 3\n", attempt);
    }
    if (!started)
        return 1;
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
