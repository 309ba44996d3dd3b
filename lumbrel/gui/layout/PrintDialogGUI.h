// Generated layout of the print dialog: the page-style options, the ordered
// check list of report properties and the button row.  It owns no behaviour:
// each button click reaches a virtual handler whose default skips the event,
// and the print dialog overrides them.  Calls nothing but wxWidgets.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxPanel;
class wxRadioBox;
class wxRadioButton;
class wxStaticText;

class PrintDialogGUI : public wxDialog {
public:
    PrintDialogGUI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style);
    ~PrintDialogGUI() override;

protected:
    enum {
        ID_TABLE_RADIO = 1000,
        ID_ITEMS_RADIO = 1001,
        ID_UP_BUTTON = 1002,
        ID_DOWN_BUTTON = 1003,
        ID_PAGE_SETUP_BUTTON = 1004,
        ID_PREVIEW_BUTTON = 1005,
        ID_CLOSE_BUTTON = 1006,
    };

    wxPanel* m_panel;
    wxStaticText* m_pageStyleLabel;
    wxRadioButton* m_tableRadio;
    wxRadioBox* m_groupRadioBox;
    wxRadioButton* m_itemsRadio;
    wxRadioBox* m_photosRadioBox;
    wxCheckBox* m_notesCheck;
    wxCheckBox* m_separatePagesCheck;
    wxStaticText* m_propertiesLabel;
    wxCheckListBox* m_propertyList;
    wxButton* m_upButton;
    wxButton* m_downButton;
    wxButton* m_pageSetupButton;
    wxButton* m_previewButton;
    wxButton* m_printButton;
    wxButton* m_closeButton;

    virtual void OnMoveUp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMoveDown(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageSetup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPreview(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPrint(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClose(wxCommandEvent& event) { event.Skip(); }

private:
    void RouteMoveUp(wxCommandEvent& event) { OnMoveUp(event); }
    void RouteMoveDown(wxCommandEvent& event) { OnMoveDown(event); }
    void RoutePageSetup(wxCommandEvent& event) { OnPageSetup(event); }
    void RoutePreview(wxCommandEvent& event) { OnPreview(event); }
    void RoutePrint(wxCommandEvent& event) { OnPrint(event); }
    void RouteClose(wxCommandEvent& event) { OnClose(event); }

    wxDECLARE_EVENT_TABLE();
};
