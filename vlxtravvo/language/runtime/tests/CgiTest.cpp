// CGI output through the write routine and its default on standard output.
#include "VlxCgi.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fixture tests replace the write routine with one that stores each piece it is handed, so they
// check how output is split as well as what it says. The other tests use the defaults: standard
// output, the process environment and the parameter tree. The routine is set for the whole of
// VlxCgi and captures the fixture, so TearDown must remove it before the fixture is destroyed.
class CgiOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlxCgi::SetWriteRoutine([this](const char* text) {
            pieces.emplace_back(text);
            return 0;
        });
    }
    void TearDown() override { VlxCgi::SetWriteRoutine(nullptr); }

    std::vector<std::string> pieces;
};

} // namespace

TEST_F(CgiOutput, WriteLnOfNothingWritesOnlyTheLineEnd)
{
    EXPECT_EQ(VlxCgi::WriteLn(""), 0);
    EXPECT_EQ(pieces, (std::vector<std::string> {"", "\r\n"}));
}

TEST_F(CgiOutput, HtmlIsWrittenCharacterByCharacter)
{
    VlxCgi::WriteHtml("a<b");
    EXPECT_EQ(pieces, (std::vector<std::string> {"a", "&lt;", "b"}));
    pieces.clear();
    // The single byte E4 becomes one entity, so the text is read in a one-byte character set and
    // not as UTF-8.
    VlxCgi::WriteHtml("\xE4&");
    EXPECT_EQ(pieces, (std::vector<std::string> {"&auml;", "&amp;"}));
}

TEST_F(CgiOutput, TextsAreShortStrings)
{
    // Of the 300 characters 255 arrive, the most that a short string's length byte can count.
    VlxCgi::Write(std::string(300, 'x'));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size(), 255u);
}

TEST(CgiDefaults, WriteGoesToStandardOutput)
{
    testing::internal::CaptureStdout();
    VlxCgi::Write("Content-type: text/html");
    VlxCgi::WriteLn("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Content-type: text/html\r\n");
}

TEST(CgiDefaults, EnvironmentValuesUpTo254Characters)
{
    setenv("VLX_CGI_TEST", "value", 1);
    EXPECT_EQ(VlxCgi::GetVariable("VLX_CGI_TEST"), "value");
    setenv("VLX_CGI_TEST", std::string(254, 'v').c_str(), 1);
    EXPECT_EQ(VlxCgi::GetVariable("VLX_CGI_TEST").size(), 254u);
    // One character over the limit gives an empty text, not the first 254 characters, just like a
    // variable that is not set.
    setenv("VLX_CGI_TEST", std::string(255, 'v').c_str(), 1);
    EXPECT_EQ(VlxCgi::GetVariable("VLX_CGI_TEST"), "");
    unsetenv("VLX_CGI_TEST");
    EXPECT_EQ(VlxCgi::GetVariable("VLX_CGI_TEST"), "");
}

TEST(CgiDefaults, ParameterTreeIsFreed)
{
    auto& root = VlxCgi::Params();
    root = std::make_unique<VlxCgi::CGIRec>();
    root->Name = "a";
    root->Left = std::make_unique<VlxCgi::CGIRec>();
    root->Right = std::make_unique<VlxCgi::CGIRec>();
    root->Right->Right = std::make_unique<VlxCgi::CGIRec>();
    VlxCgi::ClearParams();
    EXPECT_EQ(VlxCgi::Params(), nullptr);
}
