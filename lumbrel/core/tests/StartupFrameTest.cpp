// The main window's start: attaching reports its failure once and the
// window opens all the same.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "DatabaseConnection.h"
#include "MessageBoxRecorder.h"
#include "StartupFrame.h"
#include "TestDatabase.h"

namespace {
// The failure tests compare the start of the box message with this text, so it must match the
// application's wording exactly, including the blank line at its end.
const wxString introduction = wxS("Unexpected error while performing database operation.\n"
                                  "Please report the following to developers:\n\n");
}

TEST(StartupFrame, AttachesAndUpgradesWithoutABox)
{
    TestDatabase db;
    // The recorder has to exist before the frame, because attaching and upgrading happen inside
    // the frame's constructor and a box could come up there.
    MessageBoxRecorder recorder;
    auto* frame = new StartupFrame(nullptr, wxID_ANY);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(GetDatabaseConnection().database->Connected());
    // wx does not delete a top-level window at once on Close; processing the pending events
    // completes that, and the connection is expected to be down afterwards.
    frame->Close(true);
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(GetDatabaseConnection().database->Connected());
    EXPECT_EQ(db.Value("select database_version from current_version;"), "10");
}

TEST(StartupFrame, AMissingFileGivesOneDatabaseErrorBox)
{
    TestDatabase db(false);
    MessageBoxRecorder recorder;
    auto* frame = new StartupFrame(nullptr, wxID_ANY);
    // ASSERT stops the test here if there is no box, since the next lines index boxes[0].
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, wxS("Database Error"));
    EXPECT_TRUE(recorder.boxes[0].message.StartsWith(introduction + wxS("\n"))) << recorder.boxes[0].message;
    EXPECT_TRUE(recorder.boxes[0].message.Contains(wxS("lumbrel.fdb"))) << recorder.boxes[0].message;
    EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    // A failed attach must not leave a newly made database file behind.
    EXPECT_FALSE(std::filesystem::exists(db.File()));
    frame->Close(true);
    wxTheApp->ProcessPendingEvents();
}

// The database starts at version 6 and step 7 fails, so the recorded version has to stay 6. Once
// the clashing constraint is dropped, the second start resumes from there and reaches 10.
TEST(StartupFrame, AFailedStepGivesOneBoxAndALaterStartFinishes)
{
    TestDatabase db;
    // A constraint of the same name makes step 7 fail.
    db.Run(ScriptForVersion(6)
           + "alter table ITEM_IMAGE add constraint CHK_ITEM_IMAGE_1 check (image_number > 0); commit;");
    {
        // The inner scope ends this recorder before the second start, which is checked with an
        // empty one.
        MessageBoxRecorder recorder;
        auto* frame = new StartupFrame(nullptr, wxID_ANY);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, wxS("Database Error"));
        EXPECT_TRUE(recorder.boxes[0].message.StartsWith(introduction)) << recorder.boxes[0].message;
        frame->Close(true);
        wxTheApp->ProcessPendingEvents();
    }
    EXPECT_EQ(db.Value("select database_version from current_version;"), "6");
    db.Run("alter table ITEM_IMAGE drop constraint CHK_ITEM_IMAGE_1; commit;");
    MessageBoxRecorder recorder;
    auto* frame = new StartupFrame(nullptr, wxID_ANY);
    EXPECT_TRUE(recorder.boxes.empty());
    frame->Close(true);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(db.Value("select database_version from current_version;"), "10");
}
