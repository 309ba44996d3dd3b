/*
 * Runs a real ListDialog against the fixture's database and checks what the user would see next to
 * what the category table holds. Tests open the dialog first, then type into its field or send it
 * button events, and read back the list, the button states and the stored rows. Message boxes are
 * collected by a DialogScript, created before the click that should raise one. The helpers share
 * one dialog pointer and use it unchecked, so Open() has to come first.
 */
#include "ListDialog.h"

#include "EditingFixture.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace {

class ListDialogTest : public EditingTest {
protected:
    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        // Destroy() on a top-level window only queues its deletion. Events have to run here so
        // that the dialog is gone before the base fixture is torn down.
        YieldFor(2);
        EditingTest::TearDown();
    }

    // Meant for one call per test: a second call would overwrite the pointer, and TearDown() would
    // destroy only the newer dialog.
    ListDialog& Open()
    {
        m_dialog
            = new ListDialog(nullptr, wxID_ANY, wxS("Item categories"), wxDefaultPosition, wxSize(384, 410),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        return *m_dialog;
    }

    // Keeps the order of the list box, so comparing the result with a vector checks the sorting
    // too.
    std::vector<wxString> Entries() const
    {
        std::vector<wxString> entries;
        for (unsigned i = 0; i < m_dialog->m_entryList->GetCount(); ++i)
            entries.push_back(m_dialog->m_entryList->GetString(i));
        return entries;
    }

    // Replaces the field's text by typing.
    void Type(const wxString& text)
    {
        // SetValue() sends a text event, unlike ChangeValue(), so the dialog also reacts to the
        // field becoming empty.
        m_dialog->m_entryText->SetValue(wxEmptyString);
        TypeText(m_dialog->m_entryText, text);
    }

    // Hands the event straight to the dialog, and its handler has run on return. The button's
    // enabled state is not consulted, which lets a test click a disabled button.
    void Click(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(m_dialog->FindWindow(id));
        m_dialog->ProcessWindowEvent(click);
    }

    bool DeleteEnabled()
    {
        // Update events normally come with idle time. Forcing them, children included, brings the
        // button's state up to date before it is read.
        m_dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_dialog->m_deleteButton->IsEnabled();
    }

    // The name goes into the SQL text as it is, so it must not contain a single quote.
    int CategoryRows(const std::string& name) { return Rows("category where name = '" + name + "'"); }

    ListDialog* m_dialog = nullptr;
};

} // namespace

