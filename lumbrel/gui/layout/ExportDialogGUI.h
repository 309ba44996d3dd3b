// Generated layout of the export dialog: three path fields with their "..."
// buttons, the notes check box and the Export and Cancel buttons.  It owns
// no behaviour: each button click reaches a virtual handler whose default
// skips the event, and the export dialog overrides them.  Calls nothing but
// wxWidgets.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

class ExportDialogGUI : public wxDialog {
public:
    ExportDialogGUI(wxWindow* parent, wxWindowID id, const wxString& title, wxPoint pos, wxSize size,
                    long style);
    ~ExportDialogGUI() override;

protected:
    enum {
        ID_ITEM_FILE_BUTTON = 1000,
        ID_NOTES_FILE_BUTTON = 1001,
        ID_PHOTO_DIRECTORY_BUTTON = 1002,
        ID_EXPORT_BUTTON = 1003,
        ID_CANCEL_BUTTON = 1004,
    };

    wxPanel* m_panel;
    wxStaticText* m_itemFileLabel;
    wxTextCtrl* m_itemFileText;
    wxButton* m_itemFileButton;
    wxStaticText* m_notesFileLabel;
    wxTextCtrl* m_notesFileText;
    wxButton* m_notesFileButton;
    wxStaticText* m_photoDirectoryLabel;
    wxTextCtrl* m_photoDirectoryText;
    wxButton* m_photoDirectoryButton;
    wxCheckBox* m_includeNotesCheck;
    wxButton* m_exportButton;
    wxButton* m_cancelButton;

    virtual void OnBrowseItemFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBrowseNotesFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBrowsePhotoDirectory(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

private:
    void RouteBrowseItemFile(wxCommandEvent& event) { OnBrowseItemFile(event); }
    void RouteBrowseNotesFile(wxCommandEvent& event) { OnBrowseNotesFile(event); }
    void RouteBrowsePhotoDirectory(wxCommandEvent& event) { OnBrowsePhotoDirectory(event); }
    void RouteExport(wxCommandEvent& event) { OnExport(event); }
    void RouteCancel(wxCommandEvent& event) { OnCancel(event); }

    wxDECLARE_EVENT_TABLE();
};
