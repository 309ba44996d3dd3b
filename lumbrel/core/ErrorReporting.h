// Telling the user about a failure: message boxes over the main window.
#pragma once

#include <exception>
#include <functional>

#include <wx/string.h>

#include "dbc.h"

// Shows what() of the exception in an "Error" box over the top window.
void ShowError(const std::exception& error);

// Shows a database exception in a "Database Error" box over the top window,
// cut to the engine's message lines (see DatabaseErrorText).  An exception
// that says the connection to the server is lost goes to the handler set
// with SetConnectionLostHandler instead, when there is one.
void ShowDatabaseError(const DBC::Exception& error);

// The main window's answer to a lost connection (told once, with the offer
// to reconnect or close); an empty function removes it.
void SetConnectionLostHandler(std::function<void(const DBC::Exception&)> handler);

// The text of a "Database Error" box for a database exception's message:
// when the message holds "Engine Message :", an introduction followed by
// everything after the first such marker; otherwise the message whole.
wxString DatabaseErrorText(const wxString& message);
