/*
 * Converts between wxString and byte strings, with UTF-8 when no converter is given. A failed
 * conversion gives an empty result, the same as empty input, and the bytes count only up to the
 * first zero byte in either direction.
 */
#include "TextConversion.h"

#include <cstring>

std::string ToStdString(const wxString& text, const wxMBConv* conv)
{
    if (text.empty())
        return std::string();
    const wxMBConv& converter = conv ? *conv : static_cast<const wxMBConv&>(wxConvUTF8);
    size_t length = 0;
    const wxCharBuffer bytes = converter.cWC2MB(text.wc_str(), text.length(), &length);
    if (!bytes.data() || length == wxCONV_FAILED)
        return std::string();
    return std::string(bytes.data(), ::strnlen(bytes.data(), length));
}

wxString ToWxString(const std::string& bytes, const wxMBConv* conv)
{
    if (bytes.empty())
        return wxString();
    const wxMBConv& converter = conv ? *conv : static_cast<const wxMBConv&>(wxConvUTF8);
    // The bytes a, b, 0, c count as length 2, so c is not converted.
    const size_t length = ::strnlen(bytes.data(), bytes.size());
    size_t outLength = 0;
    const wxWCharBuffer wide = converter.cMB2WC(bytes.data(), length, &outLength);
    if (!wide.data() || outLength == wxCONV_FAILED)
        return wxString();
    return wxString(wide.data(), outLength);
}
