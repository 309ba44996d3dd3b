/*
 * Each dialog's window icon is built afresh from a compiled-in XPM picture, by way of a bitmap.
 */
#include "EditingIcons.h"

#include "Images.h"

#include <wx/bitmap.h>

namespace {

wxIcon IconFromXpm(const char* const* xpm)
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(xpm));
    return icon;
}

} // namespace

wxIcon LocationPropertiesIcon()
{
    return IconFromXpm(pencil14_xpm);
}

wxIcon CategoryListIcon()
{
    return IconFromXpm(page16_xpm);
}
