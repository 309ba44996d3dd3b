// Window and command ids of the main window.  The controls come first and
// the commands follow without a gap; the tools of the toolbar share the ids
// of their menu items, and 1006, 1007 and 1009 are commands of the popup
// menus only.
#pragma once

enum {
    ID_LOCATION_TREE = 1000,
    ID_SEARCH_TEXT,
    ID_FIND,
    ID_CLEAR_SEARCH,
    ID_ITEM_LIST,
    ID_THUMBNAILS,
    ID_EXPAND,
    ID_COLLAPSE,
    ID_ADD_LOCATION,
    ID_GO_TO_LOCATION,
    ID_ADD_ITEM,
    ID_CLONE_ITEM,
    ID_PROPERTIES,
    ID_DELETE,
    ID_MOVE,
    ID_PRINT,
    ID_EXIT,
    ID_RESET_COLUMN_WIDTHS,
    ID_LIST_VIEW,
    ID_THUMBNAIL_VIEW,
    ID_SHOW_PHOTO,
    ID_SHOW_TOOLBAR,
    ID_TOOLBAR_TEXT_BESIDE,
    ID_TOOLBAR_TEXT_UNDER,
    ID_TOOLBAR_TEXT_ONLY,
    ID_TOOLBAR_NO_TEXT,
    ID_BACKUP,
    ID_RESTORE,
    ID_FIND_REPLACE,
    ID_EXPORT,
    ID_IMPORT_QHI,
    ID_USER_MANUAL,
    ID_ABOUT
};

static_assert(ID_ABOUT == 1032, "the command ids run from 1006 to 1032 without a gap");
