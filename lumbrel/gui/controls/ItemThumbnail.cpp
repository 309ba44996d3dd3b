/*
 * Ties a photo index to an item and paints that photo's thumbnail on request, taking the label
 * text from the item once, at construction.
 */
#include "ItemThumbnail.h"

#include <wx/dc.h>

#include "Item.h"

ItemThumbnail::ItemThumbnail(Item* item, int photoIndex) : m_item(item), m_photoIndex(photoIndex)
{
    if (m_item)
        SetFilename(m_item->GetProperty(wxS("Name")));
}

ItemThumbnail::~ItemThumbnail() = default;

bool ItemThumbnail::Draw(wxDC& dc, ThumbGridCtrl*, const wxRect& imageRect, int)
{
    const ThumbnailEntry* entry = m_item ? m_item->GetThumbnail(m_photoIndex) : nullptr;
    if (!entry)
        return true;
    const wxBitmap& bitmap = entry->thumbnail;
    // Half the spare space goes on each side: a bitmap 60 pixels wide in a rectangle of 100 starts
    // at 20.
    dc.DrawBitmap(bitmap, imageRect.x + (imageRect.width - bitmap.GetWidth()) / 2,
                  imageRect.y + (imageRect.height - bitmap.GetHeight()) / 2, false);
    return true;
}
