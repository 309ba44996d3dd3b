// Finding and starting the import's helper programs (the exchange tool and
// the outside extractor).  A helper is always started by its absolute path
// from an argument list: no shell, no command string split again, no search
// through PATH.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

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

// Starts the program (argv[0], an absolute path) with the arguments and waits
// for it to end; its output goes where this program's goes.  The exit code,
// or -1 when it could not be started.
long RunProgram(const std::vector<wxString>& argv);

// The same, with everything the program writes to its standard output
// collected into output.
long RunProgramCapturing(const std::vector<wxString>& argv, std::string& output);
