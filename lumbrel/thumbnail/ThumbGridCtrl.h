#pragma once
// ThumbGridCtrl: a vertically scrolled grid of equal cells, one picture each,
// with selection, tags, a focus item and its own events.

#include "ThumbGridDefs.h"
#include "ThumbGridEvent.h"
#include "ThumbGridItem.h"
#include "ThumbGridItemArray.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dynarray.h>
#include <wx/scrolwin.h>

class ThumbGridCtrl : public wxScrolledWindow {
public:
    ThumbGridCtrl() { Init(); }
    ThumbGridCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL);
    ~ThumbGridCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL);

    // --- items -----------------------------------------------------------
    // Each takes ownership of the item and loads its picture at once.
    virtual int Append(ThumbGridItem* item);
    // Position from 0 to the count; -1 (and the item deleted) for any other.
    virtual int Insert(ThumbGridItem* item, int position);
    virtual void Clear();
    // Deletes one item; an index outside the items does nothing.  The
    // selections, tags, anchor and focus keep pointing at the same items.
    virtual void Delete(int index);
    virtual int GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }
    // The item at an index, null when there is none.
    ThumbGridItem* GetItem(int index) const;

    // Size of the picture area of a cell (default 80 by 80).
    void SetThumbnailSize(int width, int height);
    wxSize GetThumbnailSize() const { return m_imageSize; }

    // Its own nesting count: while frozen, nothing is laid out or repainted.
    void Freeze();
    void Thaw();
    int GetFreezeCount() const { return m_freezeCount; }

    // --- geometry and drawing ----------------------------------------------
    void ComputeItemSize();
    // Cell size for a picture size, margin and label height.
    static wxSize CellSizeFor(const wxSize& imageSize, int margin, int labelHeight, bool extensions);
    // Cells per row for a client width (at least 1).
    int GetColumnCount(int clientWidth) const;
    int GetColumnCount() const;
    bool GetItemRowColumn(int index, const wxSize& clientSize, int& row, int& column) const;
    bool GetItemRect(int index, wxRect& rect, bool transform = true) const;
    bool GetImageRect(int index, wxRect& rect, bool transform = true) const;
    // Height in pixels of all rows at the current client width.
    int GetVirtualHeight() const;
    void UpdateScrollbars();
    bool EnsureBuffer(const wxSize& size = wxDefaultSize);
    virtual bool DrawItem(int index, wxDC& dc, const wxRect& imageRect, int state);
    virtual bool DrawItemBackground(int index, wxDC& dc, const wxRect& rect, const wxRect& imageRect,
                                    int state);
    void PaintBackground(wxDC& dc);

    // --- selection, tags and focus (no events are sent) --------------------
    void Select(int index, bool select = true);
    void SelectRange(int from, int to, bool select = true);
    void SelectAll();
    void DeselectAll();
    void ClearSelections();
    int GetSelection() const;
    const wxArrayInt& GetSelections() const { return m_selections; }
    bool IsSelected(int index) const;
    void SetFocusItem(int index);
    int GetFocusItem() const { return m_focusItem; }
    void Tag(int index, bool tag = true);
    bool IsTagged(int index) const;
    void ClearTags();
    const wxArrayInt& GetTags() const { return m_tags; }
    int GetAnchor() const { return m_anchor; }
    int GetLastSelected() const { return m_lastSelected; }

    // --- input and scrolling -----------------------------------------------
    // The item whose cell holds a point in window coordinates.
    bool HitTest(const wxPoint& pt, int& index) const;
    using wxScrolledWindow::HitTest;
    // The selection rule of a click or key, sending the selection events.
    void ApplySelection(int index, int flags);
    // Moves the selection for a navigation key; false when there are no items.
    virtual bool Navigate(int keyCode, int flags);
    using wxScrolledWindow::Navigate;
    void EnsureVisible(int index);
    void ScrollForKey(int index, int keyCode);

    // --- sorting and finding -----------------------------------------------
    // Reorders the items by a sort mode (1 to 8), keeping selections and tags.
    void SortItems(int mode);
    int FindItemByFilename(const wxString& filename) const;
    // Reads one item's picture again.
    void ReloadItem(int index);
    // The control being sorted, null outside SortItems.
    static ThumbGridCtrl* GetThumbnailCtrl() { return sm_currentThumbnailCtrl; }
    // Comparison of two items (pointers to ThumbGridItem pointers) by the sort
    // mode of the control being sorted.
    static int CompareItems(const void* first, const void* second);
    static int CompareItemsByMode(const ThumbGridItem& a, const ThumbGridItem& b, int mode);
    // The number at the end of a file name (without its extension).
    static bool GetTrailingNumber(const wxString& filename, int& number);

    // --- plain settings: stored, no new layout and no repaint --------------
    int GetSpacing() const { return m_spacing; }
    void SetSpacing(int spacing) { m_spacing = spacing; }
    int GetMargin() const { return m_margin; }
    void SetMargin(int margin) { m_margin = margin; }
    int GetLabelHeight() const { return m_labelHeight; }
    void SetLabelHeight(int height) { m_labelHeight = height; }
    wxSize GetItemSize() const { return m_itemSize; }
    void SetItemSize(const wxSize& size) { m_itemSize = size; }
    int GetSortMode() const { return m_sortMode; }
    void SetSortMode(int mode) { m_sortMode = mode; }
    const wxColour& GetFocusedSelectionColour() const { return m_focusedSelectionColour; }
    const wxColour& GetUnfocusedSelectionColour() const { return m_unfocusedSelectionColour; }
    void SetSelectionColours(const wxColour& focused, const wxColour& unfocused)
    {
        m_focusedSelectionColour = focused;
        m_unfocusedSelectionColour = unfocused;
    }
    const wxColour& GetUnselectedColour() const { return m_unselectedColour; }
    void SetUnselectedColour(const wxColour& colour) { m_unselectedColour = colour; }
    const wxColour& GetFocusRectColour() const { return m_focusRectColour; }
    void SetFocusRectColour(const wxColour& colour) { m_focusRectColour = colour; }
    const wxColour& GetTypeColour() const { return m_typeColour; }
    void SetTypeColour(const wxColour& colour) { m_typeColour = colour; }
    const wxColour& GetTagColour() const { return m_tagColour; }
    void SetTagColour(const wxColour& colour) { m_tagColour = colour; }
    const wxBitmap& GetTagBitmap() const { return m_tagBitmap; }

    // Modifier flags (THUMBGRID_FLAG_...) of a mouse or key event.
    static int FlagsFromModifiers(bool shift, bool ctrl, bool alt);

