/*
 * Lets the user pick pictures by pairing a folder tree with a thumbnail grid. A selection in the
 * tree reaches OnDirectorySelected, which has ShowFolder refill the grid with the files whose
 * extension GetImageType accepts. SetSelection takes the same path by moving the tree, and then
 * looks the file up in the grid. The handler and SetSelection share m_reentryCount, which limits
 * nested selection events. The chosen names are read back from the grid's own selection, so the
 * grid must still exist when the caller asks.
 */
#include "ThumbGridBrowserDialog.h"

#include "ThumbGridCtrl.h"
#include "ThumbGridImageItem.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/dirctrl.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

wxIMPLEMENT_CLASS(ThumbGridBrowserDialog, wxDialog);

wxBEGIN_EVENT_TABLE(ThumbGridBrowserDialog,
                    wxDialog) EVT_TREE_SEL_CHANGED(wxID_TREECTRL, ThumbGridBrowserDialog::OnDirectorySelected)
    EVT_TREE_SEL_CHANGED(ThumbGridBrowserDialog::ID_DIRCTRL, ThumbGridBrowserDialog::OnDirectorySelected)
        EVT_THUMBGRID_LEFT_CLICK(ThumbGridBrowserDialog::ID_THUMBNAILS,
                                 ThumbGridBrowserDialog::OnThumbnailLeftClick)
            EVT_THUMBGRID_LEFT_DCLICK(ThumbGridBrowserDialog::ID_THUMBNAILS,
                                      ThumbGridBrowserDialog::OnThumbnailLeftDClick) wxEND_EVENT_TABLE()

                ThumbGridBrowserDialog::ThumbGridBrowserDialog(wxWindow* parent, wxWindowID id,
                                                               const wxString& caption, const wxPoint& pos,
                                                               const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool ThumbGridBrowserDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& pos, const wxSize& size, long style)
{
    // Null pointers mark the controls as not yet made: SetSelection then only stores its path, and
    // OnDirectorySelected ignores events.
    m_dirCtrl = nullptr;
    m_thumbnailCtrl = nullptr;
    // Keeps command events of the dialog's controls from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog"))
        return false;
    CreateControls();
    // Fit replaces the size passed in with the smallest one that holds the controls, and
    // SetSizeHints keeps the user from shrinking the dialog below it.
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    // A path given before Create can be shown only now, because SetSelection needs both the tree
    // and the grid.
    if (!m_initialPath.empty())
        SetSelection(m_initialPath);
    // Carries out the pending sash and pane layout at once instead of leaving it to idle time.
    if (auto* splitter = wxDynamicCast(FindWindow(ID_SPLITTER), wxSplitterWindow))
        splitter->UpdateSize();
    return true;
}

