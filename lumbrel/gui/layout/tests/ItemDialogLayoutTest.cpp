/*
 * Checks the item properties dialog as its layout class builds it: ids, labels, styles, first
 * contents, typing limits, event routing and the order of child windows. The fixture gives each
 * test a fresh dialog without a parent, which stays hidden throughout. Clicks are built as events
 * and passed straight to the dialog, so a test learns the outcome from whether the event was
 * handled and from a counter kept by a small subclass. Expected ids are written out as numbers, so
 * a renumbering in the layout shows up as a failure.
 */
#include "ItemDialogGUI.h"

#include "DialogTesting.h"
#include "ImagePanel.h"
#include "ThumbGridCtrl.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

namespace {

constexpr long ItemDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER;

// A layout whose subclass overrides only the photo handler, counting calls.
class CountingLayout : public ItemDialogGUI {
public:
    CountingLayout()
        : ItemDialogGUI(nullptr, wxID_ANY, wxS("Item properties"), wxDefaultPosition, wxDefaultSize,
                        ItemDialogStyle)
    {
    }
    // Starts at zero for each test, because the fixture builds a new dialog every time.
    int addPhotoCalls = 0;

protected:
    // The event is not skipped, so the click counts as handled and Click() returns true. A Skip()
    // here would make this button look like one that nothing handles.
    void OnAddPhoto(wxCommandEvent&) override { ++addPhotoCalls; }
};

class ItemDialogLayoutTest : public testing::Test {
protected:
    // The dialog is on the heap because wxWidgets itself deletes a top-level window after
    // Destroy().
    void SetUp() override { m_dialog = new CountingLayout; }
    void TearDown() override
    {
        // Destroy() queues a top-level window for deletion instead of deleting it at once, so
        // events have to run afterwards for the window to go away before the next test.
        m_dialog->Destroy();
        YieldFor(2);
    }

    // Whether the dialog's table handled a click of the button, as opposed
    // to skipping it.
    bool Click(int id)
    {
        // ProcessWindowEvent() returns true only if some handler took the event without skipping
        // it, and that is the answer passed on. No native button press is involved, so this works
        // on a hidden dialog.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(m_dialog->FindWindow(id));
        return m_dialog->ProcessWindowEvent(event);
    }

    CountingLayout* m_dialog = nullptr;
};

} // namespace

