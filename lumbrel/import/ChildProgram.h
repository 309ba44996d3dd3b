// Finding and running the import's helper programs (the exchange tool and
// the outside extractor).  A helper is always started by its absolute path
// from an argument list: no shell, no command string split again, no search
// through PATH.  While it runs, a small window says what runs and offers
// Cancel; the other windows are disabled but keep repainting.  A helper that
// does not end within the time limit, or is cancelled (by the user or by a
// close request of the program), is ended with everything it started.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <chrono>
#include <string>
#include <vector>

class ImportPrompts;

// The folders a helper is looked for in, in order: the running program's own
// folder, then the working folder.
wxArrayString DefaultToolFolders();

// The absolute path of the helper programName in the first folder holding
// it.  Otherwise the user is told and may locate it; "" when the user
// cancelled.
wxString FindToolProgram(ImportPrompts& prompts, const wxString& programName, const wxArrayString& folders);

// How a helper's run ended.
struct ChildRun {
    enum End { Exited, NotStarted, Cancelled, TimedOut };
    End end = NotStarted;
    long exitCode = -1; // when it exited
};

// Starts the program (argv[0], an absolute path) with the arguments and waits
// for it to end; activity says in the waiting window what runs ("Exporting
// the table X").  Its standard output goes into output when that is given,
// else where this program's goes.
ChildRun RunChildProgram(const std::vector<wxString>& argv, const wxString& activity,
                         std::string* output = nullptr);

// The message for a run that did not exit by itself: cancelled, stopped at
// the time limit, or not started.  activity as given to RunChildProgram.
wxString ChildRunFailureText(const ChildRun& run, const wxString& activity);

// The time a helper may run: the setting LUMBREL_TOOL_TIME_LIMIT (seconds)
// of the environment, else ten minutes.  Tests set their own.
std::chrono::milliseconds ChildProgramTimeLimit();
void SetChildProgramTimeLimit(std::chrono::milliseconds limit);
