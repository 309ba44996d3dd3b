/*
 * Fills a menu supplied by the caller with the item commands, each tied to a command id through
 * which the window showing the menu serves it.
 */
#include "ItemMenu.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include "Images.h"
#include "MainFrameIds.h"
#include "MenuEntry.h"

void BuildItemMenu(wxMenu* menu)
{
    AppendMenuEntry(menu, ID_CLONE_ITEM, _("&Clone item..."), _("Creates identical copy of current item"),
                    page16_xpm);
    AppendMenuEntry(menu, ID_PROPERTIES, _("Pr&operties..."), _("Edit item"), pencil14_xpm);
    AppendMenuEntry(menu, ID_DELETE, _("&Delete"), _("Delete selected item"), cross16_xpm);
    AppendMenuEntry(menu, ID_MOVE, _("&Move..."), _("Move item to different location"), housemove16_xpm);
    // The one entry without an image: null stands where the others pass a picture.
    AppendMenuEntry(menu, ID_GO_TO_LOCATION, _("&Go to location"), _("Select item location in the tree"),
                    nullptr);
}
