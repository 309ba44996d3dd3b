// The support addresses that the import's messages name; fixed when the
// program is built (LUMBREL_SUPPORT_WEB_ADDRESS, LUMBREL_SUPPORT_EMAIL).
#pragma once

#include <wx/string.h>

// The support web site, without a trailing slash.
wxString SupportWebAddress();
wxString SupportEmailAddress();
