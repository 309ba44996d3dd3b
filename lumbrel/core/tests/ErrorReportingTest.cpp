/*
 * Checks how errors become text for the user. Engine errors are cut down to the engine's own
 * message behind a fixed introduction, while other messages stay whole. The boxes are caught by a
 * MessageBoxRecorder, which must exist before the call that shows one, so the tests can read
 * caption, text and style afterwards.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "ErrorReporting.h"
#include "JXError.h"
#include "MessageBoxRecorder.h"
#include "TextConversion.h"

namespace {
const wxString introduction = wxS("Unexpected error while performing database operation.\n"
                                  "Please report the following to developers:\n\n");
}

TEST(DatabaseErrorText, CutsAfterTheFirstEngineMessage)
{
    struct Case {
        wxString message;
        wxString expected;
    };
    // The marker is "Engine Message :" with a blank before the colon. Text up to and including the
    // first marker gives way to the introduction, and the line feed after the marker stays:
    // "head\nEngine Message :\nline one" becomes the introduction plus "\nline one". A second
    // marker is ordinary text, and without a marker the message comes back unchanged.
    const Case cases[] = {
        {wxS("*** DBC::LogicException ***\nMessage: Out of range\n"),
         wxS("*** DBC::LogicException ***\nMessage: Out of range\n")},
        {wxS("head\nEngine Message :\nline one\nline two\n"), introduction + wxS("\nline one\nline two\n")},
        {wxS("Engine Message :\nfirst\nEngine Message :\nsecond"),
         introduction + wxS("\nfirst\nEngine Message :\nsecond")},
        {wxS("Engine Message :"), introduction},
        {wxS("Engine Message:\nno blank before the colon"),
         wxS("Engine Message:\nno blank before the colon")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseErrorText(c.message), c.expected) << c.message;
}

TEST(ShowError, ShowsWhatInAnErrorBox)
{
    MessageBoxRecorder recorder;
    ShowError(std::runtime_error("disk full"));
    // Characters of two and three UTF-8 bytes show that the text survives the way through what()
    // and back into a wxString.
    const wxString accented = wxString::FromUTF8("Z\xC3\xBCrich \xE2\x82\xAC");
    ShowError(JXError(accented));
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].caption, wxS("Error"));
    EXPECT_EQ(recorder.boxes[0].message, wxS("disk full"));
    EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    EXPECT_TRUE(recorder.boxes[0].style & wxOK);
    EXPECT_EQ(recorder.boxes[1].message, accented);
}

TEST(ShowDatabaseError, ShowsALayerMessageWhole)
{
    MessageBoxRecorder recorder;
    try {
        // No database is connected here, so the exception comes from the access layer itself and
        // has no engine part to cut out.
        DBC::Date(10000, 1, 1);
        ADD_FAILURE() << "the year 10000 was accepted";
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, wxS("Database Error"));
        EXPECT_EQ(recorder.boxes[0].message, ToWxString(error.what()));
        EXPECT_TRUE(recorder.boxes[0].style & wxICON_ERROR);
    }
}

TEST(JXError, KeepsTheMessageAsUtf8)
{
    const JXError error(wxString::FromUTF8("caf\xC3\xA9"));
    EXPECT_STREQ(error.what(), "caf\xC3\xA9");
    // Caught as std::exception, so the text must be reachable through the virtual what() of the
    // base class.
    try {
        throw JXError(wxS("thrown"));
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "thrown");
    }
}
