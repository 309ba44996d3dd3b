// The picture browser: a folder's pictures in the grid, selections, tags.
#include "GuiTest.h"
#include "ThumbGridBrowserDialog.h"
#include "ThumbGridImageItem.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <wx/dirctrl.h>
#include <wx/filename.h>

namespace {
// A folder with three JPEG pictures, a text file, a subfolder with a picture,
// a picture with a name the browser does not show and a broken picture.
struct PictureFolder : TempFolder {
    PictureFolder()
    {
        // Tests refer to these by index: 0 is one.jpg (200x100), 1 is two.JPG and 2 is three.jpeg.
        // The upper-case ending and the long one are deliberate, as both must count as JPEG.
        jpegs = {WritePicture("one.jpg", 200, 100, wxBITMAP_TYPE_JPEG),
                 WritePicture("two.JPG", 50, 50, wxBITMAP_TYPE_JPEG),
                 WritePicture("three.jpeg", 100, 300, wxBITMAP_TYPE_JPEG)};
        WriteText("notes.txt", "not a picture");
        // The content is a valid PNG and just the ending is unknown, so its absence from the grid
        // shows that the name decides and not the data.
        WritePicture("picture.raw", 20, 20, wxBITMAP_TYPE_PNG);
        wxMkdir(File("sub"));
        WritePicture("sub" + wxString(wxFILE_SEP_PATH) + "inner.jpg", 10, 10, wxBITMAP_TYPE_JPEG);
    }
    std::vector<wxString> jpegs;
};

// Names are compared in sorted order because a directory listing promises no particular one.
std::vector<wxString> Sorted(const wxArrayString& names)
{
    std::vector<wxString> result(names.begin(), names.end());
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<wxString> ShownNames(ThumbGridCtrl* grid)
{
    wxArrayString names;
    for (int i = 0; i < grid->GetCount(); ++i)
        names.Add(grid->GetItem(i)->GetFilename());
    return Sorted(names);
}

// Owns one dialog for the length of a test. Destroy() on a top-level window merely queues the
// deletion, and the idle pass in the destructor carries it out, so that no dialog lives on into
// the next test.
struct Browser {
    Browser() : dialog(new ThumbGridBrowserDialog) {}
    ~Browser()
    {
        dialog->Destroy();
        wxTheApp->ProcessIdle();
    }
    ThumbGridBrowserDialog* dialog;
};
} // namespace

TEST(ThumbGridBrowserDialog, ImageTypesByExtension)
{
    struct Case {
        const char* name;
        int type;
    };
    // The ending is matched without regard to case. "jpg" has no dot and so no ending, and the dot
    // in "/dir.jpg/file" belongs to a directory; both give -1, as does an ending outside the
    // browser's list.
    const Case cases[] = {
        {"a.jpg", wxBITMAP_TYPE_JPEG},
        {"a.JPEG", wxBITMAP_TYPE_JPEG},
        {"a.gif", wxBITMAP_TYPE_GIF},
        {"a.Bmp", wxBITMAP_TYPE_BMP},
        {"a.png", wxBITMAP_TYPE_PNG},
        {"a.pcx", wxBITMAP_TYPE_PCX},
        {"a.tif", wxBITMAP_TYPE_TIF},
        {"a.tiff", wxBITMAP_TYPE_TIF},
        {"a.txt", -1},
        {"jpg", -1},
        {"/dir.jpg/file", -1},
        {"a.xpm", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbGridBrowserDialog::GetImageType(c.name), c.type) << c.name;
}

TEST(ThumbGridBrowserDialog, ShowsThePicturesOfTheChosenFolder)
{
    PictureFolder folder;
    Browser b;
    ASSERT_TRUE(b.dialog->Create(nullptr, wxID_ANY, "Choose pictures"));
    ThumbGridCtrl* grid = b.dialog->GetThumbnailCtrl();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetId(), 21503);
    EXPECT_TRUE(
        grid->HasFlag(THUMBGRID_MULTIPLE_SELECTION | THUMBGRID_SHOW_LABELS | THUMBGRID_SHOW_EXTENSIONS));
    EXPECT_EQ(b.dialog->GetDirCtrl()->GetId(), 21502);

    b.dialog->SetSelection(folder.Path());
    std::vector<wxString> expected = folder.jpegs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownNames(grid), expected);
    // Filling must leave no Freeze without its Thaw, since a frozen grid puts off its scroll
    // setup.
    EXPECT_EQ(grid->GetFreezeCount(), 0);
    // Paths are joined with the native separator.
    EXPECT_EQ(grid->FindItemByFilename(folder.Path() + wxFILE_SEP_PATH + "one.jpg") != -1, true);
    const int one = grid->FindItemByFilename(folder.jpegs[0]);
    ASSERT_NE(one, -1);
    auto* item = dynamic_cast<ThumbGridImageItem*>(grid->GetItem(one));
    ASSERT_NE(item, nullptr);
    // The 200x100 picture is fitted into the default 80x80 square: the wider side sets the factor
    // 0.4, giving 80x40.
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(80, 40));

    // Showing a folder selects no picture, and the single-name getter then returns an empty
    // string.
    EXPECT_EQ(b.dialog->GetSelection(), "");
    EXPECT_TRUE(b.dialog->GetSelections().IsEmpty());

    // Choosing another folder in the tree shows that folder.
    b.dialog->GetDirCtrl()->SetPath(folder.File("sub"));
    EXPECT_EQ(ShownNames(grid), std::vector<wxString> {folder.File("sub") + wxFILE_SEP_PATH + "inner.jpg"});
}

