/*
 * Runs the photo functions against a real test database, once through the free functions and once
 * through Item and Location. Filled makes plain one-colour pictures, the store functions write
 * them as item_image rows, and the tests then check both what the readers return and what row
 * counts in SQL say. The fixture's two items are shared: 100 usually gets the photos, while 101
 * starts without any and serves as the empty case and the copy target.
 */
#include "StoreFixture.h"

#include "InventoryStore.h"
#include "JXError.h"
#include "JpegCodec.h"
#include "PhotoEntry.h"
#include "PhotoStore.h"

#include <wx/log.h>

namespace {

wxImage Filled(int width, int height, unsigned char red)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 0, 0);
    return image;
}

} // namespace

class PhotoStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Exec("insert into item (id, location_id) values (100, 1)");
        Exec("insert into item (id, location_id) values (101, 1)");
    }
    static DatabaseConnection& Holder() { return GetDatabaseConnection(); }
};

TEST_F(PhotoStoreTest, StoredPhotosReadBackInNumberOrder)
{
    // Numbers come from the generator; store so that the order of storing is
    // not the order of the numbers.
    Exec("set generator gen_item_image_id to 50");
    // The generator is raised by one before its value is used, so 50 gives photo 51 and 10 gives
    // photo 11.
    const int high = StorePhoto(Holder(), 100, Filled(40, 30, 200), Filled(8, 6, 200), false);
    Exec("set generator gen_item_image_id to 10");
    const int low = StorePhoto(Holder(), 100, Filled(40, 30, 20), Filled(4, 3, 20), false);
    EXPECT_EQ(high, 51);
    EXPECT_EQ(low, 11);
    // With false as the last argument the id goes to item_id, and location_id stays null.
    EXPECT_EQ(Rows("item_image where item_id = 100 and location_id is null"), 2);

    ThumbnailArray thumbnails;
    ASSERT_TRUE(ReadThumbnails(Holder(), thumbnails, 100, false));
    ASSERT_EQ(thumbnails.size(), 2u);
    EXPECT_EQ(thumbnails[0].imageNumber, low);
    EXPECT_EQ(thumbnails[0].thumbnail.GetSize(), wxSize(4, 3));
    EXPECT_EQ(thumbnails[1].imageNumber, high);

    const wxImage photo = LoadPhoto(Holder(), high);
    ASSERT_TRUE(photo.IsOk());
    EXPECT_EQ(photo.GetSize(), wxSize(40, 30));
    // JPEG loses a little colour, so the red value only has to lie within 12 of the 200 stored.
    EXPECT_NEAR(photo.GetRed(20, 15), 200, 12);

    ThumbnailArray none;
    // True means that the read did not fail, not that something was found.
    EXPECT_TRUE(ReadThumbnails(Holder(), none, 101, false));
    EXPECT_TRUE(none.empty());
}

TEST_F(PhotoStoreTest, NullThumbnailIsSkippedAndBrokenOneStopsTheRead)
{
    StorePhoto(Holder(), 100, Filled(4, 4, 1), Filled(2, 2, 1), false);
    Exec("insert into item_image (image_number, item_id) values (1000, 100)");
    ThumbnailArray thumbnails;
    EXPECT_TRUE(ReadThumbnails(Holder(), thumbnails, 100, false));
    EXPECT_EQ(thumbnails.size(), 1u);

    Exec(
        "insert into item_image (image_number, item_id, image_thumbnail) values (999, 100, 'not a picture')");
    // By number the rows now stand as the good photo, 999 broken, 1000 without a thumbnail and
    // 2000 broken. The read ends at 999, so only the good one is in the list.
    Exec("insert into item_image (image_number, item_id, image_thumbnail) values (2000, 100, 'not either')");
    ThumbnailArray broken;
    // Mutes wxWidgets' log messages about undecodable pictures while it is in scope.
    wxLogNull quiet;
    EXPECT_FALSE(ReadThumbnails(Holder(), broken, 100, false));
    EXPECT_EQ(broken.size(), 1u); // those before the broken one stay
}

TEST_F(PhotoStoreTest, MissingPhotoIsEmpty)
{
    EXPECT_FALSE(LoadPhoto(Holder(), 12345).IsOk());
    // Row 77 exists but has no picture, while 12345 has no row at all; both give an invalid image
    // instead of an exception.
    Exec("insert into item_image (image_number, item_id) values (77, 100)");
    EXPECT_FALSE(LoadPhoto(Holder(), 77).IsOk());
}

