/*
 * Holds the program's single connection and takes it through attaching, repair, upgrade and a
 * second attach. Callers open it once, then start transactions on it and commit them themselves.
 */
#include "DatabaseConnection.h"

#include <wx/filefn.h>

#include "ConnectionSettings.h"
#include "SchemaUpgrade.h"

DatabaseConnection& GetDatabaseConnection()
{
    static DatabaseConnection connection {DBC::Database(), ::wxGetCwd()};
    return connection;
}

void OpenDatabase(DatabaseConnection& connection)
{
    connection.database = DBC::DatabaseFactory("", GetDatabaseFileName(), GetDatabaseUserName(),
                                               GetDatabasePassword(), "", "UTF8", "");
    DBC::Database database = connection.database;
    database->Connect();
    // The repair must come first: it creates current_version when missing, and ReadSchemaVersion
    // selects from that table.
    RepairSchema(database);
    UpgradeSchema(database, ReadSchemaVersion(database));
    database->Disconnect();
    database->Connect();
}

void DisconnectDatabase(DatabaseConnection& connection)
{
    // The pointer is tested before the arrow is used, because the holder has no database object
    // until OpenDatabase assigns one.
    if (connection.database.Pointer() && connection.database->Connected())
        connection.database->Disconnect();
}

DBC::Transaction StartTransaction(DatabaseConnection& connection)
{
    DBC::Transaction transaction = DBC::TransactionFactory(connection.database);
    transaction->Start();
    return transaction;
}

void CommitTransaction(DatabaseConnection&, DBC::Transaction transaction)
{
    transaction->Commit();
}
