// The photos of an item, stored and read through the connection's database.
#include "Item.h"

#include "DatabaseConnection.h"
#include "PhotoStore.h"

int Item::SavePhoto(const wxImage& photo, const wxImage& thumbnail)
{
    return StorePhoto(GetDatabaseConnection(), m_id, photo, thumbnail, false);
}

bool Item::LoadThumbnails()
{
    // The database holds every stored photo, also those whose thumbnails
    // were added since: read them all afresh.
    m_thumbnails.clear();
    return ReadThumbnails(GetDatabaseConnection(), m_thumbnails, m_id, false);
}
