/*
 * Checks the typing limit by itself, on a plain frame with a single-line field limited to 4
 * characters and a multi-line one limited to 10. What the user types or pastes is cut to the room
 * left and a note under the fields says so, while values set by the program keep their full
 * length. Most tests send events straight to the fields; the last one uses simulated key presses,
 * so that the native control takes part too.
 */
#include "TextLimit.h"

#include "DialogTesting.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace {

class TextLimitTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, wxS("Limits"), wxPoint(0, 0), wxSize(500, 300));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_line = new wxTextCtrl(m_frame, wxID_ANY);
        m_lines = new wxTextCtrl(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE);
        sizer->Add(m_line, 0, wxEXPAND);
        sizer->Add(m_lines, 1, wxEXPAND);
        // The note is created before the limits are set, and both fields report to this one note.
        m_note = AddLimitNote(m_frame, sizer, 0, 0);
        m_frame->SetSizer(sizer);
        LimitTyping(m_line, 4);
        LimitTyping(m_lines, 10);
        m_frame->Show();
        // The window must really be on screen before a test can give a field the focus. An
        // assertion in SetUp() keeps the test body from running if that fails.
        ASSERT_TRUE(YieldUntil([this] { return m_frame->IsShownOnScreen(); }));
    }

    void TearDown() override
    {
        m_frame->Destroy();
        YieldFor(2);
    }

    wxFrame* m_frame = nullptr;
    wxTextCtrl* m_line = nullptr;
    wxTextCtrl* m_lines = nullptr;
    wxStaticText* m_note = nullptr;
};

// Builds the expected message from the limit, so that a check also shows which field wrote the
// note last.
wxString Note(int limit)
{
    return wxString::Format(wxS("Only %d characters fit in this field."), limit);
}

} // namespace

TEST_F(TextLimitTest, TypingStopsAtTheLimitInBothKindsOfField)
{
    // Filling the field exactly is not a refusal, so the note stays empty until the next
    // character.
    EXPECT_EQ(TypeText(m_line, wxS("1990")), 4u);
    EXPECT_EQ(m_note->GetLabel(), wxS("")) << "nothing was refused yet";
    EXPECT_EQ(TypeText(m_line, wxS("12")), 0u);
    EXPECT_EQ(m_line->GetValue(), wxS("1990"));
    EXPECT_EQ(m_note->GetLabel(), Note(4));
    // Three letters, the line break and six more letters make 10; j, k and l are refused.
    EXPECT_EQ(TypeText(m_lines, wxS("abc\rdefghijkl")), 10u); // Return is a character here
    EXPECT_EQ(m_lines->GetValue(), wxS("abc\ndefghi"));
    EXPECT_EQ(m_note->GetLabel(), Note(10));

    // Typing over a selection replaces it, within the limit.
    m_line->SetSelection(1, 3);
    // The selection covers "99" in "1990". Replacing it frees two places, so x and y go in and z
    // does not.
    EXPECT_EQ(TypeText(m_line, wxS("xyz")), 2u);
    EXPECT_EQ(m_line->GetValue(), wxS("1xy0"));
}

TEST_F(TextLimitTest, ValuesSetByTheProgramKeepTheirLength)
{
    m_line->SetValue(wxS("1990s"));
    EXPECT_EQ(m_line->GetValue(), wxS("1990s"));
    m_line->ChangeValue(wxS("about 1990"));
    EXPECT_EQ(m_line->GetValue(), wxS("about 1990"));
    const wxString longText(wxS('z'), 5000);
    // Far above the limit of 10, yet nothing is cut and the note stays silent, since no input of
    // the user was refused.
    m_lines->SetValue(longText);
    EXPECT_EQ(m_lines->GetValue(), longText);
    EXPECT_EQ(m_note->GetLabel(), wxS(""));

    // Nothing more can be typed into an over-long text, but it can be cut
    // down and then typed into again.
    m_line->SetInsertionPointEnd();
    EXPECT_EQ(TypeText(m_line, wxS("!")), 0u);
    // Removing seven characters of "about 1990" leaves "990". That is one below the limit, so of
    // "12" only the 1 is taken.
    m_line->Remove(0, 7);
    EXPECT_EQ(m_line->GetValue(), wxS("990"));
    EXPECT_EQ(TypeText(m_line, wxS("12")), 1u);
    EXPECT_EQ(m_line->GetValue(), wxS("9901"));
}

TEST_F(TextLimitTest, PastingIsCutToWhatFits)
{
    {
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(wxS("123456789"))));
    }
    // Two characters are present and two places free, so "123456789" is cut to "12".
    m_line->ChangeValue(wxS("ab"));
    m_line->SetInsertionPointEnd();
    wxClipboardTextEvent paste(wxEVT_TEXT_PASTE, m_line->GetId());
    paste.SetEventObject(m_line);
    EXPECT_TRUE(m_line->ProcessWindowEvent(paste)); // handled here: the toolkit pastes nothing more
    EXPECT_EQ(m_line->GetValue(), wxS("ab12"));
    EXPECT_EQ(m_note->GetLabel(), Note(4));

    m_lines->ChangeValue(wxEmptyString);
    // The same nine characters fit into the empty field of 10, so the handler skips the event and
    // inserts nothing itself.
    wxClipboardTextEvent fits(wxEVT_TEXT_PASTE, m_lines->GetId());
    fits.SetEventObject(m_lines);
    m_lines->ProcessWindowEvent(fits);
    EXPECT_TRUE(fits.GetSkipped()); // a paste that fits is left to the toolkit
    // The note still shows the message of the earlier cut, which proves that this paste did not
    // write to it.
    EXPECT_EQ(m_note->GetLabel(), Note(4)) << "a paste that fits says nothing";
}

// Real key presses and a real paste through the X server: they reach the
// native field, so this shows that the toolkit honours the refusals.
TEST_F(TextLimitTest, RealKeyPressesAndPasteStopAtTheLimit)
{
    REQUIRE_EXCLUSIVE_DISPLAY();
    m_line->SetFocus();
    // Simulated keys go to whichever window has the focus, so typing must wait until the field has
    // it.
    ASSERT_TRUE(YieldUntil([this] { return wxWindow::FindFocus() == m_line; }));
    wxUIActionSimulator keys;
    keys.Text("abcdefg");
    YieldUntil([this] { return m_line->GetValue().length() >= 4; });
    // The wait above ends at the fourth character; this one gives e, f and g time to arrive, so
    // that a failure to refuse them would be seen.
    YieldFor(20);
    EXPECT_EQ(m_line->GetValue(), wxS("abcd"));
    EXPECT_EQ(m_note->GetLabel(), Note(4));
    EXPECT_EQ(wxWindow::FindFocus(), m_line) << "the note takes nothing from the typing";

    // Cleared so that the message checked after the paste must come from the second field.
    m_note->SetLabel(wxEmptyString);
    m_lines->SetFocus();
    ASSERT_TRUE(YieldUntil([this] { return wxWindow::FindFocus() == m_lines; }));
    {
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(wxS("0123456789ABCDEF"))));
    }
    keys.Char('v', wxMOD_CONTROL);
    YieldUntil([this] { return !m_lines->GetValue().empty(); });
    YieldFor(20);
    EXPECT_EQ(m_lines->GetValue(), wxS("0123456789"));
    EXPECT_EQ(m_note->GetLabel(), Note(10));
    // The field is full with 10 characters, so both the line break and the x must be refused.
    keys.Char(WXK_RETURN);
    keys.Text("x");
    YieldFor(20);
    EXPECT_EQ(m_lines->GetValue(), wxS("0123456789"));
}
