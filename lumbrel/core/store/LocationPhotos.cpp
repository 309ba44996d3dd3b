// The photos of a location, stored and read through the connection's
// database.
#include "Location.h"

#include "DatabaseConnection.h"
#include "PhotoStore.h"

int Location::SavePhoto(const wxImage& photo, const wxImage& thumbnail)
{
    return StorePhoto(GetDatabaseConnection(), m_id, photo, thumbnail, true);
}

void Location::DeletePhoto(int imageNumber)
{
    ::DeletePhoto(GetDatabaseConnection(), imageNumber);
}

bool Location::LoadThumbnails()
{
    m_thumbnails.clear();
    const bool result = ReadThumbnails(GetDatabaseConnection(), m_thumbnails, m_id, true);
    m_photoCount = static_cast<int>(m_thumbnails.size());
    return result;
}
