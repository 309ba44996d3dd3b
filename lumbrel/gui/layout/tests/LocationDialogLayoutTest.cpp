/*
 * Checks the location properties dialog: its controls and sizes, what happens to a click on the
 * photos button, and the message shown when typing or pasting is cut at a field's limit. One
 * subclass serves both sides of the routing check, since a constructor flag decides whether it
 * handles the click or passes it to the layout's own handler.
 */
#include "LocationDialogGUI.h"

#include "DialogTesting.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace {

class PhotosCounter : public LocationDialogGUI {
public:
    explicit PhotosCounter(bool counting)
        : LocationDialogGUI(nullptr, wxID_ANY, wxS("Location properties"), wxDefaultPosition, wxSize(-1, -1),
                            wxDEFAULT_DIALOG_STYLE),
          m_counting(counting)
    {
    }
    int calls = 0;

protected:
    void OnPhotos(wxCommandEvent& event) override
    {
        // Counting leaves the event unskipped and so handled; otherwise the base handler decides,
        // and it skips.
        if (m_counting)
            ++calls;
        else
            LocationDialogGUI::OnPhotos(event);
    }

private:
    bool m_counting;
};

} // namespace

TEST(LocationDialogLayout, ControlsSizesAndTheirRouting)
{
    // The layout must be the same in both modes; only the result of the click differs.
    for (bool counting : {false, true}) {
        auto* dialog = new PhotosCounter(counting);
        EXPECT_EQ(dialog->m_photosButton->GetId(), 1000);
        EXPECT_EQ(dialog->m_photosButton->GetLabel(), wxS("&Photos"));
        EXPECT_EQ(dialog->m_nameLabel->GetLabel(), wxS("Location name"));
        EXPECT_EQ(dialog->m_iconLabel->GetLabel(), wxS("Location icon"));
        EXPECT_EQ(dialog->m_descriptionLabel->GetLabel(), wxS("Description, notes, etc."));
        EXPECT_EQ(dialog->m_okButton->GetId(), wxID_OK);
        EXPECT_EQ(dialog->m_cancelButton->GetId(), wxID_CANCEL);
        // Minimum sizes are compared, as the sizers may make the controls larger.
        EXPECT_EQ(dialog->m_typeTree->GetMinSize(), wxSize(200, 100));
        EXPECT_EQ(dialog->m_descriptionText->GetMinSize(), wxSize(200, 100));
        EXPECT_TRUE(dialog->m_typeTree->HasFlag(wxTR_HIDE_ROOT));
        EXPECT_FALSE(dialog->m_typeTree->HasFlag(wxTR_MULTIPLE));
        EXPECT_TRUE(dialog->m_descriptionText->IsMultiLine());
        EXPECT_GE(dialog->GetSize().x, 400);

        wxCommandEvent click(wxEVT_BUTTON, LocationDialogGUI::ID_PHOTOS);
        click.SetEventObject(dialog->m_photosButton);
        // The flag itself is the expected result: false when the base handler runs, true when the
        // click is counted.
        EXPECT_EQ(dialog->ProcessWindowEvent(click), counting); // the layout's own handler skips
        EXPECT_EQ(dialog->calls, counting ? 1 : 0);
        dialog->Destroy();
    }
    // One yield after the loop serves both dialogs that Destroy() has queued.
    YieldFor(2);
}

// Typing and a paste cut at a field's limit are said in the dialog itself.
TEST(LocationDialogLayout, CutsAtTheFieldLimitsAreSaidInTheDialog)
{
    auto* dialog = new PhotosCounter(true);
    EXPECT_EQ(dialog->m_limitNote->GetLabel(), wxS(""));
    // One short of the limit of 200, so of "xyz" only the x gets in.
    dialog->m_nameText->ChangeValue(wxString(wxS('n'), 199));
    dialog->m_nameText->SetInsertionPointEnd();
    EXPECT_EQ(TypeText(dialog->m_nameText, wxS("xyz")), 1u);
    EXPECT_EQ(dialog->m_nameText->GetValue().length(), 200u);
    EXPECT_EQ(dialog->m_limitNote->GetLabel(), wxS("Only 200 characters fit in this field."));

    {
        // The locker closes the clipboard at the end of this block, before the paste handler needs
        // to open it.
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        // The clipboard takes ownership of the data object, so it is not deleted here.
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(wxString(wxS('d'), 2100))));
    }
    wxClipboardTextEvent paste(wxEVT_TEXT_PASTE, dialog->m_descriptionText->GetId());
    paste.SetEventObject(dialog->m_descriptionText);
    dialog->m_descriptionText->ProcessWindowEvent(paste);
    // The field was empty, so the first 2000 of the 2100 characters fit.
    EXPECT_EQ(dialog->m_descriptionText->GetValue().length(), 2000u);
    EXPECT_EQ(dialog->m_limitNote->GetLabel(), wxS("Only 2000 characters fit in this field."));
    dialog->Destroy();
    YieldFor(2);
}
