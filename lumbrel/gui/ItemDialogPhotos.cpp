// The page "Photos" of the item dialog: the strip of the owner's photos, the
// large view of the selected one, and the photo changes that wait for the
// caller's confirmation.
#include "ItemDialog.h"

#include "DatabaseConnection.h"
#include "ImageContainer.h"
#include "ImagePanel.h"
#include "MemoryThumbnail.h"
#include "PhotoEntry.h"
#include "PhotoStore.h"
#include "ThumbGridCtrl.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>

void ItemDialog::LoadPhotos(ImageContainer* owner)
{
    m_container = owner;
    m_thumbnails->Clear();
    ClearPhotos();
    m_removedPhotos.clear();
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
        DeletePhoto(GetDatabaseConnection(), number);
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
    m_container = nullptr;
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
