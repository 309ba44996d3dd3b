// A photo on its way into or out of the database, with its thumbnail.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

// Thumbnails fit in ThumbnailSide by ThumbnailSide pixels.
constexpr int ThumbnailSide = 128;

// The thumbnail size of a picture: scaled down to fit the thumbnail square,
// keeping the proportions (sides cut toward zero, at least one pixel each);
// a picture that fits already keeps its size.
wxSize GetThumbnailSize(const wxSize& picture);

// The thumbnail of a picture, made with the normal scaling quality.
wxImage MakeThumbnail(const wxImage& picture);

class PhotoEntry {
public:
    // Holds the picture and the thumbnail; without a thumbnail, one is made
    // from the picture.
    explicit PhotoEntry(const wxImage& picture = wxImage(), const wxImage& thumbnailImage = wxImage(),
                        int number = 0);

    wxImage image;
    wxImage thumbnail;
    int imageNumber;
};
