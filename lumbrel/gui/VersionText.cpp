/*
 * Composes the version from three numbers, the last two without a dot between them: 3, 7 and 2
 * give 3.72.
 */
#include "VersionText.h"

#include <wx/intl.h>

namespace {
constexpr int majorVersion = 3;
constexpr int minorVersion = 7;
constexpr int releaseNumber = 2;
} // namespace

wxString GetVersionText(bool withProduct)
{
    const wxString version = wxString::Format(wxS("%d.%d%d"), majorVersion, minorVersion, releaseNumber);
    return withProduct ? wxString(_("Lumbrel Manager ")) + version : version;
}
