// A device context that lays the report's pages out as the printer does,
// whatever the pages are drawn on afterwards.  Text is measured on a PDF
// surface (without hinting, as the toolkit's printing surfaces measure it)
// at the printer's resolution, with the page's size in the printer's pixels.
// The preview draws a page on a picture of a few hundred pixels, where text
// measured at that size came out wider and taller than on paper, so the
// preview counted more pages than were printed; printout and preview both
// lay out on this one.  (Characters that no installed font has are measured
// here as a little wider than the printer's surface draws their boxes: such
// text gets some room to spare, on paper and in the preview alike.)  Nothing
// drawn on it is kept.  Calls wxWidgets'
// graphics context and cairo.
#pragma once

#include <wx/dc.h>

class PrintMeasuringDC : public wxDC {
public:
    PrintMeasuringDC(const wxSize& pagePixels, const wxSize& ppi);
};
