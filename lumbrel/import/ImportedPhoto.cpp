/*
 * Stores one picture of an imported item together with a thumbnail made from it. ThumbnailSize
 * decides the size, StoreImportedPhoto scales and inserts within the caller's transaction, and
 * database and encoding failures become a false answer with a text, so the caller can go on with
 * other lines.
 */
#include "ImportedPhoto.h"

#include "DatabaseConnection.h"
#include "ImportPrompts.h"
#include "JXError.h"
#include "PhotoStore.h"
#include "TextConversion.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace {

constexpr int kThumbnailEdge = 128;

} // namespace

wxSize ThumbnailSize(const wxSize& picture)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    // Without this return a small picture would be enlarged, as its scale is above 1.
    if (width <= kThumbnailEdge && height <= kThumbnailEdge)
        return picture;
    // The smaller ratio makes both edges fit: 1024 x 512 gives min(0.125, 0.25), so 128 x 64.
    const double scale = std::min(double(kThumbnailEdge) / width, double(kThumbnailEdge) / height);
    // Truncated like the rest of the program's thumbnails, but never to zero:
    // a 1000 x 1 picture still has a thumbnail line.
    return wxSize(std::max(1, int(width * scale)), std::max(1, int(height * scale)));
}

bool StoreImportedPhoto(ImportPrompts& prompts, DatabaseConnection& connection, DBC::Transaction transaction,
                        const wxImage& picture, int itemId, wxString& errorText)
{
    const wxSize size = ThumbnailSize(picture.GetSize());
    const wxImage thumbnail = size == picture.GetSize()
        ? picture
        : picture.Scale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_NORMAL);
    try {
        InsertPhoto(connection, itemId, picture, thumbnail, false, transaction);
        return true;
    } catch (const DBC::Exception& failure) {
        prompts.Message(wxString::Format(_("Failed item id: %d"), itemId),
                        wxASCII_STR(wxMessageBoxCaptionStr), wxOK, nullptr);
        errorText = ToWxString(failure.what());
        return false;
    } catch (const JXError& failure) {
        // No box here, unlike the database failure; the text alone goes back.
        errorText = ToWxString(failure.what());
        return false;
    }
}
