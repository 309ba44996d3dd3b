/*
 * Serves thumbnails by position and loads them late: an array size that differs from the photo
 * count means they still have to be read.
 */
#include "ImageContainer.h"

#include <algorithm>

ThumbnailEntry* ImageContainer::GetThumbnail(int index)
{
    if (index < 0 || index >= m_photoCount)
        return nullptr;
    if (m_thumbnails.size() != static_cast<size_t>(m_photoCount) && !LoadThumbnails())
        return nullptr;
    // The index was checked against the count only, so the array must have that size before it is
    // indexed, even after a successful load.
    if (m_thumbnails.size() != static_cast<size_t>(m_photoCount))
        return nullptr;
    ThumbnailEntry& entry = m_thumbnails[static_cast<size_t>(index)];
    if (!entry.thumbnail.IsOk())
        return nullptr;
    // The pointer leads into the vector, so adding, removing or reloading thumbnails can
    // invalidate it.
    return &entry;
}

void ImageContainer::AddThumbnail(const ThumbnailEntry& entry)
{
    m_thumbnails.push_back(entry);
    ++m_photoCount;
}

void ImageContainer::RemoveThumbnail(int imageNumber)
{
    auto it = std::find_if(m_thumbnails.begin(), m_thumbnails.end(),
                           [imageNumber](const ThumbnailEntry& e) { return e.imageNumber == imageNumber; });
    if (it == m_thumbnails.end())
        return;
    m_thumbnails.erase(it);
    --m_photoCount;
}