protected:
    void Init();

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnUpdateSelectAll(wxUpdateUIEvent& event);

    // Sends one of the control's events through its handler chain at once.
    void SendEvent(wxEventType type, int index, int flags);
    // Repaints one item's cell (nothing while frozen or for a bad index).
    void RefreshItem(int index);
    // Repaints everything unless frozen.
    void RefreshAll(bool eraseBackground = true);
    // After adding or removing items: scrollbars and a full repaint.
    void ItemsChanged();
    // Scrolls the view so that its top is at a virtual y position.
    void ScrollToTop(int top);
    static int MouseFlags(const wxMouseEvent& event);

private:
    ThumbGridItemArray m_items;
    wxArrayInt m_selections;
    wxArrayInt m_tags;
    wxSize m_itemSize;
    wxSize m_imageSize;
    int m_spacing;
    int m_margin;
    int m_labelHeight;
    int m_freezeCount;
    int m_anchor;
    int m_lastSelected;
    int m_focusItem;
    wxBitmap m_tagBitmap;
    int m_sortMode;
    wxColour m_focusedSelectionColour;
    wxColour m_unfocusedSelectionColour;
    wxColour m_unselectedColour;
    wxColour m_focusRectColour;
    wxColour m_typeColour;
    wxColour m_tagColour;
    wxBitmap m_bufferBitmap;

    static ThumbGridCtrl* sm_currentThumbnailCtrl;

    wxDECLARE_CLASS(ThumbGridCtrl);
    wxDECLARE_EVENT_TABLE();
    wxDECLARE_NO_COPY_CLASS(ThumbGridCtrl);
};