void ThumbGridBrowserDialog::CreateControls()
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    SetSizer(outer);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 5);

    auto* splitter = new wxSplitterWindow(
        this, ID_SPLITTER, wxDefaultPosition, wxSize(500, 400),
        wxSP_3DBORDER | wxSP_3DSASH | wxSP_LIVE_UPDATE | wxNO_BORDER | wxCLIP_CHILDREN, "splitter");
    // The tree is made before the grid, so a selection event it sends while being built finds no
    // grid and is dropped.
    m_dirCtrl = new wxGenericDirCtrl(splitter, ID_DIRCTRL, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxDIRCTRL_DIR_ONLY, "All files (*.*)|*.*", 0, "treeCtrl");
    m_thumbnailCtrl
        = new ThumbGridCtrl(splitter, ID_THUMBNAILS, wxDefaultPosition, wxDefaultSize,
                            THUMBGRID_MULTIPLE_SELECTION | THUMBGRID_SHOW_LABELS | THUMBGRID_UNUSED_STYLE
                                | THUMBGRID_SHOW_EXTENSIONS | wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER);
    splitter->SplitVertically(m_dirCtrl, m_thumbnailCtrl, 180);
    inner->Add(splitter, 1, wxEXPAND | wxFIXED_MINSIZE | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    inner->Add(buttons, 0, wxEXPAND, 0);
    // A stretching spacer that takes up the spare width and so pushes the buttons to the right.
    buttons->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* ok = new wxButton(this, wxID_OK, wxGetTranslation("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The dialog has no help of its own: this button closes it as Cancel does.
    buttons->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("&Help")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Goes by the extension alone, in either case, without opening the file: "a.JPG" gives
// wxBITMAP_TYPE_JPEG, and a name without an extension gives -1.
int ThumbGridBrowserDialog::GetImageType(const wxString& filename)
{
    wxString extension;
    wxFileName::SplitPath(filename, nullptr, nullptr, &extension);
    extension.MakeLower();
    if (extension == "jpg" || extension == "jpeg")
        return wxBITMAP_TYPE_JPEG;
    if (extension == "gif")
        return wxBITMAP_TYPE_GIF;
    if (extension == "bmp")
        return wxBITMAP_TYPE_BMP;
    if (extension == "png")
        return wxBITMAP_TYPE_PNG;
    if (extension == "pcx")
        return wxBITMAP_TYPE_PCX;
    if (extension == "tif" || extension == "tiff")
        return wxBITMAP_TYPE_TIF;
    return -1;
}

void ThumbGridBrowserDialog::OnDirectorySelected(wxTreeEvent& event)
{
    if (!m_dirCtrl || !m_thumbnailCtrl)
        return;
    // The value on entry decides whether the event is served. Starting from -1, an event nested in
    // another is still served (it sees 0) and one nested deeper is dropped; starting from 0, as
    // SetSelection sets it, the first nested event is already dropped.
    const int before = m_reentryCount++;
    if (before <= 0) {
        const wxTreeItemId item = event.GetItem();
        if (item.IsOk()) {
            // Tree items without directory data, or standing for a file, leave the grid as it is.
            auto* data = dynamic_cast<wxDirItemData*>(m_dirCtrl->GetTreeCtrl()->GetItemData(item));
            if (data && data->m_isDir)
                ShowFolder(data->m_path);
        }
    }
    // Puts back the value found on entry, so nested calls unwind in step.
    m_reentryCount = before;
}

void ThumbGridBrowserDialog::ShowFolder(const wxString& path)
{
    wxBusyCursor busy;
    m_thumbnailCtrl->Clear();
    // Holds back repainting while items are added one by one. It must be paired with the Thaw
    // below, so an early return between the two would leave the grid frozen.
    m_thumbnailCtrl->Freeze();
    {
        // A folder that cannot be opened shows an empty grid.
        wxLogNull noLog;
        wxDir dir(path);
        wxString name;
        // wxDIR_FILES alone leaves out subfolders and hidden files. The names come in the order
        // the directory yields them, which wxDir does not sort.
        bool more = dir.IsOpened() && dir.GetFirst(&name, "*.*", wxDIR_FILES);
        while (more) {
            const wxString full = wxFileName(path, name).GetFullPath();
            if (wxFileExists(full) && GetImageType(full) != -1)
                m_thumbnailCtrl->Append(new ThumbGridImageItem(full));
            more = dir.GetNext(&name);
        }
    }
    m_thumbnailCtrl->Thaw();
}

void ThumbGridBrowserDialog::SetSelection(const wxString& path)
{
    if (!m_dirCtrl || !m_thumbnailCtrl) {
        m_initialPath = path;
        return;
    }
    // Starting from 0 serves the tree's selection event but drops events nested inside it.
    m_reentryCount = 0;
    if (wxDirExists(path)) {
        m_dirCtrl->SetPath(path);
        return;
    }
    // A path that is not an existing folder is taken as a file: "/a/b.png" moves the tree to "/a".
    // The lookup below depends on the resulting selection event having filled the grid; if the
    // file is not found there, the folder is shown with nothing selected.
    m_dirCtrl->SetPath(wxFileName(path).GetPath());
    m_reentryCount = -1;
    const int index = m_thumbnailCtrl->FindItemByFilename(path);
    if (index != -1) {
        m_thumbnailCtrl->Select(index, true);
        m_thumbnailCtrl->EnsureVisible(index);
    }
}

wxString ThumbGridBrowserDialog::GetSelection() const
{
    if (!m_thumbnailCtrl)
        return wxString();
    const ThumbGridItem* item = m_thumbnailCtrl->GetItem(m_thumbnailCtrl->GetSelection());
    return item ? item->GetFilename() : wxString();
}

wxArrayString ThumbGridBrowserDialog::GetSelections() const
{
    wxArrayString names;
    if (!m_thumbnailCtrl)
        return names;
    // Indexes for which the grid returns no item are skipped, so the result can be shorter than
    // the selection.
    for (int index : m_thumbnailCtrl->GetSelections())
        if (const ThumbGridItem* item = m_thumbnailCtrl->GetItem(index))
            names.Add(item->GetFilename());
    return names;
}

// Alt+click toggles the picture's tag; other clicks do nothing here. Tags are separate from the
// selection, and GetSelections does not read them.
void ThumbGridBrowserDialog::OnThumbnailLeftClick(ThumbGridEvent& event)
{
    if (event.GetFlags() & THUMBGRID_FLAG_ALT) {
        const int index = event.GetIndex();
        m_thumbnailCtrl->Tag(index, !m_thumbnailCtrl->IsTagged(index));
    }
}

// The event itself is not read: as after the OK button, the caller gets the choice from
// GetSelection or GetSelections.
void ThumbGridBrowserDialog::OnThumbnailLeftDClick(ThumbGridEvent&)
{
    // Ends a modal run with OK; a dialog shown without a modal loop is hidden.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
