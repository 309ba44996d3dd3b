// ImagePanel: the window that shows one photo, scaled down to fit (never
// enlarged) and centred, with a placeholder text when there is none.  In crop
// mode the left mouse button drags a rectangle over the picture, and the
// owner asks for the part of the photo under it.
//
// Used as the main window's photo pane (crop mode off) and as the large view
// of the item dialog's photo page (crop mode on).  The panel neither loads
// nor stores photos and sends no events of its own; it calls only wxWidgets.
//
// The geometry (fitting, clipping the rectangle to the picture, mapping it
// back to image pixels) is a set of free functions, so that it can be checked
// without a window.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/panel.h>

// Where and how large a picture is drawn in a client area.
struct PictureFit {
    double scale = 1.0; // displayed pixels per image pixel; 0 for an empty client area
    wxPoint offset;     // top-left corner of the picture in client coordinates
    wxSize shown;       // displayed size; a side may be 0 when the picture is very thin
};

// Scales a picture down to fit the client area with its proportions kept
// (each side truncated to whole pixels), never up, and centres it.
PictureFit FitPicture(const wxSize& picture, const wxSize& client);

// A rectangle corner moved onto the displayed picture, whose right and
// bottom edges count as inside.
wxPoint ClipToPicture(const wxPoint& corner, const PictureFit& fit);

// The image pixels under the rectangle between two clipped corners, with a
// positive size; each value is truncated separately.
wxRect MapToImage(const wxPoint& start, const wxPoint& end, const PictureFit& fit);

class ImagePanel : public wxPanel {
public:
    ImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~ImagePanel() override;

    // On: the left mouse button draws the crop rectangle, and the cursor
    // becomes a cross-hair.  Off: the mouse changes nothing (the cursor and
    // a rectangle already drawn stay as they are).
    void SetCropMode(bool cropMode);
    bool GetCropMode() const { return m_cropMode; }

    // Shows the image (shared, not copied; an invalid image shows the
    // placeholder) and removes the crop rectangle.
    void SetImage(const wxImage& image);
    const wxImage& GetImage() const { return m_image; }

    // Whether a crop rectangle with an area lies on a shown picture.
    bool HasSelection() const;
    // The part of the image under the crop rectangle as a new image; an
    // invalid image when there is no selection.
    wxImage GetSelection() const;

    // The geometry of the last paint and the rectangle's corners in client
    // coordinates (as clipped by the last paint).
    double GetScale() const { return m_scale; }
    const wxPoint& GetOffset() const { return m_offset; }
    const wxPoint& GetSelectionStart() const { return m_selectionStart; }
    const wxPoint& GetSelectionEnd() const { return m_selectionEnd; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    bool m_cropMode;
    double m_scale;
    wxPoint m_offset;
    wxSize m_shown; // displayed size of the last paint
    wxImage m_image;
    wxPoint m_selectionStart;
    wxPoint m_selectionEnd;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_NO_COPY_CLASS(ImagePanel);
};
