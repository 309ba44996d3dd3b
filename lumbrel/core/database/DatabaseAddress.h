// Where the inventory database lives: on this machine, reached by the
// embedded engine, or on a Firebird server named in front of the path.
#pragma once

#include <string>

struct DatabaseAddress {
    // The server part of the name ("host", "host/port", "[::1]/port"), empty
    // for a file on this machine.
    std::string server;
    // The path of the file as the engine that opens it sees it.
    std::string file;

    bool OnServer() const { return !server.empty(); }
};

// Splits a database name the way the Firebird client reads it: everything
// before the first ":" (after a bracketed IPv6 address) names the server,
// the rest is the path on that server.  A name without ":", or starting
// with one, is a file on this machine.
DatabaseAddress SplitDatabaseName(const std::string& name);
