// ReplaceDialog: find and replace over the items that the main window's list
// shows.  Every occurrence of a text, case-sensitive, in one chosen property
// or in all of them, is replaced by another text, and each changed item is
// stored at once; a gauge follows the run and a summary gives the count.
//
// Unlike the other dialogs it builds its own controls (there is no layout
// class) and binds its two buttons itself.  It is kept by the main window
// and reused, so it keeps its texts and field between uses.  Calls the
// model (Item::ReplaceText stores what it changes).
#pragma once

#include "StoreConflict.h"

#include <wx/dialog.h>

#include <memory>

class Location;
class wxButton;
class wxChoice;
class wxGauge;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

class ReplaceDialog : public wxDialog {
public:
    ReplaceDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                  const wxSize& size, long style);
    ~ReplaceDialog() override;

    // The location whose item list (the list's filtered rows) is processed.
    void SetLocation(Location* location) { m_location = location; }

    // Replaces in every listed item, then shows the count; a failure stops
    // the run and is shown, and the dialog stays usable.  An item that
    // another user changed or deleted stops the run too, and closes the
    // dialog: its items are stale, and the caller reloads the inventory.
    void OnReplaceAll(wxCommandEvent& event);
    // The conflict that ended the last use, or null; the dialog forgets it.
    std::unique_ptr<StoreConflict> TakeConflict() { return std::move(m_conflict); }
    void OnCloseButton(wxCommandEvent& event);

    // The controls, public for the tests.
    Location* m_location = nullptr;
    wxPanel* m_panel;
    wxStaticText* m_searchLabel;
    wxTextCtrl* m_searchText;
    wxStaticText* m_fieldLabel;
    wxChoice* m_fieldChoice;
    wxStaticText* m_replaceLabel;
    wxTextCtrl* m_replaceText;
    wxButton* m_replaceAllButton;
    wxButton* m_closeButton;
    wxGauge* m_progress;

private:
    void ReplaceAll();

    std::unique_ptr<StoreConflict> m_conflict;
};
