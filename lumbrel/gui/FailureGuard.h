// The guard of every event handler of the editing dialogs that can fail: a
// database failure is shown as "Database Error", any other standard
// exception as "Error", and the handler returns normally.  Inside a modal
// dialog an exception must never escape a handler: the dialog would stay
// shown and flagged modal.
#pragma once

#include "ErrorReporting.h"

#include <exception>
#include <utility>

// Runs the work; answers false when it failed (the failure has been shown).
template <class Work> bool RunShowingFailures(Work&& work)
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const DBC::Exception& error) {
        ShowDatabaseError(error);
    } catch (const std::exception& error) {
        ShowError(error);
    }
    return false;
}
