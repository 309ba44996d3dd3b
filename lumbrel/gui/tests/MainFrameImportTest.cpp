// The import through the main window's menu, end to end: the file chooser,
// the location chooser over the window's own tree, the reading of a paged
// old inventory file, the line run with its progress dialog, the question
// that stores the records, and the window closing afterwards.
#include <string>

#include <wx/weakref.h>

#include "BrowsingFixture.h"
#include "Choosers.h"
#include "DbTesting.h"
#include "MoveDialogGUI.h"
// The writer of paged old inventory files that the import's own tests use.
#include "../../import/tests/IdbBuilder.h"

namespace {

class MainFrameImportTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        idb::Builder builder;
        builder.Add(idb::Location(9, "Attic"))
            .Add(idb::Category(1, " Tools "))
            .Add(idb::Item(4, idb::Fields().Number(0, 1).Number(1, 9).Text(9, "O'Neil").Amount(5, 12.5)));
        m_file = wxString::FromUTF8(m_folder.File("home.idb"));
        dbtesting::WriteFile(m_folder.File("home.idb"), builder.Build());
    }

    // Answers the location chooser: records its title and the location it
    // showed selected, then chooses `choice`.
    void ExpectChooser(const wxString& choice)
    {
        m_script->Expect<MoveDialogGUI>([this, choice](MoveDialogGUI& dialog) {
            LocationTree* tree = dialog.GetLocationTree();
            m_chooserTitle = dialog.GetTitle();
            m_preselected = tree->GetItemText(tree->GetSelection());
            for (wxTreeItemId node = tree->GetRootItem(); node.IsOk(); node = tree->GetNext(node))
                if (tree->GetItemText(node) == choice)
                    tree->SelectItem(node);
            return int(wxID_OK);
        });
    }

    dbtesting::TempFolder m_folder;
    wxString m_file;
    wxString m_chooserTitle;
    wxString m_preselected;
};

} // namespace

TEST_F(MainFrameImportTest, AnOldFileIsImportedThroughTheMenuAndTheWindowClosesAfterStoring)
{
    StartBrowsing();
    Tree()->SelectLocation(Named(wxS("Garage")));
    const std::string houseId = std::to_string(Named(wxS("House"))->GetId());

    // Declined at the end: nothing stored, the window stays.
    {
        ChooserAnswers files;
        files.Choose(m_file);
        ExpectChooser(wxS("House"));
        m_script->boxAnswers = {wxID_NO};
        Command(ID_IMPORT_QHI);
        EXPECT_TRUE(m_script->dialogs.empty());
        EXPECT_EQ(m_chooserTitle, wxS("Where to import data?"));
        EXPECT_EQ(m_preselected, wxS("Garage")) << "the selected location comes first";
        ASSERT_EQ(m_script->boxes.size(), 1u);
        EXPECT_EQ(m_script->boxes[0].caption, wxS("Import complete"));
        EXPECT_TRUE(m_script->boxes[0].message.StartsWith(wxS("6 of 6 data records successfully processed.")))
            << m_script->boxes[0].message;
        YieldFor();
        ASSERT_NE(wxTheApp->GetTopWindow(), nullptr);
    }

    // Stored: the window closes the way its close box does.
    wxWeakRef<wxWindow> frame(m_frame);
    ChooserAnswers files;
    files.Choose(m_file);
    ExpectChooser(wxS("House"));
    m_script->boxes.clear();
    m_script->boxAnswers = {wxID_YES};
    Command(ID_IMPORT_QHI);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(m_script->boxes[0].caption, wxS("Import complete"));
    EXPECT_EQ(Boxes()[1],
              "Database changes saved successfully|Lumbrel Manager will now close, please restart "
              "it to reload the database.");
    EXPECT_TRUE(YieldUntil([&] { return !frame; })) << "the window closes after storing";
    m_frame = nullptr;

    EXPECT_EQ(m_db->Value("select name || '/' || parent_id from location where id = -1;"),
              "Attic/" + houseId);
    EXPECT_EQ(m_db->Value("select location_id from item where id = -2;"), "-1");
    EXPECT_EQ(m_db->Value("select property_value from item_property where item_id = -2 and property_name = "
                          "'Name';"),
              "O'Neil");
    EXPECT_EQ(m_db->Value("select count(*) from category where name = 'Tools';"), "1");
    EXPECT_EQ(m_db->Value("select count(*) from item;"), "6") << "five of the fixture and one imported";
}
