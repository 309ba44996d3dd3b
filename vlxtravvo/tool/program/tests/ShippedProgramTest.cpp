// The shipped program carries no test seam: no environment variable can make
// it end or fail itself in the middle of a commit (the seam is linked into
// the test programs only).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(ShippedProgram, CarriesNoWriteSeam)
{
    std::ifstream in(VLXTRAVVO_PROGRAM, std::ios::binary);
    ASSERT_TRUE(in.good()) << VLXTRAVVO_PROGRAM;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0u);
    for (const char* hook : {"VLX_KILL_AT_WRITE", "VLX_KILL_AT_DELETE", "VLX_FAIL_AT_WRITE",
                             "VLX_FAIL_AT_SYNC", "VLX_POWER_LOSS_AT"})
        EXPECT_EQ(bytes.find(hook), std::string::npos) << hook;
}
