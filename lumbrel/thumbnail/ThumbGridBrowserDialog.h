#pragma once
// A dialog for choosing picture files: a folder tree beside a thumbnail grid
// of the pictures of the chosen folder.

#include <wx/arrstr.h>
#include <wx/dialog.h>

class wxGenericDirCtrl;
class wxTreeEvent;
class ThumbGridCtrl;
class ThumbGridEvent;

class ThumbGridBrowserDialog : public wxDialog {
public:
    enum { ID_SPLITTER = 21501, ID_DIRCTRL = 21502, ID_THUMBNAILS = 21503 };

    ThumbGridBrowserDialog() = default;
    ThumbGridBrowserDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& caption = wxEmptyString, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize,
                           long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& caption = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    // Shows a folder, or a file's folder with the file selected. Before Create
    // the path is kept and shown once the dialog exists.
    void SetSelection(const wxString& path);
    // The file name of the first selected picture, empty when none.
    wxString GetSelection() const;
    // The file names of all selected pictures, in the order they were selected.
    wxArrayString GetSelections() const;

    // Fills the grid with the pictures of a folder.
    void ShowFolder(const wxString& path);

    ThumbGridCtrl* GetThumbnailCtrl() const { return m_thumbnailCtrl; }
    wxGenericDirCtrl* GetDirCtrl() const { return m_dirCtrl; }

    // The image type for a file name's extension, -1 when it is not shown.
    static int GetImageType(const wxString& filename);

protected:
    void CreateControls();

    void OnDirectorySelected(wxTreeEvent& event);
    void OnThumbnailLeftClick(ThumbGridEvent& event);
    void OnThumbnailLeftDClick(ThumbGridEvent& event);

private:
    wxGenericDirCtrl* m_dirCtrl = nullptr;
    ThumbGridCtrl* m_thumbnailCtrl = nullptr;
    int m_reentryCount = -1;
    wxString m_initialPath;

    wxDECLARE_CLASS(ThumbGridBrowserDialog);
    wxDECLARE_EVENT_TABLE();
};
