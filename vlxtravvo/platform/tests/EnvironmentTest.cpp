/*
 * Checks how environment variables, the temporary folder and the command line are read, after
 * setting each of them itself.
 */
#include "SysEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Environment, VariablesTempFolderAndCommandLine)
{
    setenv("VLX_PLATFORM_TEST_VAR", "a=b", 1);
    EXPECT_EQ(GetEnvironmentVariableA("VLX_PLATFORM_TEST_VAR"), "a=b");
    unsetenv("VLX_PLATFORM_TEST_VAR");
    EXPECT_EQ(GetEnvironmentVariableA("VLX_PLATFORM_TEST_VAR"), "");

    setenv("TMPDIR", "/var/tmp/x", 1);
    EXPECT_EQ(GetTempPath(), "\\var\\tmp\\x\\");
    unsetenv("TMPDIR");
    // Without TMPDIR the folder falls back to /tmp, in backslash form with the trailing separator.
    EXPECT_EQ(GetTempPath(), "\\tmp\\");

    const char* argv[] = {"prog", "src.dat", "-q"};
    SetCommandLine(3, argv);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), "src.dat");
    EXPECT_EQ(ParamStr(2), "-q");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(-1), "");
    // ParamStr(0) is the path of the running program, not the "prog" passed as argv[0].
    EXPECT_NE(ParamStr(0).find("vlx_platform_tests"), std::string::npos);
    EXPECT_EQ(ParamStr(0), GetModuleFileName());
}
