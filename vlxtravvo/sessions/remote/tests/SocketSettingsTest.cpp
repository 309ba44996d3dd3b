// Where a remote session's socket is looked for: the folder setting with its
// defaults, the server names accepted, and the folder the client trusts.
#include "RemoteTestSupport.h"
#include "SysExceptions.h"
#include "TempDir.h"
#include "VlxClientNamedPipe.h"
#include "VlxRemoteSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace {

// Sets an environment variable for one scope, and puts it back.
class ScopedEnv {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; the string literals
    // used here do. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string because the setenv or unsetenv below may
        // invalidate the pointer getenv returned. An empty optional records that the variable was
        // not set, so the destructor removes it again instead of leaving it empty.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SocketSettingsTest, ServerNamesArePlainNames)
{
    // Dots are fine inside or at the start of a name; only the names "." and "..", which would
    // walk the folder tree, are refused below.
    for (const char* name : {"local", "db-1", "host_2", "a.b", "X", ".hidden"})
        EXPECT_TRUE(VlxRemoteSettings::IsValidServerName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "/", "../x", "a\\b", "a b", "a:b", "tab\t", "\xE9t\xE9"})
        EXPECT_FALSE(VlxRemoteSettings::IsValidServerName(name)) << name;
    // The length limit is inclusive: 64 characters pass, 65 do not.
    EXPECT_TRUE(VlxRemoteSettings::IsValidServerName(std::string(64, 'a')));
    EXPECT_FALSE(VlxRemoteSettings::IsValidServerName(std::string(65, 'a')));
}

TEST(SocketSettingsTest, TheFolderComesFromTheSettingThenTheEnvironment)
{
    VlxRemoteSettings::SetSocketFolder("");
    {
        // Both variables are set, so the result shows that VELLOX_PIPE_DIR wins over
        // XDG_RUNTIME_DIR and is used as it stands, with no subfolder added.
        ScopedEnv pipeDir("VELLOX_PIPE_DIR", "/srv/pipes");
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/5");
        EXPECT_EQ(VlxRemoteSettings::GetSocketFolder(), "/srv/pipes");
        VlxRemoteSettings::SetSocketFolder("/chosen");
        EXPECT_EQ(VlxRemoteSettings::GetSocketFolder(), "/chosen");
        VlxRemoteSettings::SetSocketFolder("");
    }
    {
        ScopedEnv pipeDir("VELLOX_PIPE_DIR", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/5");
        EXPECT_EQ(VlxRemoteSettings::GetSocketFolder(), "/run/user/5/vellox");
    }
    {
        // The last fallback lies in a temporary folder that users may share, so the effective user
        // id keeps their folders apart: user 1000 gets /var/tmp/vellox-1000.
        ScopedEnv pipeDir("VELLOX_PIPE_DIR", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(VlxRemoteSettings::GetSocketFolder(), "/var/tmp/vellox-" + std::to_string(geteuid()));
    }
}

TEST(SocketSettingsTest, SocketPathsStayInsideTheFolder)
{
    SocketFolder folder;
    EXPECT_EQ(VlxRemoteSettings::SocketPath("local", "VelloxServer"), folder.Path() + "/local/VelloxServer");
    EXPECT_THROW(VlxRemoteSettings::SocketPath("../local", "VelloxServer"), Exception);
    EXPECT_THROW(VlxRemoteSettings::SocketPath("local", "../VelloxServer"), Exception);
    // An address that would be cut is refused, not shortened.
    VlxRemoteSettings::SetSocketFolder("/" + std::string(90, 'f'));
    // The folder has 91 characters and "/local/VelloxServer" adds 19, which makes 110; a Linux
    // socket address holds 108 bytes including the closing zero.
    EXPECT_THROW(VlxRemoteSettings::SocketPath("local", "VelloxServer"), Exception);
}

TEST(SocketSettingsTest, OnlyAPrivateRealFolderIsTrusted)
{
    TempDir dir;
    const std::string open = dir / "open";
    const std::string link = dir / "link";
    const std::string file = dir / "file";
    const std::string made = dir / "made";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask, so chmod makes sure the folder really is open to
    // others.
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    // The link leads to a folder that passes the check itself, so its refusal must come from being
    // a link.
    ASSERT_EQ(symlink(dir.Path().c_str(), link.c_str()), 0);
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);

    EXPECT_NO_THROW(VlxRemoteSettings::CheckSocketFolder(dir.Path())); // mkdtemp makes it 0700
    for (const std::string& refused : {open, link, file, dir / "missing"})
        EXPECT_THROW(VlxRemoteSettings::CheckSocketFolder(refused), Exception) << refused;

    VlxRemoteSettings::EnsureSocketFolder(made);
    struct stat info;
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // An existing folder with a wider mode is refused, not accepted because it is already there.
    EXPECT_THROW(VlxRemoteSettings::EnsureSocketFolder(open), Exception);
}

TEST(SocketSettingsTest, APipeWithoutServerSaysSo)
{
    SocketFolder folder;
    TVlxClientNamedPipe pipe("nobody", "VelloxServer");
    try {
        pipe.Open();
        ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "no server \"nobody\" runs (there is no socket \"" + folder.Path()
                                   + "/nobody/VelloxServer\")");
    }
    // A failed Open must leave the pipe closed.
    EXPECT_FALSE(pipe.IsOpen());
}

} // namespace
