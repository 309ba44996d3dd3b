/*
 * Checks how the item dialog shows, adds, removes, rotates, crops and exports photos, and when
 * these changes reach the database. The fixture stores three photos of different sizes for item
 * 12, so that a size alone tells which photo is meant. Handlers run directly, with scripted
 * answers for file choosers and message boxes. Changes stay in the dialog until the confirm
 * sequence of UpdateItem, SaveItem and StoreNewPhotos. An edited photo loses its number, shown as
 * -1, and is stored as a new row, so the tests expect it after the untouched ones.
 */
#include "ItemDialog.h"

#include "Choosers.h"
#include "EditingFixture.h"
#include "ImagePanel.h"
#include "MemoryThumbnail.h"
#include "PhotoEntry.h"
#include "PhotoStore.h"
#include "ThumbGridCtrl.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/palette.h>

#include <cstring>

namespace {

// Keeps what the libraries log while it lives.
class LogCapture : public wxLog {
public:
    // SetActiveTarget installs this object and returns the target it replaces, which is kept for
    // the destructor.
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    // The old target must be back before this object is gone, or later log calls would go to a
    // dead object.
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }
    wxString All() const { return m_text; }

protected:
    // Takes messages of every level alike and puts each on its own line.
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { m_text += message + wxS("\n"); }

private:
    wxLog* m_previous;
    wxString m_text;
};

