/*
 * Turns a picture in memory into the grid item's bitmap at construction and at each replacement,
 * which leaves Load nothing to do.
 */
#include "MemoryThumbnail.h"

#include <wx/image.h>

MemoryThumbnail::MemoryThumbnail(PhotoEntry* photo, const wxImage& thumbnail)
    : ThumbGridImageItem(wxEmptyString), m_photo(photo)
{
    SetThumbnail(thumbnail);
}

void MemoryThumbnail::SetThumbnail(const wxImage& thumbnail)
{
    m_bitmap = thumbnail.IsOk() ? wxBitmap(thumbnail, wxBITMAP_SCREEN_DEPTH) : wxBitmap();
}

bool MemoryThumbnail::Load(ThumbGridCtrl*, bool)
{
    return true;
}
