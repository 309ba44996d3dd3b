#include "JpegCodec.h"

#include "BlobStreams.h"

#include <wx/log.h>

namespace {

// The JPEG handler must be registered; the program registers all handlers
// at start, this makes the codec work on its own as well.
void EnsureJpegHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

} // namespace

bool EncodeJpeg(const wxImage& picture, std::string& bytes)
{
    bytes.clear();
    if (!picture.IsOk())
        return false;
    EnsureJpegHandler();
    OutputBlobStream stream;
    {
        // The caller reports the failure itself.
        wxLogNull quiet;
        if (!picture.SaveFile(stream, wxBITMAP_TYPE_JPEG))
            return false;
    }
    if (stream.Data().empty())
        return false;
    bytes = stream.Data();
    return true;
}

wxImage DecodeJpeg(const std::string& bytes)
{
    EnsureJpegHandler();
    InputBlobStream stream(bytes);
    wxImage picture;
    if (!picture.LoadFile(stream, wxBITMAP_TYPE_JPEG))
        return wxImage();
    return picture;
}
