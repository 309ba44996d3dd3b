/*
 * Gives the support addresses set at build time as wxString.
 */
#include "ImportSupport.h"

wxString SupportWebAddress()
{
    return wxString::FromUTF8(LUMBREL_SUPPORT_WEB_ADDRESS);
}

wxString SupportEmailAddress()
{
    return wxString::FromUTF8(LUMBREL_SUPPORT_EMAIL);
}
