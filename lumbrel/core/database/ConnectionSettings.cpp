/*
 * Looks the settings up in the environment on each call and keeps no copy.
 */
#include "ConnectionSettings.h"

#include <cstdlib>

namespace {

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

} // namespace

std::string GetDatabaseUserName()
{
    return Setting("LUMBREL_DB_USER", "SYSDBA");
}

std::string GetDatabasePassword()
{
    return Setting("LUMBREL_DB_PASSWORD", "plumtrees");
}

std::string GetDatabaseFileName()
{
    const char* directory = std::getenv("LUMBREL_DIRECTORY");
    // The directory may carry a server: "host:/data" becomes "host:/data/lumbrel.fdb", which
    // SplitDatabaseName cuts into "host" and "/data/lumbrel.fdb".
    if (directory && *directory)
        return std::string(directory) + "/lumbrel.fdb";
    return "lumbrel.fdb";
}
