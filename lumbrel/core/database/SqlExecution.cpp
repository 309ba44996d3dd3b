/*
 * Runs one statement in the caller's transaction and turns a DBC::Exception into a false result
 * with its message; other exceptions pass through.
 */
#include "DatabaseConnection.h"
#include "HexSequences.h"
#include "TextConversion.h"

bool ExecuteSql(DatabaseConnection& connection, DBC::Transaction transaction, const wxString& sql,
                wxString& error, bool decodeHexSequences)
{
    try {
        DBC::Statement statement = DBC::StatementFactory(connection.database, transaction, "");
        wxString text = sql;
        // Decoding changes the copy, not the caller's text, and comes before Prepare so that a
        // failed decode sends nothing to the engine.
        if (decodeHexSequences && !DecodeHexSequences(text, &error))
            return false;
        statement->Prepare(ToStdString(text));
        statement->Execute();
        return true;
    } catch (const DBC::Exception& failure) {
        error = ToWxString(failure.what());
        return false;
    }
}
