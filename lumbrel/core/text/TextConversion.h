// The bridges between the program's wide texts and the 8-bit UTF-8 strings
// that the database layer takes and returns.
#pragma once

#include <string>

#include <wx/string.h>
#include <wx/strconv.h>

// Converts a wide text to 8-bit bytes with the given converter (UTF-8 when
// none is given).  A text the converter cannot represent gives an empty
// string; the result ends at the first zero byte.
std::string ToStdString(const wxString& text, const wxMBConv* conv = nullptr);

// Converts 8-bit bytes, up to the first zero byte, to a wide text with the
// given converter (UTF-8 when none is given).  Input that the converter
// rejects, such as malformed UTF-8, gives an empty text.
wxString ToWxString(const std::string& bytes, const wxMBConv* conv = nullptr);

// The same for `size` bytes at `bytes`.
wxString ToWxString(const char* bytes, size_t size, const wxMBConv* conv = nullptr);
