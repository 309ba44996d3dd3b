// Photo holder shared by items and locations: the thumbnails held in memory
// and the number of photos that the owner has in the database.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include <vector>

// One photo's thumbnail as held in memory.
struct ThumbnailEntry {
    wxBitmap thumbnail;
    int imageNumber = 0;
};

using ThumbnailArray = std::vector<ThumbnailEntry>;

class ImageContainer {
public:
    ImageContainer() = default;
    virtual ~ImageContainer() = default;

    // Stores one photo with its thumbnail for the owner; returns the new
    // image number.
    virtual int SavePhoto(const wxImage& photo, const wxImage& thumbnail) = 0;
    // Deletes the stored photo of the owner; a missing number is no error.
    virtual void DeletePhoto(int imageNumber) = 0;

    // Reads the owner's thumbnails into the thumbnail array; answers whether
    // every thumbnail could be read.
    virtual bool LoadThumbnails() = 0;

    // The thumbnail at a position counted from 0, reading the thumbnails on
    // first access; null when there is none or it holds no image.
    ThumbnailEntry* GetThumbnail(int index);

    // Appends a copy of the entry and counts one photo more. The caller has
    // stored the photo already.
    void AddThumbnail(const ThumbnailEntry& entry);

    // Removes the first entry with that image number and counts one photo
    // less; nothing happens when no entry has it.
    void RemoveThumbnail(int imageNumber);

    int GetPhotoCount() const { return m_photoCount; }
    void SetPhotoCount(int count) { m_photoCount = count; }

protected:
    ImageContainer(const ImageContainer&) = default;
    ImageContainer& operator=(const ImageContainer&) = default;

    ThumbnailArray m_thumbnails;
    int m_photoCount = 0;
};
