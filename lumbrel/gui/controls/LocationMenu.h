// The popup menu of the location tree: its commands and the function that
// fills it.  The tree shows it; the main window serves its commands.
#pragma once

class wxMenu;

// Commands that exist only in the location popup menu.
enum {
    ID_LOCATION_PROPERTIES = 990,
    ID_LOCATION_DELETE = 991,
    ID_LOCATION_MOVE = 992,
    ID_EMPTY_RECYCLE_BIN = 993
};

// Appends the entries of the location popup to the menu; the recycle bin's
// menu has "&Empty recycle bin" with a separator after it as well.
void BuildLocationMenu(wxMenu* menu, bool recycleBin);
