// The answers of the folder built-ins ("MakeDir", "ChDir", "RemDir") for
// the system error of the operation (0 for success).
#pragma once

#include <cstdint>

namespace VlxSolverFiles {

int32_t MakeDirAnswer(uint32_t error);
int32_t ChDirAnswer(uint32_t error);
int32_t RemDirAnswer(uint32_t error);

} // namespace VlxSolverFiles