// Gives each test an owner with three stored photos, along with helpers that play the user's part
// in the photo page. Most helpers work on m_dialog, so Open has to come first.
class ItemPhotosTest : public EditingTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because storing the photos needs its database connection.
        EditingTest::SetUp();
        // Drill's three photos, told apart by their sizes.
        for (const wxImage& picture :
             {SolidImage(64, 48, 200, 0, 0), SolidImage(48, 64, 0, 200, 0), SolidImage(100, 50, 0, 0, 200)})
            m_stored.push_back(
                StorePhoto(GetDatabaseConnection(), 12, picture, MakeThumbnail(picture), false));
        // Loading comes after storing, so that the items in memory know of the three photos.
        Load();
    }

    void TearDown() override
    {
        // Null when a test keeps its dialog on the stack. The yield afterwards lets a postponed
        // deletion finish while the fixture's database is still there.
        if (m_dialog)
            m_dialog->Destroy();
        YieldFor(2);
        EditingTest::TearDown();
    }

    ItemDialog& Open(Item* item)
    {
        m_dialog = new ItemDialog(nullptr, false);
        m_dialog->SetItem(item);
        return *m_dialog;
    }

    // Follows the order of a confirmed dialog but doesn't reload the model. Tests can therefore
    // check that the owner in memory was brought up to date by the storing itself.
    void Confirm(Item* item)
    {
        m_dialog->UpdateItem();
        SaveItem(Db(), item);
        m_dialog->StoreNewPhotos();
    }

    wxString WritePicture(const wxString& name, const wxImage& picture, wxBitmapType type = wxBITMAP_TYPE_PNG)
    {
        const wxString path = wxString::FromUTF8(m_folder.File(std::string(name.utf8_str())));
        // A separate object, so that setting a palette for GIF leaves the caller's picture alone.
        wxImage written = picture;
        // The GIF writer takes only pictures with a palette: the fixtures
        // are of one colour, which is the whole palette.  (wxQuantize would
        // make one, but writes into memory it has freed.)
        if (type == wxBITMAP_TYPE_GIF) {
            unsigned char red = picture.GetRed(0, 0), green = picture.GetGreen(0, 0), blue = picture.GetBlue(0, 0);
            written.SetPalette(wxPalette(1, &red, &green, &blue));
        }
        // A non-fatal check, because the fatal ones of the test library can be used only in
        // functions that return nothing.
        EXPECT_TRUE(written.SaveFile(path, type)) << name;
        return path;
    }

    // Runs the add handler on a chosen file.
    void AddPhoto(const wxString& path)
    {
        // The answer has to be in place before the handler asks for a file. An empty queue
        // afterwards proves that the chooser was opened.
        ChooserAnswers answers;
        answers.Choose(path);
        wxCommandEvent event(wxEVT_BUTTON, ItemDialogGUI::ID_ADD_PHOTO);
        m_dialog->OnAddPhoto(event);
        EXPECT_TRUE(answers.answers.empty());
    }

    // Calls a handler directly, whatever the state of its button.
    void Press(void (ItemDialog::*handler)(wxCommandEvent&))
    {
        wxCommandEvent event(wxEVT_BUTTON);
        (m_dialog->*handler)(event);
    }

    // Runs the save handler on a chosen target; the boxes it showed.
    std::vector<RecordedBox> ExportTo(const std::string& path)
    {
        // Both helpers live only for this call, so the recorded boxes are returned by value.
        ChooserAnswers answers;
        answers.Choose(wxString::FromUTF8(path));
        DialogScript script;
        Press(&ItemDialog::OnExportPhoto);
        return script.boxes;
    }

    // Selects a thumbnail as a click would.
    void SelectThumbnail(int index)
    {
        m_dialog->m_thumbnails->DeselectAll();
        m_dialog->m_thumbnails->Select(index);
        // The dialog is told of the new selection by an event made by hand, which leads it to load
        // the matching picture into the view.
        ThumbGridEvent event(wxEVT_THUMBGRID_ITEM_SELECTED, ItemDialogGUI::ID_THUMBNAILS);
        event.SetIndex(index);
        m_dialog->ProcessWindowEvent(event);
    }

    bool Enabled(wxWindow* window)
    {
        // Forces the update events that otherwise wait for idle time, so the state belongs to the
        // current selection.
        m_dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return window->IsEnabled();
    }

    // Reads the numbers straight from the table in a transaction of its own, past the dialog and
    // the model. Sorted ascending, they can be compared with m_stored, and new rows come last.
    std::vector<int> StoredNumbers(int itemId)
    {
        std::vector<int> numbers;
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        DBC::Statement st = DBC::StatementFactory(Db(), transaction);
        st->Prepare("select image_number from item_image where item_id = " + std::to_string(itemId)
                    + " order by image_number");
        st->Execute();
        while (st->Fetch()) {
            int32_t number = 0;
            st->Get(1, number);
            numbers.push_back(number);
        }
        return numbers;
    }

    static wxSize StoredSize(int number) { return LoadPhoto(GetDatabaseConnection(), number).GetSize(); }

    // A number that the item doesn't have gives the default size of zero by zero, which matches no
    // expected thumbnail.
    static wxSize StoredThumbnailSize(int itemId, int number)
    {
        ThumbnailArray thumbnails;
        ReadThumbnails(GetDatabaseConnection(), thumbnails, itemId, false);
        for (const ThumbnailEntry& entry : thumbnails)
            if (entry.imageNumber == number)
                return entry.thumbnail.GetSize();
        return wxSize();
    }

    // Positions without a thumbnail are skipped, so a gap in the owner's data shows up as a
    // shorter list.
    static std::vector<int> OwnerNumbers(ImageContainer& owner)
    {
        std::vector<int> numbers;
        for (int i = 0; i < owner.GetPhotoCount(); ++i)
            if (const ThumbnailEntry* entry = owner.GetThumbnail(i))
                numbers.push_back(entry->imageNumber);
        return numbers;
    }

    dbtesting::TempFolder m_folder;
    // Numbers of the drill's photos in the order they were stored, which the tests also expect to
    // be ascending.
    std::vector<int> m_stored;
    ItemDialog* m_dialog = nullptr;
};

} // namespace

