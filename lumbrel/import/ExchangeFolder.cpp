#include "ExchangeFolder.h"

#include "JXError.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <filesystem>
#include <stdlib.h>
#include <system_error>
#include <vector>

ExchangeFolder::ExchangeFolder()
{
    wxFileName pattern = wxFileName::DirName(wxFileName::GetTempDir());
    pattern.SetFullName(wxS("lumbrel-import-XXXXXX"));
    const wxCharBuffer name = pattern.GetFullPath().fn_str();
    std::vector<char> buffer(name.data(), name.data() + name.length() + 1);
    if (!::mkdtemp(buffer.data()))
        throw JXError(wxString(_("Cannot create a folder for the exchange with the tool in "))
                      + pattern.GetPath());
    m_path = wxString(buffer.data(), *wxConvFileName);
}

ExchangeFolder::~ExchangeFolder()
{
    // Takes the copy, the packet and whatever the tool left (lock files);
    // symbolic links inside are removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(m_path.fn_str().data()), ignored);
}

wxString ExchangeFolder::DumpTarget() const
{
    return wxFileName(m_path, wxS("dump")).GetFullPath();
}

wxString ExchangeFolder::DumpFile() const
{
    return wxFileName(m_path, wxS("dump.xml")).GetFullPath();
}

wxString ExchangeFolder::CopyIn(const wxString& file) const
{
    const wxString name = wxFileName(file).GetFullName();
    wxString folder = m_path;
    std::error_code failure;
    if (name == wxS("dump.xml")) {
        // The packet's own name: such a copy would be deleted before the
        // first table is read, so it goes one folder down.
        folder = wxFileName(m_path, wxS("database")).GetFullPath();
        std::filesystem::create_directory(std::filesystem::path(folder.fn_str().data()), failure);
        if (failure)
            return wxString();
    }
    const wxString copy = wxFileName(folder, name).GetFullPath();
    const std::filesystem::path target(copy.fn_str().data());
    std::filesystem::copy_file(std::filesystem::path(file.fn_str().data()), target, failure);
    // The copy is the tool's own database: it opens it for writing (lock
    // files, a pending redo log rolled back), also when the user's file is
    // read-only.  Nobody else can reach it inside the private folder.
    if (!failure)
        std::filesystem::permissions(
            target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, failure);
    return failure ? wxString() : copy;
}
