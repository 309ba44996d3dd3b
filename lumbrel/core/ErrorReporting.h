// Telling the user about a failure: message boxes over the main window.
#pragma once

#include <exception>

#include <wx/string.h>

#include "dbc.h"

// Shows what() of the exception in an "Error" box over the top window.
void ShowError(const std::exception& error);

// Shows a database exception in a "Database Error" box over the top window,
// cut to the engine's message lines (see DatabaseErrorText).
void ShowDatabaseError(const DBC::Exception& error);

// The text of a "Database Error" box for a database exception's message:
// when the message holds "Engine Message :", an introduction followed by
// everything after the first such marker; otherwise the message whole.
wxString DatabaseErrorText(const wxString& message);
