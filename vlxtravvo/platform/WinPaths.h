// File names. Inside the engine the backslash is the path separator (as on
// Windows); at the operating-system boundary backslashes become slashes.
// A name given with slashes is taken in with the slashes turned into
// backslashes, so a leading "/" counts as a leading backslash (the root).
#pragma once

#include <string>

// "/" -> "\".
std::string ToInternalPath(const std::string& name);
// The Linux path of an engine name: "\" -> "/". When that path does not
// exist, each missing component is looked up in its directory without
// regard to ASCII case; a unique match is taken, else the name stays as given.
std::string ToOsPath(const std::string& name);

// The absolute form of a name relative to the process's current directory,
// with "." and ".." components resolved; in the internal (backslash) form.
std::string ExpandFileName(const std::string& name);

// Parts of a name; "\" and "/" both separate directories.
std::string ExtractFilePath(const std::string& name); // with the trailing separator
std::string ExtractFileName(const std::string& name);
std::string ExtractFileExt(const std::string& name); // with the dot; empty when none
std::string ChangeFileExt(const std::string& name, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& name);
std::string ExcludeTrailingPathDelimiter(const std::string& name);
