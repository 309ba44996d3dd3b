#include "MemoryThumbnail.h"

#include <wx/image.h>

MemoryThumbnail::MemoryThumbnail(PhotoEntry* photo, const wxImage& thumbnail)
    : ThumbGridImageItem(wxEmptyString), m_photo(photo)
{
    if (thumbnail.IsOk())
        m_bitmap = wxBitmap(thumbnail, wxBITMAP_SCREEN_DEPTH);
}

bool MemoryThumbnail::Load(ThumbGridCtrl*, bool)
{
    return true;
}
