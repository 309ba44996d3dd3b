// What the two journals of the engine share (kxWriteJournal.h, the redo
// journal of a single-file database's commits; kxUndoJournal.h, the undo
// journal of a table's files): their salts, checksums, the failures they
// raise, the files they write into, the reads and writes of their own bytes,
// and the durable deletion that ends them.
#pragma once

#include "SysExceptions.h"
#include "WinFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A journal that was written whole and then changed (or cut short): it is
// refused, never partly applied, and the files it names are left as they
// are.
class EkxJournalDamaged : public EInOutError {
public:
    using EInOutError::EInOutError;
};

namespace kxJournal {

// A random number that tells one journal's records from another's.
uint64_t NewSalt();
// CRC-32 of the bytes, continuing `crc` (0 to start).
uint32_t Crc(const void* data, size_t length, uint32_t crc = 0);
// Raises EInOutError "Cannot <what> "<path>": <the system's text>" with the
// last error.
[[noreturn]] void RaiseIo(const std::string& what, const std::string& path);
// Raises EkxJournalDamaged: the journal at `path` cannot be what its writer
// made (`what` says how), so nothing of it is applied.
[[noreturn]] void RaiseDamaged(const std::string& path, const std::string& what);
// The folder of a path, "." when it has none.
std::string FolderOf(const std::string& path);
// How a journal names a file: relative to the journal's folder (`folder`,
// with its trailing delimiter). A journal names only files of its own
// table or database: a file outside the folder raises EInOutError.
std::string StoredName(const std::string& folder, const std::string& path);
// Whether a name read from a journal is one StoredName can give: relative,
// inside the folder (no drive, no leading delimiter, no "." or ".." part,
// no empty part).
bool IsStoredName(const std::string& name);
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

    // A handle open for writing: the resolver's when it gives one so
    // opened, else one opened here. INVALID_HANDLE_VALUE for a file that is
    // gone (nothing left to mend); raises EInOutError for another failure.
    THandle Of(const std::string& path);

private:
    const Resolver resolve_;
    std::vector<THandle> opened_;
};

} // namespace kxJournal
