// The main window when another program changes the same database: a save,
// move or delete of what the other user changed is refused with the reason,
// nothing of the other user's work is lost, and the window shows the
// inventory as stored afterwards.
#include <string>

#include "BrowsingFixture.h"
#include "ItemDialog.h"

namespace {

using MainFrameSharedTest = BrowsingTest;

const std::string reload = "\n\nThe window now shows the inventory as it is stored.";

} // namespace

TEST_F(MainFrameSharedTest, AnItemChangedOrDeletedElsewhereIsNotOverwritten)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Kitchen")));
    SelectItem(wxS("Kettle"));
    RunAsOtherUser("update item_property set property_value = 'Kettle (other user)' where property_name = "
                   "'Name' and property_value = 'Kettle'");
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        dialog.m_nameText->SetValue(wxS("Kettle (mine)"));
        return int(wxID_OK);
    });
    m_browsing->EditItem();
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Changed by another user|This item was changed by another "
                                                 "user after you opened it."
                                                 + reload});
    // The window shows what the other user stored, the same location and
    // item still selected.
    EXPECT_EQ(Tree()->GetSelectedLocation(), Named(wxS("Kitchen")));
    EXPECT_EQ(Rows(), (std::vector<wxString> {wxS("Kettle (other user)"), wxS("Toaster")}));
    EXPECT_EQ(SelectedName(), wxS("Kettle (other user)"));

    // Deleted by the other user, then deleted here into the recycle bin.
    m_script->boxes.clear();
    SelectItem(wxS("Toaster"));
    RunAsOtherUser("delete from item where id = " + ItemNamed("Toaster"));
    Command(ID_DELETE);
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Changed by another user|This item was deleted by another "
                                                 "user after you opened it."
                                                 + reload});
    EXPECT_EQ(Rows(), std::vector<wxString> {wxS("Kettle (other user)")});
    EXPECT_EQ(Stored("select count(*) from item where id = " + ItemNamed("Toaster") + ";"), "0");
}

TEST_F(MainFrameSharedTest, NoItemIsAddedToALocationDeletedElsewhere)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Garage")));
    RunAsOtherUser("delete from location where name = 'Garage'");
    m_script->Expect<ItemDialog>([](ItemDialog& dialog) {
        dialog.m_nameText->SetValue(wxS("Ladder"));
        return int(wxID_OK);
    });
    Command(ID_ADD_ITEM);
    EXPECT_EQ(Boxes(), std::vector<std::string> {"Changed by another user|The location \"Garage\" was deleted "
                                                 "by another user. Nothing was stored."
                                                 + reload});
    EXPECT_EQ(Named(wxS("Garage")), nullptr);
    EXPECT_EQ(Tree()->GetSelectedLocation(), Tree()->GetLocation(Tree()->GetRootItem()));
    EXPECT_EQ(Stored("select count(*) from item i where not exists (select 1 from location l where l.id = "
                     "i.location_id);"),
              "0");
}
