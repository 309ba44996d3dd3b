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

void TkxWriteGroup::Commit(TkxUndoJournal& epoch, bool last)
{
    // A file the epoch makes or cuts is left to the epoch's end (its
    // folder synced, the bytes past the cut back as zeros).
    const bool made = last && epoch.IsEmpty() && std::all_of(files_.begin(), files_.end(), [](const auto& entry) {
        return entry.second.DiskSize > 0 && entry.second.Kept >= entry.second.DiskSize;
    });
    // What each range costs: the disk's bytes under it are read back only
    // where the epoch's journal has yet to save them, and there only the
    // blocks of 512 bytes that differ are saved (a record changed in a tile
    // is a few blocks of it); bytes the journal holds already (a tile
    // written before in the epoch) are taken as changed, unread. Each range
    // is then written with one write, from its first changed block to its
    // last: the blocks between that equal the disk's are written again as
    // they are, which changes nothing even if the write is torn, and need
    // nothing saved.
    struct Write {
        int32_t Handle;
        int64_t At;
        const uint8_t* Bytes;
        int64_t Count;
    };
    std::vector<Write> writes;
    std::vector<uint8_t> old;
    std::vector<std::pair<int64_t, int64_t>> inside;
    for (const auto& [handle, file] : files_) {
        if (file.Kept < file.DiskSize)
            epoch.Save(file.Path, handle, file.DiskSize, file.Kept, -1);
        if (file.Extents.empty())
            continue;
        const int64_t first = file.Extents.begin()->first;
        const auto& [lastAt, lastBytes] = *file.Extents.rbegin();
        const auto gaps = epoch.Unsaved(file.Path, file.DiskSize, first,
                                        std::min<int64_t>(file.Kept, lastAt + int64_t(lastBytes.size())));
        auto gap = gaps.begin();
        for (const auto& [offset, bytes] : file.Extents) {
            const int64_t end = offset + static_cast<int64_t>(bytes.size());
            const int64_t compared = std::clamp(file.Kept, offset, end);
            // The span to write: [writeFrom, writeTo).
            int64_t writeFrom = end, writeTo = offset;
            auto take = [&](int64_t from, int64_t to) {
                writeFrom = std::min(writeFrom, from);
                writeTo = std::max(writeTo, to);
            };
            // The stretches of [offset, compared) the journal has yet to
            // save; the rest is saved already, or past the file's old size.
            inside.clear();
            while (gap != gaps.end() && gap->second <= offset)
                ++gap;
            for (; gap != gaps.end() && gap->first < compared; ++gap) {
                inside.emplace_back(std::max(gap->first, offset), std::min(gap->second, compared));
                if (gap->second > compared)
                    break; // the gap goes on into the next range
            }
            int64_t at = offset;
            for (const auto& [gapFrom, gapTo] : inside) {
                if (gapFrom > at)
                    take(at, gapFrom);
                at = gapTo;
            }
            if (compared > at)
                take(at, compared);
            // The disk's bytes under them, read from the first to the last in
            // pieces. Only the blocks that differ are saved, where the range
            // is new to the epoch; in a range written before in it, what is
            // left is saved whole, so that the range's next flushes need not
            // read it again.
            const bool whole = writeFrom < writeTo;
            const int64_t readTo = inside.empty() ? 0 : inside.back().second;
            auto next = inside.begin();
            for (int64_t piece = inside.empty() ? 0 : inside.front().first; piece < readTo;) {
                const int64_t stop = std::min(readTo, piece + kComparePiece);
                const auto count = static_cast<size_t>(stop - piece);
                if (old.size() < count)
                    old.resize(count);
                const int32_t got = FileReadAt(handle, old.data(), piece, static_cast<int32_t>(count));
                if (got < 0)
                    kxJournal::RaiseIo("read", file.Path);
                std::memset(old.data() + got, 0, count - static_cast<size_t>(got));
                for (; next != inside.end() && next->first < stop; ++next) {
                    const int64_t from = std::max(next->first, piece), to = std::min(next->second, stop);
                    if (whole) {
                        epoch.SaveRead(file.Path, file.DiskSize, from, old.data() + (from - piece), to - from);
                        take(from, to);
                        if (next->second > stop)
                            break;
                        continue;
                    }
                    int64_t changedFrom = -1;
                    auto keep = [&](int64_t until) {
                        epoch.SaveRead(file.Path, file.DiskSize, changedFrom, old.data() + (changedFrom - piece),
                                       until - changedFrom);
                        take(changedFrom, until);
                        changedFrom = -1;
                    };
                    for (int64_t block = from; block < to;) {
                        const int64_t blockEnd = std::min(to, (block / kCompareBlock + 1) * kCompareBlock);
                        const bool same = std::memcmp(old.data() + (block - piece), bytes.data() + (block - offset),
                                                      static_cast<size_t>(blockEnd - block))
                            == 0;
                        if (!same && changedFrom < 0)
                            changedFrom = block;
                        else if (same && changedFrom >= 0)
                            keep(block);
                        block = blockEnd;
                    }
                    if (changedFrom >= 0)
                        keep(to);
                    if (next->second > stop)
                        break; // the stretch goes on into the next piece
                }
                piece = stop;
                // Nothing to read between two stretches further apart than a
                // piece.
                if (next != inside.end())
                    piece = std::max(piece, next->first);
            }
            if (compared < end) {
                epoch.Save(file.Path, handle, file.DiskSize, compared, end - compared);
                take(compared, end);
            }
            if (writeFrom < writeTo)
                writes.push_back({handle, writeFrom, bytes.data() + (writeFrom - offset), writeTo - writeFrom});
        }
    }
    if (made) {
        std::vector<TkxUndoJournal::Written> ofFile;
        for (size_t first = 0, next = 0; first < writes.size(); first = next) {
            ofFile.clear();
            for (next = first; next < writes.size() && writes[next].Handle == writes[first].Handle; ++next)
                ofFile.push_back({writes[next].At, writes[next].Bytes, writes[next].Count});
            const File& file = files_.at(writes[first].Handle);
            epoch.Made(file.Path, file.DiskSize, file.Size, ofFile);
        }
    }
    epoch.Sync();
    size_t next = 0;
    for (const auto& [handle, file] : files_) {
        bool ok = file.Kept >= file.DiskSize || SetFileSizeTo(handle, file.Kept);
        const size_t first = next;
        for (; ok && next < writes.size() && writes[next].Handle == handle; ++next) {
            const auto count = static_cast<int32_t>(writes[next].Count);
            ok = FileWriteAt(handle, writes[next].Bytes, writes[next].At, count) == count;
        }
        // Made: on the disk before the next file is written.
        if (ok && made && next > first)
            ok = FileDataSync(handle);
        if (!ok)
            throw EInOutError(Format("Cannot write \"%s\": %s", {file.Path, SysErrorMessage(GetLastError())}),
                              static_cast<int32_t>(GetLastError()));
    }
    files_.clear();
    held_ = 0;
}
