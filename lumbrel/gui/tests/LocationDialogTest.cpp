/*
 * Opens a LocationDialog on a location held in memory and checks how edits reach that object and
 * the database. Open() builds the dialog, the tests change its fields, type tree or photos, and
 * Save() writes the result, which Stored() and LocationPhotos() read back by SQL. The photo dialog
 * is played by functions queued in a DialogScript, so an answer has to be queued before
 * PressPhotos(). The dialog works on a Location it is given by pointer, which therefore has to
 * outlive it.
 */
#include "LocationDialog.h"

#include "Choosers.h"
#include "EditingFixture.h"
#include "ItemDialog.h"
#include "PhotoEntry.h"
#include "ToolkitInput.h"

#include <wx/imaglist.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace {

class LocationDialogTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Adds a location of type 3 below location 12. It has to be inserted before Load(), so
        // that FindLocation(13) can find it in memory.
        Exec("insert into location (id, type_id, name, parent_id, location_description) values "
             "(13, 3, 'Shelf', 12, 'left wall')");
        Load();
        m_picture = wxString::FromUTF8(m_folder.File("room.png"));
        ASSERT_TRUE(SolidImage(120, 90, 10, 90, 10).SaveFile(m_picture, wxBITMAP_TYPE_PNG));
    }

    void TearDown() override
    {
        // Destroyed before the base fixture is torn down, while the location it was opened on
        // still exists.
        m_dialog.reset();
        YieldFor(2);
        EditingTest::TearDown();
    }

    LocationDialog& Open(Location* location)
    {
        m_dialog = std::make_unique<LocationDialog>(nullptr, location);
        return *m_dialog;
    }

    // The text of the selected type, empty when none is.
    wxString SelectedType() const
    {
        const wxTreeItemId selected = m_dialog->m_typeTree->GetSelection();
        // A selected root counts as no selection, because it is not a type.
        if (!selected.IsOk() || selected == m_dialog->m_typeTree->GetRootItem())
            return wxString();
        return m_dialog->m_typeTree->GetItemText(selected);
    }

    // Looks only at the direct children of the root. A text that matches none of them leaves the
    // selection as it was, without any failure.
    void ChooseType(const wxString& text)
    {
        wxTreeItemIdValue cookie;
        const wxTreeItemId root = m_dialog->m_typeTree->GetRootItem();
        for (wxTreeItemId child = m_dialog->m_typeTree->GetFirstChild(root, cookie); child.IsOk();
             child = m_dialog->m_typeTree->GetNextChild(root, cookie))
            if (m_dialog->m_typeTree->GetItemText(child) == text)
                m_dialog->m_typeTree->SelectItem(child);
    }

    // Calls the handler directly and returns once the photo dialog has been answered.
    void PressPhotos()
    {
        wxCommandEvent event(wxEVT_BUTTON, LocationDialogGUI::ID_PHOTOS);
        m_dialog->OnPhotos(event);
    }

    // A photo dialog answer that adds one picture and confirms.
    std::function<int(ItemDialog&)> AddOnePhoto()
    {
        // The returned function uses the fixture's picture path through this, so it may only run
        // while the fixture exists. The file chooser's answer is set up before OnAddPhoto() asks
        // for it.
        return [this](ItemDialog& photos) {
            ChooserAnswers answers;
            answers.Choose(m_picture);
            wxCommandEvent event(wxEVT_BUTTON);
            photos.OnAddPhoto(event);
            return int(wxID_OK);
        };
    }

    // The cast lets numbers and texts be compared alike as strings: type_id 3 comes back as "3".
    static std::string Stored(int id, const std::string& column)
    {
        return QueryText("select cast(" + column
                         + " as varchar(2000)) from location where id = " + std::to_string(id));
    }

    // Rows without an item are the location's own photos; those of items are left out.
    int LocationPhotos(int id)
    {
        return Rows("item_image where item_id is null and location_id = " + std::to_string(id));
    }

    std::unique_ptr<LocationDialog> m_dialog;
    dbtesting::TempFolder m_folder;
    wxString m_picture;
};

} // namespace

