// Shared pieces of the runtime tests: the folder of the test libraries,
// the driver folder pointed at it, a temporary folder, and the recording
// interpreter.
#pragma once

#include <string>

#include "RecordingSolver.h"
#include "TempDir.h"
#include "VlxLibraryFolders.h"

// The folder the test libraries are built into.
inline std::string TestLibraryFolder()
{
    return VLX_TEST_LIBRARIES;
}

// Points the driver folder at a folder for the life of the object.
class DriverFolderScope {
public:
    explicit DriverFolderScope(const std::string& folder) { VlxLibraryFolders::SetDriverFolder(folder); }
    ~DriverFolderScope() { VlxLibraryFolders::SetDriverFolder(""); }
    DriverFolderScope(const DriverFolderScope&) = delete;
    DriverFolderScope& operator=(const DriverFolderScope&) = delete;
};
