// Photos of items and locations in the table ITEM_IMAGE: the full picture
// and its thumbnail, both as JPEG. An owner is an item or a location, told
// apart by `isLocation`.
#pragma once

#include "ImageContainer.h"
#include "dbc.h"

#include <wx/image.h>

struct DatabaseConnection;
class Item;

// Appends the owner's thumbnails in ascending photo number; rows without a
// thumbnail are skipped. Answers false, keeping what was appended so far,
// when a thumbnail does not decode.
bool ReadThumbnails(DatabaseConnection& connection, ThumbnailArray& thumbnails, int ownerId, bool isLocation);

// The full picture of the photo; empty when there is no such photo or it has
// no picture.
wxImage LoadPhoto(DatabaseConnection& connection, int imageNumber);

// Stores a new photo in a transaction of its own; returns its number.
// Raises JXError, storing nothing, when a picture cannot be encoded.
int StorePhoto(DatabaseConnection& connection, int ownerId, const wxImage& picture, const wxImage& thumbnail,
               bool isLocation);

// Stores a new photo in the given started transaction without committing;
// returns its number. Raises JXError, storing nothing, when a picture cannot
// be encoded.
int InsertPhoto(DatabaseConnection& connection, int ownerId, const wxImage& picture, const wxImage& thumbnail,
                bool isLocation, DBC::Transaction transaction);

// Deletes the photo in a transaction of its own; a missing number is no error.
void DeletePhoto(DatabaseConnection& connection, int imageNumber);
// The same in the given started transaction without committing.
void DeletePhoto(DatabaseConnection& connection, int imageNumber, DBC::Transaction transaction);

// Copies every photo of the source item to the stored target item in a
// transaction of its own, with the check of ChangeItemPhotos on the target.
void CopyPhotos(DatabaseConnection& connection, const Item& source, Item& target);
