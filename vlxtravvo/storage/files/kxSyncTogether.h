// Several files made durable at once: one sync per file, all in flight
// together, so that a file system that joins concurrent syncs into one
// commit of its own journal (and one flush of the device's cache) makes
// them in about the time of one. Used where the order among the files does
// not matter, only that all of them are durable before the next step (the
// files of a transaction before the write that makes it count).
#pragma once

#include "WinFiles.h"

#include <cstddef>
#include <vector>

namespace kxJournal {

// Syncs every handle (data only, as FileDataSync) and returns once all the
// syncs have ended. False when one failed: `failed` is then the index of
// the first that did, and the calling thread's last error is its error.
bool SyncTogether(const std::vector<THandle>& handles, size_t& failed);

} // namespace kxJournal
