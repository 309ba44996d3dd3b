/*
 * Builds a normal menu item, sets its picture when one is given, and hands it to the menu, which
 * owns it from then on.
 */
#include "MenuEntry.h"

#include <wx/bitmap.h>
#include <wx/menu.h>

void AppendMenuEntry(wxMenu* menu, int id, const wxString& label, const wxString& help,
                     const char* const* image)
{
    auto* item = new wxMenuItem(menu, id, label, help, wxITEM_NORMAL);
    if (image)
        item->SetBitmap(wxBitmap(image));
    menu->Append(item);
}
