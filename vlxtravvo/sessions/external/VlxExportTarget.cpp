/*
 * Chooses where an export writes and swaps the result into place at the end. The constructor
 * checks the target and picks a scratch path in the same folder or, where that folder takes no new
 * file, the target itself. The owner writes to WritePath and CompanionPath, closes the files, then
 * calls Commit to rename them over the old ones or Discard to delete them. done_ lets just the
 * first of these calls take effect, and the destructor falls back on Discard.
 */
#include "VlxExportTarget.h"

#include "VlxExtTable.h"
#include "WinPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// "External table error: %s"
constexpr int16_t kExternalTable = 153;

[[noreturn]] void Refuse(const std::string& reason)
{
    throw ETable::Engine(kExternalTable, reason);
}

// The folder part of a name as typed, without its trailing separator; "."
// for a name without one.
std::string FolderOf(const std::string& name)
{
    const std::string folder = ExtractFilePath(name);
    if (folder.empty())
        return ".";
    // For a file directly in the root the folder is the separator alone, which must not be trimmed
    // to nothing.
    const std::string trimmed = ExcludeTrailingPathDelimiter(folder);
    return trimmed.empty() ? folder : trimmed;
}

// A name beside the target (a Linux path) that no other run picks: the
// target's name behind a point, the process and a counter, and the
// target's extension.
std::string ScratchName(const std::string& target)
{
    static std::atomic<unsigned> counter {0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string file = target.substr(folder.size());
    const size_t point = file.rfind('.');
    const std::string extension = point == std::string::npos || point == 0 ? std::string() : file.substr(point);
    const std::string stem = file.substr(0, file.size() - extension.size());
    // "/data/out.dbf" in process 1234 gives "/data/.out.~1234-1.dbf" the first time. Staying in
    // the target's folder keeps the later rename within one file system.
    return folder + "." + stem + ".~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + extension;
}

// The same name with another extension.
std::string WithExtension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.rfind('/');
    const size_t point = path.rfind('.');
    // A point in a folder name, or right behind the slash, starts no extension: "/a.b/out" gets
    // the new one appended.
    const bool hasExtension = point != std::string::npos && (slash == std::string::npos || point > slash + 1);
    return (hasExtension ? path.substr(0, point) : path) + extension;
}

// The result is ignored, because callers also pass files that were never created or have already
// been moved.
void Remove(const std::string& path)
{
    unlink(path.c_str());
}

} // namespace

TExportTarget::TExportTarget(const std::string& name, const std::string& shownName)
    : name_(name), shownName_(shownName)
{
    const std::string shownFolder = FolderOf(shownName);
    const std::string osFolder = ToOsPath(FolderOf(name));
    struct stat folder {};
    if (stat(osFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        Refuse("there is no folder \"" + shownFolder + "\" to write \"" + shownName + "\" in");
    std::string osName = ToOsPath(name);
    struct stat link {};
    if (lstat(osName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link stays a link: the file it leads to is the one replaced.
        if (char* resolved = realpath(osName.c_str(), nullptr)) {
            osName = resolved;
            free(resolved);
        }
    }
    struct stat target {};
    const bool exists = stat(osName.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        Refuse("\"" + shownName + "\" is a folder, not a file");
    if (exists && access(osName.c_str(), W_OK) != 0)
        Refuse("the file \"" + shownName + "\" is not writable");
    const size_t slash = osName.rfind('/');
    // Taken from the resolved name, so for a link it is the folder of the file the link leads to
    // that must take the new file.
    const std::string realFolder = slash == std::string::npos ? std::string(".") : osName.substr(0, slash + 1);
    target_ = osName;
    if (access(realFolder.c_str(), W_OK | X_OK) != 0) {
        // No new file can go into the folder: the target itself is written.
        if (!exists)
            Refuse("the folder \"" + shownFolder + "\" is not writable");
        // From here on there is no scratch file to undo: Commit and Discard do nothing, and the
        // target changes as it is written.
        inPlace_ = true;
        writePath_ = name;
        return;
    }
    writePath_ = ScratchName(osName);
}

TExportTarget::~TExportTarget()
{
    Discard();
}

// A companion listed here must exist by the time of Commit, since renaming a missing file fails.
// In place, only the name is formed and nothing is listed.
std::string TExportTarget::CompanionPath(const std::string& extension)
{
    if (inPlace_)
        return ChangeFileExt(name_, extension);
    const std::string from = WithExtension(writePath_, extension);
    companions_.push_back({from, WithExtension(target_, extension)});
    return from;
}

void TExportTarget::Commit()
{
    if (done_)
        return;
    // Set before the moves, so that after a failed Commit the destructor does nothing more; the
    // handler below has already cleaned up.
    done_ = true;
    if (inPlace_)
        return;
    auto move = [this](const std::string& from, const std::string& to) {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            Remove(from);
            Refuse("the file \"" + shownName_ + "\" could not take the place of the one before");
        }
    };
    // The main file goes last: if a companion cannot be moved, the target is still the old file.
    try {
        for (const TMove& companion : companions_)
            move(companion.From, companion.To);
        move(writePath_, target_);
    } catch (...) {
        for (const TMove& companion : companions_)
            Remove(companion.From);
        Remove(writePath_);
        throw;
    }
}

void TExportTarget::Discard()
{
    if (done_)
        return;
    done_ = true;
    if (inPlace_)
        return;
    for (const TMove& companion : companions_)
        Remove(companion.From);
    Remove(writePath_);
}
