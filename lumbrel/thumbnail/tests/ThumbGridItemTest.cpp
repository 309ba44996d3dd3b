// Items loaded from files or memory, and the owning item array.
#include "GuiTest.h"
#include "MemoryThumbnail.h"
#include "ThumbGridImageItem.h"

#include <cstddef>

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/filefn.h>

TEST(ThumbGridImageItem, ScalesDownToFitAndNeverEnlarges)
{
    struct Case {
        wxSize picture, expected;
    };
    const Case cases[] = {
        {{400, 100}, {80, 20}}, {{100, 400}, {20, 80}}, {{50, 30}, {50, 30}}, {{80, 80}, {80, 80}},
        {{160, 80}, {80, 40}},  {{1, 2000}, {1, 80}}, // a thin picture keeps a side of one pixel
        {{3000, 2}, {80, 1}},
    };
    GridFrame f;
    TempFolder folder;
    for (const Case& c : cases) {
        const wxString path = folder.WritePicture(wxString::Format("p%dx%d.png", c.picture.x, c.picture.y),
                                                  c.picture.x, c.picture.y);
        auto* item = new ThumbGridImageItem(path);
        f.grid->Append(item);
        ASSERT_TRUE(item->GetBitmap().IsOk()) << path;
        EXPECT_EQ(item->GetBitmap().GetSize(), c.expected) << path;
    }
}

TEST(ThumbGridImageItem, UsesTheImageSizeAtLoadTime)
{
    GridFrame f;
    TempFolder folder;
    const wxString path = folder.WritePicture("big.png", 400, 200);
    f.grid->SetThumbnailSize(128, 128);
    auto* item = new ThumbGridImageItem(path);
    f.grid->Append(item);
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(128, 64));
    f.grid->SetThumbnailSize(40, 40);
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(128, 64)) << "kept until reloaded";
    f.grid->ReloadItem(0);
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(40, 20));
    f.grid->ReloadItem(1); // no such item: nothing happens
    f.grid->ReloadItem(-1);
}

TEST(ThumbGridImageItem, SecondLoadWithoutForceKeepsThePicture)
{
    GridFrame f;
    TempFolder folder;
    const wxString path = folder.WritePicture("a.png", 40, 30);
    auto* item = new ThumbGridImageItem(path);
    f.grid->Append(item);
    ASSERT_EQ(item->GetBitmap().GetSize(), wxSize(40, 30));

    // Replace the file: without force nothing is read again.
    folder.WritePicture("a.png", 60, 50);
    EXPECT_TRUE(item->Load(f.grid, false));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(40, 30));
    // With force the file is read and scaled again.
    EXPECT_TRUE(item->Load(f.grid, true));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(60, 50));
    // A forced load of a vanished file fails and keeps the old picture.
    ASSERT_TRUE(wxRemoveFile(path));
    EXPECT_FALSE(item->Load(f.grid, true));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(60, 50));
}

TEST(ThumbGridImageItem, MissingOrBrokenFilesLeaveTheCellEmpty)
{
    GridFrame f;
    TempFolder folder;
    const wxString broken = folder.WriteText("broken.jpg", "this is not a picture");
    auto* missing = new ThumbGridImageItem(folder.File("missing.png"));
    auto* unreadable = new ThumbGridImageItem(broken);
    auto* unnamed = new ThumbGridImageItem();
    for (ThumbGridImageItem* item : {missing, unreadable, unnamed}) {
        f.grid->Append(item);
        EXPECT_FALSE(item->GetBitmap().IsOk());
        EXPECT_FALSE(item->Load(f.grid, true));
    }
}

namespace {
// Colour of one pixel after drawing an item's picture into a white bitmap.
wxColour PixelAfterDraw(ThumbGridItem& item, ThumbGridCtrl* grid, const wxRect& imageRect, wxPoint at)
{
    wxBitmap target(100, 100, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        item.Draw(dc, grid, imageRect, 0);
    }
    const wxImage image = target.ConvertToImage();
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}
} // namespace

TEST(ThumbGridImageItem, DrawCentresThePictureInTheImageRectangle)
{
    GridFrame f;
    TempFolder folder;
    const wxString path = folder.WritePicture("small.png", 21, 10, wxBITMAP_TYPE_PNG, wxColour(0, 128, 0));
    ThumbGridImageItem item(path);
    ASSERT_TRUE(item.Load(f.grid, false));
    const wxRect imageRect(10, 10, 80, 80);
    // x = 10 + (80 - 21) / 2 = 39, y = 10 + (80 - 10) / 2 = 45.
    EXPECT_EQ(PixelAfterDraw(item, f.grid, imageRect, wxPoint(39, 45)), wxColour(0, 128, 0));
    EXPECT_EQ(PixelAfterDraw(item, f.grid, imageRect, wxPoint(59, 54)), wxColour(0, 128, 0));
    EXPECT_EQ(PixelAfterDraw(item, f.grid, imageRect, wxPoint(38, 45)), *wxWHITE);
    EXPECT_EQ(PixelAfterDraw(item, f.grid, imageRect, wxPoint(60, 45)), *wxWHITE);
    EXPECT_EQ(PixelAfterDraw(item, f.grid, imageRect, wxPoint(39, 55)), *wxWHITE);

    // Without a picture nothing is drawn.
    ThumbGridImageItem empty;
    EXPECT_EQ(PixelAfterDraw(empty, f.grid, imageRect, wxPoint(50, 50)), *wxWHITE);
}

