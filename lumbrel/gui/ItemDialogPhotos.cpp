// The page "Photos" of the item dialog: the strip of the owner's photos, the
// large view of the selected one, and the photo changes that wait for the
// caller's confirmation.
#include "ItemDialog.h"

#include "Choosers.h"
#include "DatabaseConnection.h"
#include "FailureGuard.h"
#include "ImageContainer.h"
#include "ImagePanel.h"
#include "JpegCodec.h"
#include "Location.h"
#include "MemoryThumbnail.h"
#include "PhotoEntry.h"
#include "PhotoStore.h"
#include "ThumbGridCtrl.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

namespace {

// New photos are offered a reduction to fit this size.
constexpr int RecommendedWidth = 800;
constexpr int RecommendedHeight = 600;

// The picture scaled by the factor, each side truncated to whole pixels but
// kept at one pixel at least.
wxImage ScaledBy(const wxImage& picture, double factor)
{
    return picture.Scale(std::max(1, int(picture.GetWidth() * factor)),
                         std::max(1, int(picture.GetHeight() * factor)), wxIMAGE_QUALITY_NORMAL);
}

// Writes the picture as a JPEG file; false when it cannot be encoded or
// written.  The file is written whole beside its place and then renamed
// into it, so a failure never leaves an empty or cut file behind.
bool SaveJpegFile(const wxImage& picture, const wxString& path)
{
    std::string bytes;
    if (!EncodeJpeg(picture, bytes))
        return false;
    wxTempFile file;
    if (!file.Open(path))
        return false;
    if (!file.Write(bytes.data(), bytes.size())) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

} // namespace

void ItemDialog::SetLocation(Location* location)
{
    wxBusyCursor busy;
    SetTitle(location->GetName() + wxS(" - photos"));
    LoadPhotos(location);
}

void ItemDialog::LoadPhotos(ImageContainer* owner)
{
    m_container = owner;
    m_thumbnails->Clear();
    ClearPhotos();
    m_removedPhotos.clear();
    m_replacedPhotos.clear();
    for (int i = 0; i < owner->GetPhotoCount(); ++i) {
        const ThumbnailEntry* stored = owner->GetThumbnail(i);
        if (!stored) {
            wxMessageBox(wxString::Format(wxS("count returned %d, but image %d not loaded"),
                                          owner->GetPhotoCount(), i),
                         _("Unexpected error"), wxOK | wxICON_ERROR, this);
            continue;
        }
        // The strip's thumbnails are made anew from the full pictures; a
        // photo without a picture stays listed, so that it can be removed.
        auto photo = std::make_unique<PhotoEntry>(LoadPhoto(GetDatabaseConnection(), stored->imageNumber),
                                                  wxImage(), stored->imageNumber);
        m_thumbnails->Append(new MemoryThumbnail(photo.get(), photo->thumbnail));
        m_photos.push_back(std::move(photo));
    }
    if (!m_photos.empty()) {
        m_thumbnails->Select(0);
        m_imagePanel->SetImage(m_photos.front()->image);
    } else {
        m_imagePanel->SetImage(wxImage());
    }
}

void ItemDialog::ClearPhotos()
{
    m_photos.clear();
}

void ItemDialog::ApplyPhotoRemovals()
{
    while (!m_removedPhotos.empty()) {
        const int number = m_removedPhotos.front();
        m_container->DeletePhoto(number);
        m_container->RemoveThumbnail(number);
        m_removedPhotos.erase(m_removedPhotos.begin());
    }
}

void ItemDialog::StoreNewPhotos()
{
    if (!m_container)
        return;
    wxBusyCursor busy;
    for (const auto& photo : m_photos) {
        if (photo->imageNumber >= 0)
            continue;
        const int number = m_container->SavePhoto(photo->image, photo->thumbnail);
        // Numbered at once, so that a retry after a failure further on does
        // not store it twice.
        photo->imageNumber = number;
        m_container->AddThumbnail(
            ThumbnailEntry {photo->thumbnail.IsOk() ? wxBitmap(photo->thumbnail) : wxBitmap(), number});
    }
    // Only now that every replacement is stored do the originals go.
    while (!m_replacedPhotos.empty()) {
        const int number = m_replacedPhotos.front();
        m_container->DeletePhoto(number);
        m_container->RemoveThumbnail(number);
        m_replacedPhotos.erase(m_replacedPhotos.begin());
    }
    m_container = nullptr;
}

void ItemDialog::OnAddPhoto(wxCommandEvent&)
{
    RunShowingFailures([this] {
        const wxString path
            = ChooseFile(_("Select photo file"), wxEmptyString, wxEmptyString, wxEmptyString,
                         wxS("Image files|*.bmp;*.gif;*.jpeg;*.jpg;*.png;*.tiff|All files (*.*)|*.*"),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, this);
        if (path.empty())
            return;
        wxImage picture;
        // A file that is no readable picture is refused; the image library
        // has reported why.
        if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY) || !picture.IsOk())
            return;
        const double sx = double(RecommendedWidth) / picture.GetWidth();
        const double sy = double(RecommendedHeight) / picture.GetHeight();
        if ((sx < 1.0 || sy < 1.0)
            && wxMessageBox(
                   _("Size of this image is larger than recommended. If you agree, image will be resized "
                     "to 800x600 pixels to save disk space and enable faster access.\n\nResize the image?"),
                   _("Large image file"), wxYES_NO | wxICON_INFORMATION, this)
                == wxYES)
            picture = ScaledBy(picture, std::min(sx, sy));

        m_photos.push_back(std::make_unique<PhotoEntry>(picture, wxImage(), -1));
        PhotoEntry* photo = m_photos.back().get();
        const int index = m_thumbnails->Append(new MemoryThumbnail(photo, photo->thumbnail));
        m_imagePanel->SetImage(photo->image);
        m_thumbnails->DeselectAll();
        m_thumbnails->Select(index);
        m_thumbnails->EnsureVisible(index);
    });
}

