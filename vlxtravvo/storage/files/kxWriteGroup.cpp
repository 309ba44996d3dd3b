#include "kxWriteGroup.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinFiles.h"

#include <algorithm>
#include <cstring>

void TkxWriteGroup::TakeUp(int32_t handle, const std::string& path)
{
    if (Holds(handle))
        return;
    const int64_t size = GetFileSize64(handle);
    if (size < 0)
        throw EInOutError(Format("Windows cannot determine file size (%d).", {int32_t(GetLastError())}),
                          static_cast<int32_t>(GetLastError()));
    File& file = files_[handle];
    file.Path = path;
    file.DiskSize = size;
    file.Kept = size;
    file.Size = size;
}

int32_t TkxWriteGroup::ReadAt(int32_t handle, void* buffer, int64_t position, int32_t count)
{
    const File& file = files_.at(handle);
    if (count <= 0 || position >= file.Size)
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, file.Size - position));
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t fromDisk = std::clamp<int64_t>(file.Kept - position, 0, n);
    if (fromDisk > 0) {
        const int32_t got = FileReadAt(handle, out, position, static_cast<int32_t>(fromDisk));
        if (got < 0)
            return -1;
        std::memset(out + got, 0, static_cast<size_t>(n - got));
    } else {
        std::memset(out, 0, static_cast<size_t>(n));
    }
    const int64_t end = position + n;
    auto it = file.Extents.upper_bound(position);
    if (it != file.Extents.begin())
        --it;
    for (; it != file.Extents.end() && it->first < end; ++it) {
        const int64_t from = std::max(it->first, position);
        const int64_t to = std::min<int64_t>(it->first + static_cast<int64_t>(it->second.size()), end);
        if (from < to)
            std::memcpy(out + (from - position), it->second.data() + (from - it->first),
                        static_cast<size_t>(to - from));
    }
    return n;
}

int32_t TkxWriteGroup::WriteAt(int32_t handle, const void* buffer, int64_t position, int32_t count)
{
    if (count <= 0)
        return 0;
    File& file = files_.at(handle);
    held_ += count;
    const int64_t end = position + count;
    auto& extents = file.Extents;
    std::vector<uint8_t> tail;
    int64_t tailAt = 0;
    auto it = extents.lower_bound(position);
    if (it != extents.begin()) {
        auto before = std::prev(it);
        const int64_t beforeEnd = before->first + static_cast<int64_t>(before->second.size());
        if (beforeEnd > position) {
            if (beforeEnd > end) {
                tailAt = end;
                tail.assign(before->second.begin() + (end - before->first), before->second.end());
            }
            before->second.resize(static_cast<size_t>(position - before->first));
        }
    }
    while (it != extents.end() && it->first < end) {
        const int64_t itEnd = it->first + static_cast<int64_t>(it->second.size());
        if (itEnd > end) {
            tailAt = end;
            tail.assign(it->second.begin() + (end - it->first), it->second.end());
        }
        it = extents.erase(it);
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    extents[position].assign(in, in + count);
    if (!tail.empty())
        extents[tailAt] = std::move(tail);
    file.Size = std::max(file.Size, end);
    return count;
}

int64_t TkxWriteGroup::Size(int32_t handle) const
{
    auto found = files_.find(handle);
    return found == files_.end() ? -1 : found->second.Size;
}

void TkxWriteGroup::Truncate(int32_t handle, int64_t size)
{
    File& file = files_.at(handle);
    if (size < 0 || size >= file.Size)
        return;
    auto& extents = file.Extents;
    for (auto it = extents.lower_bound(size); it != extents.end();)
        it = extents.erase(it);
    if (!extents.empty()) {
        auto last = std::prev(extents.end());
        if (last->first + static_cast<int64_t>(last->second.size()) > size)
            last->second.resize(static_cast<size_t>(size - last->first));
    }
    file.Kept = std::min(file.Kept, size);
    file.Size = size;
}

void TkxWriteGroup::Commit(TkxUndoJournal& epoch)
{
    for (const auto& [handle, file] : files_) {
        if (file.Kept < file.DiskSize)
            epoch.Save(file.Path, handle, file.DiskSize, file.Kept, -1);
        for (const auto& [offset, bytes] : file.Extents)
            if (!bytes.empty())
                epoch.Save(file.Path, handle, file.DiskSize, offset, static_cast<int64_t>(bytes.size()));
    }
    epoch.Sync();
    for (const auto& [handle, file] : files_) {
        bool ok = file.Kept >= file.DiskSize || SetFileSizeTo(handle, file.Kept);
        for (auto it = file.Extents.begin(); ok && it != file.Extents.end(); ++it) {
            const auto count = static_cast<int32_t>(it->second.size());
            ok = FileWriteAt(handle, it->second.data(), it->first, count) == count;
        }
        if (!ok)
            throw EInOutError(Format("Cannot write \"%s\": %s", {file.Path, SysErrorMessage(GetLastError())}),
                              static_cast<int32_t>(GetLastError()));
    }
    files_.clear();
    held_ = 0;
}