TEST_F(ItemPhotosTest, TheStripShowsTheOwnersPhotosWithTheFirstSelected)
{
    ItemDialog& dialog = Open(FindItem(12));
    ASSERT_EQ(dialog.m_thumbnails->GetCount(), 3);
    EXPECT_EQ(dialog.m_thumbnails->GetSelection(), 0);
    EXPECT_EQ(dialog.m_imagePanel->GetImage().GetSize(), wxSize(64, 48));
    ASSERT_EQ(dialog.GetPhotos().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* thumbnail = dynamic_cast<MemoryThumbnail*>(dialog.m_thumbnails->GetItem(int(i)));
        ASSERT_NE(thumbnail, nullptr);
        // The thumbnail refers to the very entry the dialog holds at the same position, not to a
        // copy. The strip and the photo list must therefore keep the same order.
        EXPECT_EQ(thumbnail->GetPhoto(), dialog.GetPhotos()[i].get());
        EXPECT_EQ(dialog.GetPhotos()[i]->imageNumber, m_stored[i]);
    }
    for (wxWindow* button : {dialog.m_removePhotoButton, dialog.m_rotateButton, dialog.m_exportPhotoButton})
        EXPECT_TRUE(Enabled(button));
    EXPECT_FALSE(Enabled(dialog.m_cropButton)); // no rectangle yet

    SelectThumbnail(2);
    EXPECT_EQ(dialog.m_imagePanel->GetImage().GetSize(), wxSize(100, 50));
    dialog.m_thumbnails->DeselectAll();
    ThumbGridEvent none(wxEVT_THUMBGRID_ITEM_SELECTED, ItemDialogGUI::ID_THUMBNAILS);
    // An event without an index after everything was deselected: the view has to be emptied and
    // the buttons that need a photo switched off.
    dialog.ProcessWindowEvent(none);
    EXPECT_FALSE(dialog.m_imagePanel->GetImage().IsOk());
    EXPECT_FALSE(Enabled(dialog.m_removePhotoButton));
}

