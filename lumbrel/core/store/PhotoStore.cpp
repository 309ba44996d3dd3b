/*
 * Stores, reads and deletes JPEG pictures in the table item_image, which items and locations
 * share; the isLocation flag chooses the column that holds the owner's id. Inserting and deleting
 * work inside a transaction of the caller or, through StorePhoto and the shorter DeletePhoto, in
 * one of their own. Item changes its photos in the first way, within ChangeItemPhotos, so that the
 * photo rows and the item's new fingerprint belong to one commit.
 */
#include "PhotoStore.h"

#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "Item.h"
#include "JXError.h"
#include "JpegCodec.h"

#include <wx/intl.h>

#include <cstdint>
#include <string>

namespace {

// The statement is declared last and therefore released before its transaction.
struct Work {
    DBC::Transaction transaction;
    DBC::Statement statement;
};

Work StartWork(DBC::Database database)
{
    Work work;
    work.transaction = DBC::TransactionFactory(database);
    work.transaction->Start();
    work.statement = DBC::StatementFactory(database, work.transaction);
    return work;
}

// Turns the encoder's false into an exception, so the callers need not test for empty bytes.
std::string EncodeOrRefuse(const wxImage& picture)
{
    std::string bytes;
    if (!EncodeJpeg(picture, bytes))
        throw JXError(_("The photo cannot be stored: it cannot be encoded as JPEG."));
    return bytes;
}

} // namespace

// Appends to the array without clearing it, which is left to the caller. The first thumbnail that
// does not decode ends the reading with false, and the entries added before it stay in the array.
bool ReadThumbnails(DatabaseConnection& connection, ThumbnailArray& thumbnails, int ownerId, bool isLocation)
{
    Work work = StartWork(connection.database);
    DBC::Statement& st = work.statement;
    st->Prepare(
        isLocation
            ? "select image_number,image_thumbnail from item_image where location_id = ? order by image_number"
            : "select image_number,image_thumbnail from item_image where item_id = ? order by image_number");
    st->Set(1, static_cast<int32_t>(ownerId));
    st->Execute();
    while (st->Fetch()) {
        int32_t number = 0;
        st->Get(1, number);
        // A photo without a thumbnail is passed over and does not count as a failure.
        if (st->IsNull(2))
            continue;
        DBC::Blob blob = DBC::BlobFactory(connection.database, work.transaction);
        st->Get(2, blob);
        std::string bytes;
        blob->Load(bytes);
        const wxImage picture = DecodeJpeg(bytes);
        if (!picture.IsOk())
            return false;
        thumbnails.push_back(ThumbnailEntry {wxBitmap(picture), number});
    }
    return true;
}

// Answers an invalid image when there is no such photo, when its column is NULL or when the bytes
// do not decode; callers test it with IsOk.
wxImage LoadPhoto(DatabaseConnection& connection, int imageNumber)
{
    wxImage picture;
    Work work = StartWork(connection.database);
    DBC::Statement& st = work.statement;
    st->Prepare("select image from item_image where image_number = ?");
    st->Set(1, static_cast<int32_t>(imageNumber));
    st->Execute();
    if (st->Fetch() && !st->IsNull(1)) {
        DBC::Blob blob = DBC::BlobFactory(connection.database, work.transaction);
        st->Get(1, blob);
        std::string bytes;
        blob->Load(bytes);
        picture = DecodeJpeg(bytes);
    }
    return picture;
}

int InsertPhoto(DatabaseConnection& connection, int ownerId, const wxImage& picture, const wxImage& thumbnail,
                bool isLocation, DBC::Transaction transaction)
{
    // Encoded first: a picture that cannot be stored leaves no trace.
    const std::string pictureBytes = EncodeOrRefuse(picture);
    const std::string thumbnailBytes = EncodeOrRefuse(thumbnail);

    DBC::Statement st = DBC::StatementFactory(connection.database, transaction);
    // Firebird generators stand outside transactions: two users never draw the same number, and a
    // rollback leaves a gap instead of giving the number back.
    st->Prepare("select gen_id(gen_item_image_id, 1) from rdb$database");
    st->Execute();
    int32_t number = 0;
    if (st->Fetch())
        st->Get(1, number);

    // Both texts take their parameters in the same order, so the Set calls below serve either
    // owner.
    st->Prepare(
        isLocation ? "INSERT INTO ITEM_IMAGE(LOCATION_ID,IMAGE_NUMBER,IMAGE,IMAGE_THUMBNAIL) VALUES (?,?,?,?)"
                   : "INSERT INTO ITEM_IMAGE(ITEM_ID,IMAGE_NUMBER,IMAGE,IMAGE_THUMBNAIL) VALUES (?,?,?,?)");
    st->Set(1, static_cast<int32_t>(ownerId));
    st->Set(2, number);
    // The blobs are made on the statement's own database and transaction, and filled before they
    // are handed to the insert.
    DBC::Blob pictureBlob = DBC::BlobFactory(st->DatabasePtr(), st->TransactionPtr());
    pictureBlob->Save(pictureBytes);
    st->Set(3, pictureBlob);
    DBC::Blob thumbnailBlob = DBC::BlobFactory(st->DatabasePtr(), st->TransactionPtr());
    thumbnailBlob->Save(thumbnailBytes);
    st->Set(4, thumbnailBlob);
    st->Execute();
    return number;
}

int StorePhoto(DatabaseConnection& connection, int ownerId, const wxImage& picture, const wxImage& thumbnail,
               bool isLocation)
{
    DBC::Transaction transaction = DBC::TransactionFactory(connection.database);
    transaction->Start();
    // If encoding or inserting throws, Commit is not reached and no row remains.
    const int number = InsertPhoto(connection, ownerId, picture, thumbnail, isLocation, transaction);
    transaction->Commit();
    return number;
}

void DeletePhoto(DatabaseConnection& connection, int imageNumber)
{
    DBC::Transaction transaction = DBC::TransactionFactory(connection.database);
    transaction->Start();
    DeletePhoto(connection, imageNumber, transaction);
    transaction->Commit();
}

// Leaves the commit to the caller, so that the delete can be part of a larger change.
void DeletePhoto(DatabaseConnection& connection, int imageNumber, DBC::Transaction transaction)
{
    DBC::Statement st = DBC::StatementFactory(connection.database, transaction);
    st->Prepare("delete from item_image where image_number = ?");
    st->Set(1, static_cast<int32_t>(imageNumber));
    st->Execute();
}

// The copying happens inside the database, without decoding any picture here. Only the target is
// checked and gets a new fingerprint, so it must have been stored before.
void CopyPhotos(DatabaseConnection& connection, const Item& source, Item& target)
{
    ChangeItemPhotos(connection.database, &target, [&](DBC::Transaction transaction) {
        DBC::Statement st = DBC::StatementFactory(connection.database, transaction);
        st->Prepare("execute procedure copy_images(?, ?)");
        st->Set(1, static_cast<int32_t>(source.GetId()));
        st->Set(2, static_cast<int32_t>(target.GetId()));
        st->Execute();
    });
}
