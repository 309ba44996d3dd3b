/*
 * Keeps report photos as JPEG files in wxWidgets' memory file system, with the caller's list
 * recording them for removal.
 */
#include "ReportImages.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>

void RegisterReportImageHandler()
{
    wxFileSystem::AddHandler(new wxMemoryFSHandler);
}

wxString StoreReportImage(int imageNumber, const wxImage& picture, wxArrayString& names)
{
    const wxString name = wxString::Format(wxS("image%d.jpg"), imageNumber);
    wxMemoryFSHandler::AddFile(name, picture, wxBITMAP_TYPE_JPEG);
    names.Add(name);
    return name;
}

void ReleaseReportImages(wxArrayString& names)
{
    for (const wxString& name : names)
        wxMemoryFSHandler::RemoveFile(name);
    // Emptied so that a second call does not remove the names again.
    names.Clear();
}
