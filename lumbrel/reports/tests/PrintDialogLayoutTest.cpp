// The print dialog's generated layout on its own, without the behaviour of
// the print dialog.
#include "ReportFixture.h"

#include "PrintDialogGUI.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace {

// The layout with its controls in reach; it overrides no handler.
class BarePrintLayout : public PrintDialogGUI {
public:
    // The null parent lets the dialog stand alone, so a test can hold it on the stack, and nothing
    // here shows it.
    BarePrintLayout()
        : PrintDialogGUI(nullptr, wxID_ANY, wxS("layout"), wxDefaultPosition, wxDefaultSize,
                         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    {
    }
    using PrintDialogGUI::m_closeButton;
    using PrintDialogGUI::m_downButton;
    using PrintDialogGUI::m_groupRadioBox;
    using PrintDialogGUI::m_itemsRadio;
    using PrintDialogGUI::m_notesCheck;
    using PrintDialogGUI::m_pageSetupButton;
    using PrintDialogGUI::m_pageStyleLabel;
    using PrintDialogGUI::m_panel;
    using PrintDialogGUI::m_photosRadioBox;
    using PrintDialogGUI::m_previewButton;
    using PrintDialogGUI::m_printButton;
    using PrintDialogGUI::m_propertiesLabel;
    using PrintDialogGUI::m_propertyList;
    using PrintDialogGUI::m_separatePagesCheck;
    using PrintDialogGUI::m_tableRadio;
    using PrintDialogGUI::m_upButton;
};

} // namespace

TEST(PrintDialogLayout, FreshLayoutState)
{
    BarePrintLayout layout;
    // The table form is the starting style, so the options of the item form below are expected
    // disabled though they already hold values.
    EXPECT_TRUE(layout.m_tableRadio->GetValue());
    EXPECT_FALSE(layout.m_itemsRadio->GetValue());
    EXPECT_TRUE(layout.m_groupRadioBox->IsEnabled());
    EXPECT_EQ(layout.m_groupRadioBox->GetSelection(), 0);
    EXPECT_EQ(layout.m_groupRadioBox->GetCount(), 3u);
    EXPECT_FALSE(layout.m_photosRadioBox->IsEnabled());
    EXPECT_EQ(layout.m_photosRadioBox->GetSelection(), 0);
    // Entry 3 is the last of the photo choices; the dialog tests pass this index to turn pictures
    // off.
    EXPECT_EQ(layout.m_photosRadioBox->GetString(3), wxS("No photos"));
    EXPECT_FALSE(layout.m_notesCheck->IsEnabled());
    EXPECT_FALSE(layout.m_notesCheck->GetValue());
    EXPECT_FALSE(layout.m_separatePagesCheck->IsEnabled());
    // Separate pages starts ticked although the box is disabled, so switching to the item form
    // gives one page per item without a further click.
    EXPECT_TRUE(layout.m_separatePagesCheck->GetValue());
    // Multiple selection is what makes "the first selected entry" a question for the Up and Down
    // buttons.
    EXPECT_TRUE(layout.m_propertyList->HasFlag(wxLB_MULTIPLE));

    // The order matters as much as the wording: positions in this list are the indexes by which
    // the dialog tests check and move entries, such as 3 for "Serial number".
    const char* const titles[] = {"Item name",
                                  "Category",
                                  "Location",
                                  "Serial number",
                                  "Bar code",
                                  "Color",
                                  "Comment, description",
                                  "Quantity",
                                  "Year made",
                                  "Value",
                                  "Warranty expires",
                                  "Insured by",
                                  "Policy number"};
    // A wrong count must end the test here, because the loop would otherwise ask the list for
    // entries it does not have.
    ASSERT_EQ(layout.m_propertyList->GetCount(), WXSIZEOF(titles));
    for (unsigned int index = 0; index < WXSIZEOF(titles); ++index) {
        EXPECT_EQ(layout.m_propertyList->GetString(index), wxString::FromUTF8(titles[index]));
        // The bare layout checks nothing; the five default check marks are added by the dialog
        // class on top of it.
        EXPECT_FALSE(layout.m_propertyList->IsChecked(index));
    }
    EXPECT_EQ(layout.m_propertyList->GetMinSize(), wxSize(200, 200));
}

TEST(PrintDialogLayout, IdsTabOrderAndBareButtons)
{
    BarePrintLayout layout;
    // The pairs hold base class pointers so that radio buttons and push buttons fit in one table,
    // which serves the id check and the click loop below.
    const std::vector<std::pair<wxWindow*, int>> ids = {
        {layout.m_tableRadio, 1000},        {layout.m_itemsRadio, 1001},      {layout.m_upButton, 1002},
        {layout.m_downButton, 1003},        {layout.m_pageSetupButton, 1004}, {layout.m_previewButton, 1005},
        {layout.m_printButton, wxID_PRINT}, {layout.m_closeButton, 1006}};
    // The label goes into the failure message because an id alone would not tell which control is
    // wrong.
    for (const auto& [window, id] : ids)
        EXPECT_EQ(window->GetId(), id) << window->GetLabel();
    EXPECT_EQ(layout.m_printButton->GetLabel(), wxS("&Print..."));

    // The creation order is the tab order.
    const std::vector<wxWindow*> order = {
        layout.m_pageStyleLabel, layout.m_tableRadio,  layout.m_groupRadioBox,      layout.m_itemsRadio,
        layout.m_photosRadioBox, layout.m_notesCheck,  layout.m_separatePagesCheck, layout.m_propertiesLabel,
        layout.m_propertyList,   layout.m_upButton,    layout.m_downButton,         layout.m_pageSetupButton,
        layout.m_previewButton,  layout.m_printButton, layout.m_closeButton};
    const wxWindowList& children = layout.m_panel->GetChildren();
    // Comparing whole vectors catches a missing or an extra child of the panel as well as two that
    // changed places.
    EXPECT_EQ(std::vector<wxWindow*>(children.begin(), children.end()), order);

    // The default handlers only skip: no click is handled.
    for (const auto& [window, id] : ids) {
        // The two radio buttons send a different event type, so a button click made in their name
        // would prove nothing.
        if (id == 1000 || id == 1001)
            continue;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(window);
        // ProcessWindowEvent returns false when a handler was found but called Skip, as well as
        // when none was found. A true result would mean that the layout itself acts on the button.
        EXPECT_FALSE(layout.ProcessWindowEvent(click)) << id;
    }
    // The dialog was not shown at the start, and the clicks must not have changed that.
    EXPECT_FALSE(layout.IsShown());
}