TEST_F(ItemPhotosTest, APhotoCountWithoutRowsIsReported)
{
    Item* drill = FindItem(12);
    // The count is set by hand and no longer fits what was loaded. The lookup fails at index 0
    // already, so the box names that image and the strip stays empty.
    drill->SetPhotoCount(4);
    DialogScript script;
    Open(drill);
    ASSERT_FALSE(script.boxes.empty());
    EXPECT_EQ(script.boxes[0].message, wxS("count returned 4, but image 0 not loaded"));
    EXPECT_EQ(script.boxes[0].caption, wxS("Unexpected error"));
    // Only the two named flags are compared, so further style bits don't matter.
    EXPECT_EQ(script.boxes[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(m_dialog->m_thumbnails->GetCount(), 0);
}

TEST_F(ItemPhotosTest, AStoredPhotoWithoutAPictureOpensAndCanBeRemoved)
{
    // The row and its number remain, only the picture is gone.
    Exec("update item_image set image = null where image_number = " + std::to_string(m_stored[1]));
    Item* drill = FindItem(12);
    ItemDialog& dialog = Open(drill);
    ASSERT_EQ(dialog.m_thumbnails->GetCount(), 3);
    SelectThumbnail(1);
    EXPECT_FALSE(dialog.m_imagePanel->GetImage().IsOk());
    Press(&ItemDialog::OnRotatePhoto); // nothing to turn
    // A real rotation would have reset the number to -1. The unchanged number shows that the photo
    // isn't marked for storing again.
    EXPECT_EQ(dialog.GetPhotos()[1]->imageNumber, m_stored[1]);
    const std::vector<RecordedBox> boxes = ExportTo(m_folder.File("none.jpg"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, wxS("Saving failed."));
    Press(&ItemDialog::OnRemovePhoto);
    Confirm(drill);
    // Removal goes by the photo's number, so it works without a picture: the middle row is gone
    // and the other two are left.
    EXPECT_EQ(StoredNumbers(12), (std::vector<int> {m_stored[0], m_stored[2]}));
}

TEST_F(ItemPhotosTest, ALargePictureMayBeReducedToFitTheRecommendedSize)
{
    const wxString large = WritePicture(wxS("large.png"), QuadrantImage(3200, 1200));
    Item* drill = FindItem(12);
    ItemDialog& dialog = Open(drill);
    DialogScript script;
    // The same file is added twice. The first time the reduction is accepted, the second time it
    // is declined.
    script.boxAnswers = {wxID_YES, wxID_NO};
    AddPhoto(large);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(
        script.boxes[0].message,
        wxS("Size of this image is larger than recommended. If you agree, image will be resized to 800x600 "
            "pixels to save disk space and enable faster access.\n\nResize the image?"));
    EXPECT_EQ(script.boxes[0].caption, wxS("Large image file"));
    EXPECT_EQ(script.boxes[0].style & (wxYES_NO | wxICON_INFORMATION), wxYES_NO | wxICON_INFORMATION);
    AddPhoto(large);
    ASSERT_EQ(script.boxes.size(), 2u);

    ASSERT_EQ(dialog.m_thumbnails->GetCount(), 5);
    EXPECT_EQ(dialog.m_thumbnails->GetSelection(), 4); // the last one added
    EXPECT_EQ(dialog.m_imagePanel->GetImage().GetSize(), wxSize(3200, 1200));
    // The picture must fit 800 by 600 with its shape kept: 800/3200 is 0.25 and 600/1200 is 0.5,
    // so the smaller factor gives 800 by 300.
    EXPECT_EQ(dialog.GetPhotos()[3]->image.GetSize(), wxSize(800, 300));
    // A photo that isn't in the database yet has the number -1.
    EXPECT_EQ(dialog.GetPhotos()[3]->imageNumber, -1);

    Confirm(drill);
    const std::vector<int> numbers = StoredNumbers(12);
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(StoredSize(numbers[3]), wxSize(800, 300));
    // The thumbnail has the same shape: 128/800 is 0.16, and 300 times 0.16 is 48.
    EXPECT_EQ(StoredThumbnailSize(12, numbers[3]), wxSize(128, 48));
    EXPECT_EQ(StoredSize(numbers[4]), wxSize(3200, 1200));
    // The owner has taken over the new database numbers without a reload.
    EXPECT_EQ(OwnerNumbers(*drill), numbers);
    EXPECT_EQ(drill->GetPhotoCount(), 5);
}

TEST_F(ItemPhotosTest, PicturesOfEveryFormatGetThumbnailsByTheRule)
{
    struct Case {
        const char* name;
        wxBitmapType type;
        wxSize size, thumbnail;
    };
    // Thumbnails fit a square of 128 and are never enlarged, so 40 by 100 stays as it is. For 1024
    // by 768 the factor is 0.125, giving 128 by 96. For 700 by 2 the height would be about 0.37,
    // and it is kept at 1 so that a picture remains.
    const Case cases[] = {
        {"fits.bmp", wxBITMAP_TYPE_BMP, {800, 600}, {128, 96}},
        {"wide.jpg", wxBITMAP_TYPE_JPEG, {1024, 768}, {128, 96}},
        {"square.gif", wxBITMAP_TYPE_GIF, {128, 128}, {128, 128}},
        {"small.tif", wxBITMAP_TYPE_TIFF, {40, 100}, {40, 100}},
        {"thin.png", wxBITMAP_TYPE_PNG, {700, 2}, {128, 1}},
    };
    Item* lamp = FindItem(7);
    ItemDialog& dialog = Open(lamp);
    DialogScript script;
    // Declines the offer to reduce, so the large picture keeps its 1024 by 768 pixels for the size
    // check below.
    script.defaultBoxAnswer = wxID_NO;
    for (const Case& c : cases)
        AddPhoto(
            WritePicture(wxString::FromUTF8(c.name), SolidImage(c.size.x, c.size.y, 90, 90, 90), c.type));
    // The first case is exactly 800 by 600 and raises no question, so the limit itself is still
    // allowed.
    EXPECT_EQ(script.boxes.size(), 1u); // only 1024 by 768 exceeds 800 by 600
    ASSERT_EQ(dialog.GetPhotos().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(dialog.GetPhotos()[i]->image.GetSize(), cases[i].size) << cases[i].name;
        EXPECT_EQ(dialog.GetPhotos()[i]->thumbnail.GetSize(), cases[i].thumbnail) << cases[i].name;
    }
    Confirm(lamp);
    const std::vector<int> numbers = StoredNumbers(7);
    ASSERT_EQ(numbers.size(), std::size(cases));
    EXPECT_EQ(StoredThumbnailSize(7, numbers[1]), wxSize(128, 96));
    // The chooser was asked as the program asks it.
    ChooserAnswers answers;
    // The chooser is cancelled here, since only the way it was called is of interest.
    answers.Cancel();
    wxCommandEvent event(wxEVT_BUTTON);
    dialog.OnAddPhoto(event);
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(answers.calls[0].message, wxS("Select photo file"));
    EXPECT_EQ(answers.calls[0].wildcard,
              wxS("Image files|*.bmp;*.gif;*.jpeg;*.jpg;*.png;*.tiff|All files (*.*)|*.*"));
    EXPECT_EQ(answers.calls[0].flags, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    EXPECT_EQ(answers.calls[0].parent, &dialog);
}

TEST_F(ItemPhotosTest, AFileThatIsNoPictureIsRefused)
{
    const std::string path = m_folder.File("letter.jpg");
    dbtesting::WriteFile(path, "Dear photo,\nthis is no picture.\n");
    ItemDialog& dialog = Open(FindItem(12));
    // Catches the image library's complaint, so the test can tell it from a message box of the
    // dialog, of which there must be none.
    LogCapture log;
    DialogScript script;
    AddPhoto(wxString::FromUTF8(path));
    EXPECT_EQ(dialog.GetPhotos().size(), 3u);
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 3);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_FALSE(log.All().empty());                                      // the image library's own report
    EXPECT_EQ(wxFileName::GetCwd(), wxString::FromUTF8(m_folder.Path())); // the chooser's folder
}

TEST_F(ItemPhotosTest, RemovalsReachTheDatabaseOnlyOnConfirmation)
{
    Item* drill = FindItem(12);
    ItemDialog& dialog = Open(drill);
    // A newly added photo is selected at once, so the removal that follows takes this one.
    AddPhoto(WritePicture(wxS("new.png"), SolidImage(30, 30, 1, 2, 3)));
    Press(&ItemDialog::OnRemovePhoto); // added in this run: nothing to delete
    EXPECT_FALSE(dialog.m_imagePanel->GetImage().IsOk());
    EXPECT_EQ(dialog.m_thumbnails->GetSelection(), -1);
    // After the first photo is removed the others move up, so index 1 below is the third stored
    // photo, the one of 100 by 50.
    SelectThumbnail(0);
    Press(&ItemDialog::OnRemovePhoto);
    SelectThumbnail(1);
    Press(&ItemDialog::OnRotatePhoto);
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 2);

    // Cancel: nothing happened.
    dialog.SetItem(nullptr);
    EXPECT_EQ(StoredNumbers(12), m_stored);
    // Attaching again brings back all three photos, and the third has its unturned size.
    dialog.SetItem(drill);
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 3);
    EXPECT_EQ(dialog.GetPhotos()[2]->image.GetSize(), wxSize(100, 50));

    SelectThumbnail(0);
    Press(&ItemDialog::OnRemovePhoto);
    Confirm(drill);
    EXPECT_EQ(StoredNumbers(12), (std::vector<int> {m_stored[1], m_stored[2]}));
    EXPECT_EQ(OwnerNumbers(*drill), (std::vector<int> {m_stored[1], m_stored[2]}));
}

TEST_F(ItemPhotosTest, ARotatedPhotoIsStoredAnewAfterTheOthers)
{
    Item* drill = FindItem(12);
    ItemDialog& dialog = Open(drill);
    // A deep copy, because plain copies of an image share their pixels.
    const wxImage original = dialog.GetPhotos()[0]->image.Copy();
    for (int turn = 1; turn <= 4; ++turn) {
        Press(&ItemDialog::OnRotatePhoto);
        // Each press is a quarter turn, so width and height are swapped after an odd number of
        // turns.
        EXPECT_EQ(dialog.GetPhotos()[0]->image.GetSize(), turn % 2 ? wxSize(48, 64) : wxSize(64, 48));
    }
    const wxImage& turned = dialog.GetPhotos()[0]->image;
    ASSERT_EQ(turned.GetSize(), original.GetSize());
    // Four quarter turns must restore every byte: 64 by 48 pixels with three colour bytes each.
    // Repeated turning thus loses nothing in memory.
    EXPECT_EQ(0, std::memcmp(turned.GetData(), original.GetData(), 64 * 48 * 3));
    EXPECT_EQ(dialog.GetPhotos()[0]->imageNumber, -1);
    auto* thumbnail = dynamic_cast<MemoryThumbnail*>(dialog.m_thumbnails->GetItem(0));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetBitmap().GetSize(), wxSize(64, 48));

    Press(&ItemDialog::OnRotatePhoto); // once more: stored turned
    Confirm(drill);
    const std::vector<int> numbers = StoredNumbers(12);
    ASSERT_EQ(numbers.size(), 3u);
    // The turned photo was the first. Its old row is deleted and a new one inserted, so the two
    // untouched photos move to the front.
    EXPECT_EQ(numbers[0], m_stored[1]);
    EXPECT_EQ(numbers[1], m_stored[2]);
    EXPECT_GT(numbers[2], m_stored[2]); // the old number is gone, a new one exists
    EXPECT_EQ(StoredSize(numbers[2]), wxSize(48, 64));
    EXPECT_EQ(OwnerNumbers(*drill), numbers);
}

