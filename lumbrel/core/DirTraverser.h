// Collects the full paths of all directories below a starting directory;
// handed to wxDir::Traverse.
#pragma once

#include <wx/arrstr.h>
#include <wx/dir.h>

class DirTraverser : public wxDirTraverser {
public:
    explicit DirTraverser(wxArrayString& directories) : m_directories(directories) {}

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

private:
    wxArrayString& m_directories;
};
