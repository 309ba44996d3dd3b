/*
 * Sorts database exceptions by their numeric engine code, both to decide whether an attached
 * connection is gone and to word the two message boxes. The start-up text joins a headline, the
 * reason chosen by Reason, the place that was tried and the engine's message; the text for a lost
 * connection leaves the reason out. The place comes from the settings, which are read again when
 * the text is built, not from the connection object.
 */
#include "ConnectionFailure.h"

#include <wx/intl.h>

#include "ConnectionSettings.h"
#include "DatabaseAddress.h"
#include "TextConversion.h"

namespace {

// Engine status codes of the failures told apart.
constexpr int ioError = 335544344;
constexpr int noPermission = 335544352;
constexpr int metadataUpdateFailed = 335544351;
constexpr int badDatabaseFormat = 335544323;
constexpr int login = 335544472;
constexpr int networkError = 335544721;
constexpr int connectionLost = 335544741;
constexpr int networkReadError = 335544726;
constexpr int networkWriteError = 335544727;
constexpr int shutdown = 335544528;
constexpr int attachmentShutdown = 335544856;
constexpr int connectionShutdown = 335544648;
constexpr int networkConnectError = 335544722;
constexpr int unavailable = 335544375;

int EngineCode(const std::exception& error)
{
    // Only an SQLException carries an engine code. Any other exception gives 0, which matches no
    // case label, so Reason ends in its default text and IsConnectionLost answers false.
    const auto* sql = dynamic_cast<const DBC::SQLException*>(&error);
    return sql ? sql->EngineCode() : 0;
}

// The engine's message lines of the exception, or its whole text.
wxString Cause(const std::exception& error)
{
    static const wxString marker = wxS("Engine Message :");
    wxString text = ToWxString(error.what());
    const size_t position = text.find(marker);
    // Without the marker the whole text is kept, so an exception that did not come from the engine
    // still shows a cause.
    if (position != wxString::npos)
        text = text.substr(position + marker.length());
    text.Trim(false).Trim(true);
    return text;
}

wxString Where()
{
    const std::string name = GetDatabaseFileName();
    const DatabaseAddress address = SplitDatabaseName(name);
    wxString where = wxString::Format(_("Database: %s (LUMBREL_DIRECTORY)"), ToWxString(name));
    // A local file has no server part, so neither a server nor a user is listed for it.
    if (address.OnServer())
        where += wxString::Format(_("\nServer: %s\nUser: %s (LUMBREL_DB_USER)"), ToWxString(address.server),
                                  ToWxString(GetDatabaseUserName()));
    return where;
}

wxString Reason(const std::exception& error)
{
    const bool onServer = SplitDatabaseName(GetDatabaseFileName()).OnServer();
    switch (EngineCode(error)) {
    case login:
        return _("The server refused the login: check the user name and password in LUMBREL_DB_USER and "
                 "LUMBREL_DB_PASSWORD.");
    case networkError:
    case networkConnectError:
    case connectionLost:
    case connectionShutdown:
    case networkReadError:
    case networkWriteError:
    case unavailable:
        return _("The database server cannot be reached: check the server named in LUMBREL_DIRECTORY and "
                 "that it runs.");
    case ioError:
        // The same code arises for a local file and for one on a server; the address decides whose
        // view of the folder the user is told to check.
        return onServer ? _("The server cannot open the database file: check the folder named in "
                            "LUMBREL_DIRECTORY and that it holds lumbrel.fdb.")
                        : _("The database file cannot be opened: check the folder named in LUMBREL_DIRECTORY "
                            "and that it holds lumbrel.fdb.");
    case badDatabaseFormat:
        return _("The file named by LUMBREL_DIRECTORY is not an inventory database.");
    case metadataUpdateFailed:
        // This code alone does not tell missing rights from other failed changes, so the message
        // decides. Only a text containing "privilege", in lower case, goes on to the permission
        // advice below; the others get the general sentence.
        if (!Cause(error).Contains(wxS("privilege")))
            return _("The database could not be opened.");
        [[fallthrough]];
    case noPermission:
        return _("The user may not upgrade this database: only the owner of the file (or SYSDBA) may. See "
                 "the README on keeping the database on a server.");
    case shutdown:
    case attachmentShutdown:
        return _("The database has been shut down on the server.");
    default:
        return _("The database could not be opened.");
    }
}

} // namespace

bool IsConnectionLost(const DBC::Exception& error)
{
    // The codes differ from the unreachable group in Reason: networkConnectError and unavailable
    // do not count as a lost connection, while the two shutdown codes do.
    switch (EngineCode(error)) {
    case connectionLost:
    case connectionShutdown:
    case networkReadError:
    case networkWriteError:
    case networkError:
    case attachmentShutdown:
    case shutdown:
        return true;
    default:
        return false;
    }
}

wxString StartFailureText(const std::exception& error)
{
    return _("The inventory database could not be opened.") + wxS("\n\n") + Reason(error) + wxS("\n\n") + Where()
        + wxS("\n\n") + _("Cause:") + wxS("\n") + Cause(error);
}

wxString ConnectionLostText(const DBC::Exception& error)
{
    return _("The connection to the database was lost; nothing more can be stored until it is back.") + wxS("\n\n")
        + Where() + wxS("\n\n") + _("Cause:") + wxS("\n") + Cause(error);
}
