#pragma once
// The tick drawn in the corner of a tagged cell.

#include <wx/bitmap.h>

wxBitmap MakeThumbGridTagBitmap();
