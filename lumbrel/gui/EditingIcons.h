// The window icons of the editing dialogs, made from the program's pictures.
#pragma once

#include <wx/icon.h>

// The page with a pencil (14 by 16): the item and location dialogs.
wxIcon LocationPropertiesIcon();

// The page with lines of text (16 by 16): the category list dialog.
wxIcon CategoryListIcon();
