/*
 * Checks the dialog for a single note: its size and controls, the typing limits of description and
 * cost, and how a modal run ends. The fixture creates a new dialog for each test and queues its
 * deletion afterwards. Only the last test shows the dialog, and it does so twice with the same
 * object.
 */
#include "NoteDialogGUI.h"

#include "DialogTesting.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

class NoteDialogLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dialog = new NoteDialogGUI(nullptr, wxID_ANY, wxS("Notes and changes"), wxDefaultPosition,
                                     wxSize(357, 261), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    }
    void TearDown() override
    {
        m_dialog->Destroy();
        YieldFor(2);
    }

    NoteDialogGUI* m_dialog = nullptr;
};

} // namespace

TEST_F(NoteDialogLayoutTest, KeepsItsCreatorsSizeAndAlwaysHoldsADate)
{
    EXPECT_EQ(m_dialog->GetTitle(), wxS("Notes and changes"));
    // The layout must not refit the window to its contents, or the size given by the creator would
    // be lost.
    EXPECT_EQ(m_dialog->GetSize(), wxSize(357, 261));
    EXPECT_EQ(m_dialog->m_costText->GetValue(), wxS("0.00"));
    EXPECT_TRUE(m_dialog->m_costText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(m_dialog->m_descriptionText->IsMultiLine());
    // Without this style the picker cannot be empty, which is why a valid date is expected before
    // any is set.
    EXPECT_FALSE(m_dialog->m_datePicker->HasFlag(wxDP_ALLOWNONE));
    EXPECT_TRUE(m_dialog->m_datePicker->GetValue().IsValid());
    m_dialog->m_datePicker->SetValue(wxDateTime(4, wxDateTime::May, 2010));
    EXPECT_EQ(m_dialog->m_datePicker->GetValue().FormatISODate(), wxS("2010-05-04"));
    EXPECT_EQ(m_dialog->m_okButton->GetId(), wxID_OK);
    EXPECT_EQ(m_dialog->m_cancelButton->GetId(), wxID_CANCEL);
}

TEST_F(NoteDialogLayoutTest, TypingStopsAtTheLimitsButSetValuesStayWhole)
{
    wxTextCtrl* description = m_dialog->m_descriptionText;
    wxTextCtrl* cost = m_dialog->m_costText;
    description->ChangeValue(wxString(wxS('d'), 997));
    description->SetInsertionPointEnd();
    // 997 characters leave room for three: the e, the line break and the f. The g and h are
    // refused.
    EXPECT_EQ(TypeText(description, wxS("e\rfgh")), 3u); // a line break counts as one
    EXPECT_EQ(description->GetValue().length(), 1000u);
    EXPECT_EQ(description->GetValue().Right(3), wxS("e\nf"));
    EXPECT_EQ(m_dialog->m_limitNote->GetLabel(), wxS("Only 1000 characters fit in this field."));
    // Emptying the field first removes its "0.00", so all 50 places are free for the 60 nines.
    cost->ChangeValue(wxEmptyString);
    EXPECT_EQ(TypeText(cost, wxString(wxS('9'), 60)), 50u);
    EXPECT_EQ(m_dialog->m_limitNote->GetLabel(), wxS("Only 50 characters fit in this field."));

    const wxString longNote(wxS('n'), 1500);
    description->SetValue(longNote);
    EXPECT_EQ(description->GetValue(), longNote);
    cost->SetValue(wxString(wxS('1'), 80));
    EXPECT_EQ(cost->GetValue().length(), 80u);
}

TEST_F(NoteDialogLayoutTest, OkAndCancelEndTheModalRun)
{
    // Real modal runs, ended by a click on OK and by the close box.
    m_dialog->CallAfter([this] {
        // ShowModal() blocks, so the click is queued beforehand and runs inside the modal loop.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(m_dialog->m_okButton);
        m_dialog->m_okButton->ProcessWindowEvent(click);
    });
    EXPECT_EQ(m_dialog->ShowModal(), wxID_OK);
    // Ending the first run only hid the dialog, so it can be shown again. Closing it counts as
    // Cancel.
    m_dialog->CallAfter([this] { m_dialog->Close(); });
    EXPECT_EQ(m_dialog->ShowModal(), wxID_CANCEL);
}
