// The popup menu of the item list and the thumbnail view: the function that
// fills it.  The main window shows it and serves its commands, which are
// the commands of its menu bar.
#pragma once

class wxMenu;

// Appends the five entries of the item popup to the menu: Clone item,
// Properties, Delete, Move and Go to location.
void BuildItemMenu(wxMenu* menu);