TEST(ThumbGridItem, BaseItemHasNoPicture)
{
    GridFrame f;
    ThumbGridItem item("name.jpg");
    EXPECT_FALSE(item.Load(f.grid, true));
    wxBitmap target(10, 10, 24);
    wxMemoryDC dc(target);
    EXPECT_FALSE(item.Draw(dc, f.grid, wxRect(0, 0, 10, 10), 0));
    EXPECT_EQ(item.GetState(), 0u);
    item.SetState(3);
    const ThumbGridItem copy(item);
    EXPECT_EQ(copy.GetFilename(), "name.jpg");
    EXPECT_EQ(copy.GetState(), 3u);
    EXPECT_TRUE(item.IsKindOf(wxCLASSINFO(ThumbGridItem)));
    EXPECT_STREQ(wxCLASSINFO(ThumbGridImageItem)->GetClassName(), L"ThumbGridImageItem");
}

namespace {
// The grid keeps the photo of a memory thumbnail as an opaque pointer to the
// inventory core's PhotoEntry, a class this part neither defines nor links.
// A stand-in of the test's own goes in through that pointer and must come
// back unchanged.
struct alignas(std::max_align_t) StandInPhoto {
    int imageNumber = 7;
};

PhotoEntry* AsPhotoEntry(StandInPhoto* photo)
{
    return reinterpret_cast<PhotoEntry*>(photo);
}

StandInPhoto* AsStandIn(PhotoEntry* photo)
{
    return reinterpret_cast<StandInPhoto*>(photo);
}
} // namespace

TEST(MemoryThumbnail, ShowsTheHandedPictureWithoutReadingFiles)
{
    GridFrame f;
    StandInPhoto photo;
    wxImage thumbnail(128, 96);
    thumbnail.SetRGB(wxRect(0, 0, 128, 96), 10, 20, 30);
    auto* item = new MemoryThumbnail(AsPhotoEntry(&photo), thumbnail);
    f.grid->SetThumbnailSize(128, 128);
    f.grid->Append(item);
    EXPECT_TRUE(item->GetFilename().empty());
    EXPECT_EQ(item->GetPhoto(), AsPhotoEntry(&photo));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(128, 96));
    EXPECT_TRUE(item->Load(f.grid, true));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(128, 96));
    // The item dialog finds the photo of a selected thumbnail this way.
    ThumbGridItem* shown = f.grid->GetItem(0);
    auto* memory = dynamic_cast<MemoryThumbnail*>(shown);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(AsStandIn(memory->GetPhoto())->imageNumber, 7);
    // A cropped or rotated photo gets its new picture; none leaves the cell empty.
    memory->SetThumbnail(thumbnail.Rotate90(true));
    EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(96, 128));
    memory->SetThumbnail(wxImage());
    EXPECT_FALSE(item->GetBitmap().IsOk());
}

namespace {
// An item that counts how many of its kind are alive.
class CountedItem : public ThumbGridItem {
public:
    explicit CountedItem(const wxString& name) : ThumbGridItem(name) { ++alive; }
    ~CountedItem() override { --alive; }
    static int alive;
};
int CountedItem::alive = 0;
} // namespace

TEST(ThumbGridItemArray, OwnsItsItems)
{
    {
        ThumbGridItemArray items;
        items.Add(new CountedItem("a"));
        items.Add(new CountedItem("c"));
        EXPECT_TRUE(items.Insert(new CountedItem("b"), 1));
        auto* refused = new CountedItem("z");
        EXPECT_FALSE(items.Insert(refused, 4));
        delete refused;
        ASSERT_EQ(items.GetCount(), 3u);
        EXPECT_EQ(items.Item(1)->GetFilename(), "b");
        EXPECT_EQ(CountedItem::alive, 3);

        EXPECT_TRUE(items.RemoveAt(0));
        EXPECT_FALSE(items.RemoveAt(5));
        EXPECT_EQ(CountedItem::alive, 2);
        ThumbGridItem* detached = items.Detach(0);
        ASSERT_NE(detached, nullptr);
        EXPECT_EQ(detached->GetFilename(), "b");
        EXPECT_EQ(items.Detach(3), nullptr);
        EXPECT_EQ(CountedItem::alive, 2);
        delete detached;
        items.Add(new CountedItem("d"));
        items.Empty();
        EXPECT_EQ(CountedItem::alive, 0);
        items.Add(new CountedItem("e"));
    }
    EXPECT_EQ(CountedItem::alive, 0) << "the array deletes what it holds";

    // The control deletes its items too, and what it refuses.
    {
        GridFrame f;
        f.grid->Append(new CountedItem("a"));
        f.grid->Append(new CountedItem("b"));
        EXPECT_EQ(f.grid->Insert(new CountedItem("far"), 9), -1);
        EXPECT_EQ(CountedItem::alive, 2);
        f.grid->Delete(0);
        EXPECT_EQ(CountedItem::alive, 1);
    }
    EXPECT_EQ(CountedItem::alive, 0);
}