TEST(ThumbGridBrowserDialog, FileChosenBeforeCreateIsSelected)
{
    PictureFolder folder;
    Browser b;
    // There are no child windows yet, so the dialog has to remember the path and let Create apply
    // it: load the picture's folder, then select the picture in it.
    b.dialog->SetSelection(folder.jpegs[1]);
    EXPECT_EQ(b.dialog->GetSelection(), "") << "nothing exists yet";
    ASSERT_TRUE(b.dialog->Create(nullptr, wxID_ANY, "Choose pictures"));
    EXPECT_EQ(b.dialog->GetSelection(), folder.jpegs[1]);
    EXPECT_EQ(b.dialog->GetThumbnailCtrl()->GetCount(), 3);

    // More selections come back in the order they were made.
    ThumbGridCtrl* grid = b.dialog->GetThumbnailCtrl();
    const int first = grid->FindItemByFilename(folder.jpegs[2]);
    const int second = grid->FindItemByFilename(folder.jpegs[0]);
    // With the Ctrl flag a picture joins the selection instead of replacing it. The order made
    // here is two, three, one, which is neither the sorted order nor the order in jpegs, so a
    // sorted result would fail the checks below.
    grid->ApplySelection(first, THUMBGRID_FLAG_CTRL);
    grid->ApplySelection(second, THUMBGRID_FLAG_CTRL);
    const wxArrayString chosen = b.dialog->GetSelections();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], folder.jpegs[1]);
    EXPECT_EQ(chosen[1], folder.jpegs[2]);
    EXPECT_EQ(chosen[2], folder.jpegs[0]);
}

TEST(ThumbGridBrowserDialog, AltClickTogglesTheTag)
{
    PictureFolder folder;
    Browser b;
    ASSERT_TRUE(b.dialog->Create(nullptr, wxID_ANY, "Choose pictures"));
    b.dialog->SetSelection(folder.Path());
    b.dialog->Show();
    YieldUntil([&] { return b.dialog->IsShownOnScreen(); });
    YieldFor(5);
    ThumbGridCtrl* grid = b.dialog->GetThumbnailCtrl();
    ASSERT_EQ(grid->GetCount(), 3);

    // Sends a left press straight to the grid's handlers. ProcessEvent returns after they have
    // run, so the caller can check the state at once. The point lies 5 pixels inside the cell,
    // because the spacing around cells belongs to no item.
    auto click = [&](int index, bool alt) {
        wxRect cell;
        ASSERT_TRUE(grid->GetItemRect(index, cell, true));
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(wxPoint(cell.x + 5, cell.y + 5));
        event.SetAltDown(alt);
        event.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(event);
    };
    click(1, true);
    EXPECT_TRUE(grid->IsTagged(1));
    EXPECT_TRUE(grid->IsSelected(1)) << "the click also selects";
    click(1, true);
    EXPECT_FALSE(grid->IsTagged(1));
    // A click without Alt must leave the tags alone.
    click(2, false);
    EXPECT_FALSE(grid->IsTagged(2));

    // A double click on a picture ends the dialog with OK.
    wxRect cell;
    ASSERT_TRUE(grid->GetItemRect(0, cell, true));
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetPosition(wxPoint(cell.x + 5, cell.y + 5));
    dclick.SetEventObject(grid);
    grid->GetEventHandler()->ProcessEvent(dclick);
    // The dialog was opened with Show, not ShowModal, so there is no modal result to read; the
    // return code and the hidden window are the evidence.
    EXPECT_EQ(b.dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(b.dialog->IsShown());
}

TEST(ThumbGridBrowserDialog, UnreadableFolderShowsAnEmptyGrid)
{
    Browser b;
    ASSERT_TRUE(b.dialog->Create(nullptr, wxID_ANY, "Choose pictures"));
    PictureFolder folder;
    b.dialog->SetSelection(folder.Path());
    // The grid must hold pictures first; otherwise the zero below would not show that a failed
    // listing clears the old ones.
    ASSERT_EQ(b.dialog->GetThumbnailCtrl()->GetCount(), 3);
    b.dialog->ShowFolder(folder.File("no-such-folder"));
    EXPECT_EQ(b.dialog->GetThumbnailCtrl()->GetCount(), 0);
}

TEST(ThumbGridBrowserScreen, BrowserDialogForReview)
{
    REQUIRE_EXCLUSIVE_DISPLAY();
    PictureFolder folder;
    Browser b;
    ASSERT_TRUE(b.dialog->Create(nullptr, wxID_ANY, "Choose pictures"));
    b.dialog->SetSelection(folder.jpegs[0]);
    // Tagging a different picture from the selected one puts both kinds of marking in the
    // screenshot.
    b.dialog->GetThumbnailCtrl()->Tag(b.dialog->GetThumbnailCtrl()->FindItemByFilename(folder.jpegs[2]));
    b.dialog->Show();
    YieldUntil([&] { return b.dialog->IsShownOnScreen(); });
    b.dialog->Raise();
    YieldFor(20);
    const wxImage image = SaveScreenshot(b.dialog, "thumbgrid-browser.png");
    EXPECT_GT(image.GetWidth(), 500);
    EXPECT_EQ(b.dialog->GetSelection(), folder.jpegs[0]);
}
