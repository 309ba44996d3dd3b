// One photo of one item in the main window's thumbnail grid.  It points to
// the item without owning it and draws the item's cached thumbnail.
#pragma once

#include "ThumbGridItem.h"

class Item;

class ItemThumbnail : public ThumbGridItem {
public:
    // The grid's label text becomes the item's "Name" property.
    ItemThumbnail(Item* item, int photoIndex);
    ~ItemThumbnail() override;

    Item* GetItem() const { return m_item; }
    int GetPhotoIndex() const { return m_photoIndex; }

    // Draws the photo's thumbnail centred in the picture rectangle, reading
    // the item's thumbnails from the database the first time; nothing when
    // the item has no thumbnail at that index.
    bool Draw(wxDC& dc, ThumbGridCtrl* ctrl, const wxRect& imageRect, int state) override;

private:
    Item* m_item;
    int m_photoIndex;
};
