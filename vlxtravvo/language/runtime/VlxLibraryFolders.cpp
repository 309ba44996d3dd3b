// The folder that native libraries are loaded from.
#include "VlxLibraryFolders.h"

#include <mutex>

#include "VlxFileNames.h"

namespace VlxLibraryFolders {

namespace {

// Builds the full path of a native library from one process-wide folder and a plain file name,
// answering an empty path when either is unfit. The lock guards the folder, which falls back to
// the program's own.
std::mutex folderLock;
std::string configuredFolder;

} // namespace

void SetDriverFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(folderLock);
    configuredFolder = folder;
    if (!configuredFolder.empty() && configuredFolder.back() != '/')
        configuredFolder += '/';
}

std::string DriverFolder()
{
    std::lock_guard<std::mutex> guard(folderLock);
    return configuredFolder.empty() ? ProgramDirectory() : configuredFolder;
}

bool IsPlainLibraryName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    // The explicit length 4 makes the zero byte one of the refused characters.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string LibraryPath(const std::string& name)
{
    if (!IsPlainLibraryName(name))
        return {};
    const std::string folder = DriverFolder();
    // A relative folder would depend on the current directory.
    if (folder.empty() || folder[0] != '/')
        return {};
    return folder + name;
}

} // namespace VlxLibraryFolders
