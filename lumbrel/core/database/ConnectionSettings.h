// Settings of the database connection, taken from the environment.
#pragma once

#include <string>

// The user name for attaching and for the service manager: the environment
// variable LUMBREL_DB_USER, or "SYSDBA" when it is unset or empty.
std::string GetDatabaseUserName();

// The password that goes with it: LUMBREL_DB_PASSWORD, or the default
// administrator password when unset or empty.  Never shown to the user.
std::string GetDatabasePassword();

// The path of the database file as UTF-8 bytes: LUMBREL_DIRECTORY followed
// by "/lumbrel.fdb" when the variable is set and not empty, otherwise the
// bare name "lumbrel.fdb" (resolved against the working directory).
std::string GetDatabaseFileName();
