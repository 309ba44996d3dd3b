// The export dialog's generated layout on its own, without the behaviour of
// the export dialog.
#include "ReportFixture.h"

#include "ExportDialogGUI.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Opens the generated layout's controls to the test and binds no handler of its own, so whatever
// the test sees comes from the layout alone.
class BareExportLayout : public ExportDialogGUI {
public:
    BareExportLayout()
        : ExportDialogGUI(nullptr, wxID_ANY, wxS("layout"), wxDefaultPosition, wxSize(-1, -1),
                          wxDEFAULT_DIALOG_STYLE)
    {
    }
    using ExportDialogGUI::m_cancelButton;
    using ExportDialogGUI::m_exportButton;
    using ExportDialogGUI::m_includeNotesCheck;
    using ExportDialogGUI::m_itemFileButton;
    using ExportDialogGUI::m_itemFileLabel;
    using ExportDialogGUI::m_itemFileText;
    using ExportDialogGUI::m_notesFileButton;
    using ExportDialogGUI::m_notesFileLabel;
    using ExportDialogGUI::m_notesFileText;
    using ExportDialogGUI::m_panel;
    using ExportDialogGUI::m_photoDirectoryButton;
    using ExportDialogGUI::m_photoDirectoryLabel;
    using ExportDialogGUI::m_photoDirectoryText;
};

} // namespace

TEST(ExportDialogLayout, FreshLayoutStateIdsAndTabOrder)
{
    BareExportLayout layout;
    EXPECT_TRUE(layout.m_itemFileText->IsEmpty());
    EXPECT_TRUE(layout.m_notesFileText->IsEmpty());
    EXPECT_TRUE(layout.m_photoDirectoryText->IsEmpty());
    EXPECT_TRUE(layout.m_includeNotesCheck->GetValue());
    EXPECT_EQ(layout.m_includeNotesCheck->GetLabel(), wxS("Include notes and changes"));
    // No update-UI event has been sent at this point, so the button has to be created disabled, in
    // step with the three empty fields.
    EXPECT_FALSE(layout.m_exportButton->IsEnabled());
    EXPECT_TRUE(layout.m_cancelButton->IsEnabled());

    // The tests of the export dialog click its buttons by these same numbers, so renumbering the
    // layout means changing both.
    const std::vector<std::pair<wxWindow*, int>> ids = {{layout.m_itemFileButton, 1000},
                                                        {layout.m_notesFileButton, 1001},
                                                        {layout.m_photoDirectoryButton, 1002},
                                                        {layout.m_exportButton, 1003},
                                                        {layout.m_cancelButton, 1004}};
    for (const auto& [window, id] : ids)
        EXPECT_EQ(window->GetId(), id) << window->GetLabel();
    for (wxWindow* button :
         {layout.m_itemFileButton, layout.m_notesFileButton, layout.m_photoDirectoryButton})
        EXPECT_LT(button->GetSize().x, layout.m_exportButton->GetSize().x); // only as wide as "..."

    // Children are kept in creation order, which is also the default tab order, so this one list
    // fixes both.
    const std::vector<wxWindow*> order
        = {layout.m_itemFileLabel,        layout.m_itemFileText,        layout.m_itemFileButton,
           layout.m_includeNotesCheck,    layout.m_notesFileLabel,      layout.m_notesFileText,
           layout.m_notesFileButton,      layout.m_photoDirectoryLabel, layout.m_photoDirectoryText,
           layout.m_photoDirectoryButton, layout.m_exportButton,        layout.m_cancelButton};
    const wxWindowList& children = layout.m_panel->GetChildren();
    // The whole list is compared, so an additional control on the panel fails as well as a moved
    // one. Spacers are not windows and do not appear among the children.
    EXPECT_EQ(std::vector<wxWindow*>(children.begin(), children.end()), order);

    // The 320-pixel spacer inside a 15-pixel margin sets the least width.
    EXPECT_GE(layout.m_panel->GetSize().x, 320 + 2 * 15);

    // ProcessWindowEvent returns true when a handler takes the event without skipping it. False
    // for all five ids therefore means that the bare layout does nothing on a click; the behaviour
    // has to come from a derived class.
    for (const auto& [window, id] : ids) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(window);
        EXPECT_FALSE(layout.ProcessWindowEvent(click)) << id;
    }
    EXPECT_FALSE(layout.IsShown());
}
