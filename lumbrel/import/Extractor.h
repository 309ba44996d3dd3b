// The outside extractor program, which reads old databases of the kind this
// program cannot read itself and prints the import lines.  Calls
// RunChildProgram.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class ImportPrompts;

// The images flag of the extractor's command line.
constexpr int kExtractImages = 1;
constexpr int kExtractNoImages = 2;

// Runs the extractor on the database with the first new id, the images flag
// and the target location's id, and appends every line it prints to lines.
// On an exit code other than 0 (or output that is not text), a cancelled run
// or one past the time limit, the failure is shown, nothing is appended and the result is false.
bool RunExtractor(ImportPrompts& prompts, const wxString& programPath, int nextId, int imagesFlag,
                  int targetId, const wxString& databasePath, wxArrayString& lines);
