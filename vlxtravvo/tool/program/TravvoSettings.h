// TravvoSettings: what one command line of the exchange tool asks for, and
// the parser that reads it. Owns the option rules (letters, values, their
// case rules) and ECmdLineParser; knows nothing of tables or the engine
// beyond the format and mode enumerations.
//
// Arguments are raw bytes (UTF-8 file names stay as typed); only option
// letters and the values of -f, -h and -m are compared without regard to
// ASCII case.
#pragma once

#include "SysExceptions.h"
#include "VlxTransferTypes.h"

#include <string>
#include <vector>

// A command-line error: the run ends with its message and the help hint.
VLX_DECLARE_EXCEPTION(ECmdLineParser, Exception);

namespace TravvoMain {

enum class TTransferMode { None = 0, Append = 1, Create = 2 };

struct TTravvoSettings {
    std::string sourceName;
    std::string targetName;
    std::string databaseFile;
    std::string fieldAssignments; // comma text of target=source lines
    std::string filterCondition;
    TVlxTableFormat tableFormat = tffDBase;
    bool formatGiven = false; // -f was on the command line
    char separator = 0;
    char quote = 0; // 0: strings are not enclosed
    bool columnNames = false;
    bool renewIds = false; // -n: records added get new record ids
    TTransferMode mode = TTransferMode::None;
    int helpLevel = 0; // 0 none, 1 overview, 2 extended syntax
};

// Reads the arguments in order (without the program name). A later option
// of the same letter replaces an earlier one; an empty plain argument fills
// nothing. Raises ECmdLineParser for an unknown option, table format or
// transfer mode and for a third plain argument.
TTravvoSettings ParseCommandLine(const std::vector<std::string>& args);

// Whether a name the user typed names an engine table: its extension (from
// the last "." of the part after the last "/"), in lower case, is ".dat" or
// ".rel".
bool IsEngineTableName(const std::string& name);

// The parts of a name the user typed, split at the last "/": the folder
// with its trailing "/" (empty when there is none) and the file name.
std::string UserFilePath(const std::string& name);
std::string UserFileName(const std::string& name);

} // namespace TravvoMain
