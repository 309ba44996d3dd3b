// A test seam in the file layer: every write that reaches a file through
// WinFiles (positioned and sequential writes, size changes) passes here, and
// when the environment asks for it the process ends with SIGKILL at the N-th
// one. Kill tests start a writer with it and check what a fresh process
// finds. Without the environment variables the seam only counts.
//
//   VLX_KILL_AT_WRITE=N     end the process just before the N-th write
//   VLX_KILL_AT_WRITE=N/2   make the first half of the N-th write, then end
//                           (a write the machine stopped in the middle of)
//   VLX_FAIL_AT_WRITE=N     the N-th write fails (error 112, the disk full)
//                           without writing anything: a disk that refuses
//   VLX_KILL_SKIP=.net,.mov writes to files with these extensions are neither
//                           counted nor killed at (files whose writes depend
//                           on timing, such as lock files)
#pragma once

#include <cstdint>
#include <string>

namespace FileWriteSeam {

// The writes counted so far in this process.
int64_t Count();

// Called by the file layer: a file opened under a name, and closed again.
void NoteOpen(int handle, const std::string& osPath);
void NoteClose(int handle);

// Called by the file layer before a write of `count` bytes at `position`
// (count -1: a size change). Counts it; at the chosen write it ends the
// process, making the first half of a torn write itself. False when the
// write is to fail.
bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count);

} // namespace FileWriteSeam