TEST_F(PhotoStoreTest, LocationPhotosAndTheirCount)
{
    Location bin(5, wxS("Recycle bin"), 1, nullptr);
    EXPECT_EQ(bin.GetPhotoCount(), 0);
    const int number = bin.SavePhoto(Filled(300, 100, 9), MakeThumbnail(Filled(300, 100, 9)));
    EXPECT_EQ(Rows("item_image where location_id = 1 and item_id is null and image_number = "
                   + std::to_string(number)),
              1);
    EXPECT_EQ(bin.GetPhotoCount(), 0); // until the thumbnails are read once
    EXPECT_TRUE(bin.LoadThumbnails());
    EXPECT_EQ(bin.GetPhotoCount(), 1);
    ASSERT_NE(bin.GetThumbnail(0), nullptr);
    // The longer side becomes 128, and 100 * 128 / 300 = 42.67 is cut to 42.
    EXPECT_EQ(bin.GetThumbnail(0)->thumbnail.GetSize(), wxSize(128, 42));
}

TEST_F(PhotoStoreTest, ItemPhotosThroughTheModel)
{
    Location room(1, wxS("Room"), 1, nullptr);
    auto* item = new Item(100, nullptr);
    room.AddItem(item);
    TakeStoredRows(*item);
    const PhotoEntry photo(Filled(1024, 768, 50));
    const int number = item->SavePhoto(photo.image, photo.thumbnail);
    item->AddThumbnail(ThumbnailEntry {wxBitmap(photo.thumbnail), number});
    ASSERT_NE(item->GetThumbnail(0), nullptr);
    // 1024 to 128 is a factor of 8, so 768 becomes 96.
    EXPECT_EQ(item->GetThumbnail(0)->thumbnail.GetSize(), wxSize(128, 96));

    // An item loaded with one photo that gets a second one added reads both.
    Item loaded(100, &room);
    // The count tells the item that one photo is stored although no thumbnail has been read yet.
    loaded.SetPhotoCount(1);
    TakeStoredRows(loaded);
    const int second = loaded.SavePhoto(Filled(10, 10, 1), Filled(5, 5, 1));
    loaded.AddThumbnail(ThumbnailEntry {wxBitmap(Filled(5, 5, 1)), second});
    ASSERT_NE(loaded.GetThumbnail(1), nullptr);
    EXPECT_EQ(loaded.GetThumbnail(0)->imageNumber, number);
    EXPECT_EQ(loaded.GetThumbnail(1)->imageNumber, second);
}

TEST_F(PhotoStoreTest, DeleteAndCopy)
{
    const int a = StorePhoto(Holder(), 100, Filled(4, 4, 1), Filled(2, 2, 1), false);
    const int b = StorePhoto(Holder(), 100, Filled(4, 4, 2), Filled(2, 2, 2), false);
    Item source(100, nullptr);
    Item target(101, nullptr);
    TakeStoredRows(target);
    CopyPhotos(Holder(), source, target);
    EXPECT_EQ(Rows("item_image where item_id = 101"), 2);
    EXPECT_EQ(Rows("item_image"), 4);

    DeletePhoto(Holder(), a);
    EXPECT_EQ(Rows("item_image where item_id = 100"), 1);
    // Deleting a number that no row has is not an error.
    EXPECT_NO_THROW(DeletePhoto(Holder(), 424242));
    ThumbnailArray copied;
    ASSERT_TRUE(ReadThumbnails(Holder(), copied, 101, false));
    EXPECT_EQ(copied.size(), 2u);
    // Copies get numbers of their own, which is why deleting photo a above left both copies in
    // place.
    EXPECT_NE(copied[0].imageNumber, b);
}

TEST_F(PhotoStoreTest, PictureThatCannotBeEncodedIsRefused)
{
    // JPEG keeps width and height in 16 bits, so 70000 is beyond the largest possible 65535.
    EXPECT_THROW(StorePhoto(Holder(), 100, wxImage(70000, 1), wxImage(128, 1), false), JXError);
    EXPECT_THROW(StorePhoto(Holder(), 100, wxImage(), wxImage(), false), JXError);
    EXPECT_EQ(Rows("item_image"), 0);
    // A step of 0 reads the generator without moving it. Generators ignore rollback, so 0 shows
    // that the pictures were refused before a number was drawn.
    EXPECT_EQ(Number("select gen_id(gen_item_image_id, 0) from rdb$database"), 0);
}

TEST_F(PhotoStoreTest, InsertPhotoLeavesTheCommitToTheCaller)
{
    {
        DBC::Transaction transaction = DBC::TransactionFactory(Db());
        transaction->Start();
        // The row exists only inside this transaction; dropping the last handle to it undoes the
        // insert.
        InsertPhoto(Holder(), 100, Filled(4, 4, 1), Filled(2, 2, 1), false, transaction);
    } // released without a commit
    EXPECT_EQ(Rows("item_image"), 0);

    DBC::Transaction transaction = DBC::TransactionFactory(Db());
    transaction->Start();
    const int number = InsertPhoto(Holder(), 100, Filled(4, 4, 1), Filled(2, 2, 1), false, transaction);
    transaction->Commit();
    EXPECT_EQ(Rows("item_image where image_number = " + std::to_string(number)), 1);
}
