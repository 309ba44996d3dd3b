// Find and replace: the warning before the first use, the kept dialog, the
// case-sensitive count in one field or all, the items it leaves alone, and
// a failure that leaves the dialog usable.
#include <functional>
#include <memory>
#include <string>

#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include "BrowsingFixture.h"
#include "ReplaceDialog.h"
#include "SearchFilter.h"

namespace {

const char* const warning = "Warning|This option changes multiple items at once. It is recommended that you "
                            "backup the database before proceeding.";

class MainFrameReplaceTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        Sql("update item_property set property_value = 'Blue lid, blue handle' where property_name = 'Comment' "
            "and item_id = "
            + ItemNamed("Kettle") + ";\ncommit;\n");
    }

    // Opens find and replace; the dialog is handed to the function, which
    // runs "Replace all" as often as it likes.
    void FindAndReplace(const std::function<void(ReplaceDialog&)>& work)
    {
        m_script->Expect<ReplaceDialog>([work](ReplaceDialog& dialog) {
            work(dialog);
            return int(wxID_CANCEL);
        });
        Command(ID_FIND_REPLACE);
        EXPECT_TRUE(m_script->dialogs.empty());
    }

    static void ReplaceAll(ReplaceDialog& dialog, const wxString& from, int field, const wxString& to)
    {
        dialog.m_searchText->SetValue(from);
        dialog.m_fieldChoice->SetSelection(field);
        dialog.m_replaceText->SetValue(to);
        wxCommandEvent click(wxEVT_BUTTON, dialog.m_replaceAllButton->GetId());
        click.SetEventObject(dialog.m_replaceAllButton);
        dialog.m_replaceAllButton->GetEventHandler()->ProcessEvent(click);
    }

    std::string StoredProperty(const std::string& item, const std::string& property)
    {
        return m_db->Value("select property_value from item_property where item_id = " + ItemNamed(item)
                           + " and property_name = '" + property + "';");
    }
};

} // namespace

TEST_F(MainFrameReplaceTest, TheFirstUseWarnsAndLaterUsesKeepTheTextsAndField)
{
    StartBrowsing();
    FindAndReplace([](ReplaceDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), wxS("Find and replace"));
        EXPECT_EQ(dialog.m_searchText->GetValue(), wxS("CasE sEnSiTiVe"));
        EXPECT_EQ(dialog.m_fieldChoice->GetCount(), 13u);
        EXPECT_EQ(dialog.m_fieldChoice->GetSelection(), 0);
        EXPECT_EQ(dialog.m_fieldChoice->GetString(12), wxS("Policy number"));
        dialog.m_searchText->SetValue(wxS("kept"));
        dialog.m_fieldChoice->SetSelection(4);
    });
    EXPECT_EQ(Boxes(), std::vector<std::string> {warning});
    FindAndReplace([](ReplaceDialog& dialog) {
        EXPECT_EQ(dialog.m_searchText->GetValue(), wxS("kept"));
        EXPECT_EQ(dialog.m_fieldChoice->GetSelection(), 4);
    });
    EXPECT_EQ(Boxes(), std::vector<std::string> {warning});
}

TEST_F(MainFrameReplaceTest, ReplacingIsCaseSensitiveAndCountsEveryOccurrence)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    FindAndReplace([](ReplaceDialog& dialog) {
        ReplaceAll(dialog, wxS("Blue"), 3, wxS("Green")); // "Comment"
        ReplaceAll(dialog, wxS("Blue"), 3, wxS("Green")); // nothing left
        EXPECT_EQ(dialog.m_progress->GetValue(), dialog.m_progress->GetRange());
    });
    EXPECT_EQ(Boxes(),
              (std::vector<std::string> {warning, "Complete|1 replacement was made",
                                         "Complete|0 replacements were made"}));

    // Twice in the name and once in the insurer: three for one item.
    Tree()->SelectLocation(Named(wxS("Garage")));
    m_script->boxes.clear();
    FindAndReplace([](ReplaceDialog& dialog) { ReplaceAll(dialog, wxS("c"), 0, wxS("k")); });
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Complete|3 replacements were made"});
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Bikykle")});

    CloseFrame();
    EXPECT_EQ(StoredProperty("Kettle", "Comment"), "Green lid, blue handle");
    EXPECT_EQ(StoredProperty("Bikykle", "Insured"), "Akme");
    EXPECT_EQ(StoredProperty("Bikykle", "Color"), "Red");
}

