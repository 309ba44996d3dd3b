/*
 * Gathers the directories that a walk visits, passing over files without stopping it.
 */
#include "DirTraverser.h"

wxDirTraverseResult DirTraverser::OnFile(const wxString&)
{
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DirTraverser::OnDir(const wxString& dirname)
{
    m_directories.Add(dirname);
    return wxDIR_CONTINUE;
}
