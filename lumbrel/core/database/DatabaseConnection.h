// The one connection of the program to its inventory database: the holder,
// attaching with the repair and schema upgrade, disconnecting, and the
// transaction helpers of the import.
#pragma once

#include <wx/string.h>

#include "dbc.h"

struct DatabaseConnection {
    // Empty until OpenDatabase has created the database object.
    DBC::Database database;
    // The working directory when the holder was first asked for.
    wxString startDirectory;
};

// The process's connection holder, created on the first call and released
// at process exit.
DatabaseConnection& GetDatabaseConnection();

// Attaches the database file (ConnectionSettings.h), repairs an old file,
// applies the pending upgrade steps, each in its own transaction, and then
// attaches again.  Every failure leaves at once as a DBC::Exception.
void OpenDatabase(DatabaseConnection& connection);

// Detaches the database when there is one and it is attached.
void DisconnectDatabase(DatabaseConnection& connection);

// A started transaction with the default options on the holder's database.
DBC::Transaction StartTransaction(DatabaseConnection& connection);

void CommitTransaction(DatabaseConnection& connection, DBC::Transaction transaction);

// Runs one SQL statement in the given started transaction, first decoding
// its "0x" sequences when asked.  On a database failure, or a hex sequence
// that cannot be decoded (then nothing of the line runs), stores the reason
// in error and returns false; the transaction stays usable.  Commits
// nothing.
bool ExecuteSql(DatabaseConnection& connection, DBC::Transaction transaction, const wxString& sql,
                wxString& error, bool decodeHexSequences);
