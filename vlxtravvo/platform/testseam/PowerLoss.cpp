/*
 * Journals unsynced file changes in memory and, in Lose, rolls the disk back by that journal. Each
 * path gets an id, an index into files_, and handles and name changes refer to files by that id.
 * Writes and cuts collect per file with the bytes they replace, while name changes share one
 * ordered list. Synced drops the entries a sync made durable. Lose settles names first and
 * contents second, because it opens each file by the path the name rollback leaves it with.
 */
#include "PowerLoss.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kSector = 512;

int64_t SizeOf(int handle)
{
    // A failed fstat counts as an empty file, so no old bytes are kept for it.
    struct stat st;
    return fstat(handle, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

std::string ReadAt(int handle, int64_t offset, int64_t count)
{
    // The count is negative when a write starts past the end: size 100 and position 150 give -50,
    // and the result is an empty string.
    std::string bytes(static_cast<size_t>(std::max<int64_t>(count, 0)), '\0');
    int64_t done = 0;
    while (done < count) {
        // pread leaves the handle's own position alone, which a write at the current position
        // still depends on.
        const ssize_t n = pread(handle, bytes.data() + done, static_cast<size_t>(count - done), offset + done);
        if (n <= 0)
            break;
        done += n;
    }
    // At the end of the file or on an error only the bytes really read are returned.
    bytes.resize(static_cast<size_t>(done));
    return bytes;
}

void WriteAt(int handle, const std::string& bytes, int64_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(handle, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

} // namespace

std::string TPowerLoss::Normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

std::string TPowerLoss::FolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(Normal(path)).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

int TPowerLoss::IdOf(const std::string& path)
{
    const std::string normal = Normal(path);
    auto found = ids_.find(normal);
    if (found != ids_.end())
        return found->second;
    // Entries are only ever appended, so an id stays valid after its file is deleted or renamed.
    files_.push_back(File {normal, true, {}});
    const int id = static_cast<int>(files_.size() - 1);
    ids_[normal] = id;
    return id;
}

void TPowerLoss::Opened(int handle, const std::string& osPath, bool existed)
{
    const int id = IdOf(osPath);
    handles_[handle] = id;
    // Only an open that created the file changes the folder; opening an existing one just ties the
    // handle to its id.
    if (!existed) {
        files_[id].Exists = true;
        names_.push_back({NameChange::Created, id, FolderOf(osPath), {}, {}});
    }
}

void TPowerLoss::Closed(int handle)
{
    // Closing is not syncing: the file's unsynced changes stay, and only the handle number is
    // freed for reuse.
    handles_.erase(handle);
}

void TPowerLoss::BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count)
{
    auto found = handles_.find(handle);
    if (found == handles_.end())
        return;
    Change change;
    change.OldSize = SizeOf(handle);
    // A negative count marks a size change, with position as the new size. Only a cut loses bytes,
    // so growing the file saves none.
    if (count < 0) {
        change.Write = false;
        change.Offset = position;
        if (position < change.OldSize)
            change.Old = ReadAt(handle, position, change.OldSize - position);
    } else {
        // A negative position means the handle's current one, which has to be read before the
        // write moves it.
        if (position < 0)
            position = lseek(handle, 0, SEEK_CUR);
        change.Offset = position;
        change.New.assign(static_cast<const char*>(buffer), static_cast<size_t>(count));
        // Only bytes that exist can be overwritten: 50 bytes written at 80 into a file of 100 save
        // 20.
        change.Old = ReadAt(handle, position, std::min<int64_t>(count, change.OldSize - position));
    }
    files_[found->second].Unsynced.push_back(std::move(change));
}

void TPowerLoss::Synced(int handle, const std::string& folder)
{
    // A handle of 0 or more is a file sync and settles contents only, so a new file's name can
    // still be lost. A negative handle is a folder sync.
    if (handle >= 0) {
        auto found = handles_.find(handle);
        if (found != handles_.end())
            files_[found->second].Unsynced.clear();
        return;
    }
    const std::string normal = Normal(folder);
    names_.erase(std::remove_if(names_.begin(), names_.end(),
                                [&](const NameChange& c) { return c.Folder == normal; }),
                 names_.end());
}

void TPowerLoss::BeforeDelete(const std::string& osPath)
{
    const int id = IdOf(osPath);
    // The bytes are read while the file still exists, so that Lose can create it again.
    std::ifstream in(osPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    names_.push_back({NameChange::Deleted, id, FolderOf(osPath), {}, content.str()});
    files_[id].Exists = false;
    // A later file of the same name then gets an id of its own.
    ids_.erase(Normal(osPath));
}

void TPowerLoss::BeforeRename(const std::string& from, const std::string& to)
{
    const int id = IdOf(from);
    // The rename is filed under the target's folder, so syncing that folder is what settles it.
    names_.push_back({NameChange::Renamed, id, FolderOf(to), Normal(from), {}});
    ids_.erase(Normal(from));
    ids_[Normal(to)] = id;
    files_[id].Path = Normal(to);
}

void TPowerLoss::Lose(uint64_t seed)
{
    std::mt19937_64 random(seed);
    // Names: per folder, the changes up to a random point stay.
    std::map<std::string, size_t> counts, kept;
    for (const NameChange& c : names_)
        ++counts[c.Folder];
    // The + 1 makes both ends possible: three changes keep 0, 1, 2 or 3.
    for (const auto& [folder, count] : counts)
        kept[folder] = static_cast<size_t>(random() % (count + 1));
    std::map<std::string, size_t> seen;
    std::vector<bool> stays(names_.size());
    for (size_t i = 0; i < names_.size(); ++i)
        stays[i] = seen[names_[i].Folder]++ < kept[names_[i].Folder];
    // Undone newest first, since file.Path holds the latest name: for a file created as a and
    // renamed to b, the name a must be back before the creation is undone.
    for (size_t i = names_.size(); i-- > 0;) {
        if (stays[i])
            continue;
        const NameChange& c = names_[i];
        File& file = files_[c.Id];
        switch (c.What) {
        case NameChange::Created:
            unlink(file.Path.c_str());
            file.Exists = false;
            break;
        case NameChange::Deleted: {
            std::ofstream(file.Path, std::ios::binary | std::ios::trunc) << c.Content;
            file.Exists = true;
            break;
        }
        case NameChange::Renamed:
            std::rename(file.Path.c_str(), c.From.c_str());
            file.Path = c.From;
            break;
        }
    }
    // Contents: back to the last sync, then a random choice of what came
    // after it.
    for (File& file : files_) {
        if (!file.Exists || file.Unsynced.empty())
            continue;
        const int handle = open(file.Path.c_str(), O_RDWR | O_CLOEXEC);
        if (handle < 0)
            continue;
        // Newest first again, so that overlapping writes uncover the older bytes layer by layer.
        for (auto it = file.Unsynced.rbegin(); it != file.Unsynced.rend(); ++it) {
            if (it->Write) {
                WriteAt(handle, it->Old, it->Offset);
            } else if (!it->Old.empty()) {
                // For a cut from 100 to 60 the file is lengthened to 100 before its 40 lost bytes
                // go back at 60.
                if (ftruncate(handle, it->OldSize) != 0)
                    break;
                WriteAt(handle, it->Old, it->Offset);
            }
            if (ftruncate(handle, it->OldSize) != 0)
                break;
        }
        for (const Change& change : file.Unsynced) {
            // Draws 0 to 3 drop the change, 4 to 6 keep it whole, and 7 tears a write longer than
            // one sector.
            const uint64_t draw = random() % 8;
            if (draw < 4)
                continue; // dropped
            if (!change.Write) {
                if (ftruncate(handle, change.Offset) != 0)
                    break;
                continue;
            }
            std::string bytes = change.New;
            if (draw == 7 && static_cast<int64_t>(bytes.size()) > kSector) {
                // Torn: the first sectors only.
                const int64_t sectors = static_cast<int64_t>(random() % (bytes.size() / kSector));
                // 1300 bytes hold two whole sectors, so 0 or 1 of them is kept, that is 0 or 512
                // bytes.
                bytes.resize(static_cast<size_t>(sectors * kSector));
            }
            WriteAt(handle, bytes, change.Offset);
        }
        close(handle);
    }
}
