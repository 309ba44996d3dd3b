/*
 * Runs a throwaway Firebird server whose files all lie in one temporary folder. The constructor
 * goes through fixed steps: it makes the folders, picks a port, writes the configuration, has
 * isql-fb create the security database and then starts the server. Each step needs what the one
 * before left behind. Both programs are started through Spawn with the same settings, which lead
 * them to the same root and lock folders. m_pid is positive only while there is a child process
 * still to be waited for, and the destructor relies on that.
 */
#include "FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ConnectionSettings.h"

extern char** environ;

namespace {

const char* const kServerProgram = "/usr/sbin/firebird";
const char* const kMessageFile = "/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg";

// A port on the loopback interface that nothing listens on just now.
int FreePort()
{
    // The port in the address stays 0, which makes the system choose a free one at bind;
    // getsockname then tells which. The socket is closed again so that the server can take the
    // port itself.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        throw std::runtime_error("cannot make a socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    if (!bound)
        throw std::runtime_error("cannot find a free port");
    return ntohs(address.sin_port);
}

bool Listening(int port)
{
    // A completed connect is the proof; a refused one means that nothing listens yet. The probe
    // connection is closed at once and sends nothing.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// Starts a program with the process's environment plus the given settings,
// in the folder, its output going to the log file.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
            const std::string& folder, const std::string& log)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool overridden = false;
        // Compares the name up to and including the equals sign. For "FIREBIRD=/x" that is nine
        // characters, so an inherited "FIREBIRD=" entry is dropped while "FIREBIRD_LOCK=" is not
        // mistaken for it.
        for (const std::string& setting : settings)
            overridden |= text.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
        if (!overridden)
            environment.push_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    // These arrays only point into the strings of environment and argv, so neither may change
    // before posix_spawn has returned. Both need a null pointer at their end.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The child carries these actions out in the order they are added: the log must be open as
    // descriptor 1 before 2 is copied from it, and its path is resolved before the folder changes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    // The program is not searched for in PATH, so the first argument has to be a path. Failure
    // comes back as the return value, not through errno.
    const int result = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    // A signal arriving in this process can interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, which differs from every exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool FirebirdServer::Installed()
{
    return ::access(kServerProgram, X_OK) == 0;
}

FirebirdServer::FirebirdServer()
{
    std::filesystem::create_directories(m_folder.File("root"));
    std::filesystem::create_directories(m_folder.File("lock"));
    std::filesystem::create_directories(DataFolder());
    m_port = FreePort();
    WriteConfiguration();
    MakeSecurityDatabase();
    Start();
}

FirebirdServer::~FirebirdServer()
{
    // The guard matters because kill with -1 would signal every process that this user may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // With WNOHANG the result is 0 while the server still runs, and its pid once it has ended and
    // been reaped. The loop looks every 10 ms for up to 20 seconds; after that SIGKILL, which
    // cannot be caught, makes the blocking wait short.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 10);
    }
}

// The server reads firebird.conf, databases.conf, plugins.conf and
// firebird.msg from the folder named by FIREBIRD; its plugins come from the
// installed place.
void FirebirdServer::WriteConfiguration()
{
    std::ostringstream conf;
    // The security database path must be the one that MakeSecurityDatabase creates, and the port
    // the one that WaitUntilListening probes.
    conf << "RemoteServicePort = " << m_port << "\n"
         << "RemoteBindAddress = 127.0.0.1\n"
         << "ServerMode = Super\n"
         << "SecurityDatabase = " << DataFolder() << "/security3.fdb\n"
         << "UdfAccess = None\n";
    dbtesting::WriteFile(m_folder.File("root/firebird.conf"), conf.str());
    dbtesting::WriteFile(m_folder.File("root/databases.conf"), "");
    dbtesting::WriteFile(m_folder.File("root/plugins.conf"), "");
    std::filesystem::copy_file(kMessageFile, m_folder.File("root/firebird.msg"));
}

// A fresh security database with the program's login, made by isql-fb on
// the embedded engine under the private configuration.
void FirebirdServer::MakeSecurityDatabase()
{
    const std::string script = m_folder.File("security.sql");
    // With bail on, isql stops at the first failing statement and ends with an error code, which
    // the check of the exit code below depends on.
    dbtesting::WriteFile(script,
                         "set bail on;\ncreate database "
                             + dbtesting::QuoteSql(DataFolder() + "/security3.fdb")
                             + " user 'SYSDBA';\ncreate user " + GetDatabaseUserName() + " password "
                             + dbtesting::QuoteSql(GetDatabasePassword()) + " using plugin Srp;\ncommit;\n");
    const pid_t isql = Spawn({"/usr/bin/isql-fb", "-q", "-i", script}, Settings(), m_folder.Path(),
                             m_folder.File("security.log"));
    if (WaitFor(isql) != 0)
        throw std::runtime_error("cannot make the security database: " + Log());
    // The script contains the login's password and is of no use once isql has run it.
    std::filesystem::remove(script);
}

std::vector<std::string> FirebirdServer::Settings() const
{
    return {"FIREBIRD=" + m_folder.File("root"), "FIREBIRD_LOCK=" + m_folder.File("lock")};
}

void FirebirdServer::Start()
{
    m_pid = Spawn({kServerProgram}, Settings(), m_folder.Path(), m_folder.File("server.log"));
    // When this throws, the constructor fails and the destructor does not run, so a server that is
    // still alive after the time limit has to be killed and reaped here. One that ended by itself
    // has already set m_pid to -1.
    if (!WaitUntilListening()) {
        std::string log = Log();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            WaitFor(m_pid);
            m_pid = -1;
        }
        throw std::runtime_error("the Firebird server did not start: " + log);
    }
}

// The server takes connections once its port listens; it has not started
// when it has ended.
bool FirebirdServer::WaitUntilListening()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(m_port))
            return true;
        int status = 0;
        // This call also reaps the ended server, after which the system may give its pid to
        // another process; m_pid is therefore cleared so that nobody signals it.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        ::poll(nullptr, 0, 10);
    }
    return false;
}

std::string FirebirdServer::Log() const
{
    std::string text;
    // A log that does not exist yet adds nothing, so this also works when isql fails before the
    // server was ever started.
    for (const char* name : {"security.log", "server.log"}) {
        std::ifstream in(m_folder.File(name));
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}
