/*
 * Searches a directory by snapshot: FindFirst reads it to the end, keeps the matching names, sorts
 * them and hangs the list on the search record. Fill then hands out one entry per call, for
 * FindFirst and FindNext alike, passing over excluded attributes. Files created or removed later
 * do not change a running search.
 */
#include "FindFiles.h"

#include "SysDateTime.h"
#include "WinError.h"
#include "WinPaths.h"

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

struct Entry {
    std::string name;
    int32_t attr;
    int64_t size;
    int32_t time;
};

// Copies of a TSearchRec share this state, so advancing one copy advances the others.
struct FindState {
    std::vector<Entry> entries;
    size_t next = 0;
};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool Match(const char* n, const char* m)
{
    // Iterative wildcard match with one back-track point.
    const char* star = nullptr;
    const char* after = nullptr;
    while (*n) {
        if (*m == '*') {
            star = m++;
            after = n;
        } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
            ++m;
            ++n;
        } else if (star) {
            // Let the last star take one more character and retry. With "a*bc" on "abbc", the star
            // first takes nothing, "c" fails against the second "b", and the retry from there
            // matches.
            m = star + 1;
            n = ++after;
        } else {
            return false;
        }
    }
    // The name is used up; trailing stars match an empty run, so "ab*" accepts "ab".
    while (*m == '*')
        ++m;
    return *m == 0;
}

bool Fill(TSearchRec& rec)
{
    auto* state = static_cast<FindState*>(rec.FindHandle.get());
    while (state && state->next < state->entries.size()) {
        const Entry& e = state->entries[state->next++];
        if (e.attr & rec.ExcludeAttr)
            continue;
        rec.Name = e.name;
        rec.Attr = e.attr;
        rec.Size = e.size;
        rec.Time = e.time;
        return true;
    }
    return false;
}

} // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask)
{
    if (mask == "*.*" || mask == "*")
        return true;
    return Match(name.c_str(), mask.c_str());
}

int32_t FindFirst(const std::string& pattern, int32_t attributes, TSearchRec& rec)
{
    rec.FindHandle.reset();
    // Attributes 0 exclude 0x1E; faDirectory leaves 0x0E. Read-only and archive are outside the
    // mask, so they never hide an entry.
    rec.ExcludeAttr = ~attributes & (faHidden | faSysFile | faVolumeID | faDirectory);
    const std::string internal = ToInternalPath(pattern);
    const std::string directory = ExtractFilePath(internal);
    const std::string mask = ExtractFileName(internal);
    const std::string osDirectory = ToOsPath(directory.empty() ? "." : directory);

    DIR* dir = opendir(osDirectory.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return ERROR_PATH_NOT_FOUND;
    }
    auto state = std::make_shared<FindState>();
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (!MatchesFileMask(name, mask))
            continue;
        struct stat st;
        const std::string full = osDirectory + (osDirectory.back() == '/' ? "" : "/") + name;
        // stat follows symbolic links, so a dangling link is left out, as is a file that has just
        // vanished.
        if (stat(full.c_str(), &st) != 0)
            continue;
        Entry e;
        e.name = name;
        e.attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
        // Read-only means no write bit for anyone: mode 0444 counts, 0644 does not.
        if ((st.st_mode & 0222) == 0)
            e.attr |= faReadOnly;
        e.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
        e.time = UnixToFileDate(st.st_mtime);
        state->entries.push_back(e);
    }
    closedir(dir);
    // readdir promises no order; this one is by byte, so "B" comes before "a".
    std::sort(state->entries.begin(), state->entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    rec.FindHandle = state;
    // Also reached when names matched but their attributes excluded them all.
    if (!Fill(rec)) {
        rec.FindHandle.reset();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }
    SetLastError(ERROR_SUCCESS);
    return 0;
}

int32_t FindNext(TSearchRec& rec)
{
    if (Fill(rec))
        return 0;
    SetLastError(ERROR_NO_MORE_FILES);
    return ERROR_NO_MORE_FILES;
}

void FindClose(TSearchRec& rec)
{
    rec.FindHandle.reset();
}
