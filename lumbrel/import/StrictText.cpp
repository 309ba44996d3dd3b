/*
 * Picks a wxWidgets converter by the leading bytes and runs the rest through it, so that a failed
 * conversion gives no text, while the two line helpers work on text already decoded and need
 * neither the decoder nor each other.
 */
#include "StrictText.h"

#include <wx/strconv.h>

namespace {

bool StartsWith(const std::string& bytes, const char* signature, size_t length)
{
    return bytes.size() >= length && bytes.compare(0, length, signature, length) == 0;
}

bool Decode(const wxMBConv& conv, const std::string& bytes, size_t skip, wxString& text)
{
    text.clear();
    // A file that holds its signature and nothing more is valid, empty text.
    if (bytes.size() == skip)
        return true;
    size_t length = 0;
    const wxWCharBuffer wide = conv.cMB2WC(bytes.data() + skip, bytes.size() - skip, &length);
    if (!wide.data() || length == wxCONV_FAILED)
        return false;
    // The explicit length keeps NUL characters inside the text.
    text.assign(wide.data(), length);
    return true;
}

} // namespace

bool DecodeStrictText(const std::string& bytes, wxString& text)
{
    bool decoded = false;
    // UTF-32 first: its little-endian signature starts like UTF-16's.
    if (StartsWith(bytes, "\xFF\xFE\x00\x00", 4))
        decoded = Decode(wxMBConvUTF32LE(), bytes, 4, text);
    else if (StartsWith(bytes, "\x00\x00\xFE\xFF", 4))
        decoded = Decode(wxMBConvUTF32BE(), bytes, 4, text);
    else if (StartsWith(bytes, "\xEF\xBB\xBF", 3))
        decoded = Decode(wxMBConvStrictUTF8(), bytes, 3, text);
    else if (StartsWith(bytes, "\xFF\xFE", 2))
        decoded = Decode(wxMBConvUTF16LE(), bytes, 2, text);
    else if (StartsWith(bytes, "\xFE\xFF", 2))
        decoded = Decode(wxMBConvUTF16BE(), bytes, 2, text);
    else
        decoded = Decode(wxMBConvStrictUTF8(), bytes, 0, text);
    if (!decoded)
        text.clear();
    return decoded;
}

void NormalizeLineEnds(wxString& text)
{
    // One pass only: CR CR LF becomes CR LF, which is not replaced again.
    text.Replace(wxS("\r\n"), wxS("\n"));
}

wxArrayString SplitLines(const wxString& text)
{
    wxArrayString lines;
    size_t start = 0;
    while (start < text.length()) {
        size_t end = text.find('\n', start);
        const bool last = end == wxString::npos;
        if (last)
            end = text.length();
        size_t stop = end;
        // One CR goes, also at the end of a text without a final LF; a CR inside the line stays.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.Add(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}
