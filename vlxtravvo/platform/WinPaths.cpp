/*
 * Converts file names between the backslash form used inside the engine and the slash form the
 * operating system takes, and cuts names into folder, file name and extension. ToOsPath is the one
 * function whose answer depends on which entries exist: it tries the path as given, then a match
 * for the last name alone, then a walk from the first component. ExpandFileName needs only the
 * current directory, and the other functions work on the text alone. ExtractFilePath decides where
 * the last name begins, and the functions for the file name and extension build on it.
 */
#include "WinPaths.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

bool SameAsciiNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded; bytes above 127 must be equal, so accented letters still differ
        // by case.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The one entry of the directory that equals the name without case; empty
// when there is none or more than one.
std::string UniqueCaseMatch(const std::string& directory, const std::string& name)
{
    // An empty directory stands for the start of a relative path, and opendir would fail on an
    // empty name.
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return {};
    std::string found;
    int matches = 0;
    while (dirent* entry = readdir(dir)) {
        if (SameAsciiNoCase(entry->d_name, name)) {
            found = entry->d_name;
            ++matches;
        }
    }
    closedir(dir);
    return matches == 1 ? found : std::string();
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes size(), so "/a/" gives "", "a" and "": the outer slashes survive when the
    // parts are joined again.
    while (i <= path.size()) {
        const size_t j = path.find('/', i);
        parts.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return parts;
}

} // namespace

std::string ToInternalPath(const std::string& name)
{
    std::string r = name;
    for (char& c : r)
        if (c == '/')
            c = '\\';
    return r;
}

std::string ToOsPath(const std::string& name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || Exists(path))
        return path;
    // A new or differently cased name in a folder given as it is (every
    // file a table makes or opens in its database's folder): only the last
    // name needs looking up, not every folder above it.
    if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        const std::string directory = path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        if (name != "." && name != ".." && Exists(directory)) {
            const std::string match = name.empty() ? std::string() : UniqueCaseMatch(directory, name);
            return directory + "/" + (match.empty() ? name : match);
        }
    }
    // Resolve component by component; stop at the first one that has no
    // unique match (the rest is taken as given).
    const std::vector<std::string> parts = SplitComponents(path);
    std::string resolved = path[0] == '/' ? "/" : "";
    // For an absolute path parts[0] is empty and its slash is already in resolved, so the walk
    // starts at 1.
    size_t k = path[0] == '/' ? 1 : 0;
    for (; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        const std::string candidate = resolved + part;
        if (part.empty() || part == "." || part == ".." || Exists(candidate)) {
            resolved = candidate;
        } else {
            // At this point resolved is empty or ends in a slash, so it serves as the folder to
            // search and the match can be appended directly.
            const std::string match = UniqueCaseMatch(resolved, part);
            if (match.empty())
                break;
            resolved += match;
        }
        if (k + 1 < parts.size())
            resolved += '/';
    }
    // k still points at the component without a match: "data/New/x.dat" with only "Data" present
    // gives "Data/New/x.dat".
    for (; k < parts.size(); ++k) {
        resolved += parts[k];
        if (k + 1 < parts.size())
            resolved += '/';
    }
    return resolved;
}

std::string ExpandFileName(const std::string& name)
{
    std::string path = ToInternalPath(name);
    if (path.empty() || path[0] != '\\') {
        std::string cwd;
        // With a null buffer getcwd allocates the result with malloc, so it must go back through
        // free.
        if (char* c = getcwd(nullptr, 0)) {
            cwd = c;
            free(c);
        }
        path = ToInternalPath(cwd) + "\\" + path;
    }
    std::vector<std::string> out;
    size_t i = 1;
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!out.empty())
                out.pop_back();
        } else if (part != "." && !(part.empty() && j < path.size())) {
            // Empty parts from doubled separators are skipped, but one at the very end is kept, so
            // "\a\b\" keeps its trailing backslash.
            out.push_back(part);
        }
        i = j + 1;
    }
    std::string r;
    for (const auto& part : out)
        r += "\\" + part;
    return r.empty() ? "\\" : r;
}

std::string ExtractFilePath(const std::string& name)
{
    size_t i = name.size();
    // A colon ends the folder part too, so "c:t.dat" splits into "c:" and "t.dat".
    while (i > 0 && !IsSeparator(name[i - 1]) && name[i - 1] != ':')
        --i;
    return name.substr(0, i);
}

std::string ExtractFileName(const std::string& name)
{
    return name.substr(ExtractFilePath(name).size());
}

std::string ExtractFileExt(const std::string& name)
{
    const std::string file = ExtractFileName(name);
    const size_t dot = file.rfind('.');
    // The search covers the file name only, so a dot in a folder name, as in "a.b\t", is not taken
    // for an extension.
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& extension)
{
    const std::string ext = ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size()) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& name)
{
    if (!name.empty() && IsSeparator(name.back()))
        return name;
    return name + "\\";
}

std::string ExcludeTrailingPathDelimiter(const std::string& name)
{
    std::string r = name;
    if (!r.empty() && IsSeparator(r.back()))
        r.pop_back();
    return r;
}