TEST_F(ItemPhotosTest, AReplacedPhotoSurvivesAFailedStore)
{
    // The exception is created first because the trigger refers to it by name. From then on each
    // insert into the photo table fails.
    Exec("create exception e_test 'injected failure'");
    Exec("create trigger image_fail for item_image before insert as begin exception e_test; end");
    Item* drill = FindItem(12);
    Open(drill);
    Press(&ItemDialog::OnRotatePhoto);
    // The confirm steps are written out so that the expected exception is tied to the last one.
    // The first two have to succeed.
    m_dialog->UpdateItem();
    SaveItem(Db(), drill);
    EXPECT_THROW(m_dialog->StoreNewPhotos(), DBC::Exception);
    // The replaced photo may disappear only together with a successful insert. As the insert
    // fails, the database and the owner must both keep the old numbers.
    EXPECT_EQ(StoredNumbers(12), m_stored); // the original is still there
    EXPECT_EQ(OwnerNumbers(*drill), m_stored);
}

TEST_F(ItemPhotosTest, CropTakesThePartUnderTheRectangle)
{
    Item* drill = FindItem(12);
    ItemDialog& dialog = Open(drill);
    int paints = 0;
    dialog.m_imagePanel->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        // Passes the event on, so the panel still paints itself while the test merely counts.
        event.Skip();
    });
    dialog.m_notebook->SetSelection(1);
    dialog.Show();
    // The drag needs a painted view at scale 1, where one pixel on the screen is one pixel of the
    // photo and the expected crop size can be read off the mouse positions.
    ASSERT_TRUE(YieldUntil([&] { return paints > 0 && dialog.m_imagePanel->GetScale() == 1.0; }));
    EXPECT_FALSE(Enabled(dialog.m_cropButton));

    // The 64 by 48 photo lies centred in the view: drag over its middle.
    const wxPoint origin = dialog.m_imagePanel->GetOffset();
    // Takes positions relative to the photo's top left corner and adds its offset in the view. The
    // button state is set by hand, as an event made in code doesn't carry it.
    const auto mouse = [&](wxEventType type, int x, int y, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(origin + wxPoint(x, y));
        event.m_leftDown = down;
        dialog.m_imagePanel->ProcessWindowEvent(event);
    };
    // Dragging from (10, 8) to (40, 30) marks 30 by 22 pixels, the size expected after cropping.
    mouse(wxEVT_LEFT_DOWN, 10, 8, true);
    mouse(wxEVT_MOTION, 40, 30, true);
    mouse(wxEVT_LEFT_UP, 40, 30, false);
    const int before = paints;
    // Waits for a paint that follows the drag before asking whether the crop button is on.
    ASSERT_TRUE(YieldUntil([&] { return paints > before; }));
    EXPECT_TRUE(Enabled(dialog.m_cropButton));

    Press(&ItemDialog::OnCropPhoto);
    EXPECT_EQ(dialog.GetPhotos()[0]->image.GetSize(), wxSize(30, 22));
    EXPECT_EQ(dialog.m_imagePanel->GetImage().GetSize(), wxSize(30, 22));
    // The rectangle belonged to the old picture. It must be gone after the crop, which also
    // switches the button off again.
    EXPECT_FALSE(dialog.m_imagePanel->HasSelection());
    EXPECT_FALSE(Enabled(dialog.m_cropButton));
    dialog.Hide();

    Confirm(drill);
    const std::vector<int> numbers = StoredNumbers(12);
    ASSERT_EQ(numbers.size(), 3u);
    // Like a rotated photo, the cropped one is stored as a new row and comes last.
    EXPECT_EQ(StoredSize(numbers[2]), wxSize(30, 22));
}

