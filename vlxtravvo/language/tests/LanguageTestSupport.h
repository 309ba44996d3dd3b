// Shared pieces of the language tests: a minimal interpreter for the parts
// that need one, the folder of the test libraries, and a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "../../platform/tests/TempDir.h"
#include "VlxLibraryFolders.h"
#include "VlxSolver.h"

// An interpreter that only records what is set into the error variables.
class TRecordingSolver : public TVlxSolver {
public:
    using TVlxSolver::TVlxSolver;

    struct Call {
        int32_t Code;
        std::string Text;
    };

    void SetErrorVariable(int32_t code, const std::string& text) override { Calls.push_back({code, text}); }
    void SetErrorVariableText(int32_t code, const std::string& text) override
    {
        Calls.push_back({code, text});
    }

    std::vector<Call> Calls;
};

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
