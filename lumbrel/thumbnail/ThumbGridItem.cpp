/*
 * Supplies the base item's neutral defaults: Draw and Load report false until a subclass provides
 * a picture.
 */
#include "ThumbGridItem.h"

wxIMPLEMENT_CLASS(ThumbGridItem, wxObject);

ThumbGridItem::ThumbGridItem(const wxString& filename) : m_filename(filename) {}

ThumbGridItem::~ThumbGridItem() = default;

bool ThumbGridItem::Draw(wxDC&, ThumbGridCtrl*, const wxRect&, int)
{
    return false;
}

bool ThumbGridItem::Load(ThumbGridCtrl*, bool)
{
    return false;
}
