// Backup and restore of the inventory database through the engine's service
// manager.  Owns nothing: it works on the connection holder
// (DatabaseConnection.h) with the connection settings (ConnectionSettings.h)
// and the client layer's service calls.  The main window's Database menu
// calls it.
//
// Both routines do their work with the working directory at the holder's
// start directory, since a relative database name (LUMBREL_DIRECTORY unset)
// and the embedded service manager resolve paths against it, whatever
// folder a file dialog has made current meanwhile.  The previous working
// directory is set back when the work succeeded; after a failure it stays at
// the start directory.
//
// When the database lives on a Firebird server ("host:path" or
// "host/port:path"), both go through that server's service manager, and the
// backup file's path is a path on the server's machine.
#pragma once

#include <string>

#include <wx/string.h>

struct DatabaseConnection;

// Writes a backup of the database into the file.  The database stays
// attached.  Failures are DBC::Exception; a failed backup removes no file.
void BackupDatabase(DatabaseConnection& connection, const wxString& backupFile);

// Replaces the database by the contents of the backup file.  The backup is
// first restored into a temporary database beside the live one (any
// leftover of an earlier attempt is removed first).  Only when that
// succeeded is the holder's database detached and the restored copy put in
// its place: renamed over the file on this machine, or, on a server where
// files cannot be renamed from here, restored once more over the database
// and the copy dropped.  On any failure the temporary database is removed,
// the old database is kept and stays attached when it was, and the failure
// is raised: DBC::Exception from the engine, or JXError when the backup file
// turned out incomplete or the file cannot be renamed.
// After success the holder's database is no longer attached: the caller ends
// the program.
void RestoreDatabase(DatabaseConnection& connection, const wxString& backupFile);

// The name of the temporary database that RestoreDatabase restores into,
// beside the database file.
std::string RestoreTemporaryName(const std::string& databaseFile);
