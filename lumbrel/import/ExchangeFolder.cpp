#include "ExchangeFolder.h"

#include "JXError.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// "lumbrel-import-<process id>-XXXXXX"
const char kNamePrefix[] = "lumbrel-import-";

// The process id in an exchange folder's name; 0 when the name is not one.
pid_t MakerOf(const std::string& name)
{
    const std::string prefix = kNamePrefix;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t digits = name.find('-', prefix.size());
    if (digits == std::string::npos || digits == prefix.size() || name.size() != digits + 7)
        return 0;
    pid_t pid = 0;
    for (size_t i = prefix.size(); i < digits; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

ExchangeFolder::ExchangeFolder()
{
    wxFileName pattern = wxFileName::DirName(wxFileName::GetTempDir());
    pattern.SetFullName(wxString::Format(wxS("%s%ld-XXXXXX"), kNamePrefix, long(::getpid())));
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

int RemoveLeftoverExchangeFolders(const wxString& folder)
{
    const wxString where = folder.empty() ? wxFileName::GetTempDir() : folder;
    std::error_code failure;
    std::filesystem::directory_iterator entries(std::filesystem::path(where.fn_str().data()), failure);
    if (failure)
        return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const pid_t maker = MakerOf(name);
        struct stat status;
        if (maker <= 0 || ::lstat(entry.path().c_str(), &status) != 0)
            continue;
        if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || !ProcessIsGone(maker))
            continue;
        std::filesystem::remove_all(entry.path(), failure);
        if (!failure)
            ++removed;
    }
    return removed;
}
