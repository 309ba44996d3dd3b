#include "ItemMenu.h"

#include <wx/bitmap.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include "Images.h"
#include "MainFrameIds.h"

namespace {

void AppendEntry(wxMenu* menu, int id, const wxString& label, const wxString& help, const char* const* image)
{
    auto* item = new wxMenuItem(menu, id, label, help, wxITEM_NORMAL);
    if (image)
        item->SetBitmap(wxBitmap(image));
    menu->Append(item);
}

} // namespace

void BuildItemMenu(wxMenu* menu)
{
    AppendEntry(menu, ID_CLONE_ITEM, _("&Clone item..."), _("Creates identical copy of current item"),
                page16_xpm);
    AppendEntry(menu, ID_PROPERTIES, _("Pr&operties..."), _("Edit item"), pencil14_xpm);
    AppendEntry(menu, ID_DELETE, _("&Delete"), _("Delete selected item"), cross16_xpm);
    AppendEntry(menu, ID_MOVE, _("&Move..."), _("Move item to different location"), housemove16_xpm);
    AppendEntry(menu, ID_GO_TO_LOCATION, _("&Go to location"), _("Select item location in the tree"),
                nullptr);
}
