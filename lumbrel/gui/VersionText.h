// The program's version text.
#pragma once

#include <wx/string.h>

// "3.72"; with the product prefix "Lumbrel Manager 3.72" (the prefix is
// translated).
wxString GetVersionText(bool withProduct);