TEST_F(LocationDialogTest, ShowsTheLocationAndItsTypeAmongTheOffered)
{
    Location* shelf = FindLocation(13);
    LocationDialog& dialog = Open(shelf);
    EXPECT_EQ(dialog.GetTitle(), wxS("Location properties"));
    EXPECT_EQ(dialog.GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("Shelf"));
    EXPECT_EQ(dialog.m_descriptionText->GetValue(), wxS("left wall"));
    EXPECT_EQ(SelectedType(), wxS("Box"));

    const wxTreeItemId root = dialog.m_typeTree->GetRootItem();
    EXPECT_EQ(dialog.m_typeTree->GetItemText(root), wxS("ROOT"));
    // With false, only direct children are counted, not deeper levels.
    ASSERT_EQ(dialog.m_typeTree->GetChildrenCount(root, false), 4u);
    wxTreeItemIdValue cookie;
    int type = 0;
    for (const char* name : {"Building", "Room", "Box", "Other"}) {
        const wxTreeItemId child = type == 0 ? dialog.m_typeTree->GetFirstChild(root, cookie)
                                             : dialog.m_typeTree->GetNextChild(root, cookie);
        // Raised before the image check, so type numbers start at 1: Building has image 1, Room 2,
        // Box 3 and Other 4.
        ++type;
        EXPECT_EQ(dialog.m_typeTree->GetItemText(child), wxString::FromUTF8(name));
        EXPECT_EQ(dialog.m_typeTree->GetItemImage(child), type);
    }
    ASSERT_NE(dialog.m_typeTree->GetImageList(), nullptr);
    EXPECT_EQ(dialog.m_typeTree->GetImageList()->GetImageCount(), 6);

    // Saving without an edit must leave the type and description as they were.
    dialog.Save();
    EXPECT_EQ(Stored(13, "type_id"), "3");
    EXPECT_EQ(Stored(13, "location_description"), "left wall");
}

TEST_F(LocationDialogTest, TheRecycleBinKeepsItsTypeUntilAnotherIsChosen)
{
    Location* bin = FindLocation(1);
    ASSERT_EQ(bin->GetType(), RecycleBinType);
    LocationDialog& dialog = Open(bin);
    // The bin's type 5 is not among the four offered, so nothing is selected. Save() must take
    // that as "keep the type", not as a type of its own.
    EXPECT_EQ(SelectedType(), wxS(""));
    dialog.Save();
    EXPECT_EQ(bin->GetType(), RecycleBinType);
    EXPECT_EQ(Stored(1, "type_id"), "5");

    ChooseType(wxS("Room"));
    dialog.m_nameText->SetValue(wxEmptyString); // no check: an empty name is stored
    dialog.Save();
    EXPECT_EQ(bin->GetType(), 2);
    EXPECT_EQ(Stored(1, "type_id"), "2");
    EXPECT_EQ(Stored(1, "name"), "");
}

TEST_F(LocationDialogTest, ANewLocationIsStoredBeforeItsPhotos)
{
    Location* house = FindLocation(10);
    // Type 1 appears as Building below. The location is not in the database yet and gets its id
    // only in Save(), which the photo's row needs for its location_id.
    auto fresh = std::make_unique<Location>(1, wxS("New Location"), 0, house, wxString());
    LocationDialog& dialog = Open(fresh.get());
    EXPECT_EQ(dialog.m_nameText->GetValue(), wxS("New Location"));
    EXPECT_EQ(dialog.m_descriptionText->GetValue(), wxS(""));
    EXPECT_EQ(SelectedType(), wxS("Building"));

    DialogScript script;
    script.Expect<ItemDialog>([&](ItemDialog& photos) {
        EXPECT_EQ(photos.GetTitle(), wxS("New Location - photos"));
        EXPECT_EQ(photos.GetParent(), &dialog);
        // AddOnePhoto() returns a function; it is called here so that the title and parent can be
        // checked first.
        return AddOnePhoto()(photos);
    });
    dialog.m_nameText->SetValue(wxS("Attic"));
    PressPhotos();
    // After OK the photo dialog stays alive, holding the added picture until Save() stores it.
    ASSERT_NE(dialog.GetPhotoDialog(), nullptr);
    dialog.Save();
    ASSERT_NE(fresh->GetId(), 0);
    EXPECT_EQ(Stored(fresh->GetId(), "name"), "Attic");
    EXPECT_EQ(Stored(fresh->GetId(), "parent_id"), "10");
    EXPECT_EQ(LocationPhotos(fresh->GetId()), 1);
    EXPECT_EQ(fresh->GetPhotoCount(), 1);
    // fresh is a local and dies at the end of this body, before TearDown() runs. The dialog has to
    // go first or it would be left with a dangling pointer.
    m_dialog.reset();
}