TEST_F(MainFrameReplaceTest, ItemsTheListDoesNotShowAreLeftAlone)
{
    StartBrowsing();
    // The whole inventory, filtered to the kettle; the bin's lamp is never
    // listed here.
    Command(ID_THUMBNAIL_VIEW);
    GetSearchFilter().Set(wxS("KETTLE"), 1);
    List()->UpdateList();
    FindAndReplace([](ReplaceDialog& dialog) { ReplaceAll(dialog, wxS("e"), 0, wxS("E")); });
    EXPECT_EQ(Boxes(), (std::vector<std::string> {warning, "Complete|6 replacements were made"}));
    // The rows show the new text; the grid is not rebuilt.
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("KEttlE")});
    EXPECT_EQ(Grid()->GetCount(), 2);

    // An empty list: a gauge of range 1, no replacement.
    GetSearchFilter().Set(wxS("NOTHING MATCHES"), 0);
    List()->UpdateList();
    m_script->boxes.clear();
    FindAndReplace([](ReplaceDialog& dialog) {
        ReplaceAll(dialog, wxS("e"), 0, wxS("E"));
        EXPECT_EQ(dialog.m_progress->GetRange(), 1);
    });
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Complete|0 replacements were made"});

    CloseFrame();
    EXPECT_EQ(StoredProperty("KEttlE", "Comment"), "BluE lid, bluE handlE");
    EXPECT_EQ(StoredProperty("KEttlE", "Category"), "OthEr");
    EXPECT_EQ(StoredProperty("Toaster", "Category"), "Other");
    EXPECT_EQ(StoredProperty("Broken lamp", "Name"), "Broken lamp");
}

TEST_F(MainFrameReplaceTest, AFailedStoreIsShownAndTheDialogStaysUsable)
{
    Sql(FailingTrigger("item"));
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    FindAndReplace([this](ReplaceDialog& dialog) {
        ReplaceAll(dialog, wxS("t"), 1, wxS("T"));
        ASSERT_EQ(m_script->boxes.size(), 2u);
        EXPECT_EQ(m_script->boxes[1].caption, wxS("Database Error"));
        // The run stopped at the first item; the next run reports again.
        ReplaceAll(dialog, wxS("t"), 1, wxS("T"));
        EXPECT_EQ(m_script->boxes.size(), 3u);
    });
    for (const RecordedBox& box : m_script->boxes)
        EXPECT_NE(box.caption, wxS("Complete")) << "no summary";
    EXPECT_EQ(Stored("select count(*) from item_property where property_value = 'KeTTle';"), "0");
}

TEST_F(MainFrameReplaceTest, AnItemChangedElsewhereEndsTheRunAndTheWindowShowsWhatIsStored)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    SelectItem(wxS("Toaster"));
    RunAsOtherUser("update item_property set property_value = 'Kettle (other user)' where property_name = "
                   "'Name' and property_value = 'Kettle'");
    // Shared with the handler, which the kept dialog outlives the test with.
    const auto closed = std::make_shared<bool>(false);
    FindAndReplace([closed](ReplaceDialog& dialog) {
        dialog.Bind(wxEVT_CLOSE_WINDOW, [closed](wxCloseEvent& event) {
            *closed = true;
            event.Skip();
        });
        ReplaceAll(dialog, wxS("Blue"), 3, wxS("Green")); // the kettle's "Comment"
    });
    // Its items were stale: the dialog has closed itself.
    EXPECT_TRUE(*closed);
    EXPECT_EQ(Boxes(),
              (std::vector<std::string> {warning,
                                         "Changed by another user|This item was changed by "
                                         "another user after you opened it.\n\nThe window "
                                         "now shows the inventory as it is stored."}));
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Kitchen")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Kettle (other user)"), wxS("Toaster")}));
    EXPECT_EQ(SelectedName(), wxS("Toaster"));
    // As stored: the run left the kettle alone.
    EXPECT_EQ(Listed(wxS("Kettle (other user)"))->GetProperty(wxS("Comment")), wxS("Blue lid, blue handle"));

    // The reloaded items take the replacement.
    m_script->boxes.clear();
    FindAndReplace([](ReplaceDialog& dialog) { ReplaceAll(dialog, wxS("Blue"), 3, wxS("Green")); });
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Complete|1 replacement was made"});
    CloseFrame();
    EXPECT_EQ(StoredProperty("Kettle (other user)", "Comment"), "Green lid, blue handle");
}
