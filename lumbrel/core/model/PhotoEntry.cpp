/*
 * Works out thumbnail sizes, scales pictures to them and fills photo entries. The constructor
 * falls back on MakeThumbnail only when it gets no valid thumbnail, and MakeThumbnail takes its
 * target from GetThumbnailSize.
 */
#include "PhotoEntry.h"

#include <algorithm>
#include <cstdint>

wxSize GetThumbnailSize(const wxSize& picture)
{
    const std::int64_t width = picture.GetWidth();
    const std::int64_t height = picture.GetHeight();
    if (width <= 0 || height <= 0 || (width <= ThumbnailSide && height <= ThumbnailSide))
        return picture;
    // The longer side (relative to the square) becomes ThumbnailSide; the
    // other is scaled by the same factor in exact integer arithmetic.
    std::int64_t newWidth;
    std::int64_t newHeight;
    // For 4000 by 3000 the width becomes 128 and the height 3000 * 128 / 4000 = 96.
    if (width >= height) {
        newWidth = ThumbnailSide;
        newHeight = height * ThumbnailSide / width;
    } else {
        newHeight = ThumbnailSide;
        newWidth = width * ThumbnailSide / height;
    }
    // A 1000 by 2 picture would get height 256 / 1000 = 0, which is raised to 1.
    return wxSize(static_cast<int>(std::max<std::int64_t>(newWidth, 1)),
                  static_cast<int>(std::max<std::int64_t>(newHeight, 1)));
}

wxImage MakeThumbnail(const wxImage& picture)
{
    if (!picture.IsOk())
        return wxImage();
    const wxSize size = GetThumbnailSize(picture.GetSize());
    // A picture that fits is returned unscaled, sharing its pixel data.
    if (size == picture.GetSize())
        return picture;
    return picture.Scale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_NORMAL);
}

PhotoEntry::PhotoEntry(const wxImage& picture, const wxImage& thumbnailImage, int number)
    : imageNumber(number)
{
    if (picture.IsOk())
        image = picture;
    if (thumbnailImage.IsOk())
        thumbnail = thumbnailImage;
    else if (picture.IsOk())
        thumbnail = MakeThumbnail(picture);
}