void ItemDialog::OnRemovePhoto(wxCommandEvent&)
{
    RunShowingFailures([this] {
        int index = -1;
        const auto photo = FindSelectedPhoto(&index);
        if (photo == m_photos.end())
            return;
        if ((*photo)->imageNumber != -1)
            m_removedPhotos.push_back((*photo)->imageNumber);
        m_thumbnails->Delete(index);
        m_photos.erase(photo);
        m_thumbnails->DeselectAll();
        m_imagePanel->SetImage(wxImage());
    });
}

void ItemDialog::ReplaceSelectedPicture(const wxImage& picture, const wxImage& thumbnail)
{
    MemoryThumbnail* item = nullptr;
    const auto photo = FindSelectedPhoto(nullptr, &item);
    if (photo == m_photos.end())
        return;
    PhotoEntry& entry = **photo;
    if (entry.imageNumber != -1) {
        m_replacedPhotos.push_back(entry.imageNumber);
        entry.imageNumber = -1;
    }
    entry.image = picture;
    entry.thumbnail = thumbnail;
    item->SetThumbnail(entry.thumbnail);
    m_imagePanel->SetImage(entry.image);
    Refresh();
}

void ItemDialog::OnCropPhoto(wxCommandEvent&)
{
    RunShowingFailures([this] {
        if (FindSelectedPhoto() == m_photos.end())
            return;
        wxBusyCursor busy;
        const wxImage part = m_imagePanel->GetSelection();
        if (!part.IsOk())
            return;
        ReplaceSelectedPicture(part, MakeThumbnail(part));
    });
}

void ItemDialog::OnRotatePhoto(wxCommandEvent&)
{
    RunShowingFailures([this] {
        const auto photo = FindSelectedPhoto();
        // A stored photo without a picture has nothing to turn.
        if (photo == m_photos.end() || !(*photo)->image.IsOk())
            return;
        wxBusyCursor busy;
        ReplaceSelectedPicture((*photo)->image.Rotate90(true), (*photo)->thumbnail.Rotate90(true));
    });
}

void ItemDialog::OnExportPhoto(wxCommandEvent&)
{
    RunShowingFailures([this] {
        const auto photo = FindSelectedPhoto();
        if (photo == m_photos.end())
            return;
        const wxString path = ChooseFile(_("Save photo as JPEG file"), wxEmptyString, wxEmptyString,
                                         wxS("*.jpg"), wxS("JPEG images|*.jpg;*.jpeg|All files (*.*)|*.*"),
                                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, this);
        if (path.empty())
            return;
        bool saved;
        {
            wxBusyCursor busy;
            saved = SaveJpegFile((*photo)->image, path);
        }
        if (!saved)
            wxMessageBox(_("Saving failed."), _("Error"), wxOK | wxICON_WARNING, this);
    });
}

std::vector<std::unique_ptr<PhotoEntry>>::iterator ItemDialog::FindSelectedPhoto(int* index,
                                                                                 MemoryThumbnail** thumbnail)
{
    const int selection = m_thumbnails->GetSelection();
    auto* item = selection == -1 ? nullptr : dynamic_cast<MemoryThumbnail*>(m_thumbnails->GetItem(selection));
    if (index)
        *index = selection;
    if (thumbnail)
        *thumbnail = item;
    if (!item)
        return m_photos.end();
    return std::find_if(m_photos.begin(), m_photos.end(), [item](const std::unique_ptr<PhotoEntry>& photo) {
        return photo.get() == item->GetPhoto();
    });
}

void ItemDialog::OnThumbnailSelected(ThumbGridEvent&)
{
    const auto photo = FindSelectedPhoto();
    m_imagePanel->SetImage(photo != m_photos.end() ? (*photo)->image : wxImage());
}

void ItemDialog::OnUpdatePhotoButtons(wxUpdateUIEvent& event)
{
    event.Enable(m_thumbnails->GetSelection() != -1);
}

void ItemDialog::OnUpdateCropButton(wxUpdateUIEvent& event)
{
    event.Enable(m_imagePanel->HasSelection());
}
