#include "NoteDateText.h"

wxString FormatNoteDate(const wxDateTime& date)
{
    // Formatting an invalid date asserts; undated notes come from imports.
    if (!date.IsValid())
        return wxString();
    return date.Format(wxS("%x"));
}