TEST_F(LocationDialogTest, ConfirmedPhotosWaitForSave)
{
    Location* kitchen = FindLocation(11);
    {
        // OK in the photo dialog, then Cancel in the location dialog.
        Open(kitchen);
        DialogScript script;
        script.Expect<ItemDialog>(AddOnePhoto());
        PressPhotos();
        m_dialog.reset();
        // The location dialog was destroyed without Save(), so the confirmed photo never reached
        // the database.
        EXPECT_EQ(LocationPhotos(11), 0);
    }

    // OK, then the photos again and Cancel: the photo changes are dropped.
    LocationDialog& dialog = Open(kitchen);
    DialogScript script;
    // Answers are used in the order they are queued: the first PressPhotos() adds a picture, the
    // second cancels.
    script.Expect<ItemDialog>(AddOnePhoto());
    script.Expect<ItemDialog>([](ItemDialog& photos) {
        EXPECT_EQ(photos.GetPhotos().size(), 1u); // the same dialog, as it was left
        return int(wxID_CANCEL);
    });
    dialog.m_nameText->SetValue(wxS("Scullery"));
    PressPhotos();
    ItemDialog* kept = dialog.GetPhotoDialog();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetTitle(), wxS("Kitchen - photos")); // the stored name, not the edited one
    PressPhotos();
    // Cancel discards the kept dialog together with the photo confirmed earlier, so the following
    // Save() writes only the name.
    EXPECT_EQ(dialog.GetPhotoDialog(), nullptr);
    dialog.Save();
    EXPECT_EQ(Stored(11, "name"), "Scullery");
    EXPECT_EQ(LocationPhotos(11), 0);

    // Confirmed and saved: the photo is the location's.
    script.Expect<ItemDialog>(AddOnePhoto());
    PressPhotos();
    dialog.Save();
    EXPECT_EQ(LocationPhotos(11), 1);
    // Each queued answer was used, so the photo dialog opened as often as expected.
    EXPECT_TRUE(script.dialogs.empty());
}

TEST_F(LocationDialogTest, AFailedSaveLeavesTheStoredValuesInMemory)
{
    Exec("create exception e_test 'injected failure'");
    Exec("create trigger location_fail for location before update as begin exception e_test; end");
    Location* shelf = FindLocation(13);
    // Copies taken before the edits, to compare the object with after the failed save.
    const wxString name = shelf->GetName();
    const wxString description = shelf->GetDescription();
    const int type = shelf->GetType();
    LocationDialog& dialog = Open(shelf);
    dialog.m_nameText->SetValue(wxS("Top shelf"));
    dialog.m_descriptionText->SetValue(wxS("moved"));
    ChooseType(wxS("Other"));
    // The database error leaves Save() as an exception. By then the object must not have taken
    // over any of the edited values.
    EXPECT_THROW(dialog.Save(), DBC::Exception);
    EXPECT_EQ(shelf->GetName(), name);
    EXPECT_EQ(shelf->GetDescription(), description);
    EXPECT_EQ(shelf->GetType(), type);
    EXPECT_EQ(Stored(13, "name"), "Shelf");
}

TEST_F(LocationDialogTest, TextsLongerThanTheirColumnsAreRefusedBeforeSaving)
{
    Location* shelf = FindLocation(13);
    LocationDialog& dialog = Open(shelf);
    struct Case {
        wxTextCtrl* text;
        size_t limit;
        const char* message;
    };
    const Case cases[] = {
        {dialog.m_nameText, 200, "Location name is too long: it may hold at most 200 characters."},
        {dialog.m_descriptionText, 2000, "Description is too long: it may hold at most 2000 characters."},
    };
    for (const Case& c : cases) {
        // Typing stops at the limit.
        c.text->ChangeValue(wxString(c.limit - 1, wxS('a')));
        // One place is free, so "b" is accepted and "c" is refused.
        EXPECT_EQ(TypeText(c.text, wxS("bc")), 1u);
        EXPECT_EQ(c.text->GetValue().length(), c.limit);
        // Text that arrives otherwise (a middle-click paste, a drop) is cut
        // to what fits, where it was put.
        c.text->ChangeValue(wxS("ab") + wxString(c.limit - 4, wxS('a')));
        // For the name, 198 of 200 characters are in use. Inserting "xyz" after the first one
        // would make 201, so "z" is dropped and the text starts with "axyb".
        c.text->SetInsertionPoint(1);
        InsertAsTheToolkitDoes(c.text, wxS("xyz"));
        // Pending events are processed before the length is checked, so that any work the
        // insertion left queued is done.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(c.text->GetValue().length(), c.limit);
        EXPECT_TRUE(c.text->GetValue().StartsWith(wxS("axyb"))) << c.text->GetValue().Left(8);
        // What the program puts in is kept whole.
        c.text->WriteText(wxS("xyz"));
        // The text was full, so all three characters go over the limit: 203 for the name.
        EXPECT_EQ(c.text->GetValue().length(), c.limit + 3);
        // A value the program set longer than the column is refused on OK.
        c.text->ChangeValue(wxString(c.limit + 1, wxS('a')));
        // A new script for each field, so exactly one box is expected each time.
        DialogScript script;
        EXPECT_FALSE(dialog.Validate());
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message, wxString::FromUTF8(c.message));
        EXPECT_EQ(script.boxes[0].caption, wxS("Error"));
        // Makes this field valid again; otherwise it would still be refused when the next field
        // and the final Validate() are checked.
        c.text->ChangeValue(wxS("x"));
    }
    DialogScript none;
    EXPECT_TRUE(dialog.Validate());
    EXPECT_TRUE(none.boxes.empty());
    // Validate() only checks: none of the edits above has reached the database.
    EXPECT_EQ(Stored(13, "name"), "Shelf");
}
