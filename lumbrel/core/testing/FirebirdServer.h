// A private Firebird server for tests: Debian's server program started from a
// root folder of its own (its own firebird.conf listening on a free loopback
// port, its own security database holding the program's login, its own lock
// and data folders), all inside one temporary folder.  The machine's own
// server, configuration and security database are never touched.  The
// server is stopped and the folder removed when the object goes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "DbTesting.h"

class FirebirdServer {
public:
    // Starts the server and waits until it takes connections; throws
    // std::runtime_error, with the server's output, when it cannot.
    FirebirdServer();
    // Stops the server (SIGTERM, SIGKILL when it does not end in time) and
    // waits for it.
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    int Port() const { return m_port; }
    // The server part of a database name: "localhost/PORT".
    std::string Address() const { return "localhost/" + std::to_string(m_port); }
    // A folder for the server's databases and backups (the server runs as
    // this user, so the test can read and write it too).
    std::string DataFolder() const { return m_folder.File("data"); }
    // Whether the server program is installed.
    static bool Installed();

private:
    // The environment that points a Firebird program at the private setup.
    std::vector<std::string> Settings() const;
    void WriteConfiguration();
    void MakeSecurityDatabase();
    void Start();
    bool WaitUntilListening();
    std::string Log() const;

    dbtesting::TempFolder m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
};
