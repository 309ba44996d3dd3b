/*
 * Appends the popup's entries to a menu made by the caller, in groups parted by separators; each
 * entry pairs a command id with a label, a longer description and a picture or nullptr. It only
 * fills the menu: showing it and serving the ids is done elsewhere.
 */
#include "LocationMenu.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include "Images.h"
#include "MainFrameIds.h"
#include "MenuEntry.h"

void BuildLocationMenu(wxMenu* menu, bool recycleBin)
{
    AppendMenuEntry(menu, ID_ADD_LOCATION, _("Add lo&cation..."),
                    _("Add building, room, box or other location containing items"), house16_xpm);
    AppendMenuEntry(menu, ID_ADD_ITEM, _("&Add item..."), _("Add item to selected location"),
                    blankpage14_xpm);
    menu->AppendSeparator();
    AppendMenuEntry(menu, ID_EXPAND, _("Expand"), _("Expand all sublocations recursively"), nullptr);
    AppendMenuEntry(menu, ID_COLLAPSE, _("Collapse"), _("Collapse all sublocations recursively"), nullptr);
    menu->AppendSeparator();
    // The separator belongs to this branch, so that other locations do not get two separators in a
    // row.
    if (recycleBin) {
        AppendMenuEntry(menu, ID_EMPTY_RECYCLE_BIN, _("&Empty recycle bin"),
                        _("Permanently deletes all items in recycle bin"), bin16_xpm);
        menu->AppendSeparator();
    }
    AppendMenuEntry(menu, ID_LOCATION_PROPERTIES, _("Pr&operties..."), _("Edit item or location"),
                    pencil14_xpm);
    AppendMenuEntry(menu, ID_LOCATION_DELETE, _("&Delete"), _("Delete selected item or location"),
                    cross16_xpm);
    AppendMenuEntry(menu, ID_LOCATION_MOVE, _("&Move..."), _("Move item or location to different location"),
                    housemove16_xpm);
}
