/*
 * Checks that the database file name, user name and password are read from environment variables
 * at the time of the call, with built-in defaults where a variable is unset or empty. The
 * variables are set through a scoped guard that puts the former state back, so one case does not
 * leak into the next.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ConnectionSettings.h"

namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the variable is changed, because setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Kept as a pointer, so the name must outlive the object; the literals passed here do.
    const char* m_name;
    // Empty if the variable did not exist, which differs from existing with an empty value: the
    // destructor then unsets it.
    std::optional<std::string> m_old;
};

} // namespace

TEST(ConnectionSettings, DatabaseFileFollowsLumbrelDirectory)
{
    struct Case {
        const char* directory;
        std::string expected;
    };
    // A slash is appended without a look at the directory, so "/home/ann/inventory/" ends up with
    // two. Backslashes and UTF-8 bytes pass through unchanged.
    const Case cases[] = {
        {nullptr, "lumbrel.fdb"},
        {"", "lumbrel.fdb"},
        {"C:\\data", "C:\\data/lumbrel.fdb"},
        {"/home/ann/inventory/", "/home/ann/inventory//lumbrel.fdb"},
        {"/tmp/caf\xC3\xA9", "/tmp/caf\xC3\xA9/lumbrel.fdb"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("LUMBREL_DIRECTORY", c.directory);
        EXPECT_EQ(GetDatabaseFileName(), c.expected) << (c.directory ? c.directory : "(unset)");
    }
}

TEST(ConnectionSettings, CredentialsComeFromTheEnvironmentWithDefaults)
{
    {
        ScopedEnv user("LUMBREL_DB_USER", nullptr);
        ScopedEnv password("LUMBREL_DB_PASSWORD", "");
        EXPECT_EQ(GetDatabaseUserName(), "SYSDBA");
        EXPECT_EQ(GetDatabasePassword(), "plumtrees");
    }
    ScopedEnv user("LUMBREL_DB_USER", "ANN");
    ScopedEnv password("LUMBREL_DB_PASSWORD", "s3cret");
    EXPECT_EQ(GetDatabaseUserName(), "ANN");
    EXPECT_EQ(GetDatabasePassword(), "s3cret");
}
