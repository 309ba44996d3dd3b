// What the two journals of the engine share (kxWriteJournal.h, the redo
// journal of a single-file database's commits; kxUndoJournal.h, the undo
// journal of a table's files): their salts, checksums, the failures they
// raise, the files they write into, the reads and writes of their own bytes,
// and the durable deletion that ends them.
#pragma once

#include "WinFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kxJournal {

// A random number that tells one journal's records from another's.
uint64_t NewSalt();
// CRC-32 of the bytes, continuing `crc` (0 to start).
uint32_t Crc(const void* data, size_t length, uint32_t crc = 0);
// Raises EInOutError "Cannot <what> "<path>": <the system's text>" with the
// last error.
[[noreturn]] void RaiseIo(const std::string& what, const std::string& path);
// The folder of a path, "." when it has none.
std::string FolderOf(const std::string& path);
// How a journal names a file: relative to the journal's folder (`folder`,
// with its trailing delimiter) when it lies directly in it, else by its
// full path (engine form).
std::string StoredName(const std::string& folder, const std::string& path);
// The full path of a name as StoredName gave it.
std::string FullName(const std::string& folder, const std::string& name);
// Writes or reads `size` bytes at `offset` whole, in pieces the file layer
// takes in one call; false (with the last error set) when a piece fails.
bool WriteAll(THandle handle, const void* data, int64_t offset, int64_t size);
bool ReadAll(THandle handle, void* data, int64_t offset, int64_t size);
// Deletes the journal, and the deletion is on the disk. Nothing happens
// when there is no such file. Raises EInOutError.
void Delete(const std::string& path);

// The files a journal writes into, found by their paths: through the
// resolver when it knows them (files the caller holds open), else opened
// here and closed again when this ends.
class TTargetFiles {
public:
    using Resolver = std::function<THandle(const std::string& path)>;

    explicit TTargetFiles(Resolver resolve) : resolve_(std::move(resolve)) {}
    ~TTargetFiles();
    TTargetFiles(const TTargetFiles&) = delete;
    TTargetFiles& operator=(const TTargetFiles&) = delete;

    // INVALID_HANDLE_VALUE for a file that is gone (nothing left to mend);
    // raises EInOutError for another failure.
    THandle Of(const std::string& path);

private:
    const Resolver resolve_;
    std::vector<THandle> opened_;
};

} // namespace kxJournal
