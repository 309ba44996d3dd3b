// The photos of an item, stored and read through the connection's database.
// Every change of the stored photos is checked like a save of the item (the
// photos count in its fingerprint), so that a photo another user changed or
// removed is never overlooked, nor one of this program's taken for theirs.
#include "Item.h"

#include "DatabaseConnection.h"
#include "InventoryStore.h"
#include "PhotoStore.h"

int Item::SavePhoto(const wxImage& photo, const wxImage& thumbnail)
{
    DatabaseConnection& connection = GetDatabaseConnection();
    int number = 0;
    ChangeItemPhotos(connection.database, this, [&](DBC::Transaction transaction) {
        number = InsertPhoto(connection, m_id, photo, thumbnail, false, transaction);
    });
    return number;
}

void Item::DeletePhoto(int imageNumber)
{
    DatabaseConnection& connection = GetDatabaseConnection();
    ChangeItemPhotos(connection.database, this, [&](DBC::Transaction transaction) {
        ::DeletePhoto(connection, imageNumber, transaction);
    });
}

bool Item::LoadThumbnails()
{
    // The database holds every stored photo, also those whose thumbnails
    // were added since: read them all afresh.
    m_thumbnails.clear();
    return ReadThumbnails(GetDatabaseConnection(), m_thumbnails, m_id, false);
}