TEST_F(ItemDialogLayoutTest, ControlsCarryTheirIdsLabelsAndStyles)
{
    ItemDialogGUI& d = *m_dialog;
    EXPECT_EQ(d.GetTitle(), wxS("Item properties"));
    EXPECT_EQ(d.GetName(), wxS("dialog"));
    // Masking first means that each of these bits must be set, while further bits that the
    // platform or the layout adds do not fail the test.
    EXPECT_EQ(d.GetWindowStyleFlag() & 0x20001A40, 0x20001A40);

    // Storing the controls as wxWindow pointers lets one loop check buttons, list and grid alike.
    // OK and Cancel carry the dialog's own ids here, not wxID_OK and wxID_CANCEL.
    const std::vector<std::pair<wxWindow*, int>> ids
        = {{d.m_categoriesButton, 1000},  {d.m_thumbnails, 1001},       {d.m_addPhotoButton, 1002},
           {d.m_removePhotoButton, 1003}, {d.m_cropButton, 1004},       {d.m_rotateButton, 1005},
           {d.m_exportPhotoButton, 1006}, {d.m_notesList, 1007},        {d.m_addNoteButton, 1008},
           {d.m_editNoteButton, 1009},    {d.m_removeNoteButton, 1010}, {d.m_okButton, 5100},
           {d.m_cancelButton, 5101}};
    // The window's name is printed on failure, since the id alone would not tell which control is
    // wrong.
    for (const auto& [window, id] : ids)
        EXPECT_EQ(window->GetId(), id) << window->GetName();
    // The expected text comes from the toolkit's stock labels, so the check holds in whatever
    // language those are given.
    EXPECT_EQ(d.m_okButton->GetLabel(), wxGetStockLabel(wxID_OK));
    EXPECT_EQ(d.m_cancelButton->GetLabel(), wxGetStockLabel(wxID_CANCEL));

    // GetLabel() returns the text with its mnemonic marks, so the ampersands belong to the
    // expected strings. A lost or moved access key therefore fails the test too.
    const std::vector<std::pair<wxWindow*, const char*>> labels = {{d.m_nameLabel, "Item name"},
                                                                   {d.m_categoryLabel, "Category"},
                                                                   {d.m_categoriesButton, "..."},
                                                                   {d.m_quantityLabel, "Quantity"},
                                                                   {d.m_colorLabel, "Color"},
                                                                   {d.m_commentLabel, "Comment, description"},
                                                                   {d.m_serialLabel, "Serial number"},
                                                                   {d.m_barcodeLabel, "Bar code"},
                                                                   {d.m_yearLabel, "Year made"},
                                                                   {d.m_expiresLabel, "Warranty expires"},
                                                                   {d.m_valueLabel, "Value"},
                                                                   {d.m_insuranceLabel, "Insurance"},
                                                                   {d.m_insuredLabel, "Insured by"},
                                                                   {d.m_policyLabel, "Policy number"},
                                                                   {d.m_addPhotoButton, "&Add photo"},
                                                                   {d.m_removePhotoButton, "&Remove photo"},
                                                                   {d.m_cropButton, "&Crop"},
                                                                   {d.m_rotateButton, "&Rotate"},
                                                                   {d.m_exportPhotoButton, "&Export to file"},
                                                                   {d.m_addNoteButton, "&Add note"},
                                                                   {d.m_editNoteButton, "&Edit"},
                                                                   {d.m_removeNoteButton, "&Remove"}};
    for (const auto& [window, label] : labels)
        EXPECT_EQ(window->GetLabel(), wxString::FromUTF8(label));

    const wxFont font = d.m_insuranceLabel->GetFont();
    EXPECT_EQ(font.GetPointSize(), 10);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_FALSE(font.GetUnderlined());

    EXPECT_TRUE(d.m_quantityText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(d.m_yearText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(d.m_valueText->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(d.m_commentText->IsMultiLine());
    // This style is what allows the picker to hold no date at all; the test of the initial
    // contents relies on it when it expects an invalid date.
    EXPECT_TRUE(d.m_expiresPicker->HasFlag(wxDP_ALLOWNONE));
    EXPECT_TRUE(d.m_colorCombo->HasFlag(wxCB_SORT));
    EXPECT_TRUE(d.m_notesList->InReportView());
    // Without the single-selection style the list lets several notes be selected at once.
    EXPECT_FALSE(d.m_notesList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_TRUE(d.m_imagePanel->HasFlag(wxSIMPLE_BORDER));
    EXPECT_EQ(d.m_thumbnails->GetMinSize(), wxSize(156, 256));
}

TEST_F(ItemDialogLayoutTest, StartsOnGeneralWithTheInitialContents)
{
    ItemDialogGUI& d = *m_dialog;
    // An assertion that ends the test, because the page texts read next need all three pages to
    // exist.
    ASSERT_EQ(d.m_notebook->GetPageCount(), 3u);
    EXPECT_EQ(d.m_notebook->GetPageText(0), wxS("General"));
    EXPECT_EQ(d.m_notebook->GetPageText(1), wxS("Photos"));
    EXPECT_EQ(d.m_notebook->GetPageText(2), wxS("Changes and notes"));
    EXPECT_EQ(d.m_notebook->GetSelection(), 0);

    EXPECT_EQ(d.m_quantityText->GetValue(), wxS("1"));
    EXPECT_EQ(d.m_yearText->GetValue(), wxS("2007"));
    EXPECT_EQ(d.m_valueText->GetValue(), wxS("0.00"));
    EXPECT_EQ(d.m_nameText->GetValue(), wxS(""));
    // The prompt is only the text of the edit field. The drop-down list behind it is empty, as the
    // count of 0 shows.
    EXPECT_EQ(d.m_colorCombo->GetValue(), wxS("[select or type]"));
    EXPECT_EQ(d.m_colorCombo->GetCount(), 0u);
    // Must hold before entry 0 is read. The one category is in the list but not chosen, so the
    // selection is still wxNOT_FOUND.
    ASSERT_EQ(d.m_categoryChoice->GetCount(), 1u);
    EXPECT_EQ(d.m_categoryChoice->GetString(0), wxS("Computer hardware"));
    EXPECT_EQ(d.m_categoryChoice->GetSelection(), wxNOT_FOUND);
    // A picker without a date returns an invalid wxDateTime, so "no warranty date" is tested
    // through IsValid() and not against some special date.
    EXPECT_FALSE(d.m_expiresPicker->GetValue().IsValid());
    EXPECT_EQ(d.m_notesList->GetColumnCount(), 0);
    EXPECT_EQ(d.m_notesList->GetItemCount(), 0);
    EXPECT_EQ(d.m_thumbnails->GetCount(), 0);
    EXPECT_FALSE(d.m_imagePanel->GetImage().IsOk());
    // The casts give all the elements one type; a braced list of different pointer types could not
    // be deduced for the loop.
    for (wxWindow* window : {static_cast<wxWindow*>(d.m_nameText), static_cast<wxWindow*>(d.m_okButton),
                             static_cast<wxWindow*>(d.m_removeNoteButton)})
        EXPECT_TRUE(window->IsEnabled());
}

TEST_F(ItemDialogLayoutTest, TypingStopsAtEachFieldsLimitButSetValuesStayWhole)
{
    ItemDialogGUI& d = *m_dialog;
    // The limits count characters and differ by field: the year takes 4, the value 100. Each pair
    // runs through the same steps below, so a field with a new limit needs only its number changed
    // here.
    const std::vector<std::pair<wxTextCtrl*, size_t>> limits
        = {{d.m_nameText, 2000},   {d.m_quantityText, 20},  {d.m_commentText, 2000},
           {d.m_serialText, 2000}, {d.m_barcodeText, 2000}, {d.m_yearText, 4},
           {d.m_valueText, 100},   {d.m_insuredText, 2000}, {d.m_policyText, 2000}};
    // The note is emptied on every pass because several fields share the limit 2000; a message
    // left by the previous field would otherwise satisfy the check.
    for (const auto& [text, limit] : limits) {
        // Two characters short of the limit, then five typed: two get in,
        // and the dialog says why the rest did not.
        d.m_limitNote->SetLabel(wxEmptyString);
        // For the year field, limit 4, this fills in "66"; two of the five typed sevens then fit
        // and the text ends as "6677", 4 characters long.
        text->ChangeValue(wxString(wxS('6'), limit - 2));
        // Typed text goes in at the caret, so it is moved behind the filler first.
        text->SetInsertionPointEnd();
        EXPECT_EQ(TypeText(text, wxS("77777")), 2u) << limit;
        EXPECT_EQ(text->GetValue().length(), limit);
        EXPECT_EQ(d.m_limitNote->GetLabel(),
                  wxString::Format(wxS("Only %d characters fit in this field."), int(limit)));

        // Ten characters over the limit: 14 for the year, 2010 for the name. SetValue() must keep
        // them all, so that loading a long stored value does not shorten it.
        const wxString longer(wxS('8'), limit + 10);
        text->SetValue(longer);
        EXPECT_EQ(text->GetValue(), longer);
    }
    // A realistic case of the same rule: five characters in a field where only four can be typed.
    d.m_yearText->SetValue(wxS("1990s"));
    EXPECT_EQ(d.m_yearText->GetValue(), wxS("1990s"));
}

TEST_F(ItemDialogLayoutTest, ButtonsRouteToTheSubclassAndOtherwiseDoNothing)
{
    // The positive case comes first: it shows that Click() really reaches the handlers, which
    // gives the false results below their meaning.
    EXPECT_TRUE(Click(ItemDialogGUI::ID_ADD_PHOTO));
    EXPECT_EQ(m_dialog->addPhotoCalls, 1);
    // The layout's own handlers skip the event: nothing handles it.
    for (int id : {1000, 1003, 1004, 1005, 1006, 1008, 1009, 1010})
        EXPECT_FALSE(Click(id)) << id;
    // Double-clicking or pressing Enter on a note arrives as a list event, not a button event, so
    // it cannot go through Click() and is built by hand.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ItemDialogGUI::ID_NOTES_LIST);
    activated.SetEventObject(m_dialog->m_notesList);
    EXPECT_FALSE(m_dialog->ProcessWindowEvent(activated));
    EXPECT_TRUE(m_dialog->IsShown() == false);
}

TEST_F(ItemDialogLayoutTest, TabOrderIsTheCreationOrder)
{
    ItemDialogGUI& d = *m_dialog;
    // Labels are listed too, because they are children of the page like the fields. Each stands
    // directly before its field, and m_insuranceLabel, which heads a group, is followed by another
    // label.
    const std::vector<wxWindow*> general
        = {d.m_nameLabel,     d.m_nameText,       d.m_categoryLabel, d.m_categoryChoice, d.m_categoriesButton,
           d.m_quantityLabel, d.m_quantityText,   d.m_colorLabel,    d.m_colorCombo,     d.m_commentLabel,
           d.m_commentText,   d.m_serialLabel,    d.m_serialText,    d.m_barcodeLabel,   d.m_barcodeText,
           d.m_yearLabel,     d.m_yearText,       d.m_expiresLabel,  d.m_expiresPicker,  d.m_valueLabel,
           d.m_valueText,     d.m_insuranceLabel, d.m_insuredLabel,  d.m_insuredText,    d.m_policyLabel,
           d.m_policyText};
    const std::vector<wxWindow*> photos
        = {d.m_imagePanel, d.m_thumbnails,   d.m_addPhotoButton,   d.m_removePhotoButton,
           d.m_cropButton, d.m_rotateButton, d.m_exportPhotoButton};
    const std::vector<wxWindow*> notes
        = {d.m_notesList, d.m_addNoteButton, d.m_editNoteButton, d.m_removeNoteButton};
    // Copies the toolkit's child list into a vector, so that a whole page can be compared in one
    // step. A missing, extra or swapped control then makes the vectors unequal.
    const auto children = [](wxWindow* parent) {
        std::vector<wxWindow*> list(parent->GetChildren().begin(), parent->GetChildren().end());
        return list;
    };
    // The platform orders OK and Cancel itself.
    std::vector<wxWindow*> content = children(d.m_contentPanel);
    // The four entries are indexed below, so a different count has to end the test here.
    ASSERT_EQ(content.size(), 4u);
    EXPECT_EQ(content[0], d.m_notebook);
    EXPECT_EQ(content[1], d.m_limitNote);
    EXPECT_TRUE((content[2] == d.m_okButton && content[3] == d.m_cancelButton)
                || (content[2] == d.m_cancelButton && content[3] == d.m_okButton));
    EXPECT_EQ(children(d.m_generalPage), general);
    EXPECT_EQ(children(d.m_photosPage), photos);
    EXPECT_EQ(children(d.m_notesPage), notes);
}
