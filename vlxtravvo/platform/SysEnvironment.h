// The process's environment: variables, the temporary folder, the command
// line and the program's own file.
#pragma once

#include <string>
#include <vector>

// The variable's value; empty when it is not set.
std::string GetEnvironmentVariableA(const std::string& name);
// The folder for temporary files ($TMPDIR, else /tmp) in the internal form
// with a trailing backslash.
std::string GetTempPath();
// The program's file (from /proc/self/exe).
std::string GetModuleFileName();

// The program hands its arguments over once at start; ParamStr(0) is the
// program's file, 1..ParamCount() the arguments as given, anything else "".
void SetCommandLine(int argc, const char* const* argv);
int ParamCount();
std::string ParamStr(int index);
