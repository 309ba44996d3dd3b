#pragma once
// One picture shown in a cell of a ThumbGridCtrl.

#include <wx/object.h>
#include <wx/string.h>
#include <wx/gdicmn.h>

class wxDC;
class ThumbGridCtrl;

// The base item: it knows its file name and paints the cell (background, frame,
// labels, tag tick and focus rectangle); it has no picture of its own.
// Subclasses override Draw (and usually Load) to show a picture.
class ThumbGridItem : public wxObject {
public:
    explicit ThumbGridItem(const wxString& filename = wxEmptyString);
    ThumbGridItem(const ThumbGridItem& other) = default;
    ThumbGridItem& operator=(const ThumbGridItem& other) = default;
    virtual ~ThumbGridItem();

    // Draws the picture into the picture rectangle (virtual coordinates).
    // True when something was drawn; the base class draws nothing.
    virtual bool Draw(wxDC& dc, ThumbGridCtrl* ctrl, const wxRect& imageRect, int state);

    // Paints the cell behind the picture: the standard cell painting shared by
    // every grid, so that selection, tags and focus look alike everywhere.
    virtual bool DrawBackground(wxDC& dc, ThumbGridCtrl* ctrl, const wxRect& rect, const wxRect& imageRect,
                                int state, int index);

    // Prepares the picture. True when one is ready; the base class has none.
    virtual bool Load(ThumbGridCtrl* ctrl, bool force);

    const wxString& GetFilename() const { return m_filename; }
    void SetFilename(const wxString& filename) { m_filename = filename; }

    wxUint32 GetState() const { return m_state; }
    void SetState(wxUint32 state) { m_state = state; }

private:
    wxString m_filename;
    wxUint32 m_state = 0;

    wxDECLARE_CLASS(ThumbGridItem);
};
