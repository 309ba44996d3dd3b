#pragma once
// A grid item showing a photo that its creator already holds in memory.

#include "ThumbGridImageItem.h"

class PhotoEntry;

// Made by the item dialog for each photo of its strip: the picture is the
// photo's thumbnail image, and the item remembers which photo it shows. The
// photo is not owned; the creator's photo list must outlive the item.
class MemoryThumbnail : public ThumbGridImageItem {
public:
    MemoryThumbnail(PhotoEntry* photo, const wxImage& thumbnail);

    // The picture is already there: nothing is read from disk.
    bool Load(ThumbGridCtrl* ctrl, bool force) override;

    PhotoEntry* GetPhoto() const { return m_photo; }

    // Draws a new picture from now on (the photo was cropped or rotated); an
    // invalid picture leaves the cell empty.
    void SetThumbnail(const wxImage& thumbnail);

private:
    PhotoEntry* m_photo;
};
