// The file layer's test seam, linked into the test programs only (and into
// the helper programs they start): it installs itself as the hooks of
// WinFiles (WinFileHooks.h) when the program starts. It counts every write
// and every sync that reaches a file, and when the environment asks for it
// it ends the process or makes a write or a sync fail. Kill tests start a
// writer with it and check what a fresh process finds. Without the
// environment variables the seam only counts.
//
//   VLX_KILL_AT_WRITE=N     end the process (SIGKILL) just before the N-th
//                           write
//   VLX_KILL_AT_WRITE=N/2   make the first half of the N-th write, then end
//                           (a write the machine stopped in the middle of)
//   VLX_KILL_AT_DELETE=N    end the process (SIGKILL) just before the N-th
//                           deletion or rename of a file: the points between
//                           the writes (counted apart from them, so the
//                           numbers of the writes stay as they were)
//   VLX_FAIL_AT_WRITE=N     the N-th write fails (error 112, the disk full)
//                           without writing anything: a disk that refuses
//   VLX_FAIL_AT_SYNC=N      the N-th sync of a file or a folder fails (a
//                           device error): nothing is known to be durable
//   VLX_KILL_SKIP=.net,.mov writes to, deletions and renames of files with
//                           these extensions are neither counted nor killed
//                           at (files whose writes depend on timing, such as
//                           lock files)
//   VLX_POWER_LOSS_AT=N:S   the machine loses its power just before the N-th
//                           write (PowerLoss.h): what was not durable yet is
//                           dropped or torn, chosen by the seed S; then the
//                           process ends with SIGKILL. A process that ends
//                           before its N-th write loses the power as it
//                           ends (after its last syncs and deletions)
//   VLX_POWER_LOSS_AT_SYNC=N:S  the same just before the N-th sync of a
//                           file or a folder: the points between a
//                           flush's last write and its syncs and between
//                           two syncs, which no write marks
#pragma once

#include <cstdint>

namespace FileWriteSeam {

// The writes, the syncs and the deletions (renames included) counted so
// far in this process.
int64_t Count();
int64_t SyncCount();
int64_t DeleteCount();
// Ends the process (SIGKILL) just before the n-th write from now on.
void KillAtWriteFromNow(int64_t n);

} // namespace FileWriteSeam
