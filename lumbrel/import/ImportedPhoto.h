// Photos of imported items: the thumbnail size rule and the store into the
// import transaction.  Calls InsertPhoto of the photo store.
#pragma once

#include "dbc.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

struct DatabaseConnection;
class ImportPrompts;

// The size of a picture's thumbnail: scaled down to fit 128 x 128 with its
// proportions, at least one pixel each way; a picture that fits keeps its
// size.
wxSize ThumbnailSize(const wxSize& picture);

// Stores the picture with its thumbnail as a photo of the item in the import
// transaction.  False with errorText set when the database refuses it (after
// a "Failed item id" box) or a picture cannot be encoded; nothing is stored
// then.
bool StoreImportedPhoto(ImportPrompts& prompts, DatabaseConnection& connection, DBC::Transaction transaction,
                        const wxImage& picture, int itemId, wxString& errorText);
