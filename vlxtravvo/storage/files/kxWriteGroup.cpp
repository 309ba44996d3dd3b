#include "kxWriteGroup.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "WinError.h"
#include "WinFiles.h"

#include "kxJournalBytes.h"

#include <algorithm>
#include <cstring>

namespace {

// A commit compares what it writes with the disk's bytes in blocks of this
// size (at offsets that are multiples of it), read in pieces of at most
// kComparePiece.
constexpr int64_t kCompareBlock = 512;
constexpr int64_t kComparePiece = int64_t(1) << 20;

} // namespace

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
    // What is written: of the bytes the disk still holds, only the blocks
    // that differ from them (a record changed in a tile is a few blocks of
    // it), so that neither the journal nor the file takes bytes that stay
    // as they are; the rest whole. The disk's bytes read here are the ones
    // the journal saves.
    struct Write {
        int32_t Handle;
        int64_t At;
        const uint8_t* Bytes;
        int64_t Count;
    };
    std::vector<Write> writes;
    std::vector<uint8_t> old;
    for (const auto& [handle, file] : files_) {
        if (file.Kept < file.DiskSize)
            epoch.Save(file.Path, handle, file.DiskSize, file.Kept, -1);
        for (const auto& [offset, bytes] : file.Extents) {
            const int64_t end = offset + static_cast<int64_t>(bytes.size());
            const int64_t compared = std::clamp(file.Kept, offset, end);
            for (int64_t at = offset; at < compared;) {
                const int64_t stop = std::min(compared, at + kComparePiece);
                old.assign(static_cast<size_t>(stop - at), 0);
                if (FileReadAt(handle, old.data(), at, static_cast<int32_t>(stop - at)) < 0)
                    kxJournal::RaiseIo("read", file.Path);
                int64_t changedFrom = -1;
                auto keep = [&](int64_t to) {
                    epoch.SaveRead(file.Path, file.DiskSize, changedFrom, old.data() + (changedFrom - at),
                                   to - changedFrom);
                    writes.push_back({handle, changedFrom, bytes.data() + (changedFrom - offset), to - changedFrom});
                    changedFrom = -1;
                };
                for (int64_t block = at; block < stop;) {
                    const int64_t next = std::min(stop, (block / kCompareBlock + 1) * kCompareBlock);
                    const bool same = std::memcmp(old.data() + (block - at), bytes.data() + (block - offset),
                                                  static_cast<size_t>(next - block))
                        == 0;
                    if (!same && changedFrom < 0)
                        changedFrom = block;
                    else if (same && changedFrom >= 0)
                        keep(block);
                    block = next;
                }
                if (changedFrom >= 0)
                    keep(stop);
                at = stop;
            }
            if (compared < end) {
                epoch.Save(file.Path, handle, file.DiskSize, compared, end - compared);
                writes.push_back({handle, compared, bytes.data() + (compared - offset), end - compared});
            }
        }
    }
    epoch.Sync();
    size_t next = 0;
    for (const auto& [handle, file] : files_) {
        bool ok = file.Kept >= file.DiskSize || SetFileSizeTo(handle, file.Kept);
        for (; ok && next < writes.size() && writes[next].Handle == handle; ++next) {
            const auto count = static_cast<int32_t>(writes[next].Count);
            ok = FileWriteAt(handle, writes[next].Bytes, writes[next].At, count) == count;
        }
        if (!ok)
            throw EInOutError(Format("Cannot write \"%s\": %s", {file.Path, SysErrorMessage(GetLastError())}),
                              static_cast<int32_t>(GetLastError()));
    }
    files_.clear();
    held_ = 0;
}
