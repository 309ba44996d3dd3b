#include "BackupRestore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/filefn.h>
#include <wx/intl.h>

#include "ConnectionSettings.h"
#include "DatabaseAddress.h"
#include "DatabaseConnection.h"
#include "JXError.h"
#include "TextConversion.h"
#include "dbc.h"

namespace {

// Runs the work with the start directory as the working directory and sets
// the previous one back afterwards.  An exception leaves the working
// directory at the start directory.
template <class Work> void InStartDirectory(const DatabaseConnection& connection, Work work)
{
    const wxString previous = ::wxGetCwd();
    const bool changed = previous != connection.startDirectory;
    if (changed)
        ::wxSetWorkingDirectory(connection.startDirectory);
    work();
    if (changed)
        ::wxSetWorkingDirectory(previous);
}

// The embedded engine runs a restore inside this process, and when the
// backup file ends early it asks for the file's next part on the process's
// standard input: a program started from a terminal would wait there,
// unseen, for a name.  While it lives, standard input reads nothing, so the
// question finds its answer at once (the copy is then found incomplete).
class NoStandardInput {
public:
    NoStandardInput() : m_saved(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        if (m_saved < 0)
            return; // no standard input at all: nothing can be read anyway
        const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (empty >= 0) {
            ::dup2(empty, STDIN_FILENO);
            ::close(empty);
        }
    }
    ~NoStandardInput()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
        std::clearerr(stdin);
    }
    NoStandardInput(const NoStandardInput&) = delete;
    NoStandardInput& operator=(const NoStandardInput&) = delete;

private:
    int m_saved;
};

DBC::Service ConnectService(const DatabaseAddress& address)
{
    DBC::Service service = DBC::ServiceFactory(address.server, GetDatabaseUserName(), GetDatabasePassword());
    service->Connect();
    return service;
}

void RunRestore(DBC::Service service, const std::string& backupFile, const std::string& databaseFile,
                DBC::BackupRestoreFlags flags)
{
    NoStandardInput noInput;
    service->Restore(backupFile, databaseFile, 0, flags);
    service->Wait();
}

// Removes the temporary database, if there is one; nothing is reported,
// since there may be nothing to remove.
void DiscardTemporary(const DatabaseAddress& address, const std::string& temporary)
{
    if (!address.OnServer()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return;
    }
    try {
        DBC::Database database = DBC::DatabaseFactory(address.server, temporary, GetDatabaseUserName(),
                                                      GetDatabasePassword(), "", "", "");
        database->Connect();
        database->Drop();
    } catch (const DBC::Exception&) {
        // Not there, or not a database: nothing of ours to drop.
    }
}

// A backup file cut short restores "successfully" into a database that the
// engine leaves shut down, holding only what came before the cut; a complete
// restore brings the database online at its end.  So the copy counts as
// restored only when it is online.
void CheckRestoreComplete(const DatabaseAddress& address, const std::string& temporary)
{
    DBC::Database database = DBC::DatabaseFactory(address.server, temporary, GetDatabaseUserName(),
                                                  GetDatabasePassword(), "", "", "");
    database->Connect();
    int32_t shutdownMode = -1;
    {
        DBC::Transaction transaction = DBC::TransactionFactory(database);
        transaction->Start();
        DBC::Statement statement = DBC::StatementFactory(database, transaction);
        statement->Prepare("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE");
        statement->Execute();
        if (statement->Fetch())
            statement->Get(1, shutdownMode);
    }
    database->Disconnect();
    if (shutdownMode != 0)
        throw JXError(_("The backup file is incomplete: the database was not restored."));
}

bool IsAttached(const DatabaseConnection& connection)
{
    return connection.database.Pointer() && connection.database->Connected();
}

// Attaches the old database again after a failed replacement, so that the
// program goes on with it; a failure here adds nothing to the one reported.
void Reattach(DatabaseConnection& connection)
{
    try {
        connection.database->Connect();
    } catch (const DBC::Exception&) {
    }
}

// Puts the restored copy in the place of the database and detaches the
// holder's database.
void ReplaceDatabase(DatabaseConnection& connection, DBC::Service service, const DatabaseAddress& address,
                     const std::string& databaseName, const std::string& temporary,
                     const std::string& backupFile)
{
    const bool wasAttached = IsAttached(connection);
    try {
        DisconnectDatabase(connection);
    } catch (const DBC::Exception&) {
        DiscardTemporary(address, temporary);
        throw;
    }
    if (!address.OnServer()) {
        std::error_code error;
        std::filesystem::rename(temporary, databaseName, error);
        if (error) {
            DiscardTemporary(address, temporary);
            if (wasAttached)
                Reattach(connection);
            throw JXError(wxString::Format(_("Cannot replace the database file %s: %s"),
                                           ToWxString(databaseName), ToWxString(error.message())));
        }
        return;
    }
    // The backup has just been restored in full, so restoring it over the
    // database fails only when the server refuses to replace it (another
    // user attached, no space left).
    try {
        RunRestore(service, backupFile, address.file, DBC::bfReplace);
    } catch (const DBC::Exception&) {
        DiscardTemporary(address, temporary);
        if (wasAttached)
            Reattach(connection);
        throw;
    }
    DiscardTemporary(address, temporary);
}

} // namespace

std::string RestoreTemporaryName(const std::string& databaseFile)
{
    return databaseFile + ".restoring";
}

void BackupDatabase(DatabaseConnection& connection, const wxString& backupFile)
{
    InStartDirectory(connection, [&] {
        const DatabaseAddress address = SplitDatabaseName(GetDatabaseFileName());
        DBC::Service service = ConnectService(address);
        service->Backup(address.file, ToStdString(backupFile), DBC::bfNone);
        service->Wait();
    });
}

void RestoreDatabase(DatabaseConnection& connection, const wxString& backupFile)
{
    InStartDirectory(connection, [&] {
        const std::string databaseName = GetDatabaseFileName();
        const DatabaseAddress address = SplitDatabaseName(databaseName);
        const std::string temporary = RestoreTemporaryName(address.file);
        const std::string backup = ToStdString(backupFile);

        // A restore without the replace option refuses an existing file.
        DiscardTemporary(address, temporary);
        DBC::Service service = ConnectService(address);
        try {
            RunRestore(service, backup, temporary, DBC::bfNone);
            CheckRestoreComplete(address, temporary);
        } catch (...) {
            DiscardTemporary(address, temporary);
            throw;
        }
        ReplaceDatabase(connection, service, address, databaseName, temporary, backup);
    });
}