TEST_F(ListDialogTest, ListsTheCategoriesSortedWithoutTheSample)
{
    ListDialog& dialog = Open();
    EXPECT_EQ(Entries(), (std::vector<wxString> {wxS("Lighting"), wxS("Other"), wxS("Tools")}));
    EXPECT_EQ(dialog.GetTitle(), wxS("Item categories"));
    EXPECT_EQ(dialog.GetSize(), wxSize(384, 410));
    ASSERT_EQ(dialog.GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(dialog.GetIcons().GetIconByIndex(0).GetSize(), wxSize(16, 16));
    EXPECT_FALSE(dialog.m_addButton->IsEnabled());
    EXPECT_FALSE(DeleteEnabled());

    // Close ends a real modal run with OK.
    dialog.CallAfter([this] { Click(ListDialogGUI::ID_CLOSE); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
}

TEST_F(ListDialogTest, AddIsOfferedOnlyForANewName)
{
    ListDialog& dialog = Open();
    // A name counts as taken regardless of case and trailing blanks, but a leading blank makes it
    // new: "Tools   " is refused while " Tools" is offered. "Tool" shows that a mere prefix of an
    // entry is no match.
    const std::pair<const char*, bool> cases[] = {
        {"tools", false}, {"TOOLS", false}, {"Tools   ", false}, {"     ", false},
        {"Tool", true},   {" Tools", true}, {"", false},
    };
    for (const auto& [typed, enabled] : cases) {
        Type(wxString::FromUTF8(typed));
        EXPECT_EQ(dialog.m_addButton->IsEnabled(), enabled) << "'" << typed << "'";
    }

    Type(wxString(wxS('x'), 210));
    EXPECT_EQ(dialog.m_entryText->GetValue().length(), 200u);
}

TEST_F(ListDialogTest, AddStoresTheNameAsTypedAndSelectsIt)
{
    ListDialog& dialog = Open();
    Type(wxS(" Tools"));
    Click(ListDialogGUI::ID_ADD);
    EXPECT_EQ(CategoryRows(" Tools"), 1); // stored with its leading blank
    EXPECT_EQ(dialog.m_entryText->GetValue(), wxS(""));
    EXPECT_FALSE(dialog.m_addButton->IsEnabled());
    EXPECT_EQ(dialog.m_entryList->GetStringSelection(), wxS(" Tools"));
    EXPECT_TRUE(DeleteEnabled());
    EXPECT_EQ(Entries().size(), 4u);

    // A failing insert leaves the field, the button and the list alone.
    Exec("create exception e_test 'injected failure'");
    // The trigger raises its exception on each insert into category, so the statement fails in the
    // database itself.
    Exec("create trigger category_fail for category before insert as begin exception e_test; end");
    DialogScript script;
    Type(wxS("Garden"));
    Click(ListDialogGUI::ID_ADD);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, wxS("Database Error"));
    EXPECT_TRUE(script.boxes[0].message.Contains(wxS("injected failure")));
    EXPECT_EQ(dialog.m_entryText->GetValue(), wxS("Garden"));
    EXPECT_TRUE(dialog.m_addButton->IsEnabled());
    // Still the three initial entries and " Tools".
    EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(ListDialogTest, DeleteIsRefusedWhileItemsUseTheCategory)
{
    ListDialog& dialog = Open();
    dialog.m_entryList->SetStringSelection(wxS("Tools"));
    DialogScript script;
    Click(ListDialogGUI::ID_DELETE_SELECTED);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].message, wxS("There are 3 items in this category."));
    EXPECT_EQ(script.boxes[0].caption, wxS("Delete failed."));
    // Masked, so other style flags may be set as well.
    EXPECT_EQ(script.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(dialog.m_entryList->GetStringSelection(), wxS("Tools"));
    EXPECT_EQ(CategoryRows("Tools"), 1);

    // One user is told in the singular.
    dialog.m_entryList->SetStringSelection(wxS("Lighting"));
    // Emptied so that the count below covers only the next click.
    script.boxes.clear();
    Click(ListDialogGUI::ID_DELETE_SELECTED);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].message, wxS("There is 1 item in this category."));
    EXPECT_EQ(CategoryRows("Lighting"), 1);

    // An unused category goes; a name in the field that was taken is free again.
    Type(wxS("other"));
    EXPECT_FALSE(dialog.m_addButton->IsEnabled());
    dialog.m_entryList->SetStringSelection(wxS("Other"));
    Click(ListDialogGUI::ID_DELETE_SELECTED);
    // Still the box about Lighting: a successful delete shows none.
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(Entries(), (std::vector<wxString> {wxS("Lighting"), wxS("Tools")}));
    EXPECT_EQ(CategoryRows("Other"), 0);
    EXPECT_TRUE(dialog.m_addButton->IsEnabled());

    // Nothing selected: the button is disabled, and a click does nothing.
    EXPECT_FALSE(DeleteEnabled());
    dialog.m_entryList->SetSelection(wxNOT_FOUND);
    Click(ListDialogGUI::ID_DELETE_SELECTED);
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(ListDialogTest, AProcedureThatAnswersNothingIsReported)
{
    // The condition is never true, so SUSPEND is not reached and the procedure returns no row, not
    // even a count of zero.
    Exec("ALTER PROCEDURE delete_category (name VARCHAR(200)) RETURNS (items_using INTEGER) AS "
         "BEGIN IF (1 = 0) THEN SUSPEND; END");
    ListDialog& dialog = Open();
    dialog.m_entryList->SetStringSelection(wxS("Other"));
    DialogScript script;
    Click(ListDialogGUI::ID_DELETE_SELECTED);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, wxS("Error"));
    EXPECT_EQ(script.boxes[0].message, wxS("Procedure delete_category failed."));
    EXPECT_EQ(Entries().size(), 3u);
}
