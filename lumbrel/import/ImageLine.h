// Running one image line of the import: the item id, the old picture file's
// path and the picture's JPEG bytes as hexadecimal text.  The picture comes
// from the old file when it can still be found (asking once for a folder to
// search) or else from the line's data.  Calls DecodeHexSequences, the
// directory walk of DirTraverser and StoreImportedPhoto.
#pragma once

#include "dbc.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <string>

struct DatabaseConnection;
class ImportPrompts;

// Where to look for old picture files; kept for the whole process, from one
// image line and one import to the next.
struct ImageSearchState {
    // Folder below which missing files are looked for; empty at start.
    wxString baseDirectory;
    // False until the user was asked about a folder (whatever the answer) or
    // chose one.
    bool searchDecided = false;
};

ImageSearchState& GetImageSearchState();

// Runs one image line in the import transaction.  searchOutside: look for
// the old picture file (the import's picture count; 0 when the user
// declined).  True when the line is done; false with errorText set.
bool ImportImageLine(ImportPrompts& prompts, DatabaseConnection& connection, DBC::Transaction transaction,
                     const wxString& line, int searchOutside, wxString& errorText);

// The bytes a hexadecimal text stands for, two digits per byte (a last
// single digit stands alone).  At the first pair that is not hexadecimal a
// "Cannot convert hex sequence" box shows it, and the bytes so far are
// returned.
std::string HexToBytes(ImportPrompts& prompts, const wxString& hex);

// Looks for base + tail folders + name, then for D + tail folders + name for
// every folder D below base in the order of the walk (hidden folders
// included, symbolic links never followed).  The full path of the first
// existing file, or "".
wxString FindImageFile(const wxFileName& base, const wxArrayString& tailDirectories,
                       const wxString& fullName);
