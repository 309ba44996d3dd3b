// What a failure to reach the database means for the user: at start-up the
// database could not be opened (the file, the server or the login named by
// the settings), or later the connection to the server was lost.  The texts
// name the settings to check and carry the engine's own message as cause.
#pragma once

#include <exception>

#include <wx/string.h>

#include "dbc.h"

// Whether the exception says that the connection to the server is gone
// (the server went down or the network failed after attaching).
bool IsConnectionLost(const DBC::Exception& error);

// The text of the box shown when opening the database at start failed: what
// failed, where the program looked and as whom (with the settings that say
// so) and the engine's message as the cause.
wxString StartFailureText(const std::exception& error);

// The text of the box shown once when the connection was lost.
wxString ConnectionLostText(const DBC::Exception& error);
