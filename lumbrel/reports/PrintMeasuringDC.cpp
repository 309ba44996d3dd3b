#include "PrintMeasuringDC.h"

#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <cairo-pdf.h>
#include <cairo.h>

namespace {

cairo_status_t Discard(void*, const unsigned char*, unsigned int)
{
    return CAIRO_STATUS_SUCCESS;
}

// A graphics context on a PDF surface of the page's size, in the printer's
// pixels.
wxGraphicsContext* MakeMeasuringContext(const wxSize& pagePixels, const wxSize& ppi)
{
    const double toPointsX = 72.0 / ppi.x, toPointsY = 72.0 / ppi.y;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, pagePixels.x * toPointsX,
                                                                   pagePixels.y * toPointsY);
    cairo_t* cairo = cairo_create(surface);
    cairo_surface_destroy(surface);
    cairo_scale(cairo, toPointsX, toPointsY);
    // The context takes a reference of its own.
    wxGraphicsContext* context
        = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cairo);
    cairo_destroy(cairo);
    return context;
}

// A graphics context's DC that tells the page's size, as a printer's DC
// does.
class MeasuringImpl : public wxGCDCImpl {
public:
    MeasuringImpl(wxDC* owner, const wxSize& pagePixels, const wxSize& ppi)
        : wxGCDCImpl(owner, MakeMeasuringContext(pagePixels, ppi)), m_pagePixels(pagePixels)
    {
    }

protected:
    void DoGetSize(int* width, int* height) const override
    {
        if (width)
            *width = m_pagePixels.x;
        if (height)
            *height = m_pagePixels.y;
    }

private:
    wxSize m_pagePixels;
};

} // namespace

PrintMeasuringDC::PrintMeasuringDC(const wxSize& pagePixels, const wxSize& ppi)
    : wxDC(new MeasuringImpl(this, pagePixels, ppi))
{
}