TEST_F(ItemPhotosTest, APhotoIsSavedAsAJpegFileOfItsCurrentSize)
{
    ItemDialog& dialog = Open(FindItem(12));
    // Turned but not confirmed, so the file can have 48 by 64 pixels only if the dialog's current
    // picture is saved, not the stored one of 64 by 48.
    Press(&ItemDialog::OnRotatePhoto);
    const std::string target = m_folder.File("saved photo.jpg");
    {
        ChooserAnswers answers;
        answers.Choose(wxString::FromUTF8(target));
        DialogScript script;
        Press(&ItemDialog::OnExportPhoto);
        EXPECT_TRUE(script.boxes.empty());
        ASSERT_EQ(answers.calls.size(), 1u);
        EXPECT_EQ(answers.calls[0].message, wxS("Save photo as JPEG file"));
        EXPECT_EQ(answers.calls[0].defaultExtension, wxS("*.jpg"));
        EXPECT_EQ(answers.calls[0].wildcard, wxS("JPEG images|*.jpg;*.jpeg|All files (*.*)|*.*"));
        EXPECT_EQ(answers.calls[0].flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    }
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(wxString::FromUTF8(target), wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(saved.GetSize(), wxSize(48, 64));
    EXPECT_EQ(dialog.GetPhotos()[0]->imageNumber, -1); // saving changes nothing

    // The folder doesn't exist, so writing the file fails and a warning has to say so.
    const std::vector<RecordedBox> boxes = ExportTo(m_folder.File("missing/folder/photo.jpg"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, wxS("Saving failed."));
    EXPECT_EQ(boxes[0].caption, wxS("Error"));
    EXPECT_EQ(boxes[0].style & (wxOK | wxICON_WARNING), wxOK | wxICON_WARNING);
}

TEST_F(ItemPhotosTest, ThePhotosOnlyFormStoresTheLocationsPhotos)
{
    Location* kitchen = FindLocation(11);
    ItemDialog dialog(nullptr, true);
    // This dialog is a local object that ends with the test body, so TearDown must find no pointer
    // to destroy. For the same reason the handler is called directly below, as the helpers work on
    // m_dialog.
    m_dialog = nullptr;
    dialog.SetLocation(kitchen);
    EXPECT_EQ(dialog.GetTitle(), wxS("Kitchen - photos"));
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 0);
    {
        ChooserAnswers answers;
        answers.Choose(WritePicture(wxS("room.png"), SolidImage(200, 100, 5, 5, 5)));
        wxCommandEvent event(wxEVT_BUTTON);
        dialog.OnAddPhoto(event);
    }
    // There is no item to save here, so SaveItem is left out and the photo is stored with a
    // location number and no item number.
    dialog.UpdateItem();
    dialog.StoreNewPhotos();
    EXPECT_EQ(Rows("item_image where location_id = 11 and item_id is null"), 1);
    EXPECT_EQ(kitchen->GetPhotoCount(), 1);
    EXPECT_EQ(FindItem(7)->GetProperty(wxS("Name")), wxS("Lamp"));

    // A second look shows the stored photo.
    dialog.SetLocation(kitchen);
    EXPECT_EQ(dialog.m_thumbnails->GetCount(), 1);
    EXPECT_EQ(dialog.GetPhotos()[0]->image.GetSize(), wxSize(200, 100));
}
