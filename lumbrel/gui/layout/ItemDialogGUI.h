// ItemDialogGUI: the layout of the item dialog: a notebook with the pages
// "General" (the item's properties), "Photos" (photo view, photo strip and
// photo buttons) and "Changes and notes" (the notes list and its buttons),
// with a line that tells of text cut at a field's limit and OK and Cancel
// below it.  Its event table sends nine button clicks and
// the activation of a notes row to ten virtual handlers that only skip the
// event; ItemDialog overrides them and fills and reads the controls.
//
// The fields are public: the window class and its tests use the controls
// directly.  The dialog owns the windows through their parents.
#pragma once

#include <wx/dialog.h>

class ImagePanel;
class ThumbGridCtrl;
class wxButton;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxStdDialogButtonSizer;
class wxTextCtrl;

class ItemDialogGUI : public wxDialog {
public:
    enum {
        ID_CATEGORIES = 1000,
        ID_THUMBNAILS = 1001,
        ID_ADD_PHOTO = 1002,
        ID_REMOVE_PHOTO = 1003,
        ID_CROP = 1004,
        ID_ROTATE = 1005,
        ID_EXPORT_PHOTO = 1006,
        ID_NOTES_LIST = 1007,
        ID_ADD_NOTE = 1008,
        ID_EDIT_NOTE = 1009,
        ID_REMOVE_NOTE = 1010
    };

    ItemDialogGUI(wxWindow* parent, int id, wxString title, wxPoint pos, wxSize size, long style);
    ~ItemDialogGUI() override;

    wxPanel* m_panel;
    wxPanel* m_contentPanel;
    wxNotebook* m_notebook;

    // Page "General".
    wxPanel* m_generalPage;
    wxStaticText* m_nameLabel;
    wxStaticText* m_categoryLabel;
    wxChoice* m_categoryChoice;
    wxButton* m_categoriesButton;
    wxStaticText* m_quantityLabel;
    wxTextCtrl* m_quantityText;
    wxStaticText* m_colorLabel;
    wxComboBox* m_colorCombo;
    wxStaticText* m_commentLabel;
    wxTextCtrl* m_commentText;
    wxStaticText* m_serialLabel;
    wxTextCtrl* m_serialText;
    wxStaticText* m_barcodeLabel;
    wxTextCtrl* m_barcodeText;
    wxStaticText* m_yearLabel;
    wxTextCtrl* m_yearText;
    wxStaticText* m_expiresLabel;
    wxDatePickerCtrl* m_expiresPicker; // may hold no date
    wxStaticText* m_valueLabel;
    wxTextCtrl* m_valueText;
    wxStaticText* m_insuranceLabel;
    wxStaticText* m_insuredLabel;
    wxTextCtrl* m_insuredText;
    wxStaticText* m_policyLabel;
    wxTextCtrl* m_policyText;

    // Page "Photos".
    wxPanel* m_photosPage;
    ImagePanel* m_imagePanel;
    ThumbGridCtrl* m_thumbnails;
    wxButton* m_addPhotoButton;
    wxButton* m_removePhotoButton;
    wxButton* m_cropButton;
    wxButton* m_rotateButton;
    wxButton* m_exportPhotoButton;

    // Page "Changes and notes".
    wxPanel* m_notesPage;
    wxListCtrl* m_notesList;
    wxButton* m_addNoteButton;
    wxButton* m_editNoteButton;
    wxButton* m_removeNoteButton;

    wxStaticText* m_limitNote; // tells of typing or a paste cut at a field's limit
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
    wxTextCtrl* m_nameText; // the first field of page "General"

protected:
    virtual void OnEditCategories(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAddPhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemovePhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCropPhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRotatePhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExportPhoto(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNoteActivated(wxListEvent& event);
    virtual void OnAddNote(wxCommandEvent& event) { event.Skip(); }
    virtual void OnEditNote(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRemoveNote(wxCommandEvent& event) { event.Skip(); }

private:
    void BuildGeneralPage();
    void BuildPhotosPage();
    void BuildNotesPage();

    // The table's entries: each reaches the most derived handler.
    void ForwardEditCategories(wxCommandEvent& event) { OnEditCategories(event); }
    void ForwardAddPhoto(wxCommandEvent& event) { OnAddPhoto(event); }
    void ForwardRemovePhoto(wxCommandEvent& event) { OnRemovePhoto(event); }
    void ForwardCropPhoto(wxCommandEvent& event) { OnCropPhoto(event); }
    void ForwardRotatePhoto(wxCommandEvent& event) { OnRotatePhoto(event); }
    void ForwardExportPhoto(wxCommandEvent& event) { OnExportPhoto(event); }
    void ForwardNoteActivated(wxListEvent& event);
    void ForwardAddNote(wxCommandEvent& event) { OnAddNote(event); }
    void ForwardEditNote(wxCommandEvent& event) { OnEditNote(event); }
    void ForwardRemoveNote(wxCommandEvent& event) { OnRemoveNote(event); }

    wxDECLARE_EVENT_TABLE();
};
