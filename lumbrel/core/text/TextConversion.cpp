/*
 * Converts between wide texts and bytes, treating a zero byte as the end in both directions. A
 * failed conversion yields an empty result, which callers cannot tell from empty input. The
 * std::string overload forwards to the pointer and size one.
 */
#include "TextConversion.h"

#include <cstring>
#include <vector>

std::string ToStdString(const wxString& text, const wxMBConv* conv)
{
    if (text.empty())
        return std::string();
    const wxMBConv& converter = conv ? *conv : static_cast<const wxMBConv&>(wxConvUTF8);
    size_t length = 0;
    const wxCharBuffer bytes = converter.cWC2MB(text.wc_str(), text.length(), &length);
    if (!bytes.data() || length == wxCONV_FAILED)
        return std::string();
    // Cuts at an embedded zero byte, which the converter's length would include.
    return std::string(bytes.data(), ::strnlen(bytes.data(), length));
}

wxString ToWxString(const char* bytes, size_t size, const wxMBConv* conv)
{
    const size_t length = ::strnlen(bytes, size);
    if (length == 0)
        return wxString();
    if (conv) {
        size_t outLength = 0;
        const wxWCharBuffer wide = conv->cMB2WC(bytes, length, &outLength);
        if (!wide.data() || outLength == wxCONV_FAILED)
            return wxString();
        return wxString(wide.data(), outLength);
    }

    // UTF-8 gives at most one wide character per byte: the text is made in a
    // buffer kept for the next call and copied once into its string.
    thread_local std::vector<wchar_t> wide;
    // The buffer only grows, so it may be longer than this text; results must be built with an
    // explicit length.
    if (wide.size() < length)
        wide.resize(length);
    size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80) {
        wide[ascii] = static_cast<wchar_t>(bytes[ascii]);
        ++ascii;
    }
    if (ascii == length)
        return wxString(wide.data(), length);
    // Starts again from the first byte, overwriting the ASCII prefix already copied.
    const size_t outLength = wxConvUTF8.ToWChar(wide.data(), wide.size(), bytes, length);
    if (outLength == wxCONV_FAILED)
        return wxString();
    return wxString(wide.data(), outLength);
}

wxString ToWxString(const std::string& bytes, const wxMBConv* conv)
{
    return ToWxString(bytes.data(), bytes.size(), conv);
}
