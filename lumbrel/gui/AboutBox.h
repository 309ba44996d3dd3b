// The program's About box.  Calls the version text (VersionText.h) and
// wxWidgets' About box; touches neither the database nor the model.
#pragma once

#include <wx/aboutdlg.h>

// What the About box shows: the name "Lumbrel Manager", the version text
// without the product prefix, the translated description and copyright line,
// and the program's web page shown as its own link.  Nothing else is set.
wxAboutDialogInfo MakeAboutInfo();
